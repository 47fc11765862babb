// Dictation into real applications: the real executable, signed in to the
// development service, on displays of its own with openbox, the
// accessibility bus and a GTK 3 program open the whole time, as on a GNOME
// or Xfce desktop. The push-to-talk key is held through XTest while
// espeak-ng's speech plays into the test microphone; the development
// service's provider answers the dictation's end with a known transcript,
// which its clean-up tidies into the text every target must hold, once.
//
// The targets are spread over groups, each with a display and an
// application of its own, on the "us" layout and on "ru,us" with the
// Russian group active; the groups dictate side by side, one target each
// at a time, all hearing the same speech.
#include "Client/AccountClient.h"
#include "ComposedApp/AppDriver.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "support/AtspiTree.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/EndProcess.h"
#include "support/PrivateFolders.h"
#include "support/TonePlayer.h"
#include "support/X11WindowProbe.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vell;
using namespace vell::test;

namespace {

// What the provider hears, and what the clean-up makes of it.
const QString kTranscript = QStringLiteral("remind me to call anna");
const QString kExpected = QStringLiteral("Remind me to call anna.");

void spin(int milliseconds)
{
    FakeService::waitUntil([] { return false; }, milliseconds);
}

// How a target's text is read back.
enum class Readback {
    accessible, // the focused element's text over AT-SPI
    savedFile, // the editor saves its file (Ctrl+S), which is read
    terminal, // a `cat` in the terminal (or Emacs itself) copies what arrives into a file
};

struct TargetSpec {
    const char* name;
    Readback readback;
    // The program and its arguments; {file} is the target's file, {ready}
    // the file a terminal's shell makes once `cat` reads, {profile} a
    // private folder, {page} the local page.
    QStringList command;
    // Chromium's address bar: F6 moves the focus there from the page.
    bool addressBar = false;
};

const QString kTerminalShell = QStringLiteral("stty -icanon -echo; : > '{ready}'; exec cat > '{file}'");

// Emacs keeps its buffer to itself (not on the accessibility bus): it
// writes the scratch buffer to the file five times a second (beside it,
// then renamed over it, so that no read finds it half written), and makes
// the ready file once it runs.
const QString kEmacsCopiesItsBuffer
    = QStringLiteral("(progn (setq initial-scratch-message nil create-lockfiles nil)"
                     " (with-current-buffer \"*scratch*\" (erase-buffer))"
                     " (write-region \"\" nil \"{ready}\" nil 'quiet)"
                     " (run-with-timer 0.2 0.2 (lambda () (with-current-buffer \"*scratch*\""
                     " (write-region nil nil \"{file}.new\" nil 'quiet) (rename-file \"{file}.new\" \"{file}\" t)))))");

QStringList chromium(const QString& page)
{
    return { QStringLiteral("chromium"), QStringLiteral("--no-sandbox"), QStringLiteral("--user-data-dir={profile}"),
        QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-gpu"),
        QStringLiteral("--force-renderer-accessibility"), QStringLiteral("--password-store=basic"),
        QStringLiteral("--disable-features=Translate"), QStringLiteral("--window-size=1000,700"), page };
}

// Every target, by group: a group's targets take turns on its display.
std::vector<std::vector<TargetSpec>> targetGroups()
{
    return {
        {
            { "mousepad (GTK 3)", Readback::accessible,
                { QStringLiteral("mousepad"), QStringLiteral("--disable-server"), QStringLiteral("{file}") } },
            { "featherpad (Qt)", Readback::savedFile,
                { QStringLiteral("featherpad"), QStringLiteral("--standalone"), QStringLiteral("{file}") } },
            { "xterm", Readback::terminal,
                { QStringLiteral("xterm"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                    kTerminalShell } },
            // Ctrl+V scrolls there, and under a Cyrillic group is no key at all.
            { "Emacs (GTK)", Readback::terminal,
                { QStringLiteral("emacs"), QStringLiteral("-Q"), QStringLiteral("--eval"), kEmacsCopiesItsBuffer } },
        },
        {
            { "GTK 3 entry (zenity)", Readback::accessible,
                { QStringLiteral("zenity"), QStringLiteral("--entry"), QStringLiteral("--text=Note") } },
            { "xfce4-terminal (VTE)", Readback::terminal,
                { QStringLiteral("xfce4-terminal"), QStringLiteral("--disable-server"), QStringLiteral("-x"),
                    QStringLiteral("sh"), QStringLiteral("-c"), kTerminalShell } },
            { "Chromium textarea", Readback::accessible, chromium(QStringLiteral("file://{page}")) },
        },
        {
            { "gnome-text-editor (GTK 4)", Readback::accessible,
                { QStringLiteral("gnome-text-editor"), QStringLiteral("--standalone"), QStringLiteral("{file}") } },
            { "konsole", Readback::terminal,
                { QStringLiteral("konsole"), QStringLiteral("--separate"), QStringLiteral("--nofork"),
                    QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), kTerminalShell } },
            { "Chromium address bar", Readback::accessible, chromium(QStringLiteral("file://{page}")), true },
        },
    };
}

// The environment of a target program on `display`.
QProcessEnvironment targetEnvironment(const QByteArray& display, const QDir& home)
{
    QProcessEnvironment env = withPrivateFolders(QProcessEnvironment::systemEnvironment(), home);
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No dconf daemon: settings in memory, never the user's.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("ACCESSIBILITY_ENABLED"), QStringLiteral("1"));
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    return env;
}

// One target program running on a group's display.
class RunningTarget final {
public:
    RunningTarget(const TargetSpec& spec, XvfbDisplay& display, const QString& folder)
        : m_spec(spec)
        , m_display(display)
        , m_file(folder + QStringLiteral("/text.txt"))
        , m_ready(folder + QStringLiteral("/ready"))
    {
        QDir().mkpath(folder);
        QFile(m_file).open(QIODevice::WriteOnly);
        // FeatherPad would add a line to the end of what it saves.
        QDir().mkpath(folder + QStringLiteral("/XDG_CONFIG_HOME/featherpad"));
        QFile settings(folder + QStringLiteral("/XDG_CONFIG_HOME/featherpad/fp.conf"));
        if (settings.open(QIODevice::WriteOnly))
            settings.write("[text]\nappendEmptyLine=false\n");
        const QString page = folder + QStringLiteral("/page.html");
        QFile pageFile(page);
        if (pageFile.open(QIODevice::WriteOnly))
            pageFile.write("<!DOCTYPE html><html><head><title>Notes</title></head><body>"
                           "<textarea autofocus rows=8 cols=60></textarea></body></html>");
        QStringList command;
        for (QString part : spec.command)
            command << part.replace(QStringLiteral("{file}"), m_file)
                           .replace(QStringLiteral("{ready}"), m_ready)
                           .replace(QStringLiteral("{profile}"), folder + QStringLiteral("/profile"))
                           .replace(QStringLiteral("{page}"), page);
        m_process.setProcessEnvironment(targetEnvironment(display.name(), QDir(folder)));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(folder + QStringLiteral("/output.log"));
        m_process.start(command.takeFirst(), command);
        m_process.waitForStarted(5000);
    }
    ~RunningTarget() { endProcess(m_process); }

