#include "Client/AccountClient.h"
#include "ComposedApp/AppDriver.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "support/AccessibilityBus.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/EndProcess.h"
#include "support/PrivateFolders.h"
#include "support/TextFieldClient.h"
#include "support/TonePlayer.h"
#include "support/X11WindowProbe.h"
#include "support/XvfbDisplay.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vell;
using namespace vell::test;

namespace {

class GtkEntryProgram;

// The real executable against the development service and its fake live
// transcription, in private folders that a second start of the same test
// shares, on the test services' display, sound server and accessibility bus.
class ComposedAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!AppDriver::servicesAvailable())
            GTEST_SKIP() << "no X and accessibility test services (scripts/with-test-services)";
        ASSERT_TRUE(home.isValid());
        service.http().setKeepsRequests(true);
        const auto error = setAccessibilityBusEnabled(true);
        ASSERT_FALSE(error) << error.value_or(QString()).toStdString();
        busEnabled = true;
    }
    void TearDown() override
    {
        if (busEnabled)
            setAccessibilityBusEnabled(false);
    }

    // The launch environment; with `signedIn` the seeded account's tokens are handed over as a test launch does.
    QProcessEnvironment environment(bool signedIn)
    {
        QProcessEnvironment env
            = AppDriver::environment(withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(home.path())),
                service.baseUrl().toString());
        if (signedIn) {
            if (!tokens) {
                APIClient client(service.baseUrl());
                const auto account = service.seededAccount();
                tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
            }
            env.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QString::fromStdString(tokens->accessToken));
            env.insert(
                QStringLiteral("VELLDESK_REFRESH_TOKEN"), QString::fromStdString(tokens->refreshToken.value_or("")));
        }
        return env;
    }

    // The same launch on a private display of its own, where keys typed reach nothing else.
    static QProcessEnvironment onDisplay(QProcessEnvironment env, const XvfbDisplay& display)
    {
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        return env;
    }

    QString backupsFolder() const { return home.filePath(QStringLiteral("XDG_DATA_HOME/VellDesk/PendingTranscripts")); }
    // The ids of the recordings backed up on this computer.
    QStringList backedUp() const { return QDir(backupsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    qint64 backedUpAudioBytes(const QString& id) const
    {
        return QFileInfo(backupsFolder() + u'/' + id + QStringLiteral("/recording.wav")).size();
    }
    int uploadsOf(const QString& id)
    {
        return service.http().requests("POST", QStringLiteral("/api/recordings/%1/upload").arg(id)).size();
    }

    // Starts a recording from the inbox's Record tile, where a start opens,
    // and waits until audio reaches the backup.
    void recordFromTheInbox(AppDriver& app)
    {
        // The tile is known to a screen reader by what it says it does.
        ASSERT_TRUE(app.waitFor("Microphone and system audio")) << "the inbox never showed";
        ASSERT_TRUE(app.press("Microphone and system audio"));
        // The tile starts a recording at once; the new-recording page asks first.
        if (!app.waitFor("stop-recording-button", 10000)) {
            ASSERT_TRUE(app.press("start-recording-button"));
        }
        ASSERT_TRUE(app.waitFor("stop-recording-button")) << "the recording never started";
        const bool captured = FakeService::waitUntil(
            [&] { return backedUp().size() == 1 && backedUpAudioBytes(backedUp().first()) > 44 + 32000; }, 20000);
        ASSERT_TRUE(captured) << "no audio reached the local backup; the sound server's record streams:\n"
                              << soundServerStreams().toStdString();
    }

    // What the sound server says of its record streams and sources, for a failure's message.
    static QString soundServerStreams()
    {
        QString report;
        for (const QStringList& arguments : { QStringList { QStringLiteral("list"), QStringLiteral("source-outputs") },
                 QStringList { QStringLiteral("list"), QStringLiteral("sources"), QStringLiteral("short") } }) {
            QProcess pactl;
            pactl.setProcessChannelMode(QProcess::MergedChannels);
            pactl.start(QStringLiteral("pactl"), arguments);
            if (pactl.waitForFinished(5000))
                report += QString::fromUtf8(pactl.readAll());
        }
        return report;
    }

    // A dictation road: the application on a private display with a window
    // manager, the text-field program focused there, and the speech played
    // into the microphone feed while the push-to-talk key is held.
    struct DictationRoad {
        QString feed;
        QString speech;
        XvfbDisplay display;
        AppDriver app;
        TextFieldClient field;
        QProcess player;
    };

    // Writes the spoken phrase, starts the display (in `layout`, when one is
    // given), the application and the field, and lets the microphone warm up
    // and the dictation session be fetched ahead of the key.
    void startDictationRoad(DictationRoad& road, const QString& feed, const QString& layout = {})
    {
        road.feed = feed;
        road.speech = TonePlayer::writeSpeechWav(home.path(), QStringLiteral("Remind me to call Anna"));
        ASSERT_FALSE(road.speech.isEmpty()) << "espeak-ng wrote nothing";
        ASSERT_TRUE(road.display.isRunning());
        ASSERT_TRUE(road.display.startWindowManager());
        if (!layout.isEmpty()) {
            ASSERT_TRUE(road.display.setLayout(layout));
        }
        ASSERT_TRUE(road.app.start(onDisplay(environment(true), road.display)));
        ASSERT_TRUE(road.app.waitFor("sidebar-history"));
        ASSERT_TRUE(road.field.start(road.display.name(), {}));
        road.field.focus();
        ASSERT_TRUE(road.field.waitUntilActive());
        FakeService::waitUntil([] { return false; }, 3000);
    }

    // A road whose speech the provider transcribes as "remind me to call
    // anna", on the test sound server's microphone feed; skips the test
    // where there is none.
    void startAnnaDictationRoad(DictationRoad& road, const QString& layout = {})
    {
        const QString feed = qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
        if (feed.isEmpty())
            GTEST_SKIP() << "no microphone feed on the test sound server";
        service.realtime().onAudio = nullptr;
        service.realtime().setFinalizeTranscript(QStringLiteral("remind me to call anna"));
        startDictationRoad(road, feed, layout);
    }

    // Starts the speech and holds the push-to-talk key down shortly after.
    static void holdTheKeyWhileSpeaking(DictationRoad& road)
    {
        road.player.start(QStringLiteral("paplay"), { QStringLiteral("--device=") + road.feed, road.speech });
        ASSERT_TRUE(road.player.waitForStarted());
        FakeService::waitUntil([] { return false; }, 300);
        ASSERT_TRUE(road.display.key("Super_R", true));
    }

    // Lets the speech end and releases the key shortly after.
    static void releaseTheKeyOnceSaid(DictationRoad& road)
    {
        FakeService::waitUntil([&] { return road.player.state() == QProcess::NotRunning; }, 15000);
        FakeService::waitUntil([] { return false; }, 400);
        ASSERT_TRUE(road.display.key("Super_R", false));
    }

    // Signs in on the sign-in form with the seeded account's password.
    void signInWithThePassword(AppDriver& app)
    {
        const auto account = service.seededAccount();
        ASSERT_TRUE(app.waitFor("auth-email-field")) << "the sign-in view never showed";
        ASSERT_TRUE(app.setText("auth-email-field", account.email.toStdString()));
        ASSERT_TRUE(app.setText("auth-password-field", account.password.toStdString()));
        ASSERT_TRUE(app.press("auth-submit-button"));
        ASSERT_TRUE(app.waitFor("sidebar-inbox")) << "signing in with the password did not reach the main window";
    }

    // Opens the sign-out question from Settings' account section.
    static void askToSignOut(AppDriver& app)
    {
        ASSERT_TRUE(app.press("sidebar-settings"));
        ASSERT_TRUE(app.waitFor("settings-category-picker-account"));
        ASSERT_TRUE(app.press("settings-category-picker-account"));
        ASSERT_TRUE(app.waitFor("settings-sign-out-button"));
        ASSERT_TRUE(app.press("settings-sign-out-button"));
        ASSERT_TRUE(app.waitFor("settings-sign-out-confirm-button"));
    }

    // A launch of the profile now hands over to the running instance and ends.
    void expectALaunchHandsOver()
    {
        AppDriver later;
        later.writeOutputTo(home.filePath(QStringLiteral("later.log")));
        ASSERT_TRUE(later.start(environment(false)));
        EXPECT_TRUE(FakeService::waitUntil([&] { return !later.isRunning(); }, 30000));
        EXPECT_TRUE(later.output().contains("already runs for this user")) << later.output().toStdString();
    }

    // Starts the application signed in on `display` and waits until its key is watched.
    void startWatchingTheKey(AppDriver& app, const XvfbDisplay& display)
    {
        ASSERT_TRUE(app.start(onDisplay(environment(true), display)));
        ASSERT_TRUE(app.waitFor("sidebar-history"));
        ASSERT_TRUE(FakeService::waitUntil([&] { return app.output().contains("Global key monitor installed"); }))
            << "the key is not watched";
    }

    // The application on a display of its own with a window manager, and a
    // GTK entry of its own focused over it; the provider transcribes any
    // dictation as "remind me to call anna".
    void startOverAGtkEntry(XvfbDisplay& display, AppDriver& app, GtkEntryProgram& entry, bool editable);

    QTemporaryDir home;
    DevService service;
    std::optional<AuthResponse> tokens;
    bool busEnabled = false;
};

// A GTK 3 entry in a window of its own (python3-gi), focused, reporting its
// text on every change; one that is not editable takes no paste and says so
// on the accessibility bus.
const char* const kGtkEntryProgram = R"(
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Note")
entry = Gtk.Entry()
entry.set_text("note")
entry.set_editable(sys.argv[1] == "editable")
entry.connect("changed", lambda e: print("text " + e.get_text(), flush=True))
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()
entry.set_position(-1)
print("shown", flush=True)
Gtk.main()
)";

