#pragma once

#include "support/FakeService.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace vell::test {

// The service's dictation history and personal dictionary routes, with
// state, on a FakeService (the tests' and the development service's):
//     GET/POST /api/dictation/entries, DELETE /api/dictation/entries/<id>
//     GET/POST /api/dictation/dictionary, DELETE /api/dictation/dictionary/<id>
// A create stores the body as sent (a repeated client id keeps the first
// record); a delete of an id the service lacks answers 404. Tests seed and
// read the records, and script failures and holds per route.
class FakeDictationService final {
public:
    explicit FakeDictationService(FakeService& service);

    // The records in the service's order, as their JSON objects.
    std::vector<nlohmann::ordered_json> entries;
    std::vector<nlohmann::ordered_json> words;

    // Seeds one record with these fields; `occurredAt` is sent as written.
    void addEntry(const QString& clientId, const QString& rawText, const std::optional<QString>& cleanedText,
        const QString& occurredAt, double durationSeconds = 1.0, std::int64_t wordCount = 1);
    void addWord(const QString& clientId, const QString& word, const std::optional<QString>& replacement,
        const QString& occurredAt = QStringLiteral("2026-01-02T03:04:05Z"));

    // The client ids held, upper case, in the service's order.
    QStringList entryIds() const;
    QStringList wordIds() const;

    // Requests of `method` whose path starts with `pathPrefix` answer
    // `status` (and change nothing) the next `times` times; -1 for always.
    void fail(const QByteArray& method, const QString& pathPrefix, int status = 500, int times = -1);
    void clearFailures();
    // The next request of `method` under `pathPrefix` waits until the gate opens.
    std::shared_ptr<FakeGate> hold(const QByteArray& method, const QString& pathPrefix);

private:
    struct Script {
        QByteArray method;
        QString prefix;
        int status = 500;
        int times = -1;
        std::shared_ptr<FakeGate> gate;
    };
    FakeResponse answer(const RecordedRequest& request, std::vector<nlohmann::ordered_json>& records, const char* idKey,
        const QString& collection);
    std::optional<Script> takeScript(const RecordedRequest& request);

    std::vector<Script> m_scripts;
};

} // namespace vell::test