    const TargetSpec& spec() const { return m_spec; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Waits until the target has the keyboard and a field that takes text.
    bool waitUntilReady(AtspiAccessibilityReader& reader, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        const auto active = [&] { return activeProcess() == m_process.processId(); };
        while (timer.elapsed() < timeoutMs && isRunning()) {
            bool ready = false;
            switch (m_spec.readback) {
            case Readback::accessible:
                ready = active() && accessibleText(reader).has_value();
                break;
            case Readback::savedFile:
                ready = active();
                break;
            case Readback::terminal:
                ready = active() && QFile::exists(m_ready);
                break;
            }
            if (ready && m_spec.addressBar) {
                // From the page to the address bar, its address selected.
                m_display.tap("F6");
                ready = FakeService::waitUntil(
                    [&] { return accessibleText(reader).value_or(QString()).contains(QStringLiteral("page.html")); },
                    3000);
            }
            if (ready) {
                // Settled: a program may move its focus once more as it finishes starting.
                spin(700);
                return m_spec.readback != Readback::accessible || accessibleText(reader).has_value();
            }
            spin(200);
        }
        return false;
    }

    // The target's text as it stands now.
    std::optional<QString> text(AtspiAccessibilityReader& reader)
    {
        switch (m_spec.readback) {
        case Readback::accessible:
            return accessibleText(reader);
        case Readback::savedFile: {
            m_display.key("Control_L", true);
            m_display.tap("s");
            m_display.key("Control_L", false);
            spin(500);
            return fileText();
        }
        case Readback::terminal:
            return fileText();
        }
        return std::nullopt;
    }

private:
    std::optional<qint64> activeProcess()
    {
        X11WindowProbe probe(m_display.name());
        const auto window = probe.activeWindow();
        if (!window || !*window)
            return std::nullopt;
        const auto pid = probe.cardinal(*window, "_NET_WM_PID");
        return pid ? std::optional<qint64>(qint64(*pid)) : std::nullopt;
    }

    std::optional<QString> accessibleText(AtspiAccessibilityReader& reader)
    {
        const auto focused
            = awaitTask(reader.focusedText(m_process.processId(), TextWindow { 4000, 4000, 4000 }), 20000);
        if (!focused || !focused->hasText)
            return std::nullopt;
        return focused->before + focused->selected + focused->after;
    }

    std::optional<QString> fileText() const
    {
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }

    const TargetSpec& m_spec;
    XvfbDisplay& m_display;
    QString m_file;
    QString m_ready;
    QProcess m_process;
};

// A display with openbox, a GTK 3 program open in the background, the
// application signed in, and the group's targets taking turns.
struct Group {
    QString layout;
    std::vector<TargetSpec> targets;
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    std::unique_ptr<XvfbDisplay> display = std::make_unique<XvfbDisplay>();
    std::unique_ptr<QProcess> background = std::make_unique<QProcess>();
    std::unique_ptr<AppDriver> app = std::make_unique<AppDriver>();
    std::unique_ptr<RunningTarget> current;
    // The application stopped answering: it was ended, and the group dictates no more.
    bool frozen = false;