class GtkEntryProgram final {
public:
    ~GtkEntryProgram() { close(); }

    // Debian's own Python, where python3-gi and GTK's bindings are.
    static constexpr const char* kPython = "/usr/bin/python3";
    static bool isInstalled()
    {
        return QProcess::execute(QString::fromLatin1(kPython),
                   { QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')") })
            == 0;
    }

    bool start(const XvfbDisplay& display, const QDir& home, bool editable)
    {
        QProcessEnvironment env = withPrivateFolders(QProcessEnvironment::systemEnvironment(), home);
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.remove(QStringLiteral("NO_AT_BRIDGE"));
        m_process.setProcessEnvironment(env);
        m_process.start(QString::fromLatin1(kPython),
            { QStringLiteral("-c"), QString::fromLatin1(kGtkEntryProgram),
                editable ? QStringLiteral("editable") : QStringLiteral("read-only") });
        if (!m_process.waitForStarted(10000))
            return false;
        // Active, and its entry focused on the accessibility bus, as the
        // paste's check reads it.
        AtspiAccessibilityReader reader(AtspiWorker::shared());
        return FakeService::waitUntil(
            [&] {
                X11WindowProbe probe(display.name());
                const auto active = probe.activeWindow();
                if (!active || !*active || probe.cardinal(*active, "_NET_WM_PID") != quint64(m_process.processId()))
                    return false;
                const auto field
                    = awaitTask(reader.focusedText(m_process.processId(), TextWindow { 64, 64, 64 }), 20000);
                return field && field->hasText && field->isEditable == editable;
            },
            30000);
    }
    // What it printed: a line per change of its text.
    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    // Closes its window (the program ends with it).
    void close() { endProcess(m_process); }

private:
    QProcess m_process;
    QByteArray m_output;
};

void ComposedAppTest::startOverAGtkEntry(XvfbDisplay& display, AppDriver& app, GtkEntryProgram& entry, bool editable)
{
    service.realtime().onAudio = nullptr;
    service.realtime().setFinalizeTranscript(QStringLiteral("remind me to call anna"));
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.startWindowManager());
    ASSERT_NO_FATAL_FAILURE(startWatchingTheKey(app, display));
    ASSERT_TRUE(entry.start(display, QDir(home.filePath(QStringLiteral("gtk"))), editable))
        << "the GTK entry never had the focus";
}

FakeResponse failure(int status)
{
    return FakeResponse::json(status, R"({"detail":"Service unavailable"})");
}

// The processes of the application (its executable, whichever command
// started it) that run on the profile whose settings are in `configHome`.
QList<qint64> instancesOfProfile(const QString& configHome)
{
    const QByteArray setting = "XDG_CONFIG_HOME=" + QFile::encodeName(configHome);
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // A program taken away while it runs is named "… (deleted)".
        QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().section(u'/', -1);
        program.remove(QStringLiteral(" (deleted)"));
        if (program != QLatin1String("velldesk-app"))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(setting)
            || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z')
            found << pid;
    }
    return found;
}

// The process that holds the lock file `path` (flock), as the kernel lists
// it; 0 when nobody does.
qint64 lockHolder(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2f:5678 0 EOF"
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5).endsWith(inode))
            return fields.at(4).toLongLong();
    }
    return 0;
}

// The process that owns the application's name on the session bus; 0 when none does.
qint64 busNameOwner()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return 0;
    const QDBusReply<uint> pid = bus->servicePid(QStringLiteral("app.velldesk.VellDesk"));
    return pid.isValid() ? qint64(pid.value()) : 0;
}

// Whether `pid` is the one process on the profile in `configHome`, and
// holds the profile's lock and, where there is a session bus, the
// application's name on it.
bool aloneOnTheProfile(qint64 pid, const QString& configHome)
{
    return instancesOfProfile(configHome) == QList<qint64> { pid }
    && lockHolder(configHome + QStringLiteral("/VellDesk/instance.lock")) == pid
        && (!QDBusConnection::sessionBus().isConnected() || busNameOwner() == pid);
}

// The process the last relaunch in `output` started, or 0.
qint64 relaunchedProcess(const QByteArray& output, int nth)
{
    static const QRegularExpression line(QStringLiteral("Relaunched VellDesk as process (\\d+)"));
    auto matches = line.globalMatch(QString::fromUtf8(output));
    for (int i = 0; matches.hasNext(); ++i) {
        const auto match = matches.next();
        if (i == nth)
            return match.captured(1).toLongLong();
    }
    return 0;
}

} // namespace

