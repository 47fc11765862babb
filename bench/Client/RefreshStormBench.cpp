// A storm of 100 concurrent requests that all meet a 401: the client must
// answer them with one shared token refresh and one retry each. Beside it, in
// the same run, the same 100 requests sent with a token the fake accepts at
// once: the ratio is what the refusals, the refresh and the retries cost.
#include "Client/APIClient.h"
#include "Client/HTTPMethod.h"
#include "support/BenchFigure.h"
#include "support/FakeService.h"

#include <QCoroTask>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using vell::APIClient;
using vell::HTTPMethod;
using vell::test::FakeResponse;
using vell::test::FakeService;

constexpr int kRequests = 100;

QCoro::Task<int> sendOne(APIClient* client, QString path = QStringLiteral("/api/notes"))
{
    // Named arguments: g++ 12 mishandles temporaries built inside a co_await call.
    try {
        const QByteArray body = co_await client->requestData(HTTPMethod::GET, path);
        co_return body.contains("ok") ? 1 : 0;
    } catch (...) {
        co_return 0;
    }
}

QCoro::Task<int> sendAll(APIClient* client)
{
    std::vector<QCoro::Task<int>> tasks;
    tasks.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i)
        tasks.push_back(sendOne(client));
    int ok = 0;
    for (auto& task : tasks)
        ok += co_await std::move(task);
    co_return ok;
}

int runStorm(APIClient* client)
{
    QEventLoop loop;
    int ok = -1;
    auto task = sendAll(client).then([&](int count) {
        ok = count;
        loop.quit();
    });
    if (ok < 0)
        loop.exec();
    return ok;
}

struct StormFixture {
    FakeService fake;
    APIClient client { fake.baseUrl() };

    StormFixture()
    {
        fake.on("POST", QStringLiteral("/api/auth/refresh"))
            .reply(200, R"({"access_token":"fresh","refresh_token":"r2","token_type":"bearer"})");
        fake.on("GET", QStringLiteral("/api/notes")).handle([](const vell::test::RecordedRequest& request) {
            if (request.header("Authorization") == "Bearer fresh")
                return FakeResponse::json(200, R"({"message":"ok"})");
            return FakeResponse::json(401, R"({"detail":"expired"})");
        });
    }
};

void BM_HundredConcurrent401s(benchmark::State& state)
{
    StormFixture fixture;
    using Clock = std::chrono::steady_clock;
    std::vector<double> stormMs;
    std::vector<double> referenceMs;
    std::vector<double> ratios;
    int refreshes = 0;
    for (auto _ : state) {
        fixture.client.setAccessToken(QStringLiteral("stale"));
        fixture.client.setRefreshToken(QStringLiteral("r1"));
        const int before = fixture.fake.refreshCount();
        const auto start = Clock::now();
        if (runStorm(&fixture.client) != kRequests)
            state.SkipWithError("a request of the storm failed");
        const auto middle = Clock::now();
        refreshes += fixture.fake.refreshCount() - before;

        // The reference: the token is already good.
        if (runStorm(&fixture.client) != kRequests)
            state.SkipWithError("a reference request failed");
        const auto end = Clock::now();
        stormMs.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        referenceMs.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
        ratios.push_back(stormMs.back() / referenceMs.back());
    }
    const double iterations = static_cast<double>(state.iterations());
    vell::bench::reportFigure(state, vell::bench::median(stormMs), vell::bench::median(referenceMs), "ms",
        "the same requests with a good token", vell::bench::Better::lower, vell::bench::spreadOf(ratios));
    state.counters["ratio"] = vell::bench::median(ratios);
    state.counters["refreshes_per_storm"] = refreshes / iterations;
}
BENCHMARK(BM_HundredConcurrent401s)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Requests sent with the old token whose 401s arrive only after the shared
// refresh has ended: they should be retried with the token it brought,
// without a refresh of their own.
QCoro::Task<int> sendLate(APIClient* client, std::shared_ptr<vell::test::FakeGate> gate, int late)
{
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < late; ++i)
        tasks.push_back(sendOne(client, QStringLiteral("/api/notes/late")));
    // One request meets its 401 at once and refreshes; then the late 401s come.
    int ok = co_await sendOne(client);
    gate->open();
    for (auto& task : tasks)
        ok += co_await std::move(task);
    co_return ok;
}

void BM_Late401sAfterARefresh(benchmark::State& state)
{
    constexpr int kLate = 5;
    std::vector<double> lateMs;
    std::vector<double> referenceMs;
    std::vector<double> ratios;
    double extraRefreshes = 0;
    for (auto _ : state) {
        FakeService fake;
        APIClient client { fake.baseUrl() };
        auto gate = std::make_shared<vell::test::FakeGate>();
        fake.on("POST", QStringLiteral("/api/auth/refresh"))
            .reply(200, R"({"access_token":"fresh","refresh_token":"r2","token_type":"bearer"})");
        const auto answer = [gate](const vell::test::RecordedRequest& request, bool late) {
            if (request.header("Authorization") == "Bearer fresh")
                return FakeResponse::json(200, R"({"message":"ok"})");
            auto refused = FakeResponse::json(401, R"({"detail":"expired"})");
            return late ? refused.after(gate) : refused;
        };
        fake.on("GET", QStringLiteral("/api/notes")).handle([answer](const vell::test::RecordedRequest& request) {
            return answer(request, false);
        });
        fake.on("GET", QStringLiteral("/api/notes/late")).handle([answer](const vell::test::RecordedRequest& request) {
            return answer(request, true);
        });
        client.setAccessToken(QStringLiteral("stale"));
        client.setRefreshToken(QStringLiteral("r1"));
        QEventLoop loop;
        int ok = -1;
        const auto start = std::chrono::steady_clock::now();
        auto task = sendLate(&client, gate, kLate).then([&](int count) {
            ok = count;
            loop.quit();
        });
        if (ok < 0)
            loop.exec();
        const auto middle = std::chrono::steady_clock::now();
        lateMs.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        // Less the one refresh the first 401 rightly started.
        extraRefreshes += fake.refreshCount() - 1;
        if (ok != kLate + 1)
            state.SkipWithError("a request failed");

        // The reference: the same requests, the late ones held by the same
        // gate, with the token already good, so no 401 and no refresh.
        auto referenceGate = std::make_shared<vell::test::FakeGate>();
        fake.on("GET", QStringLiteral("/api/notes/late")).handle([referenceGate](const vell::test::RecordedRequest&) {
            return FakeResponse::json(200, R"({"message":"ok"})").after(referenceGate);
        });
        ok = -1;
        const auto referenceStart = std::chrono::steady_clock::now();
        auto reference = sendLate(&client, referenceGate, kLate).then([&](int count) {
            ok = count;
            loop.quit();
        });
        if (ok < 0)
            loop.exec();
        referenceMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - referenceStart).count());
        ratios.push_back(lateMs.back() / referenceMs.back());
        if (ok != kLate + 1)
            state.SkipWithError("a reference request failed");
    }
    vell::bench::reportFigure(state, vell::bench::median(lateMs), vell::bench::median(referenceMs), "ms",
        "the same requests with a good token", vell::bench::Better::lower, vell::bench::spreadOf(ratios));
    state.counters["round_ms"] = vell::bench::median(lateMs);
    state.counters["late_401s"] = kLate;
    state.counters["extra_refreshes_per_round"] = extraRefreshes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Late401sAfterARefresh)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