    QString name() const
    {
        return QStringLiteral("group on %1 (%2)").arg(QString::fromLatin1(display->name()), layout);
    }
    ~Group()
    {
        current.reset();
        app.reset();
        endProcess(*background);
    }
};

class DictationTargetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!AppDriver::servicesAvailable())
            GTEST_SKIP() << "no X and accessibility test services (scripts/with-test-services)";
        m_feed = qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
        if (m_feed.isEmpty())
            GTEST_SKIP() << "no microphone feed on the test sound server";
        QStringList missing;
        for (const auto& group : targetGroups())
            for (const TargetSpec& spec : group)
                if (QStandardPaths::findExecutable(spec.command.first()).isEmpty())
                    missing << spec.command.first();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed (scripts/setup test): " << missing.join(u' ').toStdString();
        ASSERT_TRUE(m_folder.isValid());
        service.realtime().onAudio = nullptr;
        service.realtime().setFinalizeTranscript(kTranscript);
        APIClient client(service.baseUrl());
        const auto account = service.seededAccount();
        m_tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
    }

    // Starts a group: its display, layout, background program and application.
    void startGroup(Group& group)
    {
        ASSERT_TRUE(group.display->isRunning()) << "Xvfb did not start";
        ASSERT_TRUE(group.display->startWindowManager()) << "openbox did not start";
        // Set before the application starts, as a user's layout is.
        ASSERT_TRUE(group.display->setLayout(group.layout));
        const QDir home(group.home->path());
        group.background->setProcessEnvironment(targetEnvironment(group.display->name(), home));
        group.background->setProcessChannelMode(QProcess::MergedChannels);
        group.background->setStandardOutputFile(QProcess::nullDevice());
        group.background->start(QStringLiteral("zenity"),
            { QStringLiteral("--info"), QStringLiteral("--text=A GTK 3 program on the bus") });
        ASSERT_TRUE(group.background->waitForStarted(5000));
        QProcessEnvironment env = AppDriver::environment(
            withPrivateFolders(QProcessEnvironment::systemEnvironment(), home), service.baseUrl().toString());
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(group.display->name()));
        env.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QString::fromStdString(m_tokens->accessToken));
        env.insert(
            QStringLiteral("VELLDESK_REFRESH_TOKEN"), QString::fromStdString(m_tokens->refreshToken.value_or("")));
        ASSERT_TRUE(group.app->start(env));
    }

    // A round trip to the application's main loop over AT-SPI: Qt answers
    // on its main thread. Each question waits as long as the accessibility
    // worker's time-out; a busy machine gets a few more tries, a stuck loop
    // never answers. How long until it answered; none without an answer.
    static std::optional<qint64> roundTrip(const AppDriver& app)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kAnswerWithinMs) {
            const auto children = onApplication<int>(app.pid(), [](AtspiAccessible* application) {
                GError* error = nullptr;
                const int count = atspi_accessible_get_child_count(application, &error);
                const bool failed = error != nullptr;
                g_clear_error(&error);
                return failed ? -1 : count;
            }).value_or(-1);
            if (children >= 0)
                return timer.elapsed();
        }
        return std::nullopt;
    }

    // A main loop that does not answer is stuck for good: the application
    // is ended at once (it ignores SIGTERM then) and the group stops.
    void expectAnswers(Group& group, const char* when)
    {
        if (!roundTrip(*group.app)) {
            ADD_FAILURE() << group.name().toStdString() << ": the application's main loop did not answer within "
                          << kAnswerWithinMs << " ms " << when;
            group.frozen = true;
            group.app->kill();
        }
    }

    static constexpr qint64 kAnswerWithinMs = 5000;

    DevService service;
    QTemporaryDir m_folder;
    QString m_feed;
    std::optional<AuthResponse> m_tokens;
};