// A recording cut off by SIGKILL is recovered and uploaded at the next start,
// even while the library cannot load its folders (the library's own refresh
// then wakes nothing), and the recovery notice shows.
TEST_F(ComposedAppTest, AKilledRecordingIsRecoveredAndUploadedAtTheNextStartWhileTheFolderListFails)
{
    QString id;
    {
        AppDriver app;
        ASSERT_TRUE(app.start(environment(true)));
        recordFromTheInbox(app);
        id = backedUp().first();
        app.kill();
    }
    ASSERT_EQ(uploadsOf(id), 0);
    service.http().on("GET", QStringLiteral("/api/folders")).handle([](const RecordedRequest&) {
        return failure(500);
    });

    // Restarted later, as a user does: the access token has expired, so the
    // start refreshes it, and the refresh wakes the sync while the window
    // still waits for the account.
    QProcessEnvironment later = environment(true);
    later.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QStringLiteral("expired-access-token"));
    AppDriver again;
    ASSERT_TRUE(again.start(later));
    EXPECT_TRUE(FakeService::waitUntil([&] { return uploadsOf(id) >= 1; }, 60000))
        << "the interrupted recording was never uploaded";
    EXPECT_TRUE(again.waitForShownText("recording-recovery-banner-text", "was recovered"))
        << "no recovery notice on screen: the banner "
        << (again.isShowing("recording-recovery-banner") ? "shows" : "is hidden") << ", its text reads \""
        << again.nameOf("recording-recovery-banner-text") << '"';
    EXPECT_TRUE(FakeService::waitUntil([&] { return backedUp().isEmpty(); }, 10000)) << "the uploaded backup was kept";
    EXPECT_TRUE(again.isRunning());
}

// An application that crashed says so in the message of the test that
// waited for it, with the signal and where each thread was.
TEST_F(ComposedAppTest, ACrashIsToldWithItsSignalAndBacktrace)
{
    AppDriver app;
    ASSERT_TRUE(app.start(environment(true)));
    ASSERT_TRUE(app.waitFor("sidebar-history")) << app.output().constData() << app.threads();
    ASSERT_EQ(::kill(static_cast<pid_t>(app.pid()), SIGSEGV), 0);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !app.isRunning(); }, 30000));
    const std::string told = app.threads();
    EXPECT_NE(told.find("ended by signal 11"), std::string::npos) << told;
    // Only where the system leaves cores beside the process.
    QFile pattern(QStringLiteral("/proc/sys/kernel/core_pattern"));
    if (pattern.open(QIODevice::ReadOnly) && pattern.readAll().trimmed() == "core") {
        EXPECT_NE(told.find("QCoreApplication::exec"), std::string::npos) << "no backtrace from the core:\n" << told;
    }
}

// Stopped while the service refuses uploads, the recording stays on this
// computer, and the sign-out question says that one recording is not
// uploaded yet and goes with the sign-out.
TEST_F(ComposedAppTest, SigningOutWithARecordingNotUploadedWarnsAboutIt)
{
    service.http().on("POST", QStringLiteral("/api/recordings/*")).handle([](const RecordedRequest&) {
        return failure(503);
    });
    AppDriver app;
    ASSERT_TRUE(app.start(environment(true)));
    recordFromTheInbox(app);
    const QString id = backedUp().first();
    ASSERT_TRUE(app.press("stop-recording-button"));
    ASSERT_TRUE(FakeService::waitUntil(
        [&] {
            return service.http().requests("POST", QStringLiteral("/api/recordings/%1/upload").arg(id)).size() >= 1;
        },
        30000))
        << "the stopped recording was never offered to the service";

    ASSERT_NO_FATAL_FAILURE(askToSignOut(app));
    // The one question says what signing out does to that recording.
    EXPECT_TRUE(app.waitForText("1 recording saved on this computer has not been uploaded yet: signing out now "
                                "removes it for good."))
        << "no warning about the recording not uploaded";
    for (const AppElement& element : app.elements()) {
        EXPECT_EQ(element.name.find("Your recordings stay in your account."), std::string::npos)
            << "the question also says every recording stays";
        EXPECT_EQ(element.name.find("recording(s)"), std::string::npos);
    }
    EXPECT_EQ(backedUp(), QStringList { id }) << "the backup went before the user answered";
    EXPECT_TRUE(service.http().requests("POST", QStringLiteral("/api/auth/logout")).isEmpty());
}

// Recorded and stopped on the inbox: once the upload lands and the recording
// is ready, its row stops saying "Processing" while the user stays there.
TEST_F(ComposedAppTest, TheInboxRowOfAnUploadedRecordingStopsSayingProcessingWithoutLeavingTheInbox)
{
    // The service takes a while over the upload, as a real one does: the
    // sync asks again after its back-off and finds it ready.
    service.setUploadProcessingMs(2000);
    AppDriver app;
    ASSERT_TRUE(app.start(environment(true)));
    ASSERT_TRUE(app.waitFor("sidebar-inbox"));
    ASSERT_TRUE(app.press("sidebar-inbox"));
    recordFromTheInbox(app);
    const QString id = backedUp().first();
    const auto untitledRows = [&] {
        std::vector<std::string> names;
        for (const AppElement& element : app.elements())
            if (element.name.rfind("Untitled Recording, ", 0) == 0)
                names.push_back(element.name);
        return names;
    };
    ASSERT_TRUE(app.press("stop-recording-button"));
    ASSERT_TRUE(FakeService::waitUntil([&] { return uploadsOf(id) >= 1; }, 60000))
        << "the recording was never uploaded";
    const bool ready = FakeService::waitUntil(
        [&] {
            const std::vector<std::string> rows = untitledRows();
            return !rows.empty() && std::none_of(rows.begin(), rows.end(), [](const std::string& name) {
                return name.find("Processing") != std::string::npos;
            });
        },
        30000);
    std::string shown;
    for (const std::string& row : untitledRows())
        shown += row + '\n';
    EXPECT_TRUE(ready) << "the inbox rows of the recording:\n" << shown;
    EXPECT_TRUE(app.isRunning());
}

// Signed in with a password, quit, started again: the session is restored
// without asking for the password again.
TEST_F(ComposedAppTest, ASessionSignedInWithAPasswordSurvivesARestart)
{
    {
        AppDriver app;
        ASSERT_TRUE(app.start(environment(false)));
        ASSERT_NO_FATAL_FAILURE(signInWithThePassword(app));
        EXPECT_TRUE(app.terminate()) << "quitting did not end the application cleanly";
    }
    ASSERT_EQ(service.http().requests("POST", QStringLiteral("/api/auth/login")).size(), 1);

    AppDriver again;
    ASSERT_TRUE(again.start(environment(false)));
    EXPECT_TRUE(again.waitFor("sidebar-inbox")) << "the restart did not restore the session";
    bool asked = false;
    for (const AppElement& element : again.elements())
        asked = asked || element.identifier == "auth-password-field";
    EXPECT_FALSE(asked) << "the restart asked for the password";
    EXPECT_EQ(service.http().requests("POST", QStringLiteral("/api/auth/login")).size(), 1);
}

