/*
 * Answers dictation requests from two in-memory lists of JSON records, one for entries and one for
 * words. Every route goes through answer(), which first asks takeScript() for a scripted failure
 * or hold and then lists, creates or deletes in the list it was given. Tests seed and read the
 * same lists, so a change made over HTTP shows there at once. The route handlers keep a pointer to
 * this object, which must therefore stay alive and in place while the FakeService can still call
 * them.
 */
#include "support/FakeDictationService.h"

#include <QUrl>
#include <algorithm>

namespace vell::test {

namespace {

const QString kEntries = QStringLiteral("/api/dictation/entries");
const QString kWords = QStringLiteral("/api/dictation/dictionary");

QByteArray dumped(const nlohmann::ordered_json& value)
{
    return QByteArray::fromStdString(value.dump());
}

QStringList idsOf(const std::vector<nlohmann::ordered_json>& records, const char* key)
{
    QStringList ids;
    // A record without the key yields an empty string, so positions in the result still match
    // those in the records.
    for (const auto& record : records)
        ids << QString::fromStdString(record.value(key, std::string())).toUpper();
    return ids;
}

} // namespace

FakeDictationService::FakeDictationService(FakeService& service)
{
    for (const QByteArray& method : { QByteArray("GET"), QByteArray("POST") }) {
        service.on(method, kEntries).handle([this](const RecordedRequest& request) {
            return answer(request, entries, "client_entry_id", kEntries);
        });
        service.on(method, kWords).handle([this](const RecordedRequest& request) {
            return answer(request, words, "client_word_id", kWords);
        });
    }
    service.on("DELETE", kEntries + QStringLiteral("/*")).handle([this](const RecordedRequest& request) {
        return answer(request, entries, "client_entry_id", kEntries);
    });
    service.on("DELETE", kWords + QStringLiteral("/*")).handle([this](const RecordedRequest& request) {
        return answer(request, words, "client_word_id", kWords);
    });
}

void FakeDictationService::addEntry(const QString& clientId, const QString& rawText,
    const std::optional<QString>& cleanedText, const QString& occurredAt, double durationSeconds,
    std::int64_t wordCount)
{
    // Seeding appends without looking for an existing id; only a POST does that.
    nlohmann::ordered_json record {
        { "client_entry_id", clientId.toStdString() },
        { "raw_text", rawText.toStdString() },
    };
    // With no cleaned text the key is left out altogether, not sent as null.
    if (cleanedText)
        record["cleaned_text"] = cleanedText->toStdString();
    record["duration_seconds"] = durationSeconds;
    record["word_count"] = wordCount;
    record["occurred_at"] = occurredAt.toStdString();
    entries.push_back(std::move(record));
}

void FakeDictationService::addWord(
    const QString& clientId, const QString& word, const std::optional<QString>& replacement, const QString& occurredAt)
{
    nlohmann::ordered_json record { { "client_word_id", clientId.toStdString() }, { "word", word.toStdString() } };
    if (replacement)
        record["replacement"] = replacement->toStdString();
    record["occurred_at"] = occurredAt.toStdString();
    words.push_back(std::move(record));
}

QStringList FakeDictationService::entryIds() const
{
    return idsOf(entries, "client_entry_id");
}

QStringList FakeDictationService::wordIds() const
{
    return idsOf(words, "client_word_id");
}

void FakeDictationService::fail(const QByteArray& method, const QString& pathPrefix, int status, int times)
{
    // The null gate marks this script as a failure; answer() tells failures from holds by it.
    m_scripts.push_back(Script { method, pathPrefix, status, times, nullptr });
}

void FakeDictationService::clearFailures()
{
    // Holds not yet matched by a request go too, as they share this list.
    m_scripts.clear();
}

std::shared_ptr<FakeGate> FakeDictationService::hold(const QByteArray& method, const QString& pathPrefix)
{
    auto gate = std::make_shared<FakeGate>();
    // Good for one request. The status of 0 is never sent, because a script with a gate gets the
    // ordinary answer.
    m_scripts.push_back(Script { method, pathPrefix, 0, 1, gate });
    return gate;
}

std::optional<FakeDictationService::Script> FakeDictationService::takeScript(const RecordedRequest& request)
{
    const QString path = QUrl::fromPercentEncoding(request.path);
    // The first match in the order scripts were added wins, so an earlier unlimited failure hides
    // later scripts for the same requests.
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (it->method != request.method || !path.startsWith(it->prefix))
            continue;
        // Copied before the count is touched, since erasing invalidates the iterator. With times =
        // 2 the first match leaves 1 and the second removes the script; -1 is never counted down.
        Script script = *it;
        if (it->times > 0 && --it->times == 0)
            m_scripts.erase(it);
        return script;
    }
    return std::nullopt;
}

FakeResponse FakeDictationService::answer(const RecordedRequest& request, std::vector<nlohmann::ordered_json>& records,
    const char* idKey, const QString& collection)
{
    std::shared_ptr<FakeGate> gate;
    // A scripted failure returns before the records are read or changed. A hold only remembers its
    // gate and goes on.
    if (auto script = takeScript(request)) {
        if (!script->gate)
            return FakeResponse::json(script->status, R"({"detail":"scripted failure"})");
        gate = script->gate;
    }
    // The lambda lets each ordinary outcome return early and still reach the gate below. It runs
    // straight away, so a held POST or DELETE has already changed the records while its reply
    // waits.
    FakeResponse response = [&] {
        const QString path = QUrl::fromPercentEncoding(request.path);
        if (request.method == "GET")
            return FakeResponse::json(200, dumped(nlohmann::ordered_json(records)));
        if (request.method == "POST") {
            // With exceptions off, malformed JSON gives a discarded value, which is not an object
            // and so ends in the 422 below.
            const auto body = nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
            if (!body.is_object() || !body.contains(idKey) || !body.contains("occurred_at"))
                return FakeResponse::json(422, R"({"detail":"invalid body"})");
            const QString id = QString::fromStdString(body.value(idKey, std::string())).toUpper();
            // Ids compare without regard to case: posting "ab-1" when "AB-1" is held answers 200
            // with the stored record and ignores the new body.
            const auto existing = std::find_if(records.begin(), records.end(), [&](const auto& record) {
                return QString::fromStdString(record.value(idKey, std::string())).toUpper() == id;
            });
            if (existing != records.end())
                return FakeResponse::json(200, dumped(*existing));
            records.push_back(body);
            return FakeResponse::json(201, dumped(body));
        }
        // Skips the collection path and its slash: "/api/dictation/entries/ab1" gives "AB1".
        const QString id = path.mid(collection.size() + 1).toUpper();
        const auto found = std::find_if(records.begin(), records.end(), [&](const auto& record) {
            return QString::fromStdString(record.value(idKey, std::string())).toUpper() == id;
        });
        if (found == records.end())
            return FakeResponse::json(404, R"({"detail":"Not Found"})");
        records.erase(found);
        FakeResponse noContent;
        noContent.status = 204;
        return noContent;
    }();
    if (gate)
        response.after(gate);
    return response;
}

} // namespace vell::test