TEST_F(DictationTargetsTest, EveryTargetReceivesTheExactTextOnceOnBothLayouts)
{
    const QString speech = TonePlayer::writeSpeechWav(m_folder.path(), QStringLiteral("Remind me to call Anna"));
    ASSERT_FALSE(speech.isEmpty()) << "espeak-ng wrote nothing";

    std::vector<std::unique_ptr<Group>> groups;
    for (const QString& layout : { QStringLiteral("us"), QStringLiteral("ru,us") }) {
        for (auto& targets : targetGroups()) {
            auto group = std::make_unique<Group>();
            group->layout = layout;
            group->targets = std::move(targets);
            groups.push_back(std::move(group));
        }
    }
    for (auto& group : groups)
        ASSERT_NO_FATAL_FAILURE(startGroup(*group));
    for (auto& group : groups)
        ASSERT_TRUE(group->app->waitFor("sidebar-history", 60000))
            << group->name().toStdString() << ": the main window never showed";
    // The microphone warms up and the dictation session is fetched ahead of the key.
    spin(3000);

    AtspiAccessibilityReader reader(AtspiWorker::shared());
    std::size_t rounds = 0;
    for (const auto& group : groups)
        rounds = std::max(rounds, group->targets.size());
    for (std::size_t round = 0; round < rounds; ++round) {
        std::vector<Group*> dictating;
        for (auto& group : groups) {
            if (round >= group->targets.size() || group->frozen)
                continue;
            const TargetSpec& spec = group->targets[round];
            const QString folder = m_folder.filePath(QStringLiteral("target-%1-%2").arg(round).arg(dictating.size()));
            group->current = std::make_unique<RunningTarget>(spec, *group->display, folder);
            dictating.push_back(group.get());
        }
        for (Group* group : dictating) {
            const bool ready = group->current->waitUntilReady(reader, 30000);
            EXPECT_TRUE(ready) << group->current->spec().name << " on " << group->name().toStdString()
                               << " never had the keyboard and a field";
        }

        QProcess player;
        player.start(QStringLiteral("paplay"), { QStringLiteral("--device=") + m_feed, speech });
        ASSERT_TRUE(player.waitForStarted());
        spin(300);
        for (Group* group : dictating)
            ASSERT_TRUE(group->display->key("Super_R", true));
        spin(500);
        for (Group* group : dictating)
            expectAnswers(*group, "while the key was held");
        FakeService::waitUntil([&] { return player.state() == QProcess::NotRunning; }, 15000);
        spin(400);
        for (Group* group : dictating)
            ASSERT_TRUE(group->display->key("Super_R", false));

        for (Group* group : dictating) {
            RunningTarget& target = *group->current;
            const std::string where = std::string(target.spec().name) + " on " + group->name().toStdString();
            if (group->frozen) {
                ADD_FAILURE() << where << ": nothing can arrive, the application froze";
                continue;
            }
            std::optional<QString> text;
            FakeService::waitUntil(
                [&] {
                    text = target.text(reader);
                    return text && !text->isEmpty();
                },
                20000);
            // Once: nothing more arrives after the text.
            spin(1000);
            text = target.text(reader);
            EXPECT_EQ(text.value_or(QStringLiteral("<unreadable>")).toStdString(), kExpected.toStdString()) << where;
            expectAnswers(*group, "after the dictation");
        }
        for (Group* group : dictating)
            group->current.reset();
    }
    for (auto& group : groups)
        EXPECT_TRUE(group->frozen || group->app->isRunning()) << group->name().toStdString() << " ended";
}

} // namespace