// Signing out relaunches the application: the new process takes the
// profile's lock, the socket and the name on the session bus, and the old
// one ends. A launch meanwhile finds the one instance (or says that it cannot
// reach it), and an old process killed just after it started the new one
// leaves that one to come up alone.
TEST_F(ComposedAppTest, ASignOutRelaunchLeavesOneInstanceAloneEvenWhenTheOldOneIsKilled)
{
    const QString configHome = home.filePath(QStringLiteral("XDG_CONFIG_HOME"));
    const QString profileLock = configHome + QStringLiteral("/VellDesk/instance.lock");
    // What runs on the profile, who holds it, and what each launch said, for a failure's message.
    const auto situation = [&](qint64 expected) {
        std::string told = "the instance should be " + std::to_string(expected) + "; running:";
        for (const qint64 pid : instancesOfProfile(configHome))
            told += ' ' + std::to_string(pid);
        told += "; the lock held by " + std::to_string(lockHolder(profileLock)) + ", the bus name by "
            + std::to_string(busNameOwner()) + '\n';
        for (const char* name : { "velldesk.log", "third.log" }) {
            QFile file(home.filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::ReadOnly))
                told += std::string(name) + ":\n" + file.readAll().toStdString();
        }
        return told;
    };
    const auto instanceIsAlone = [&](qint64 pid) { return aloneOnTheProfile(pid, configHome); };
    // Signs in with the password, signs out, and returns the relaunched process.
    const auto signInThenOut = [&](AppDriver& app, int round, const std::function<void()>& onRelaunch) -> qint64 {
        signInWithThePassword(app);
        EXPECT_TRUE(FakeService::waitUntil([&] { return instanceIsAlone(app.pid()); }, 20000))
            << "before the sign-out of round " << round << ": " << situation(app.pid());
        askToSignOut(app);
        if (HasFatalFailure())
            return 0;
        app.press("settings-sign-out-confirm-button");
        qint64 relaunched = 0;
        // Tight: what follows the line must come before the old one ends.
        FakeService::waitUntil([&] { return (relaunched = relaunchedProcess(app.output(), round)) != 0; }, 30000);
        if (relaunched && onRelaunch)
            onRelaunch();
        return relaunched;
    };

    AppDriver first;
    first.writeOutputTo(home.filePath(QStringLiteral("velldesk.log")));
    ASSERT_TRUE(first.start(environment(false)));

    // The old instance ends by itself; a launch is made the moment the new one starts.
    AppDriver third;
    third.writeOutputTo(home.filePath(QStringLiteral("third.log")));
    const qint64 second = signInThenOut(first, 0, [&] { third.start(environment(false)); });
    ASSERT_NE(second, 0) << "the sign-out did not relaunch:\n" << first.output().toStdString();
    // The old one never holds the lock again, and ends.
    bool oldHeldItAgain = false;
    EXPECT_TRUE(FakeService::waitUntil(
        [&] {
            oldHeldItAgain = oldHeldItAgain || lockHolder(profileLock) == first.pid();
            return !first.isRunning();
        },
        30000))
        << "the old instance did not end";
    EXPECT_FALSE(oldHeldItAgain);
    // The launch meanwhile handed over, or was first and is the one instance
    // (then the relaunched process handed over to it); neither told the user
    // that a running instance does not answer.
    ASSERT_TRUE(FakeService::waitUntil(
        [&] {
            const QByteArray& said = third.output();
            return said.contains("already runs for this user") || said.contains("not starting another")
                || lockHolder(profileLock) == third.pid();
        },
        30000))
        << third.output().toStdString();
    const bool thirdIsTheInstance = lockHolder(profileLock) == third.pid();
    EXPECT_FALSE(third.output().contains("not starting another")) << third.output().toStdString();
    if (!thirdIsTheInstance && third.isRunning())
        third.kill();
    const qint64 instance = thirdIsTheInstance ? third.pid() : second;
    AppDriver relaunched;
    relaunched.writeOutputTo(home.filePath(QStringLiteral("velldesk.log")));
    relaunched.adopt(instance);
    EXPECT_TRUE(FakeService::waitUntil([&] { return instanceIsAlone(instance); }, 30000))
        << "after the relaunch: " << situation(instance);
    EXPECT_FALSE(first.output().contains("not starting another")) << situation(instance);

    // Killed the moment it started the new one: that one comes up alone.
    AppDriver* signingOut = thirdIsTheInstance ? &third : &relaunched;
    const qint64 fourth = signInThenOut(
        *signingOut, thirdIsTheInstance ? 0 : 1, [&] { ::kill(static_cast<pid_t>(signingOut->pid()), SIGKILL); });
    ASSERT_NE(fourth, 0) << "the second sign-out did not relaunch:\n" << signingOut->output().toStdString();
    AppDriver last;
    // It writes where the process that started it did.
    last.writeOutputTo(
        home.filePath(thirdIsTheInstance ? QStringLiteral("third.log") : QStringLiteral("velldesk.log")));
    last.adopt(fourth);
    EXPECT_TRUE(last.waitFor("auth-email-field")) << "the relaunched process never showed its sign-in form";
    EXPECT_TRUE(FakeService::waitUntil([&] { return instanceIsAlone(fourth); }, 30000))
        << "after the killed relaunch: " << situation(fourth);
    expectALaunchHandsOver();
    EXPECT_TRUE(last.terminate());
}

// A relaunch whose new process cannot start (its program is gone, as after
// an upgrade that moved it): the old process stays the instance, with the
// profile's lock and the bus name back, and a later launch hands over to it.
TEST_F(ComposedAppTest, ARelaunchThatCannotStartLeavesTheOldProcessTheInstance)
{
    // The command and the application it runs, where the test can take the application away.
    const QString bin = home.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString built = QFileInfo(QStringLiteral(VELLDESK_EXECUTABLE)).path();
    for (const char* name : { "velldesk", "velldesk-app" })
        ASSERT_TRUE(QFile::copy(built + u'/' + QString::fromLatin1(name), bin + u'/' + QString::fromLatin1(name)));
    const QString configHome = home.filePath(QStringLiteral("XDG_CONFIG_HOME"));
    const QString profileLock = configHome + QStringLiteral("/VellDesk/instance.lock");
    const bool bus = QDBusConnection::sessionBus().isConnected();
    AppDriver app;
    app.writeOutputTo(home.filePath(QStringLiteral("velldesk.log")));
    ASSERT_TRUE(app.start(environment(false), {}, bin + QStringLiteral("/velldesk")));
    ASSERT_NO_FATAL_FAILURE(signInWithThePassword(app));
    ASSERT_TRUE(FakeService::waitUntil([&] { return !bus || busNameOwner() == app.pid(); }, 20000));
    ASSERT_TRUE(QFile::remove(bin + QStringLiteral("/velldesk-app")));
    ASSERT_NO_FATAL_FAILURE(askToSignOut(app));
    app.press("settings-sign-out-confirm-button");
    ASSERT_TRUE(FakeService::waitUntil([&] { return app.output().contains("Failed to relaunch VellDesk"); }, 30000))
        << app.output().toStdString();
    EXPECT_TRUE(app.waitFor("auth-email-field")) << "the signed-out window is not there";
    EXPECT_TRUE(FakeService::waitUntil([&] { return aloneOnTheProfile(app.pid(), configHome); }, 20000))
        << "the lock held by " << lockHolder(profileLock) << ", the bus name by " << busNameOwner()
        << "; the instance is " << app.pid();
    expectALaunchHandsOver();
    EXPECT_TRUE(app.isRunning());
    EXPECT_TRUE(app.terminate());
}

