// A storm of 100 concurrent requests that all meet a 401: the client must
// answer them with one shared token refresh and one retry each. Beside it, in
// the same run, the same 100 requests sent with a token the fake accepts at
// once: the ratio is what the refusals, the refresh and the retries cost.
#include "Client/APIClient.h"
#include "Client/HTTPMethod.h"
#include "support/FakeService.h"

#include <QCoroTask>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

using vell::APIClient;
using vell::HTTPMethod;
using vell::test::FakeResponse;
using vell::test::FakeService;

constexpr int kRequests = 100;

QCoro::Task<int> sendOne(APIClient* client)
{
    // Named arguments: g++ 12 mishandles temporaries built inside a co_await call.
    QString path = QStringLiteral("/api/notes");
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
    double stormSeconds = 0;
    double referenceSeconds = 0;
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
        stormSeconds += std::chrono::duration<double>(middle - start).count();
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["storm_ms"] = 1000 * stormSeconds / iterations;
    state.counters["reference_ms"] = 1000 * referenceSeconds / iterations;
    state.counters["storm_requests_per_s"] = kRequests * iterations / stormSeconds;
    state.counters["storm_over_reference"] = stormSeconds / referenceSeconds;
    state.counters["refreshes_per_storm"] = refreshes / iterations;
}
BENCHMARK(BM_HundredConcurrent401s)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
