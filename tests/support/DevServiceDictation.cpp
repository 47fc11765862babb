// The development service's dictation routes: the streamed and the one-shot
// clean-up, the translation, and the assistant's answer to an Ask Anything
// question (a new chat and its first message). The clean-up tidies the
// text the way a light clean-up would (spaces, a capital letter, a full
// stop); the translation marks the text with the target language; the
// assistant repeats the question. Streams arrive word by word.
#include "support/DevServiceShared.h"

#include <QRegularExpression>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace vell::test {

using namespace devservice;

namespace {

std::optional<nlohmann::json> jsonBody(const RecordedRequest& request)
{
    auto parsed = nlohmann::json::parse(
        request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

std::optional<QString> stringField(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

QByteArray sseEvent(const char* name, const nlohmann::json& data)
{
    return QByteArray("event: ") + name + "\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n";
}

// One token per word (each with the space before it), then `done`.
std::vector<QByteArray> wordTokens(const QString& text)
{
    std::vector<QByteArray> pieces;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i)
        pieces.push_back(
            sseEvent("token", { { "text", ((i ? QStringLiteral(" ") : QString()) + words[i]).toStdString() } }));
    return pieces;
}

} // namespace

QString DevService::tidiedDictation(const QString& text)
{
    QString tidied = text.simplified();
    if (tidied.isEmpty())
        return tidied;
    tidied[0] = tidied[0].toUpper();
    if (!QStringLiteral(".!?").contains(tidied.back()))
        tidied += QLatin1Char('.');
    return tidied;
}

void DevService::installDictationRoutes()
{
    // Every route needs a signed-in account and a JSON body with a text field.
    const auto textOf = [this](const RecordedRequest& request, const char* key) -> std::optional<QString> {
        if (!bearerAccount(request))
            return std::nullopt;
        const auto object = jsonBody(request);
        return object ? stringField(*object, key) : std::nullopt;
    };
    const auto refused = [this](const RecordedRequest& request) {
        return bearerAccount(request) ? detail(422, "Malformed request") : detail(401, "Not authenticated");
    };

    m_http.on("POST", QStringLiteral("/api/dictation/cleanup/stream"))
        .handle([textOf, refused](const RecordedRequest& request) {
            const auto text = textOf(request, "text");
            if (!text)
                return refused(request);
            const QString cleaned = tidiedDictation(*text);
            std::vector<QByteArray> pieces = wordTokens(cleaned);
            pieces.push_back(sseEvent(
                "done", { { "text", cleaned.toStdString() }, { "model", "dev-cleanup" }, { "latency_ms", 5 } }));
            return FakeResponse::eventStream(std::move(pieces), 20);
        });
    m_http.on("POST", QStringLiteral("/api/dictation/cleanup"))
        .handle([textOf, refused](const RecordedRequest& request) {
            const auto text = textOf(request, "text");
            if (!text)
                return refused(request);
            return FakeResponse::json(200,
                QByteArray::fromStdString(nlohmann::json { { "text", tidiedDictation(*text).toStdString() } }.dump()));
        });
    m_http.on("POST", QStringLiteral("/api/dictation/translate"))
        .handle([this, refused](const RecordedRequest& request) {
            const auto object = bearerAccount(request) ? jsonBody(request) : std::nullopt;
            const auto text = object ? stringField(*object, "text") : std::nullopt;
            const auto code = object ? stringField(*object, "target_language_code") : std::nullopt;
            if (!text || !code || code->isEmpty())
                return refused(request);
            const QString translated = QStringLiteral("[%1] %2").arg(*code, tidiedDictation(*text));
            return FakeResponse::json(
                200, QByteArray::fromStdString(nlohmann::json { { "text", translated.toStdString() } }.dump()));
        });

    m_http.on("POST", QStringLiteral("/api/companion/chats")).handle([this](const RecordedRequest& request) {
        if (!bearerAccount(request))
            return detail(401, "Not authenticated");
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const nlohmann::json chat { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() },
            { "created_at", now.toStdString() }, { "updated_at", now.toStdString() } };
        return FakeResponse::json(200, QByteArray::fromStdString(chat.dump()));
    });
    // The first message of a chat: "/api/companion/chats/<id>/messages".
    m_http.on("POST", QStringLiteral("/api/companion/chats/*"))
        .handle([textOf, refused](const RecordedRequest& request) {
            static const QRegularExpression messages(QStringLiteral("^/api/companion/chats/[^/]+/messages$"));
            if (!messages.match(QUrl::fromPercentEncoding(request.path)).hasMatch())
                return detail(404, "Not Found");
            const auto question = textOf(request, "content");
            if (!question)
                return refused(request);
            const QString answer = QStringLiteral("You asked: %1").arg(question->simplified());
            const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            std::vector<QByteArray> pieces = wordTokens(answer);
            pieces.push_back(sseEvent("done",
                { { "message_id", messageId.toStdString() }, { "model", "dev-assistant" }, { "latency_ms", 5 } }));
            return FakeResponse::eventStream(std::move(pieces), 40);
        });
}

} // namespace vell::test
