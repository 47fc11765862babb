// The start a returning user makes every day: the real executable, signed in
// to the development service with a library of 200 recordings, opening on
// the inbox. Measured from the launch to its window mapped, to the inbox's
// first rows painted and to the window settled (the last paint before half
// a second without any), beside a bare Qt program that makes the requests
// the application makes before the first rows and paints the same rows in a
// QListView (bench/reference/SignedInRows.cpp), launched alternately with
// it, in private folders, on the test services' X display.
//
// "First rows painted" is the first paint that covers a large part of the
// window (a row table's worth, not a spinner's) after the service has
// answered the last of those requests: the current user, the inbox's first
// page and the library's refresh (its recordings, trashed recordings and
// folders). The service runs in this process, so the answers' moments and
// the paints share one clock. Where each launch spends its time goes to the
// standard error: to the window, to the first request, to the last answer,
// to the rows.
#include "Client/AccountClient.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/DevService.h"
#include "support/SignedInEnvironment.h"
#include "support/WindowWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vell;
using bench::Clock;

constexpr int kRounds = 5;
constexpr int kLibraryRecordings = 200;
// A paint of at least this many pixels shows rows (the bare program's list
// and the inbox's table are both far larger; a spinner's frame is far smaller).
constexpr long kRowsPaintArea = 200 * 200;

// The requests both programs make before their first rows, by path, and how
// many of each (the library's refresh asks for its recordings and for its
// trashed recordings).
const std::vector<std::pair<QByteArray, std::size_t>> kBeforeRows
    = { { "/api/auth/me", 1 }, { "/api/inbox", 1 }, { "/api/recordings", 2 }, { "/api/folders", 1 } };

