#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vell {

class APIClient;

// One of the dictation stores as the shell uses it: the history or the
// personal dictionary. Lives on the main thread.
class DictationStore {
public:
    // The newest dictation, as the tray panel shows it.
    struct LastEntry {
        QString rawText;
        std::optional<QString> cleanedText;
        QDateTime timestamp;
    };

    virtual ~DictationStore() = default;
    // Fetches the server's list and merges it in; logs its own failures.
    virtual QCoro::Task<void> hydrateFromServer() = 0;
    virtual void setApiClient(APIClient* client) = 0;
    // Empties the list and the deleted ids and writes both files.
    virtual void clearAndSave() = 0;
    // None for the dictionary, and for an empty history.
    virtual std::optional<LastEntry> lastEntry() const = 0;
};

} // namespace vell
