/*
 * Checks that objects refuse to be made when a service they need is missing. For AppState and
 * Recorder a helper fills a complete Services, lets a callback clear one field, and constructs the
 * object inside a death-test child; the parent then matches the child's error output against the
 * service's name. A helper that gets past the constructor ends with exit code 0, which is a
 * failure where a death is expected and the pass in the closing run that leaves nothing out.
 * MainWindowComposition is tried once, with empty Parts.
 */
#include "App/MainWindowComposition.h"
#include "Audio/AudioCaptureSource.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/RecorderState.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/SessionStore.h"
#include "Foundation/Text/LanguageManager.h"
#include "Platform/LogindActivity.h"
#include "Recording/Recorder.h"
#include "Shell/ShellFakes.h"
#include "support/CountingRecordingBackups.h"
#include "support/GrantedPermissionProbe.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vell;
using namespace vell::test;

namespace {

// Each object the composition root builds, made with every service but one:
// the process ends with a message naming the one left out. The objects are
// made only inside death-test children.
class RequiredServicesDeathTest : public ::testing::Test {
protected:
    // In this style the child starts the test program afresh and runs the one test up to its death
    // statement, instead of carrying on from a bare fork, which is unreliable once the parent has
    // threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Pairs the name expected in the message with the callback that clears the matching field. The
// pairing is made by hand, so a new service needs both.
struct Omission {
    const char* name;
    std::function<void(AppState::Services&)> leaveOut;
};

// Does not return: either the AppState constructor ends the process or the _Exit at the bottom
// does. Call it just from a death-test statement, since in the parent it would end the whole test
// run.
void makeAppState(const std::function<void(AppState::Services&)>& leaveOut)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.ini")), {});
    LanguageManager language(defaults, QStringLiteral("global"));
    AppSettings appSettings(defaults);
    SessionStore sessions(dir.path(), QStringLiteral("VellDesk"), nullptr);
    // Jobs run at once on the calling thread, so nothing here waits for an event loop.
    NetworkMonitor connectivity(std::make_unique<FakePathSource>(), [](std::function<void()> job) { job(); });
    FakePermissionProbe permissions;
    FakeDictationEngine dictation;
    FakeDictationStore history;
    FakeDictationStore dictionary;
    FakeRecordingBackups backups;
    FakeRelauncher relauncher;
    FakePresenter presenter;
    RecorderState recorder;
    AppState::Services services;
    services.appSettings = &appSettings;
    services.sessionStore = &sessions;
    services.languageManager = &language;
    services.clock = &Clock::system();
    // This service is a factory, so leaving it out means an empty std::function and not a null
    // object pointer.
    services.makeBackend = [](APIClient&) { return std::make_unique<FakeShellBackend>(); };
    services.networkMonitor = &connectivity;
    services.permissions = &permissions;
    services.dictation = &dictation;
    services.historyStore = &history;
    services.dictionaryStore = &dictionary;
    services.backups = &backups;
    services.relauncher = &relauncher;
    services.presenter = &presenter;
    // Has to come after the fields are filled, or the assignments would put the service back, and
    // before services is moved into the state.
    leaveOut(services);
    AppState state(recorder, std::move(services));
    // Leaves without running destructors or exit handlers, so the exit code tells about
    // construction alone and not about taking the fakes down.
    std::_Exit(0);
}

} // namespace

