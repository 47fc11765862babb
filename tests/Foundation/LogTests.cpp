/*
 * Checks logging from the category names to the datagrams that reach a journal socket, and the
 * tracer that marks intervals. The journal tests bind a local socket, install the log handler with
 * its path, log through Qt's macros and read the fields back. Qt's message handler and filter
 * rules are shared by the whole process, so the tests that change them put them back before they
 * end.
 */
#include "Foundation/FoundationLog.h"
#include "Foundation/Reporting/IntervalTracer.h"
#include "Foundation/Reporting/Log.h"
#include "Foundation/Reporting/LogHandler.h"
#include "support/LogCapture.h"
#include "support/RecordingSignposter.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(Log, CategoriesCarryTheirSubsystemAndCategoryNames)
{
    // The part after the last dot becomes the journal's category and the rest its subsystem, as
    // the journal test below expects: is.dumari.velldesk.kit.API splits into
    // is.dumari.velldesk.kit and API.
    vell::test::expectLoggerNames({
        { vell::Log::app, "is.dumari.velldesk.kit.App" },
        { vell::Log::api, "is.dumari.velldesk.kit.API" },
        { vell::Log::audio, "is.dumari.velldesk.kit.Audio" },
        { vell::Log::dictation, "is.dumari.velldesk.kit.Dictation" },
        { vell::Log::recording, "is.dumari.velldesk.kit.Recording" },
        { vell::Log::ui, "is.dumari.velldesk.kit.UI" },
        { vell::loggers::sessionStore, "is.dumari.velldesk.auth.session-store" },
        { vell::loggers::languageManager, "is.dumari.velldesk.localization.language-manager" },
        { vell::loggers::network, "is.dumari.velldesk.network" },
    });
}

TEST(Log, ConcurrentFirstUseYieldsOneLogger)
{
    // Several threads race for loggers nobody has touched yet in this process.
    constexpr int kThreads = 8;
    // One slot per thread, so the writes need no lock; the joins below make them visible to the
    // checks.
    std::array<const QLoggingCategory*, kThreads> seen {};
    std::array<const QLoggingCategory*, kThreads> seenShared {};
    std::vector<std::thread> threads;
    // Holds the threads in their spin loop until all of them exist, so that their calls overlap as
    // far as possible.
    std::atomic<bool> go { false };
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            // The address is stored, not the name: two logger objects with equal names would still
            // fail the comparison.
            seen[static_cast<size_t>(i)] = &vell::Log::recording();
            seenShared[static_cast<size_t>(i)] = &vell::loggers::languageManager();
        });
    }
    go.store(true);
    for (auto& thread : threads)
        thread.join();
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(seen[static_cast<size_t>(i)], seen[0]);
        EXPECT_EQ(seenShared[static_cast<size_t>(i)], seenShared[0]);
    }
}

QtMessageHandler g_outerHandler = nullptr;
// Kept at namespace scope because Qt takes a plain function pointer as handler, which cannot
// capture a local list.
std::vector<QString> g_outerMessages;

void outerHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_outerMessages.push_back(message);
}