// Speech on the microphone for about five seconds, then Stop: the provider
// hears it live and the service receives the whole upload.
TEST_F(ComposedAppTest, ARecordedSpeechIsUploaded)
{
    const QString feed = qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
    if (feed.isEmpty())
        GTEST_SKIP() << "no microphone feed on the test sound server";
    const QString speech = TonePlayer::writeSpeechWav(home.path(),
        QStringLiteral("This is the weekly planning call. We agreed to ship the new recorder on Friday and to write "
                       "the release notes together."));
    ASSERT_FALSE(speech.isEmpty()) << "espeak-ng wrote nothing";
    ASSERT_GE(TonePlayer::wavSeconds(speech), 4.0);

    AppDriver app;
    ASSERT_TRUE(app.start(environment(true)));
    recordFromTheInbox(app);
    const QString id = backedUp().first();
    ASSERT_TRUE(TonePlayer::play(feed, speech, 20000));
    ASSERT_TRUE(app.press("stop-recording-button"));

    ASSERT_TRUE(FakeService::waitUntil([&] { return uploadsOf(id) >= 1; }, 60000))
        << "the recording was never uploaded";
    const RecordedRequest upload
        = service.http().requests("POST", QStringLiteral("/api/recordings/%1/upload").arg(id)).first();
    EXPECT_GT(upload.body.size(), 5 * 4000) << "the upload holds less than five seconds of audio";
    EXPECT_GT(service.realtime().audioFrameCount(), 0) << "the provider did not hear the speech live";
    EXPECT_TRUE(FakeService::waitUntil([&] { return backedUp().isEmpty(); }, 10000)) << "the backup was kept";
    // Made without a title, it shows in the library under the untitled name.
    ASSERT_TRUE(app.press("sidebar-inbox"));
    EXPECT_TRUE(app.waitForText("Untitled Recording")) << "the uploaded recording is not in the library";
}

// The interface language changed in Settings to Russian and back: the
// application stays up and its window's texts follow each time.
TEST_F(ComposedAppTest, TheInterfaceLanguageChangesToRussianAndBackWhileTheApplicationRuns)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.startWindowManager());
    AppDriver app;
    ASSERT_TRUE(app.start(onDisplay(environment(true), display)));
    ASSERT_TRUE(app.waitFor("sidebar-settings"));
    ASSERT_TRUE(app.waitForName("sidebar-settings", "Settings"));
    ASSERT_TRUE(app.press("sidebar-settings"));
    ASSERT_TRUE(app.waitFor("settings-category-picker-voice"));
    ASSERT_TRUE(app.press("settings-category-picker-voice"));

    // Chosen from the picker's list with the keyboard, as a screen reader's user does once it is open.
    const auto choose = [&](const char* direction) {
        ASSERT_TRUE(app.waitFor("settings-app-language-picker"));
        ASSERT_TRUE(app.press("settings-app-language-picker"));
        FakeService::waitUntil([] { return false; }, 700);
        ASSERT_TRUE(display.tap(direction));
        ASSERT_TRUE(display.tap("Return"));
    };
    choose("Down");
    EXPECT_TRUE(app.waitForName("sidebar-settings", "Настройки")) << app.nameOf("sidebar-settings");
    ASSERT_TRUE(app.isRunning());
    choose("Up");
    EXPECT_TRUE(app.waitForName("sidebar-settings", "Settings")) << app.nameOf("sidebar-settings");
    EXPECT_TRUE(app.isRunning());
}

// A Russian user's settings file, damaged but still showing the interface
// language, on the real executable started in an English locale: the file
// is set aside as it was, the reset is said in Russian, and the defaults
// written in its place keep Russian.
TEST_F(ComposedAppTest, ARussianUsersDamagedSettingsAreSetAsideAndTheResetSaidInRussian)
{
    const QString folder = home.filePath(QStringLiteral("XDG_CONFIG_HOME/VellDesk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/VellDesk.conf");
    const QByteArray damaged = "[General]\nappearance=dark\nvellUserLanguage=ru\n%%% this line holds no key\n";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(damaged), damaged.size());
    }
    QProcessEnvironment env = environment(true);
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANGUAGE"));
    AppDriver app;
    ASSERT_TRUE(app.start(env));
    EXPECT_TRUE(app.waitForText("Настройки VellDesk сброшены")) << "no reset notice in Russian:\n"
                                                                << app.output().toStdString();
    EXPECT_TRUE(app.waitForText("Настройки не удалось прочитать, поэтому VellDesk запущен с настройками по умолчанию"));
    EXPECT_TRUE(app.waitForName("sidebar-settings", "Настройки")) << app.nameOf("sidebar-settings");

    const QStringList aside = QDir(folder).entryList({ QStringLiteral("VellDesk.conf.unreadable-*") }, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << QDir(folder).entryList(QDir::Files).join(u' ').toStdString();
    QFile kept(folder + u'/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged) << "the damaged file was not kept as it was";
    // The defaults written in its place keep the language.
    const auto written = [&] {
        QFile settings(file);
        return settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    };
    EXPECT_TRUE(FakeService::waitUntil([&] { return written().contains("vellUserLanguage=ru"); }, 20000))
        << written().toStdString();
    EXPECT_TRUE(app.terminate());
    EXPECT_TRUE(written().contains("vellUserLanguage=ru")) << written().toStdString();
    EXPECT_FALSE(written().contains("%%%"));
    kept.seek(0);
    EXPECT_EQ(kept.readAll(), damaged) << "the damaged file was written over at quit";
}

// A "-key value" pair on the command line overrides the stored setting for
// that run: the interface starts in Russian, and the settings file keeps
// no language.
TEST_F(ComposedAppTest, ASettingGivenOnTheCommandLineHoldsForThatRun)
{
    AppDriver app;
    ASSERT_TRUE(app.start(environment(true), { QStringLiteral("-vellUserLanguage"), QStringLiteral("ru") }));
    ASSERT_TRUE(app.waitFor("sidebar-settings")) << app.output().toStdString();
    EXPECT_TRUE(app.waitForName("sidebar-settings", "Настройки")) << app.nameOf("sidebar-settings");
    ASSERT_TRUE(app.terminate());
    QFile settings(home.filePath(QStringLiteral("XDG_CONFIG_HOME/VellDesk/VellDesk.conf")));
    if (settings.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(settings.readAll().contains("vellUserLanguage"));
    }
}

// The push-to-talk key held through XTest over the text-field program:
// the spoken phrase, as the provider transcribes it, lands cleaned in the
// field, and the dictation history shows it.
TEST_F(ComposedAppTest, DictationWithThePushToTalkKeyLandsInTheFocusedFieldAndTheHistory)
{
    DictationRoad road;
    ASSERT_NO_FATAL_FAILURE(startAnnaDictationRoad(road));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(holdTheKeyWhileSpeaking(road));
    ASSERT_NO_FATAL_FAILURE(releaseTheKeyOnceSaid(road));

    EXPECT_TRUE(road.field.waitForText(
        [](const QString& text) { return text == QStringLiteral("Remind me to call anna."); }, 20000))
        << "the field holds \"" << road.field.text().toStdString() << '"';
    ASSERT_TRUE(road.app.press("sidebar-history"));
    EXPECT_TRUE(road.app.waitForText("Remind me to call anna.")) << "the history does not show the dictation";
    EXPECT_TRUE(road.app.isRunning());
}

// The provider's connection reset while the key is held, after the first
// words and before any: a new connection is sent the audio the lost one had
// not confirmed, and the paste has every word, once.
TEST_F(ComposedAppTest, AProviderConnectionResetWhileHeldStillPastesTheWordsHeard)
{
    const QString feed = qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
    if (feed.isEmpty())
        GTEST_SKIP() << "no microphone feed on the test sound server";
    int frames = 0;
    service.realtime().onAudio = [&frames](int, const QByteArray&) { ++frames; };

    DictationRoad road;
    ASSERT_NO_FATAL_FAILURE(startDictationRoad(road, feed));
    for (const bool afterTheFirstWords : { true, false }) {
        SCOPED_TRACE(afterTheFirstWords ? "after the first words" : "before any");
        road.field.focus();
        ASSERT_TRUE(road.field.waitUntilActive());
        const auto before = service.realtime().connections().size();
        frames = 0;
        // The first connection transcribes its first second; the new one
        // what comes after it (or all of it).
        service.realtime().setFinalizeTranscript(
            afterTheFirstWords ? QStringLiteral("anna") : QStringLiteral("remind me to call anna"));
        ASSERT_NO_FATAL_FAILURE(holdTheKeyWhileSpeaking(road));
        ASSERT_TRUE(FakeService::waitUntil([&] { return frames >= 40; }, 10000)) << "no audio reached the provider";
        if (afterTheFirstWords)
            service.realtime().sendResult(QStringLiteral("remind me to call"), true, false, 0, 1.0);
        FakeService::waitUntil([] { return false; }, 300);
        const QByteArray lostAudio = service.realtime().connections().back().audio();
        service.realtime().drop();
        ASSERT_NO_FATAL_FAILURE(releaseTheKeyOnceSaid(road));

        // Each dictation once, and no word twice.
        const int round = afterTheFirstWords ? 1 : 2;
        const QString once = QStringLiteral("Remind me to call anna.");
        EXPECT_TRUE(road.field.waitForText(
            [&](const QString& text) {
                return text.count(once) == round && text.simplified().size() <= round * (once.size() + 1);
            },
            20000))
            << "the field holds \"" << road.field.text().toStdString() << '"';
        ASSERT_EQ(service.realtime().connections().size(), before + 2);
        const QByteArray resent = service.realtime().connections().back().audio();
        const qsizetype confirmed = afterTheFirstWords ? 32000 : 0;
        EXPECT_TRUE(resent.startsWith(lostAudio.mid(confirmed))) << "the new connection is not sent the unheard audio";
        EXPECT_FALSE(road.app.output().contains("Cancelling dictation"));
    }
    EXPECT_TRUE(road.app.isRunning());
}

// On a GNOME or Xfce desktop, with Qt's GTK 3 theme installed, and also when
// the user asks for that theme: no GTK is loaded into the process (GTK's
// accessibility bridge beside the accessibility worker is what froze it).
TEST_F(ComposedAppTest, NoGtkIsLoadedOnAGtkDesktopWhateverThemeIsInstalledOrAskedFor)
{
    if (!QFileInfo::exists(
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so")))
        GTEST_SKIP() << "Qt's GTK 3 theme is not installed (qt6-gtk-platformtheme)";
    struct Case {
        const char* desktop;
        const char* theme;
    };
    for (const Case& c : { Case { "GNOME", nullptr }, Case { "XFCE", nullptr }, Case { "ubuntu:GNOME", "gtk3" },
             Case { "XFCE", "qt6ct" } }) {
        SCOPED_TRACE(std::string(c.desktop) + " " + (c.theme ? c.theme : "-"));
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(c.desktop));
        if (c.theme)
            env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QString::fromLatin1(c.theme));
        else
            env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
            env.value(QStringLiteral("QT_LOGGING_RULES")) + QStringLiteral(";qt.qpa.theme.debug=true"));
        AppDriver app;
        ASSERT_TRUE(app.start(env));
        ASSERT_TRUE(app.waitFor("sidebar-history"));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.pid()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* library : { "libqgtk3", "libgtk-3", "libatk-bridge" })
            EXPECT_FALSE(mapped.contains(library)) << library << " is mapped";
        EXPECT_FALSE(app.output().contains("platform theme \"gtk3\""));
        EXPECT_EQ(
            app.output().contains("QT_QPA_PLATFORMTHEME=gtk3 is not used"), c.theme && std::string(c.theme) == "gtk3");
        EXPECT_TRUE(app.terminate());
    }
}

