#pragma once

#include "Foundation/Async/LifetimeGuard.h"
#include "Models/UpdateSettingsRequest.h"
#include "Models/UserSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <optional>

namespace vell {

// The account's settings that live on the service and that the settings
// window shows: the summary language, detail level and instructions and the
// dictation clean-up level. Loads them once, writes changes back and keeps
// the shown values in step with the service's replies.
//
// Saves of one field go out one at a time, in the order of the changes, so
// the service ends with the last value. The reply to a summary save changes
// nothing shown; the replies that are applied (the load, a clean-up level
// save) never overwrite a field whose own save is still outstanding, nor one
// that took a change or a reply of a later request, whatever order the
// replies arrive in. Lives on the main thread.
class AccountSettingsSync final : public QObject {
    Q_OBJECT
public:
    enum class Field { summaryLanguage, summaryStyle, summaryInstructions, dictationCleanupLevel };
    static constexpr std::size_t kFieldCount = 4;

    struct Operations {
        std::function<QCoro::Task<UserSettings>()> fetch;
        std::function<QCoro::Task<UserSettings>(UpdateSettingsRequest)> update;
    };

    explicit AccountSettingsSync(Operations operations, QObject* parent = nullptr);

    QString value(Field field) const { return m_values.at(index(field)); }
    bool isLoaded() const { return m_loaded; }
    const std::optional<QString>& error() const { return m_error; }
    // Saves sent or waiting for this field.
    bool hasOutstandingSave(Field field) const;

    // Loads the settings unless they are loaded already.
    QCoro::Task<void> load();
    // The user changed a field: the value shows at once and a save of it is
    // queued. The clean-up level is saved only once the settings are loaded.
    void change(Field field, const QString& value);
    // Copies settings read now into the shown values (not over a field with
    // a save outstanding) and reports them whole as settingsApplied. A
    // summary field whose shown value changes is saved again, as every
    // change of it is, unless its picker has no row for the new value: that
    // one stays shown, unchosen, and is saved only when the user picks a row.
    void applyLoadedSettings(const UserSettings& settings);

    static UpdateSettingsRequest request(Field field, const QString& value);
    // The values the field's picker offers (those of the settings window's
    // option lists); empty for a field without a picker.
    static QStringList pickerValues(Field field);

Q_SIGNALS:
    void changed();
    // Every applied reply, whole (the dictation engine takes it).
    void settingsApplied(const UserSettings& settings);

private:
    struct Queue {
        std::deque<std::pair<QString, quint64>> waiting;
        bool sending = false;
        quint64 latest = 0;
    };
    static std::size_t index(Field field) { return static_cast<std::size_t>(field); }
    // `sent`: the request the reply answers, in the order of requests and
    // changes.
    void apply(const UserSettings& settings, quint64 sent, std::optional<Field> replyTo);
    void enqueue(Field field, const QString& value);
    QCoro::Task<void> drain(Field field);
    void setError(std::optional<QString> error);

    Operations m_operations;
    std::array<QString, kFieldCount> m_values;
    std::array<Queue, kFieldCount> m_queues;
    // Requests and the user's changes, numbered in the order they were made.
    quint64 m_sequence = 0;
    // What each shown value was taken from: a change or a request's reply.
    std::array<quint64, kFieldCount> m_takenFrom {};
    // The latest request whose reply was applied.
    quint64 m_lastApplied = 0;
    bool m_loaded = false;
    std::optional<QString> m_error;
    LifetimeGuard m_lifetime;
};

} // namespace vell
