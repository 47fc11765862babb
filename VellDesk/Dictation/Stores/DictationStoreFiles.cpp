/*
 * Binds a store's list and tombstone files to its own log category and messages. Loads report a
 * failure at once, whereas saves hand the shared writer a snapshot and a callback that reports
 * later.
 */
#include "Dictation/Stores/DictationStoreFiles.h"

#include "Foundation/PrivateFiles.h"
#include "Foundation/StorageFailures.h"

namespace vell {

DictationStoreFiles::DictationStoreFiles(DictationFileWriter& writer, const QString& folder, const QString& fileName,
    const QString& tombstonesFileName, Logger logger, Messages messages)
    : m_writer(writer)
    , m_folder(folder)
    , m_fileURL(folder + QLatin1Char('/') + fileName)
    , m_tombstonesURL(folder + QLatin1Char('/') + tombstonesFileName)
    , m_logger(logger)
    , m_messages(messages)
{
    // A failure here is left to the first save, which makes the folder again.
    PrivateFiles::makeFolder(m_folder);
}

std::set<Uuid> DictationStoreFiles::loadTombstones() const
{
    auto result = dictationfiles::loadTombstones(m_tombstonesURL);
    // The caller gets an empty set both for a failed load and for no tombstones; the log line
    // tells them apart.
    if (result.failure)
        logFailure(m_messages.tombstonesLoadFailed, *result.failure);
    return result.value.value_or(std::set<Uuid> {});
}

void DictationStoreFiles::saveTombstones(std::set<Uuid> snapshot) const
{
    // The snapshot moves into the callback, so the store may change its own set while the write
    // waits.
    m_writer.save(
        m_tombstonesURL, [ids = std::move(snapshot)] { return dictationfiles::encodeTombstones(ids); },
        failureLogger(m_messages.tombstonesSaveFailed));
}

void DictationStoreFiles::logFailure(const char* message, const QString& reason) const
{
    qCCritical(m_logger, message, qUtf8Printable(reason));
}

DictationFileWriter::Failure DictationStoreFiles::failureLogger(const char* message) const
{
    // Captures copies instead of this object, as the callback may run later. Just the message's
    // pointer is copied, so the text must outlive the write, as a string literal does.
    return [logger = m_logger, message, folder = m_folder](const QString& reason) {
        qCCritical(logger, message, qUtf8Printable(reason));
        StorageFailures::report(StorageFailures::Data::dictations, folder);
    };
}

} // namespace vell
