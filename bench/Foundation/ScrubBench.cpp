// Scrubbing one breadcrumb (its message and data) as the crash-report gateway
// does before handing it over. Beside it, in the same iterations, the
// reference: one e-mail regular-expression pass over the same message and a
// deep copy of the same data, the least any scrubbing has to do.
#include "Foundation/Reporting/Scrubber.h"
#include "support/BenchFigure.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Each timed run covers this many breadcrumbs, so two clock reads are spread over 2000 passes; the
// same constant later divides the totals back to one breadcrumb.
constexpr int kBreadcrumbs = 2000;

const QString& breadcrumbMessage()
{
    static const QString message
        = QStringLiteral("upload of recording finished for alice@example.com after 3 retries (status 201)");
    return message;
}

const QVariantMap& breadcrumbData()
{
    // Built on the first call and returned by reference afterwards, so later passes pay nothing
    // for making the input. Strings and integers are mixed because the reference copies the two
    // differently.
    static const QVariantMap data {
        { QStringLiteral("method"), QStringLiteral("POST") },
        { QStringLiteral("path"), QStringLiteral("/api/recordings/:id/upload") },
        { QStringLiteral("statusCode"), 201 },
        { QStringLiteral("provider"), QStringLiteral("deepgram") },
        { QStringLiteral("file_name"), QStringLiteral("Weekly sync 2025-01-31.m4a") },
        { QStringLiteral("access_token"), QStringLiteral("eyJhbGciOiJIUzI1NiJ9.payload.signature") },
        { QStringLiteral("transcript"), QStringLiteral("Let's move the launch to Thursday and tell the team.") },
        { QStringLiteral("bytes"), 1048576 },
    };
    return data;
}

// Returns the seconds for the whole run, not for one breadcrumb. The result sizes go into the
// caller's sink so that the work has a visible use.
double scrubRun(qsizetype& sink)
{
    const auto start = Clock::now();
    for (int i = 0; i < kBreadcrumbs; ++i) {
        const QString message = vell::Scrubber::scrub(breadcrumbMessage(), QStringLiteral("message"));
        const QVariantMap data = vell::Scrubber::scrubExtras(breadcrumbData());
        sink += message.size() + data.size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double referenceRun(qsizetype& sink)
{
    // The pattern lists capitals only, so the lower-case address matches only through the
    // case-insensitive option. The object is made once, before the clock starts.
    static const QRegularExpression email(
        QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"), QRegularExpression::CaseInsensitiveOption);
    const auto start = Clock::now();
    for (int i = 0; i < kBreadcrumbs; ++i) {
        const auto match = email.match(breadcrumbMessage());
        QVariantMap copy;
        const QVariantMap& data = breadcrumbData();
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            const QVariant& value = it.value();
            // Copying a QVariant or QString merely shares its buffer. Building the string from its
            // raw characters forces a new allocation, which makes this a deep copy; the integers
            // are copied as they are.
            copy.insert(it.key(),
                value.typeId() == QMetaType::QString ? QVariant(QString(value.toString().constData())) : value);
        }
        // Adds 17 matched characters and 8 entries, 25 a pass.
        sink += match.capturedLength() + copy.size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ScrubBreadcrumb(benchmark::State& state)
{
    double scrubSeconds = 0;
    double referenceSeconds = 0;
    qsizetype sink = 0;
    for (auto _ : state) {
        const double seconds = scrubRun(sink);
        // Only the scrubbing time is reported as the iteration's time; the reference runs in the
        // same iteration but is summed apart.
        state.SetIterationTime(seconds);
        scrubSeconds += seconds;
        referenceSeconds += referenceRun(sink);
    }
    benchmark::DoNotOptimize(sink);
    const double breadcrumbs = static_cast<double>(state.iterations()) * kBreadcrumbs;
    state.SetItemsProcessed(static_cast<int64_t>(breadcrumbs));
    // Seconds become nanoseconds per breadcrumb: 0.01 s over one iteration gives 0.01 / 2000 * 1e9
    // = 5000.
    vell::bench::reportFigure(state, scrubSeconds / breadcrumbs * 1e9, referenceSeconds / breadcrumbs * 1e9,
        "ns/breadcrumb", "one e-mail match and a copy of the breadcrumb's data", vell::bench::Better::lower);
    vell::bench::setGoal(state, 3.0);
}

BENCHMARK(BM_ScrubBreadcrumb)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