TEST_F(RequiredServicesDeathTest, TheCentralStateNamesEachServiceItWasNotHanded)
{
    const std::vector<Omission> omissions {
        { "appSettings", [](AppState::Services& s) { s.appSettings = nullptr; } },
        { "sessionStore", [](AppState::Services& s) { s.sessionStore = nullptr; } },
        { "languageManager", [](AppState::Services& s) { s.languageManager = nullptr; } },
        { "clock", [](AppState::Services& s) { s.clock = nullptr; } },
        { "makeBackend", [](AppState::Services& s) { s.makeBackend = nullptr; } },
        { "networkMonitor", [](AppState::Services& s) { s.networkMonitor = nullptr; } },
        { "permissions", [](AppState::Services& s) { s.permissions = nullptr; } },
        { "dictation", [](AppState::Services& s) { s.dictation = nullptr; } },
        { "historyStore", [](AppState::Services& s) { s.historyStore = nullptr; } },
        { "dictionaryStore", [](AppState::Services& s) { s.dictionaryStore = nullptr; } },
        { "backups", [](AppState::Services& s) { s.backups = nullptr; } },
        { "relauncher", [](AppState::Services& s) { s.relauncher = nullptr; } },
        { "presenter", [](AppState::Services& s) { s.presenter = nullptr; } },
    };
    for (const Omission& omission : omissions) {
        SCOPED_TRACE(omission.name);
        // EXPECT_DEATH wants a nonzero exit as well as the text on the error stream. For the clock
        // row the pattern ends in "clock" with its quotes, which keep a name from matching as part
        // of a longer one.
        EXPECT_DEATH(makeAppState(omission.leaveOut),
            std::string("AppState was made without its service \"") + omission.name + "\"");
    }
    // With every service handed over the state is made.
    EXPECT_EXIT(makeAppState([](AppState::Services&) {}), ::testing::ExitedWithCode(0), "");
}

TEST_F(RequiredServicesDeathTest, TheRecorderNamesEachServiceItWasNotHanded)
{
    using Leave = std::function<void(Recorder::Services&)>;
    // Works as makeAppState does, with the objects a Recorder takes, and does not return either.
    auto make = [](const Leave& leaveOut) {
        RecorderState state;
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("settings.ini")), {});
        AppSettings appSettings(defaults);
        GrantedPermissionProbe permissions;
        LogindActivity activity;
        LanguageManager language(defaults, QStringLiteral("global"));
        CountingRecordingBackups backups;
        Recorder::Services services;
        services.appSettings = &appSettings;
        services.clock = &Clock::system();
        services.language = &language;
        services.backups = &backups;
        services.permissions = &permissions;
        services.activity = &activity;
        // The factory itself is what counts as handed over. It gives a null source, which is
        // enough because nothing is recorded before the child ends.
        services.makeCapture = [](RecordingInputSource) { return std::unique_ptr<AudioCaptureSource>(); };
        services.systemAudioSupported = []() -> QCoro::Task<bool> { co_return false; };
        leaveOut(services);
        Recorder recorder(state, std::move(services));
        std::_Exit(0);
    };
    // The first member is the name used in the message and can differ from the field: a cleared
    // makeCapture is reported as "audio".
    const std::vector<std::pair<const char*, Leave>> omissions {
        { "permissions", [](Recorder::Services& s) { s.permissions = nullptr; } },
        { "activity", [](Recorder::Services& s) { s.activity = nullptr; } },
        // Without captures of its own it records from the audio server.
        { "audio", [](Recorder::Services& s) { s.makeCapture = nullptr; } },
        { "appSettings", [](Recorder::Services& s) { s.appSettings = nullptr; } },
        { "clock", [](Recorder::Services& s) { s.clock = nullptr; } },
        { "language", [](Recorder::Services& s) { s.language = nullptr; } },
        { "backups", [](Recorder::Services& s) { s.backups = nullptr; } },
    };
    for (const auto& [name, leaveOut] : omissions) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(make(leaveOut), std::string("Recorder was made without its service \"") + name + "\"");
    }
    // Shows that the set filled in by make is complete: with nothing cleared, the constructor
    // returns and the child ends with 0.
    EXPECT_EXIT(make([](Recorder::Services&) {}), ::testing::ExitedWithCode(0), "");
}

TEST_F(RequiredServicesDeathTest, TheMainWindowPartsNameWhatTheyWereNotHanded)
{
    // No part is set here, so the pattern also fixes which of the missing ones is reported.
    EXPECT_DEATH(MainWindowComposition(MainWindowComposition::Parts {}),
        "MainWindowComposition was made without its service \"appState\"");
}