TEST(LogCapture, CapturesEveryLevelFromAnyThreadAndRestoresThePreviousHandler)
{
    g_outerMessages.clear();
    g_outerHandler = qInstallMessageHandler(outerHandler);
    // Debug lines are off for this category outside the capture.
    QLoggingCategory::setFilterRules(QStringLiteral("is.dumari.velldesk.kit.UI.debug=false"));
    {
        // Sits on top of outerHandler. What is logged in this scope must not reach
        // g_outerMessages, which the comparison at the end of the test confirms.
        vell::test::LogCapture logs;
        // Expected as the first entry although the rule above turns it off: a capture opens the
        // debug level while it lives.
        qCDebug(vell::Log::ui, "debug %d", 1);
        qCInfo(vell::loggers::network, "Connectivity regained");
        // Joining at once fixes the order of the entries, which the indexes below rely on.
        std::thread([] { qCWarning(vell::Log::api, "← GET /api/recordings (%d)", 500); }).join();
        {
            // The inner capture takes its line without passing it on. When it goes, messages flow
            // to the outer one again, so "after inner" lands there.
            vell::test::LogCapture inner;
            qCCritical(vell::Log::audio, "inner only");
            ASSERT_EQ(inner.entries().size(), 1u);
        }
        qCInfo(vell::Log::app, "after inner");

        const auto all = logs.entries();
        // Debug, network info, the warning from the other thread and "after inner" make four; the
        // inner critical line is not among them.
        ASSERT_EQ(all.size(), 4u);
        EXPECT_EQ(all[0].category, QStringLiteral("is.dumari.velldesk.kit.UI"));
        EXPECT_EQ(all[0].level, QtDebugMsg);
        EXPECT_EQ(all[0].message, QStringLiteral("debug 1"));
        EXPECT_EQ(all[1].level, QtInfoMsg);
        EXPECT_EQ(all[2].level, QtWarningMsg);
        EXPECT_EQ(all[2].message, QStringLiteral("← GET /api/recordings (500)"));
        EXPECT_EQ(all[3].message, QStringLiteral("after inner"));
        EXPECT_EQ(logs.entries(vell::loggers::network()).size(), 1u);
        EXPECT_TRUE(logs.contains(u"/api/recordings"));
        EXPECT_FALSE(logs.contains(u"inner only"));
        logs.clear();
        EXPECT_TRUE(logs.entries().empty());
    }
    // With the capture gone, outerHandler is back and so is the debug rule: of these two lines
    // just the first may arrive.
    qCInfo(vell::Log::app, "outside");
    qCDebug(vell::Log::ui, "filtered again");
    qInstallMessageHandler(g_outerHandler);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(g_outerMessages, std::vector<QString> { QStringLiteral("outside") });
}

