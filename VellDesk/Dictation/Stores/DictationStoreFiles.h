#pragma once

#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationFiles.h"

#include <QLoggingCategory>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace vell {

// The two files of one dictation store, its list and its tombstones, with
// the store's log lines for loading and saving them. Loading runs at once;
// saving goes through the shared writer with a snapshot of the data.
class DictationStoreFiles final {
public:
    using Logger = const QLoggingCategory& (*)();
    // The store's error lines, each with one "%s" for the reason.
    struct Messages {
        const char* loadFailed;
        const char* tombstonesLoadFailed;
        const char* saveFailed;
        const char* tombstonesSaveFailed;
    };

    DictationStoreFiles(DictationFileWriter& writer, const QString& folder, const QString& fileName,
        const QString& tombstonesFileName, Logger logger, Messages messages);

    const QString& folder() const { return m_folder; }
    const QString& fileURL() const { return m_fileURL; }
    const QString& tombstonesURL() const { return m_tombstonesURL; }
    DictationFileWriter& writer() const { return m_writer; }
    Logger logCategory() const { return m_logger; }

    // None when there is no file or it could not be read (logged, set aside).
    template <class T> std::optional<std::vector<T>> loadList()
    {
        auto result = dictationfiles::load<std::vector<T>>(m_fileURL);
        if (result.failure) {
            logFailure(m_messages.loadFailed, *result.failure);
            m_unreadableListCopy = result.setAsidePath.isEmpty() ? m_fileURL : result.setAsidePath;
        }
        return std::move(result.value);
    }
    // Where the list file that could not be read was kept (set aside, or
    // left in place when it could not be moved); none when it was read.
    const std::optional<QString>& unreadableListCopy() const { return m_unreadableListCopy; }
    std::set<Uuid> loadTombstones() const;

    template <class T> void saveList(std::vector<T> snapshot) const
    {
        m_writer.save(
            m_fileURL, [list = std::move(snapshot)] { return dictationfiles::encodeFile(list); },
            failureLogger(m_messages.saveFailed));
    }
    void saveTombstones(std::set<Uuid> snapshot) const;

private:
    void logFailure(const char* message, const QString& reason) const;
    DictationFileWriter::Failure failureLogger(const char* message) const;

    DictationFileWriter& m_writer;
    QString m_folder;
    QString m_fileURL;
    QString m_tombstonesURL;
    Logger m_logger;
    Messages m_messages;
    std::optional<QString> m_unreadableListCopy;
};

} // namespace vell