// Asks in a row, each held with Space 0.1 s into the hold: every one opens
// the answer panel, also after the panel was closed, and nothing of a
// question reaches the focused field. A Space pressed once push-to-talk
// runs is another key: that dictation stops with its words kept, unpasted.
TEST_F(ComposedAppTest, EveryAskAnythingOpensTheAnswerAndPastesNothing)
{
    DictationRoad road;
    ASSERT_NO_FATAL_FAILURE(startAnnaDictationRoad(road));
    if (IsSkipped())
        return;
    const auto asks = [&] { return road.app.output().count("Ask Anything dictation started"); };
    for (int ask = 1; ask <= 3; ++ask) {
        SCOPED_TRACE(ask);
        ASSERT_NO_FATAL_FAILURE(holdTheKeyWhileSpeaking(road));
        FakeService::waitUntil([] { return false; }, 100);
        ASSERT_TRUE(road.display.tap("space"));
        ASSERT_NO_FATAL_FAILURE(releaseTheKeyOnceSaid(road));
        EXPECT_TRUE(FakeService::waitUntil([&] { return asks() == ask; }, 10000)) << "the Space was not seen";
        ASSERT_TRUE(road.app.waitFor("ask-anything-close-button")) << "no answer panel";
        EXPECT_TRUE(road.app.waitForShownText("ask-anything-question", "call anna")) << "the question is not shown";
        EXPECT_TRUE(road.app.waitForShownText("ask-anything-answer", "You asked:")) << "the answer is not shown";
        // Focus back on the field, as a user clicks back into it, then close.
        road.field.focus();
        ASSERT_TRUE(road.field.waitUntilActive());
        ASSERT_TRUE(road.app.press("ask-anything-close-button"));
        EXPECT_TRUE(FakeService::waitUntil([&] { return !road.app.isShowing("ask-anything-panel"); }, 10000));
        EXPECT_EQ(road.field.text(), QString());
    }

    // Space 0.4 s into a plain hold: the hold ends as interrupted.
    road.field.focus();
    ASSERT_TRUE(road.field.waitUntilActive());
    ASSERT_NO_FATAL_FAILURE(holdTheKeyWhileSpeaking(road));
    ASSERT_TRUE(FakeService::waitUntil([&] { return road.app.output().count("Push-to-talk started") >= 1; }, 10000));
    FakeService::waitUntil([] { return false; }, 250);
    ASSERT_TRUE(road.display.tap("space"));
    ASSERT_NO_FATAL_FAILURE(releaseTheKeyOnceSaid(road));
    EXPECT_TRUE(FakeService::waitUntil([&] { return road.app.output().contains("Push-to-talk cancelled"); }, 10000));
    FakeService::waitUntil([] { return false; }, 2000);
    EXPECT_EQ(road.field.text(), QString());
    EXPECT_EQ(asks(), 3);
    EXPECT_TRUE(road.app.isRunning());
}