// A datagram socket standing in for the journal.
class FakeJournal {
public:
    FakeJournal()
    {
        m_path = m_dir.filePath(QStringLiteral("journal.socket"));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = m_path.toLocal8Bit();
        // The structure was zeroed above, so the bytes after the copied path end the string.
        std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
        const int bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        EXPECT_EQ(bound, 0);
        timeval timeout { 2, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~FakeJournal() { ::close(m_fd); }

    QString path() const { return m_path; }

    // The next datagram parsed into its fields; empty when none arrives.
    std::map<QByteArray, QByteArray> receive()
    {
        // Holds one datagram of up to 256 KiB; the kernel discards whatever does not fit.
        QByteArray buffer(256 * 1024, '\0');
        // Does not wait, so the handler must have sent its datagram by the time the logging call
        // returns. Checks that nothing was written therefore cost no time.
        const ssize_t size = ::recv(m_fd, buffer.data(), static_cast<size_t>(buffer.size()), MSG_DONTWAIT);
        std::map<QByteArray, QByteArray> fields;
        // An error, such as no datagram waiting, and a datagram without content both give an empty
        // map.
        if (size <= 0)
            return fields;
        buffer.truncate(size);
        qsizetype at = 0;
        while (at < buffer.size()) {
            const qsizetype end = buffer.indexOf('\n', at);
            const QByteArray line = buffer.mid(at, end - at);
            // The first equals sign ends the name, so a value may contain more of them.
            // "PRIORITY=4" has it at 8 and its newline at 10, which gives the value 4 and moves
            // the next field to 11.
            const qsizetype equals = line.indexOf('=');
            if (equals >= 0) {
                fields[line.left(equals)] = line.mid(equals + 1);
                at = end + 1;
                continue;
            }
            // Binary form: name, newline, 64-bit little-endian length, value, newline.
            quint64 length = 0;
            // Goes from the highest byte down to the lowest. For a length of 22 the first seven
            // rounds leave 0 and the last one adds 22.
            for (int i = 7; i >= 0; --i)
                length = (length << 8) | static_cast<unsigned char>(buffer.at(end + 1 + i));
            // The value starts after the newline and the 8 length bytes. With "MESSAGE" at 0, end
            // is 7 and a value of 22 bytes starts at 16; its closing newline is at 38, so the next
            // field starts at 39.
            fields[line] = buffer.mid(end + 9, static_cast<qsizetype>(length));
            at = end + 9 + static_cast<qsizetype>(length) + 1;
        }
        return fields;
    }

private:
    // Destroyed after the destructor has closed the socket, and takes the socket file with it.
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
};

TEST(LogHandler, WritesNativeJournalEntries)
{
    FakeJournal journal;
    vell::LogHandler::install({ journal.path(), vell::LogHandler::StderrMode::never, true });

    // A value with a newline cannot travel as a name=value line, so this message exercises the
    // length-prefixed branch of receive().
    qCWarning(vell::Log::api, "first line\nsecond line");
    auto fields = journal.receive();
    EXPECT_EQ(fields["MESSAGE"], QByteArray("first line\nsecond line"));
    // These are syslog severities: 4 is a warning, 6 is informational, and the 3 expected in the
    // next test is an error, used for Qt's critical level.
    EXPECT_EQ(fields["PRIORITY"], QByteArray("4"));
    EXPECT_EQ(fields["VELL_SUBSYSTEM"], QByteArray("is.dumari.velldesk.kit"));
    EXPECT_EQ(fields["VELL_CATEGORY"], QByteArray("API"));
    EXPECT_FALSE(fields["SYSLOG_IDENTIFIER"].isEmpty());

    qCInfo(vell::loggers::sessionStore, "Session saved");
    fields = journal.receive();
    EXPECT_EQ(fields["PRIORITY"], QByteArray("6"));
    EXPECT_EQ(fields["VELL_SUBSYSTEM"], QByteArray("is.dumari.velldesk.auth"));
    EXPECT_EQ(fields["VELL_CATEGORY"], QByteArray("session-store"));

    // Debug lines of the kit stay out by default.
    qCDebug(vell::Log::api, "chatty");
    EXPECT_TRUE(journal.receive().empty());

    // An oversized line is cut on a character boundary, not dropped.
    const QString huge = QString(70000, QChar(0x0416));
    qCInfo(vell::Log::app, "%s", qUtf8Printable(huge));
    fields = journal.receive();
    const QByteArray message = fields["MESSAGE"];
    // The character takes two bytes in UTF-8, so the input is 140000 bytes long. The upper bound
    // is 48 KiB plus the three bytes of the ellipsis, 49155 in all.
    EXPECT_GT(message.size(), 40000);
    EXPECT_LE(message.size(), 48 * 1024 + 3);
    EXPECT_TRUE(message.endsWith("…"));
    // A cut through the middle of a character would decode to the replacement character.
    EXPECT_FALSE(QString::fromUtf8(message).contains(QChar::ReplacementCharacter));

    vell::LogHandler::uninstall();
}

// As the application runs it: the kit's events stay out, what someone should
// act on goes through.
TEST(LogHandler, TheApplicationsDefaultWritesWarningsAndErrorsOnly)
{
    FakeJournal journal;
    vell::LogHandler::Options options { journal.path(), vell::LogHandler::StderrMode::never, true };
    // With this set, the "Session saved" line that the previous test saw in the journal stays out.
    options.quietInfo = true;
    vell::LogHandler::install(options);

    qCInfo(vell::loggers::sessionStore, "Session saved");
    qCDebug(vell::Log::api, "chatty");
    qCWarning(vell::loggers::network, "Network connectivity lost (%d interfaces)", 0);
    // Datagrams are read in the order sent, so finding the warning first proves that neither line
    // before it was written.
    auto fields = journal.receive();
    EXPECT_EQ(fields["MESSAGE"], QByteArray("Network connectivity lost (0 interfaces)"));
    qCCritical(vell::Log::api, "refused");
    fields = journal.receive();
    EXPECT_EQ(fields["PRIORITY"], QByteArray("3"));
    EXPECT_TRUE(journal.receive().empty());

    vell::LogHandler::uninstall();
}

// The text shaper's warning for a face without a script (one per installed
// face it tries) is never written; the toolkit's other warnings are, and so
// is one of ours that happens to read the same.
TEST(LogHandler, TheShapersMissingScriptWarningIsNeverWritten)
{
    FakeJournal journal;
    vell::LogHandler::install({ journal.path(), vell::LogHandler::StderrMode::never, true });
    qWarning("  OpenType support missing for \"DejaVu Sans\", script 11");
    qWarning("  OpenType support missing for \"\", script 11");
    EXPECT_TRUE(journal.receive().empty());
    qWarning("QFont::setPointSize: Point size <= 0 (0), must be greater than 0");
    EXPECT_EQ(
        journal.receive()["MESSAGE"], QByteArray("QFont::setPointSize: Point size <= 0 (0), must be greater than 0"));
    // Nearly the same words under one of the program's own categories go through, so the text
    // alone must not decide.
    qCWarning(vell::Log::app, "OpenType support missing for \"DejaVu Sans\", script 11");
    EXPECT_EQ(journal.receive()["VELL_CATEGORY"], QByteArray("App"));
    vell::LogHandler::uninstall();
}

// Qt's accessibility cache prints the texts of labels (transcript lines,
// dictionary words): off whatever the rules turn on.
TEST(LogHandler, QtsAccessibilityCacheStaysOffWhateverTheRulesSay)
{
    FakeJournal journal;
    vell::LogHandler::install({ journal.path(), vell::LogHandler::StderrMode::never, true });
    // Set after the install on purpose: neither the wildcard nor the rule naming the category may
    // reopen it.
    QLoggingCategory::setFilterRules(QStringLiteral("*=true\nqt.accessibility.cache.debug=true"));
    const QLoggingCategory cache("qt.accessibility.cache");
    // Shares the prefix up to the last part, and shows that the block covers the cache and not all
    // of Qt's accessibility logging.
    const QLoggingCategory neighbour("qt.accessibility.core");
    EXPECT_FALSE(cache.isDebugEnabled());
    EXPECT_FALSE(cache.isInfoEnabled());
    EXPECT_FALSE(cache.isWarningEnabled());
    EXPECT_TRUE(neighbour.isDebugEnabled());
    qCDebug(cache, "a transcript line");
    qCWarning(cache, "a dictionary word");
    EXPECT_TRUE(journal.receive().empty());
    vell::LogHandler::uninstall();
    QLoggingCategory::setFilterRules(QString());
}

TEST(LogHandler, FallsBackToStderrWithoutAJournal)
{
    QTemporaryDir dir;
    // Nothing creates this path, so there is no socket to send to.
    const QString missing = dir.filePath(QStringLiteral("no-journal"));
    const QString capturePath = dir.filePath(QStringLiteral("stderr.txt"));
    QFile capture(capturePath);
    ASSERT_TRUE(capture.open(QIODevice::ReadWrite));
    // Descriptor 2 itself is redirected into the file, so the duplicate is needed to get the real
    // stderr back afterwards.
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);

    vell::LogHandler::install({ missing, vell::LogHandler::StderrMode::automatic, true });
    qCWarning(vell::loggers::network, "Network connectivity lost (%d interfaces)", 0);
    vell::LogHandler::uninstall();

    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    // A duplicated descriptor shares its file offset, which the handler's write has moved to the
    // end.
    capture.seek(0);
    const QByteArray written = capture.readAll();
    // Compares just the end of the text, which leaves open what stands before the level letter.
    EXPECT_TRUE(written.endsWith(" W is.dumari.velldesk.network: Network connectivity lost (0 interfaces)\n"))
        << written.constData();
}

TEST(Signpost, IntervalEndsOnceWhetherEndedEarlyOrByScope)
{
    vell::test::RecordingSignposter signposter;
    using Event = vell::test::RecordingSignposter::Event;
    {
        vell::TracedInterval interval(signposter, QStringLiteral("dictation.first_token"));
        // The destructor runs at the closing brace as well and must not record a second end.
        interval.end();
    }
    {
        vell::TracedInterval interval(signposter, QStringLiteral("request"));
    }
    // Numbers count up from 1 with each begin, and an end carries the number of its begin.
    // Equality over the whole list also rules out extra events.
    const std::vector<Event> expected {
        { Event::Kind::begin, 1, QStringLiteral("dictation.first_token") },
        { Event::Kind::end, 1, QStringLiteral("dictation.first_token") },
        { Event::Kind::begin, 2, QStringLiteral("request") },
        { Event::Kind::end, 2, QStringLiteral("request") },
    };
    EXPECT_EQ(signposter.events(), expected);
    // The default records nothing and never fails.
    vell::TracedInterval disabled(vell::IntervalTracer::disabled(), QStringLiteral("ignored"));
}

} // namespace