struct Launch {
    double toWindow = -1;
    double toFirstRows = -1;
    double toSettled = -1;
    // Where the time to the rows went.
    double toFirstRequest = -1;
    double toLastAnswer = -1;
    // Every request until the window settled: its path, when it came and
    // when it was answered, in ms from the launch.
    std::string timeline;
    std::string failure;
};

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class SignedInStart {
public:
    SignedInStart()
    {
        m_service.seedLibrary(kLibraryRecordings);
        APIClient client(m_service.baseUrl());
        const auto account = m_service.seededAccount();
        m_tokens = test::awaitTask(client.account().login(account.email, account.password, std::nullopt));
        QObject::connect(
            &m_service.http(), &test::FakeService::requestReceived, [this](const test::RecordedRequest& request) {
                m_requests.push_back({ request.path, Clock::now(), std::nullopt });
            });
        QObject::connect(
            &m_service.http(), &test::FakeService::answered, [this](const test::RecordedRequest& request, int) {
                const auto now = Clock::now();
                m_answered[request.path].push_back(now);
                for (auto& seen : m_requests) {
                    if (seen.path == request.path && !seen.answered) {
                        seen.answered = now;
                        break;
                    }
                }
            });
    }

    Launch launch(const QString& program)
    {
        Launch result;
        QTemporaryDir home;
        bench::WindowWatcher watcher;
        if (!home.isValid() || !watcher.isOpen()) {
            result.failure = !home.isValid() ? "no private folder" : "no X display with DAMAGE";
            return result;
        }
        const QProcessEnvironment env
            = bench::signedInEnvironment(QDir(home.path()), m_service.baseUrl(), m_tokens, QStringLiteral("xcb"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        m_answered.clear();
        m_requests.clear();
        const auto start = Clock::now();
        process.start(program, {});
        if (!process.waitForStarted(10000)) {
            result.failure = "the process did not start: " + process.errorString().toStdString();
            return result;
        }
        const auto times = watcher.watch(process.processId(), [] { QCoreApplication::processEvents(); });
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (!times || !times->settled) {
            result.failure = !times ? "no window of the process was mapped" : "its window was never painted";
            return result;
        }
        std::optional<Clock::time_point> lastAnswer;
        for (const auto& needed : kBeforeRows) {
            const QByteArray& path = needed.first;
            const std::size_t count = needed.second;
            const auto answered = m_answered.find(path);
            if (answered == m_answered.end() || answered->second.size() < count) {
                result.failure = "it never asked for " + path.toStdString();
                return result;
            }
            const Clock::time_point at = answered->second[count - 1];
            lastAnswer = lastAnswer ? std::max(*lastAnswer, at) : at;
        }
        for (const auto& paint : times->paints) {
            if (paint.at >= *lastAnswer && paint.area >= kRowsPaintArea) {
                result.toFirstRows = millisecondsBetween(start, paint.at);
                break;
            }
        }
        if (result.toFirstRows < 0) {
            result.failure = "no paint of its rows was seen after the service answered";
            return result;
        }
        result.toWindow = millisecondsBetween(start, times->mapped);
        result.toSettled = millisecondsBetween(start, *times->settled);
        result.toFirstRequest = m_requests.empty() ? -1 : millisecondsBetween(start, m_requests.front().received);
        result.toLastAnswer = millisecondsBetween(start, *lastAnswer);
        for (const auto& seen : m_requests) {
            if (seen.received > *times->settled)
                break;
            char line[160];
            std::snprintf(line, sizeof line, " %s %.0f-%.0f", seen.path.constData(),
                millisecondsBetween(start, seen.received),
                seen.answered ? millisecondsBetween(start, *seen.answered) : -1.0);
            result.timeline += line;
        }
        return result;
    }

private:
    test::DevService m_service;
    AuthResponse m_tokens;
    struct Seen {
        QByteArray path;
        Clock::time_point received;
        std::optional<Clock::time_point> answered;
    };
    std::map<QByteArray, std::vector<Clock::time_point>> m_answered;
    std::vector<Seen> m_requests;
};

struct Rounds {
    std::vector<Launch> application;
    std::vector<Launch> reference;
    std::string failure;
};

const QString kApplication = QStringLiteral(VELLDESK_EXECUTABLE);
const QString kReference = QStringLiteral(VELLDESK_SIGNED_IN_ROWS);

void printLaunch(const char* what, const Launch& launch)
{
    std::fprintf(stderr,
        "%-16s window %6.0f ms, first request %6.0f ms, last answer %6.0f ms, first rows %6.0f ms, settled %6.0f ms\n",
        what, launch.toWindow, launch.toFirstRequest, launch.toLastAnswer, launch.toFirstRows, launch.toSettled);
    std::fprintf(stderr, "%-16s requests (ms from the launch):%s\n", "", launch.timeline.c_str());
}

// Alternate launches, the reference first, measured once for every figure.
const Rounds& rounds()
{
    static const Rounds measured = [] {
        Rounds all;
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            all.failure = "no X display (run under scripts/with-test-services)";
            return all;
        }
        SignedInStart start;
        for (int round = 0; round < kRounds && all.failure.empty(); ++round) {
            const Launch reference = start.launch(kReference);
            const Launch application = start.launch(kApplication);
            const Launch& failed = !reference.failure.empty() ? reference : application;
            if (!failed.failure.empty()) {
                all.failure = std::string(&failed == &reference ? "the bare program" : "the application") + " in round "
                    + std::to_string(round + 1) + ": " + failed.failure;
                break;
            }
            printLaunch("bare program", reference);
            printLaunch("VellDesk", application);
            all.reference.push_back(reference);
            all.application.push_back(application);
        }
        return all;
    }();
    return measured;
}

void report(benchmark::State& state, double Launch::*figure, const std::string& unit, std::optional<double> goal)
{
    const Rounds& measured = rounds();
    if (!measured.failure.empty()) {
        bench::skipRepetition(state, measured.failure);
        return;
    }
    for (auto _ : state) { }
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.application.size(); ++i) {
        ours.push_back(measured.application[i].*figure);
        reference.push_back(measured.reference[i].*figure);
        ratios.push_back(ours.back() / reference.back());
    }
    bench::reportFigure(state, bench::median(ours), bench::median(reference), unit,
        "a bare Qt program making the same requests", bench::Better::lower, bench::spreadOf(ratios));
    if (goal)
        bench::setGoal(state, *goal);
}

void SignedInStartToWindow(benchmark::State& state)
{
    report(state, &Launch::toWindow, "ms to map", std::nullopt);
}
BENCHMARK(SignedInStartToWindow)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void SignedInStartToFirstRows(benchmark::State& state)
{
    report(state, &Launch::toFirstRows, "ms to the first rows", 2.0);
}
BENCHMARK(SignedInStartToFirstRows)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void SignedInStartToSettled(benchmark::State& state)
{
    report(state, &Launch::toSettled, "ms to settled", std::nullopt);
}
BENCHMARK(SignedInStartToSettled)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
