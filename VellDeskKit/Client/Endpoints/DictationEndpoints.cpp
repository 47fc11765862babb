// Dictation: the one-shot clean-up and translation (the streamed clean-up
// lives with the other event streams).
#include "Client/APIClientCalls.h"
#include "Client/DictationClient.h"
#include "Client/RequestBodies.h"
#include "Client/Vocabulary.h"

namespace vell {

// Posts dictated text to the service in a single request and hands back only the text of the
// decoded reply, as a QString. Each call builds an APIRequest with the path, a UTF-8 body and the
// client's default timeout, then suspends on request, which takes the spec by move, so a spec
// serves one call.
QCoro::Task<QString> DictationClient::cleanupDictation(
    QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/dictation/cleanup"));
    spec.body(CleanupRequest { text.toStdString(), vocabularyField(vocabulary), std::move(context) })
        .timeout(APIClient::kDefaultTimeoutSeconds);
    const CleanupResponse reply = co_await request<CleanupResponse>(std::move(spec));
    co_return QString::fromStdString(reply.text);
}

// The target language travels as both a code and a name, for example "de" and "German"; the caller
// must keep the two in agreement.
QCoro::Task<QString> DictationClient::translateDictation(QString text, QString targetLanguageCode,
    QString targetLanguageName, QStringList vocabulary, std::optional<DictationCleanupContext> context)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/dictation/translate"));
    spec.body(TranslationRequest { text.toStdString(), targetLanguageCode.toStdString(),
                  targetLanguageName.toStdString(), vocabularyField(vocabulary), std::move(context) })
        .timeout(APIClient::kDefaultTimeoutSeconds);
    const TranslationResponse reply = co_await request<TranslationResponse>(std::move(spec));
    co_return QString::fromStdString(reply.text);
}

} // namespace vell