// With a layout that has no Latin letters ("ru" alone) the paste cannot
// land: nothing reaches the field, the dictation ends as failed, the pill
// says so and where the words are, and the history keeps them.
TEST_F(ComposedAppTest, ADictationWhosePasteCannotLandSaysSoAndKeepsTheWords)
{
    DictationRoad road;
    ASSERT_NO_FATAL_FAILURE(startAnnaDictationRoad(road, QStringLiteral("ru")));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(holdTheKeyWhileSpeaking(road));
    ASSERT_NO_FATAL_FAILURE(releaseTheKeyOnceSaid(road));

    EXPECT_TRUE(road.app.waitForText("the keyboard layout has no Latin letters")) << "the pill does not say why";
    EXPECT_TRUE(road.app.waitForText("The words are on the History page and in ", 1000));
    EXPECT_FALSE(road.app.waitForText("press Ctrl+V", 500));
    EXPECT_EQ(road.field.text(), QString());
    ASSERT_TRUE(road.app.press("sidebar-history"));
    EXPECT_TRUE(road.app.waitForText("Remind me to call anna.")) << "the history does not show the dictation";
    // Logged as the failure it is, once the session ends: the pill and the
    // history can show their words while a slow clean-up is still on its way.
    const QRegularExpression failedEnd(QStringLiteral("DictationSession end \\S+ (\\w+)"));
    QRegularExpressionMatch end;
    EXPECT_TRUE(FakeService::waitUntil(
        [&] { return (end = failedEnd.match(QString::fromUtf8(road.app.output()))).hasMatch(); }, 20000))
        << "the dictation session never ended";
    EXPECT_EQ(end.captured(1), QStringLiteral("failed"));
    EXPECT_FALSE(road.app.output().contains("Dictated text inserted"));
    EXPECT_TRUE(road.app.isRunning());
}

// The process killed at ten moments from 1 s into the hold to 1.5 s after
// the release, a provider's committed words arriving 0.1 s into it and the
// rest at the end: no kill loses them. Before the release they are kept at
// the next start (a recovery file and a history entry, with one notice);
// after it, they were pasted or are kept.
TEST_F(ComposedAppTest, AKillAtAnyMomentFromTheFirstWordsToThePasteLosesNone)
{
    service.realtime().onAudio = nullptr;
    service.realtime().setFinalizeTranscript(QStringLiteral("to call anna"));
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.startWindowManager());
    TextFieldClient field;
    ASSERT_TRUE(field.start(display.name(), {}));
    const QDir recovery(home.filePath(QStringLiteral("XDG_DATA_HOME/VellDesk/DictationRecovery")));
    const QString pasted = QStringLiteral("Remind me to call anna.");
    struct Moment {
        bool held; // killed with the key down, else after its release
        int ms; // after the press, or after the release
    };
    const Moment moments[] = { { true, 1000 }, { true, 2000 }, { false, 0 }, { false, 100 }, { false, 250 },
        { false, 400 }, { false, 600 }, { false, 800 }, { false, 1100 }, { false, 1500 } };
    std::optional<Moment> killed;
    int recovered = 0;
    int landedSoFar = 0;
    for (std::size_t round = 0; round <= std::size(moments); ++round) {
        AppDriver app;
        ASSERT_NO_FATAL_FAILURE(startWatchingTheKey(app, display));
        if (killed) {
            SCOPED_TRACE(std::string(killed->held ? "held " : "released ") + std::to_string(killed->ms) + " ms");
            const bool kept = app.output().contains("Kept 1 dictation(s) left unfinished by the last session");
            // A paste before the kill has been reported by the field by now, or is on its way.
            const bool landed = field.waitForText(
                [&](const QString& text) { return text.count(pasted) > landedSoFar; }, kept ? 0 : 5000);
            if (landed)
                ++landedSoFar;
            EXPECT_TRUE(kept || landed) << "the words are lost; the field holds \"" << field.text().toStdString()
                                        << '"';
            if (killed->held) {
                EXPECT_TRUE(kept);
                EXPECT_FALSE(landed);
            }
            if (kept) {
                ++recovered;
                const QStringList files = recovery.entryList({ QStringLiteral("*.txt") }, QDir::Files, QDir::Time);
                ASSERT_EQ(files.size(), recovered);
                QFile file(recovery.filePath(files.first()));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_TRUE(file.readAll().startsWith("remind me")) << "the newest copy is not the killed words";
            }
        }
        if (round == std::size(moments))
            break;
        const Moment moment = moments[round];
        field.focus();
        ASSERT_TRUE(field.waitUntilActive());
        const auto connections = service.realtime().connections().size();
        QElapsedTimer held;
        held.start();
        ASSERT_TRUE(display.key("Super_R", true));
        ASSERT_TRUE(FakeService::waitUntil([&] {
            return service.realtime().connections().size() > connections
                && service.realtime().connections().back().open;
        })) << "the dictation never connected";
        FakeService::waitUntil([&] { return held.elapsed() >= 100; }, 1000);
        service.realtime().sendResult(QStringLiteral("remind me"), true, false, 0, 0.8);
        if (moment.held) {
            FakeService::waitUntil([&] { return held.elapsed() >= moment.ms; }, moment.ms + 1000);
        } else {
            FakeService::waitUntil([&] { return held.elapsed() >= 1500; }, 2500);
            ASSERT_TRUE(display.key("Super_R", false));
            QElapsedTimer released;
            released.start();
            FakeService::waitUntil([&] { return released.elapsed() >= moment.ms; }, moment.ms + 1000);
        }
        app.kill();
        if (moment.held) {
            ASSERT_TRUE(display.key("Super_R", false));
        }
        killed = moment;
    }
}

// The window the dictation began in closed while the key is held: the
// window manager gives the focus to this application's main window, where
// nothing takes text. The paste is a failure there, not a success: the
// pill says so, the history and a recovery copy keep the words.
TEST_F(ComposedAppTest, APasteThatWouldGoToOurOwnWindowWithNoFieldKeepsTheWords)
{
    if (!GtkEntryProgram::isInstalled())
        GTEST_SKIP() << "GTK 3's Python bindings are not installed (scripts/setup test)";
    XvfbDisplay display;
    AppDriver app;
    GtkEntryProgram entry;
    ASSERT_NO_FATAL_FAILURE(startOverAGtkEntry(display, app, entry, true));
    const QDir recovery(home.filePath(QStringLiteral("XDG_DATA_HOME/VellDesk/DictationRecovery")));

    const auto connections = service.realtime().connections().size();
    ASSERT_TRUE(display.key("Super_R", true));
    ASSERT_TRUE(FakeService::waitUntil([&] {
        return service.realtime().connections().size() > connections && service.realtime().connections().back().open;
    }));
    entry.close();
    X11WindowProbe probe(display.name());
    ASSERT_TRUE(FakeService::waitUntil([&] {
        const auto active = probe.activeWindow();
        return active && *active && probe.cardinal(*active, "_NET_WM_PID") == quint64(app.pid());
    })) << "the window manager did not give the focus to the main window";
    ASSERT_TRUE(display.key("Super_R", false));

    EXPECT_TRUE(app.waitForText("Could not paste text.")) << "the pill does not say the paste failed";
    EXPECT_TRUE(app.waitForText("A recovery copy was kept on this computer.", 1000));
    EXPECT_FALSE(app.output().contains("Dictated text inserted"));
    EXPECT_EQ(recovery.entryList({ QStringLiteral("*.txt") }, QDir::Files).size(), 1);
    ASSERT_TRUE(app.press("sidebar-history"));
    EXPECT_TRUE(app.waitForText("Remind me to call anna.")) << "the history does not show the dictation";

    // An Ask Anything over another entry, then its answer panel clicked in
    // the middle of the screen: the keyboard goes to the panel, and the
    // next dictation, which begins there, keeps its words as well.
    GtkEntryProgram other;
    ASSERT_TRUE(other.start(display, QDir(home.filePath(QStringLiteral("gtk-other"))), true));
    ASSERT_TRUE(display.key("Super_R", true));
    FakeService::waitUntil([] { return false; }, 100);
    ASSERT_TRUE(display.tap("space"));
    FakeService::waitUntil([] { return false; }, 600);
    ASSERT_TRUE(display.key("Super_R", false));
    ASSERT_TRUE(app.waitForShownText("ask-anything-answer", "You asked:")) << "no answer panel";
    ASSERT_TRUE(FakeService::waitUntil([&] { return app.output().count("DictationSession end") == 2; }, 20000))
        << "the Ask Anything never ended";
    ASSERT_TRUE(display.click(640, 400));
    ASSERT_TRUE(FakeService::waitUntil([&] {
        const auto active = probe.activeWindow();
        return active && *active && probe.cardinal(*active, "_NET_WM_PID") == quint64(app.pid());
    })) << "the click on the panel did not move the keyboard to it";
    ASSERT_TRUE(display.key("Super_R", true));
    FakeService::waitUntil([] { return false; }, 1000);
    ASSERT_TRUE(display.key("Super_R", false));
    EXPECT_TRUE(FakeService::waitUntil(
        [&] { return recovery.entryList({ QStringLiteral("*.txt") }, QDir::Files).size() == 2; }, 20000))
        << "the words pasted into the panel are not kept";
    EXPECT_EQ(app.output().count("a window of this application with no text field in focus"), 2);
    EXPECT_FALSE(app.output().contains("Dictated text inserted"));
    EXPECT_FALSE(other.output().contains("text ")) << "the other entry changed: " << other.output().toStdString();
    EXPECT_TRUE(app.isRunning());
}

