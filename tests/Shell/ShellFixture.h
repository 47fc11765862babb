/*
 * Gives shell tests an AppState whose collaborators are fakes or objects kept under one temporary
 * folder. SetUp() builds the long-lived parts: settings, sessions, language and recorder. A test
 * then adjusts the public-to-it members and calls make(), which passes raw pointers to them into
 * the state, or signedIn(), which stores a session first. Tasks started by the state are carried
 * forward with settle() or run(), and the test reads the outcome from the fakes.
 */
#pragma once

#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/SessionStore.h"
#include "Foundation/Text/LanguageManager.h"
#include "Shell/ShellFakes.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vell::test {

// A AppState over private folders, a private settings file, the fakes and
// virtual time. Set `variables`, `arguments` and defaults before make().
class ShellFixture : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the folder goes last and `state` goes first,
    // while everything it points to still exists. Keep new dependencies above `state`.
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> appSettings;
    std::unique_ptr<SessionStore> sessions;
    std::unique_ptr<LanguageManager> language;
    VirtualClock clock;
    QDateTime wallNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    std::map<QString, QString> variables;
    QStringList arguments { QStringLiteral("velldesk") };
    // Not owned: it points into the fake handed to the state, and stays null until the state asks
    // for a backend or when `backendFactory` supplies one.
    FakeShellBackend* backend = nullptr;
    // When set, the state talks to a service through this instead of the fake.
    std::function<std::unique_ptr<ShellBackend>(APIClient&)> backendFactory;
    FakeDictationEngine dictation;
    FakeDictationStore history;
    FakeDictationStore dictionary;
    FakeRecordingBackups backups;
    FakePermissionProbe permissions;
    FakeRelauncher relauncher;
    FakePresenter presenter;
    // Owned by `connectivity`; the monitor runs its updates inline.
    FakePathSource* networkPath = new FakePathSource;
    NetworkMonitor connectivity { std::unique_ptr<NetworkPathSource>(networkPath),
        [](std::function<void()> job) { job(); } };
    QString buildRegion = QStringLiteral("global");
    std::unique_ptr<RecorderState> recorder;
    std::unique_ptr<FakeRecorderOperations> operations;
    std::unique_ptr<AppState> state;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openDefaults();
        sessions = std::make_unique<SessionStore>(dir.path(), QStringLiteral("VellDesk"), nullptr);
        language = std::make_unique<LanguageManager>(*defaults, QStringLiteral("global"));
        language->installInApplication();
        recorder = std::make_unique<RecorderState>();
        operations = std::make_unique<FakeRecorderOperations>(*recorder);
        recorder->setOperations(operations.get());
        history.name = QStringLiteral("history");
        dictionary.name = QStringLiteral("dictionary");
    }

    void openDefaults()
    {
        // AppSettings is built on *defaults, so it goes before the old Defaults is replaced.
        // SetUp() already passes `arguments` here; a later change reaches Defaults only through
        // another call.
        appSettings.reset();
        defaults = std::make_unique<Defaults>(settingsPath(), arguments);
        appSettings = std::make_unique<AppSettings>(*defaults);
    }
    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.ini")); }
    QString dataFolder() const { return dir.filePath(QStringLiteral("VellDesk")); }

    AppState& make()
    {
        // Starts empty, so the state is given `variables` alone and nothing from the environment
        // the tests run in.
        QProcessEnvironment env;
        for (const auto& [name, value] : variables)
            env.insert(name, value);
        AppState::Services services;
        services.appSettings = appSettings.get();
        services.sessionStore = sessions.get();
        services.languageManager = language.get();
        services.clock = &clock;
        services.environment = ProcessEnvironment(env, arguments);
        services.buildRegion = buildRegion;
        services.makeBackend = [this](APIClient& client) -> std::unique_ptr<ShellBackend> {
            if (backendFactory)
                return backendFactory(client);
            auto fake = std::make_unique<FakeShellBackend>();
            backend = fake.get();
            return fake;
        };
        services.networkMonitor = &connectivity;
        services.permissions = &permissions;
        services.dictation = &dictation;
        services.historyStore = &history;
        services.dictionaryStore = &dictionary;
        services.backups = &backups;
        services.relauncher = &relauncher;
        services.presenter = &presenter;
        services.wipeFolders = { dataFolder(), dir.filePath(QStringLiteral("cache/VellDesk")) };
        // Reads the member at each call, so a test can move `wallNow` after make().
        services.wallClock = [this] { return wallNow; };
        state = std::make_unique<AppState>(*recorder, std::move(services));
        return *state;
    }

    // Lets started tasks run to their end.
    void settle()
    {
        // A drain may resume a task that queues more work, which the next pass picks up. Five is a
        // fixed limit, not a check that nothing remains.
        for (int i = 0; i < 5; ++i)
            VirtualClock::drainEvents();
    }

    template <class T> T run(QCoro::Task<T> task) { return awaitTask(std::move(task)); }

    void signedIn()
    {
        defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCompleted"), true);
        sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
        make();
        settle();
        // A fatal assertion returns from this helper only; the calling test body carries on.
        ASSERT_TRUE(state->isAuthenticated());
    }
};

} // namespace vell::test
