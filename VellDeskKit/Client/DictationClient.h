#pragma once

#include "Client/ClientFamily.h"
#include "Client/DictationCleanupStreamEvent.h"
#include "Foundation/Async/AsyncStream.h"
#include "Models/DictationCleanupContext.h"
#include "Models/DictationEntryDTO.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vell {

// Dictation: clean-up and translation of a dictated text, and the history
// and dictionary kept in sync with the service.
// Reached through APIClient::dictation(); every call goes through the client's
// one send step.
class DictationClient final : public ClientFamily {
public:
    using ClientFamily::ClientFamily;

    // Dictation clean-up and translation; each returns the service's text.
    QCoro::Task<QString> cleanupDictation(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);
    QCoro::Task<QString> translateDictation(QString text, QString targetLanguageCode, QString targetLanguageName,
        QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);

    // An event stream. Every failure before the reply is accepted is
    // thrown (APIError, the 401 refresh and retry included); afterwards
    // failures arrive as an `error` event, after which the stream ends.
    // Letting go of the stream stops the transfer.
    QCoro::Task<AsyncStream<DictationCleanupStreamEvent>> streamDictationCleanup(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);

    // Dictation history and dictionary sync. Paths carry the lower-case UUID.
    QCoro::Task<std::vector<DictationEntryDTO>> listDictationEntries();
    QCoro::Task<DictationEntryDTO> createDictationEntry(CreateDictationEntryRequest entry);
    QCoro::Task<void> deleteDictationEntry(Uuid entryId);
    QCoro::Task<std::vector<DictionaryWordDTO>> listDictionaryWords();
    QCoro::Task<DictionaryWordDTO> createDictionaryWord(CreateDictionaryWordRequest word);
    QCoro::Task<void> deleteDictionaryWord(Uuid wordId);
};

} // namespace vell
