// The dictation history and personal dictionary mirrored on the service.
// A path carries the UUID in lower case; an upload body carries the record's
// own (upper-case) form.
#include "Client/APIClientCalls.h"
#include "Client/DictationClient.h"

namespace vell {

namespace {

// Lists, adds and deletes dictation entries and dictionary words, each kind under its own path
// below /api/dictation. The creating calls move the caller's record into the body untouched and
// return the record the service answers with. The deleting calls put the id through lowerCaseId,
// so "3F2A" in an id becomes "3f2a" in the path, and await requestVoid, so no value comes back.
QString lowerCaseId(const Uuid& id)
{
    return QString::fromStdString(id.toString()).toLower();
}

} // namespace

QCoro::Task<std::vector<DictationEntryDTO>> DictationClient::listDictationEntries()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/dictation/entries"));
    co_return co_await request<std::vector<DictationEntryDTO>>(std::move(spec));
}

QCoro::Task<DictationEntryDTO> DictationClient::createDictationEntry(CreateDictationEntryRequest entry)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/dictation/entries"));
    spec.body(std::move(entry));
    co_return co_await request<DictationEntryDTO>(std::move(spec));
}

QCoro::Task<void> DictationClient::deleteDictationEntry(Uuid entryId)
{
    // The id is appended without pathSegment, since the hex digits and hyphens of a UUID need no
    // escaping in a path.
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/dictation/entries/") + lowerCaseId(entryId));
    co_await requestVoid(std::move(spec));
}

QCoro::Task<std::vector<DictionaryWordDTO>> DictationClient::listDictionaryWords()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/dictation/dictionary"));
    co_return co_await request<std::vector<DictionaryWordDTO>>(std::move(spec));
}

QCoro::Task<DictionaryWordDTO> DictationClient::createDictionaryWord(CreateDictionaryWordRequest word)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/dictation/dictionary"));
    // The word is moved into the spec and must not be read after this.
    spec.body(std::move(word));
    co_return co_await request<DictionaryWordDTO>(std::move(spec));
}

QCoro::Task<void> DictationClient::deleteDictionaryWord(Uuid wordId)
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/dictation/dictionary/") + lowerCaseId(wordId));
    co_await requestVoid(std::move(spec));
}

} // namespace vell