// A GTK entry that is not editable takes no paste: the dictation says so
// and keeps its words, where it used to count as a success.
TEST_F(ComposedAppTest, APasteIntoAnEntryThatIsNotEditableKeepsTheWords)
{
    if (!GtkEntryProgram::isInstalled())
        GTEST_SKIP() << "GTK 3's Python bindings are not installed (scripts/setup test)";
    XvfbDisplay display;
    AppDriver app;
    GtkEntryProgram entry;
    ASSERT_NO_FATAL_FAILURE(startOverAGtkEntry(display, app, entry, false));

    ASSERT_TRUE(display.key("Super_R", true));
    FakeService::waitUntil([] { return false; }, 1000);
    ASSERT_TRUE(display.key("Super_R", false));

    EXPECT_TRUE(app.waitForText("Could not paste text.")) << "the pill does not say the paste failed";
    EXPECT_TRUE(FakeService::waitUntil(
        [&] { return app.output().contains("The paste did not reach the focused field"); }, 10000));
    EXPECT_FALSE(app.output().contains("Dictated text inserted"));
    EXPECT_FALSE(entry.output().contains("text ")) << "the entry changed: " << entry.output().toStdString();
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("XDG_DATA_HOME/VellDesk/DictationRecovery")))
                  .entryList({ QStringLiteral("*.txt") }, QDir::Files)
                  .size(),
        1);
    ASSERT_TRUE(app.press("sidebar-history"));
    EXPECT_TRUE(app.waitForText("Remind me to call anna.")) << "the history does not show the dictation";
}

// Every sidebar section opened once: no warning from Qt about a missing
// object, and no request the development service does not know.
TEST_F(ComposedAppTest, EverySidebarSectionOpensWithoutAMissingObjectOrAnUnknownRequest)
{
    QStringList unknown;
    QObject::connect(
        &service.http(), &FakeService::answered, &service.http(), [&](const RecordedRequest& request, int status) {
            if (status == 404)
                unknown << QString::fromUtf8(request.method + ' ' + request.path);
        });
    AppDriver app;
    ASSERT_TRUE(app.start(environment(true)));
    ASSERT_TRUE(app.waitFor("sidebar-inbox"));
    for (const char* section : { "sidebar-inbox", "sidebar-brain", "sidebar-trash", "sidebar-history",
             "sidebar-dictionary", "sidebar-search", "sidebar-settings" }) {
        SCOPED_TRACE(section);
        EXPECT_TRUE(app.press(section));
        FakeService::waitUntil([] { return false; }, 1500);
        EXPECT_TRUE(app.isRunning());
    }
    ASSERT_TRUE(app.isRunning());
    QStringList warnings;
    for (const QByteArray& line : app.output().split('\n')) {
        for (const char* sign : { "QObject::", "QMetaObject::", "No such signal", "No such slot", "No such method",
                 "nullptr parameter", "Cannot find", "was not found" })
            if (line.contains(sign)) {
                warnings << QString::fromUtf8(line);
                break;
            }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    // Known gap of the development service, mended with its routes: the
    // dictation history and dictionary have no route there yet.
    const QStringList knownGaps { QStringLiteral("GET /api/dictation/entries"),
        QStringLiteral("GET /api/dictation/dictionary") };
    const bool onlyKnownGaps = !unknown.isEmpty()
        && std::all_of(unknown.begin(), unknown.end(), [&](const QString& r) { return knownGaps.contains(r); });
    if (onlyKnownGaps)
        GTEST_SKIP() << "the development service has no route for " << unknown.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(u'\n').toStdString();
}

// A start with the development service and one recording of speech, at the
// default log level: the terminal shows a screenful at most, and nothing in it
// is a warning or an error, so what a user must act on stands out.
TEST_F(ComposedAppTest, AStartAndOneRecordingPrintAFewLinesAndNoWarning)
{
    const QString feed = qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
    if (feed.isEmpty())
        GTEST_SKIP() << "no microphone feed on the test sound server";
    const QString speech = TonePlayer::writeSpeechWav(home.path(), QStringLiteral("Let us meet again on Monday."));
    ASSERT_FALSE(speech.isEmpty()) << "espeak-ng wrote nothing";

    QProcessEnvironment env = environment(true);
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    AppDriver app;
    ASSERT_TRUE(app.start(env));
    recordFromTheInbox(app);
    const QString id = backedUp().first();
    ASSERT_TRUE(TonePlayer::play(feed, speech, 20000));
    ASSERT_TRUE(app.press("stop-recording-button"));
    ASSERT_TRUE(FakeService::waitUntil([&] { return uploadsOf(id) >= 1; }, 60000))
        << "the recording was never uploaded";
    ASSERT_TRUE(FakeService::waitUntil([&] { return backedUp().isEmpty(); }, 10000)) << "the backup was kept";
    ASSERT_TRUE(app.terminate());

    QList<QByteArray> lines = app.output().split('\n');
    lines.removeAll(QByteArray());
    QStringList printed;
    QStringList alarming;
    for (const QByteArray& line : lines) {
        printed << QString::fromUtf8(line);
        // "2026-01-31 09:30:00.123 W category: text"
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 3 || words.at(2) != "I")
            alarming << QString::fromUtf8(line);
    }
    EXPECT_LE(lines.size(), 20) << printed.join(u'\n').toStdString();
    EXPECT_TRUE(alarming.isEmpty()) << alarming.join(u'\n').toStdString();
}
