#include "Audio/SystemAudioGate.h"
#include "Core/AppEvents.h"
#include "Core/SignOutText.h"
#include "Dictation/Engine/InputPermission.h"
#include "Dictation/Engine/PermissionResetter.h"
#include "Foundation/APIError.h"
#include "Onboarding/SystemAudioPreflight.h"
#include "Platform/PulseDeviceBackend.h"
#include "Settings/PermissionStatusViewModel.h"
#include "Settings/ServiceSectionsModel.h"
#include "Settings/SettingsTestSupport.h"
#include "Settings/SettingsView.h"
#include "Shell/ShellFixture.h"
#include "support/FakeService.h"
#include "support/InterfaceLanguage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace vell;
using namespace vell::test;

namespace {

// The view is local to a test while the fakes belong to the fixture. Logs, counters and recorded
// requests therefore carry over from one view to the next within a test, unless the test clears
// them.
class SettingsWindowTest : public ShellFixture {
protected:
    AppEvents events;
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The address and the settings routes are in place before signedIn(), so nothing started
        // by signing in can meet a missing route.
        variables[QStringLiteral("VELL_API_BASE_URL")] = fake.baseUrl().toString();
        fake.on("GET", QStringLiteral("/api/settings")).reply(200, settingsJson("auto", "medium", "", "light"));
        // failSaves is read on each request, so a test can load normally and then let its saves
        // fail. A successful save answers with the same fixed settings, not with the change sent;
        // what was saved has to be read from the recorded request.
        fake.on("PATCH", QStringLiteral("/api/settings")).handle([this](const RecordedRequest&) {
            if (failSaves)
                return FakeResponse::json(500, R"({"detail":"down"})");
            return FakeResponse::json(200, settingsJson("auto", "medium", "", "light"));
        });
        signedIn();
        // The widget texts compared in the tests are English unless a test switches the language.
        defaults->setValue(QStringLiteral("vellUserLanguage"), QStringLiteral("en"));
        // Trust is read through a callback, so changing permissions.trusted later takes effect
        // without rebuilding this object. It also keeps a pointer to resetter, which is declared
        // before it and so is destroyed after it.
        input = std::make_unique<InputPermission>(InputPermission::Services { &resetter, &relauncher,
            [this] { return permissions.trusted; }, QString::fromLatin1(InputPermission::kBundleIdentifier),
            [this](const QString&) {
                ++reveals;
                return true;
            },
            QStringLiteral("/usr/bin/velldesk") });
    }

    // Picks one of three workspaces: the real one if the second flag is set, whatever the first
    // says; otherwise the logging fake, or with makeView(false) no factory at all, which the view
    // takes as having no workspace.
    std::unique_ptr<SettingsView> makeView(bool withServiceSections = true, bool realServiceSections = false)
    {
        SettingsView::Services services;
        services.context = { state.get(), &state->apiClient(), language.get(), &clock, &presenterScript };
        services.dictation = &settingsDictation;
        services.appSettings = appSettings.get();
        services.permissions = &permissions;
        services.inputPermission = input.get();
        // The answer is read when the test runs, so one view can be taken through a failed and
        // then a passed system-audio test.
        services.systemAudioPreflight = [this](double) -> QCoro::Task<bool> {
            ++preflights;
            co_return preflightAnswer;
        };
        services.versionText = QStringLiteral("1.0 (1)");
        services.events = &events;
        if (realServiceSections) {
            services.makeServiceSections = makeServiceSections;
        } else if (withServiceSections) {
            services.makeServiceSections = [this](const SettingsContext& context) {
                EXPECT_EQ(context.appState, state.get());
                log << QStringLiteral("workspace made");
                return std::make_unique<FakeServiceSections>(&log);
            };
        }
        auto view = std::make_unique<SettingsView>(std::move(services));
        // The view is the context of the connection, so counting ends with the view and several
        // views in one test do not add up.
        QObject::connect(appSettings.get(), &AppSettings::desktopComputerUseEnabledChanged, view.get(),
            [this] { ++computerUseChanges; });
        return view;
    }

    // Searches the whole tree, hidden widgets included. A null result therefore means the widget
    // is not in the view at all; whether it shows is a separate question for isVisible().
    template <class T> T* find(QWidget& root, const char* name)
    {
        return root.findChild<T*>(QString::fromLatin1(name));
    }
    void choose(SettingsView& view, const char* category)
    {
        auto* button = find<QAbstractButton>(view, (std::string("settings-category-picker-") + category).c_str());
        // A failed assertion leaves only this helper: the test is marked as failed but goes on
        // after the call.
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
        QCoreApplication::processEvents();
    }
    // Counts from the start of the test over all its views, so a second opening adds to the first
    // one's number.
    int settingsRequests(const char* method) const
    {
        return static_cast<int>(fake.requests(method, QStringLiteral("/api/settings")).size());
    }

    FakeService fake;
    QStringList log;
    ScriptedPresenter presenterScript;
    FakeSettingsDictation settingsDictation;
    UnavailablePermissionResetter resetter;
    std::unique_ptr<InputPermission> input;
    int reveals = 0;
    int preflights = 0;
    bool preflightAnswer = true;
    int computerUseChanges = 0;
    bool failSaves = false;
};

} // namespace

TEST_F(SettingsWindowTest, LoadsInOrderOnOpeningReloadsOnActivationAndStopsThePollWhenLeft)
{
    auto view = makeView();
    view->show();
    // Three entries mean the factory and both loads have run; their order is checked next.
    ASSERT_TRUE(FakeService::waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (QStringList { "workspace made", "telegram visible", "server visible" }));
    EXPECT_EQ(settingsRequests("GET"), 1);
    EXPECT_TRUE(view->accountSettings().isLoaded());
    EXPECT_EQ(view->selectedCategory(), SettingsCategory::workspace);
    EXPECT_NE(find<QWidget>(*view, "fake-workspace-section"), nullptr);

    choose(*view, "voice");
    EXPECT_EQ(view->selectedCategory(), SettingsCategory::voice);
    // The workspace's section leaves the tree when its category is left; it is not just hidden.
    EXPECT_EQ(find<QWidget>(*view, "fake-workspace-section"), nullptr);
    EXPECT_NE(find<QWidget>(*view, "settings-identity-header"), nullptr);
    EXPECT_NE(find<QWidget>(*view, "settings-summary-header"), nullptr);

    log.clear();
    view->handleBecameActive();
    settle();
    // On opening both loads were visible; on activation the server data is refreshed silently.
    EXPECT_EQ(log, (QStringList { "telegram visible", "server silent" }));
    EXPECT_EQ(settingsRequests("GET"), 1) << "activation does not reload the account settings";

    view->hide();
    EXPECT_TRUE(log.contains("stop-poll"));

    // A new opening starts afresh: the workspace category and a new load.
    view.reset();
    // Cleared after the old view is gone, so entries from its end do not count towards the three
    // awaited below.
    log.clear();
    auto reopened = makeView();
    reopened->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(reopened->selectedCategory(), SettingsCategory::workspace);
    // One load for each opening: the first view's request is still in the count.
    EXPECT_EQ(settingsRequests("GET"), 2);
}

TEST_F(SettingsWindowTest, WithoutAWorkspaceTheWindowSkipsItsLoadsAndShowsItsOwnSections)
{
    auto view = makeView(false);
    view->show();
    // The log stays empty without a workspace, so the account settings' own state is what shows
    // that loading has ended.
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(view->serviceSections(), nullptr);
    choose(*view, "account");
    for (const char* name : { "settings-account-header", "settings-appearance-header", "settings-app-behavior-header",
             "settings-computer-use-header", "settings-about-header", "settings-sign-out-button",
             "settings-danger-zone-header" })
        EXPECT_NE(find<QWidget>(*view, name), nullptr) << name;
    EXPECT_EQ(find<QLabel>(*view, "settings-about-version")->text(), "1.0 (1)");
    EXPECT_EQ(find<QLabel>(*view, "settings-account-email")->text(), "someone@example.com");
    // Raw values are matched with their case: "Workspace" gives no category, while "voice" does.
    EXPECT_FALSE(SettingsView::categoryFromRawValue(QStringLiteral("Workspace")));
    EXPECT_EQ(SettingsView::categoryFromRawValue(QStringLiteral("voice")), SettingsCategory::voice);
}

// Under the version: the beta channel's toggle with its hint, and the
// button that asks the shell for an update check.
TEST_F(SettingsWindowTest, TheAboutSectionsUpdateRows)
{
    auto view = makeView(false);
    view->show();
    choose(*view, "account");
    auto* beta = find<QCheckBox>(*view, "settings-receive-beta-updates-toggle");
    ASSERT_TRUE(beta);
    EXPECT_FALSE(beta->isChecked());
    beta->click();
    // The first click is checked in the stored defaults and the second through AppSettings, which
    // covers both ends of the binding.
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("receiveBetaUpdates")));
    beta->click();
    EXPECT_FALSE(appSettings->receiveBetaUpdates());
    QSignalSpy asked(&events, &AppEvents::checkForUpdatesRequested);
    auto* check = find<QPushButton>(*view, "settings-check-for-updates-button");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->text(), "Check for Updates…");
    check->click();
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(SettingsWindowTest, DictationControlsFollowTheSwitchAndTheCleanupLevel)
{
    // Set before the view exists, so the picker meets a stored value that none of its entries has.
    settingsDictation.hotkey = QStringLiteral("not-a-key");
    auto view = makeView(false);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    choose(*view, "voice");
    auto* pushToTalk = find<QComboBox>(*view, "settings-push-to-talk-picker");
    auto* contextAware = find<QCheckBox>(*view, "settings-dictation-context-aware-toggle");
    auto* cleanup = find<QWidget>(*view, "settings-dictation-cleanup-level-picker");
    ASSERT_TRUE(pushToTalk && contextAware && cleanup);
    EXPECT_EQ(pushToTalk->currentData().toString(), "right_command") << "an unknown key shows as Right Command";
    EXPECT_TRUE(pushToTalk->isEnabled());

    find<QAbstractButton>(*view, "settings-dictation-cleanup-level-picker-none")->click();
    EXPECT_FALSE(contextAware->isEnabled());
    EXPECT_TRUE(contextAware->isChecked()) << "a disabled toggle keeps showing its value";
    EXPECT_TRUE(find<QLabel>(*view, "settings-dictation-cleanup-status")->text().startsWith("Cleanup is off"));
    ASSERT_TRUE(FakeService::waitUntil([&] { return settingsRequests("PATCH") == 1; }));
    // The body holds the changed field alone, so saving one control cannot overwrite other
    // settings with old values.
    EXPECT_EQ(
        fake.requests("PATCH", QStringLiteral("/api/settings")).first().body, R"({"dictation_cleanup_level":"none"})");

    settingsDictation.setFeatureEnabled(false);
    for (const char* name :
        { "settings-push-to-talk-picker", "settings-hands-free-picker", "settings-dictation-translation-target-picker",
            "settings-dictation-cleanup-level-picker", "settings-dictation-context-aware-toggle" })
        EXPECT_FALSE(find<QWidget>(*view, name)->isEnabled()) << name;
    // Resetting permissions stays possible with dictation off, unlike the controls listed above.
    EXPECT_TRUE(find<QWidget>(*view, "settings-reset-permissions-button")->isEnabled());
    EXPECT_TRUE(find<QLabel>(*view, "settings-dictation-status")->text().startsWith("Enable Dictation"));

    settingsDictation.setFeatureEnabled(true);
    auto* handsFree = find<QComboBox>(*view, "settings-hands-free-picker");
    handsFree->setCurrentIndex(handsFree->findData(QStringLiteral("left_option")));
    // Setting the index from code does not emit activated, so the signal is sent by hand to stand
    // for the user's choice.
    Q_EMIT handsFree->activated(handsFree->currentIndex());
    EXPECT_EQ(settingsDictation.handsFree, DictationHotkey(DictationHotkey::leftOption));
    handsFree->setCurrentIndex(0);
    Q_EMIT handsFree->activated(0);
    EXPECT_FALSE(settingsDictation.handsFree) << "the first entry is the double tap, no key";
}

TEST_F(SettingsWindowTest, SummaryEditsSaveEachChangeAndAFailedSaveShowsItsLine)
{
    auto view = makeView(false);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    choose(*view, "voice");
    // Switched on only after the load has finished, so the failure falls on the save and the view
    // starts from good settings.
    failSaves = true;
    auto* editor = find<QPlainTextEdit>(*view, "settings-summary-instructions-field");
    ASSERT_NE(editor, nullptr);
    // Markup serves two checks at once: it must stay as typed in the editor, and the error line
    // below must be plain text.
    editor->insertPlainText(QStringLiteral("<b>"));
    // The save has to end first; the error line follows it and gets a wait of its own.
    ASSERT_TRUE(FakeService::waitUntil(
        [&] { return !view->accountSettings().hasOutstandingSave(AccountSettingsSync::Field::summaryInstructions); }));
    auto* error = find<QLabel>(*view, "settings-summary-error");
    ASSERT_TRUE(FakeService::waitUntil([&] { return error->isVisible(); }));
    EXPECT_TRUE(error->text().startsWith("Couldn't save account settings: "));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(editor->toPlainText(), "<b>") << "the typed text stays";
}

// In a Wayland session the accessibility row says what dictation reaches
// there, never "Granted" and never a button that cannot help.
TEST_F(SettingsWindowTest, TheAccessibilityRowSaysWhatDictationReachesInAWaylandSession)
{
    permissions.displayServer = SessionCapabilities::DisplayServer::wayland;
    struct Case {
        bool xInput;
        const char* limit;
        const char* statusStart;
    };
    for (const Case& c : { Case { true, "X applications only", "Hold " },
             Case { false, "Unavailable in this session", "Dictation cannot hear the hotkey" } }) {
        SCOPED_TRACE(c.limit);
        // In this session trust stands for reaching X input: with it the row says "X applications
        // only", without it "Unavailable in this session".
        permissions.trusted = c.xInput;
        auto view = makeView(false);
        view->show();
        choose(*view, "voice");
        auto* limit = find<QLabel>(*view, "settings-permission-accessibility-limited");
        ASSERT_NE(limit, nullptr);
        EXPECT_EQ(limit->text(), c.limit);
        EXPECT_NE(find<QLabel>(*view, "settings-permission-accessibility-limit-note"), nullptr);
        // Neither button may exist, not even hidden, since find() sees hidden widgets too.
        EXPECT_EQ(find<QWidget>(*view, "settings-permission-accessibility-grant"), nullptr);
        EXPECT_EQ(find<QWidget>(*view, "settings-permission-accessibility-settings"), nullptr);
        // The status is looked for by its opening words among all labels. With X input, the same
        // label must also mention X applications, so a plain "Hold ..." text is not enough.
        const QStringList texts = [&] {
            QStringList all;
            for (auto* label : view->findChildren<QLabel*>())
                all << label->text();
            return all;
        }();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& text) {
            return text.startsWith(QString::fromLatin1(c.statusStart))
                && (!c.xInput || text.contains(QStringLiteral("X application")));
        })) << texts.join(QStringLiteral(" | ")).toStdString();
    }
}

// Where the desktop decides the push-to-talk key, the dictation section
// names the key in force and where it is changed, in place of the picker;
// the accessibility row says how to bind the key as that desktop runs it
// (GNOME: the toggle, on the key's press only), and that it is bound once a
// command has come from the compositor.
TEST_F(SettingsWindowTest, TheDictationRowsSayWhatTheDesktopBindsAndWhereToChangeIt)
{
    using S = SessionCapabilities;
    // Gives each desktop the abilities its case needs: wlroots has native input and no portals,
    // KDE both the remote desktop and the global shortcuts portal, GNOME the remote desktop portal
    // alone.
    const auto wayland = [](S::Desktop desktop) {
        S session { S::DisplayServer::wayland, desktop, true };
        session.nativeWaylandInput = desktop == S::Desktop::wlroots;
        session.remoteDesktopPortal = desktop != S::Desktop::wlroots;
        session.globalShortcutsPortal = desktop == S::Desktop::kde;
        return session;
    };
    S kde = wayland(S::Desktop::kde);
    // Given with the name "Meta", while the KDE case below expects the window to show it as
    // "Super+Shift+D".
    kde.boundShortcut = QStringLiteral("Meta+Shift+D");
    S swayUnbound = wayland(S::Desktop::wlroots);
    S swayBound = swayUnbound;
    // The only difference between the two sway sessions; it turns the limit from "Bind a key in
    // the compositor" into "Key bound in the compositor".
    swayBound.compositorCommandSeen = true;
    const S gnome = wayland(S::Desktop::gnome);
    struct Case {
        const char* what;
        S session;
        const char* keyInForce; // empty: the picker shows
        const char* limit;
        const char* noteHas;
        const char* noteLacks;
        const char* statusHas;
    };
    // A null limit, noteHas or noteLacks skips that check. An empty keyInForce means the picker is
    // shown and the label naming the key is hidden.
    const Case cases[] = {
        { "X11", S { S::DisplayServer::x11, S::Desktop::other, true }, "", nullptr, nullptr, nullptr, "Hold " },
        { "KDE", kde, "Super+Shift+D, the desktop's shortcut: change it in System Settings → Shortcuts.", nullptr,
            "hold Super+Shift+D", "Right Super: hold Super+F9", "Hold Super+Shift+D to dictate" },
        { "sway, no command yet", swayUnbound, "(for sway, in ~/.config/sway/config)", "Bind a key in the compositor",
            "\"velldesk --dictation release\" when it comes up", "toggle", "release to paste" },
        { "sway, a command seen", swayBound, "(for sway, in ~/.config/sway/config)", "Key bound in the compositor",
            "--dictation press", "toggle", "release to paste" },
        { "GNOME", gnome, "Custom Shortcuts", "Bind a key in the compositor", "\"velldesk --dictation toggle\"",
            "--dictation press", "velldesk --dictation toggle\" to start dictating; press it again to paste" },
    };
    settingsDictation.setFeatureEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the view is made, so a new view for each case reads its own session from the
        // start.
        permissions.session = c.session;
        auto view = makeView(false);
        view->show();
        choose(*view, "voice");
        auto* inForce = find<QLabel>(*view, "settings-push-to-talk-in-force");
        ASSERT_NE(inForce, nullptr);
        const QString keyInForce = QString::fromUtf8(c.keyInForce);
        EXPECT_EQ(inForce->isVisible(), !keyInForce.isEmpty());
        // For the X11 case the expected text is empty and this holds trivially; there the
        // visibility checks on both sides do the work.
        EXPECT_TRUE(inForce->text().contains(keyInForce)) << inForce->text().toStdString();
        EXPECT_EQ(find<QWidget>(*view, "settings-push-to-talk-picker")->isVisible(), keyInForce.isEmpty());
        if (c.limit) {
            auto* limit = find<QLabel>(*view, "settings-permission-accessibility-limited");
            ASSERT_NE(limit, nullptr);
            EXPECT_EQ(limit->text(), QString::fromUtf8(c.limit));
        }
        // A note can stand in either of two labels, depending on the session, so both are joined.
        // Words that must be absent are then looked for in both places, and a label that does not
        // exist adds nothing.
        QString notes;
        for (const char* name : { "settings-permission-accessibility-limit-note", "settings-permission-portal-note" }) {
            if (auto* note = find<QLabel>(*view, name))
                notes += note->text() + QLatin1Char(' ');
        }
        if (c.noteHas) {
            EXPECT_TRUE(notes.contains(QString::fromUtf8(c.noteHas))) << notes.toStdString();
        }
        if (c.noteLacks) {
            EXPECT_FALSE(notes.contains(QString::fromUtf8(c.noteLacks))) << notes.toStdString();
        }
        const QString status = find<QLabel>(*view, "settings-dictation-status")->text();
        EXPECT_TRUE(status.contains(QString::fromUtf8(c.statusHas))) << status.toStdString();
    }
    permissions.session.reset();
}

TEST_F(SettingsWindowTest, PermissionRowsShowEveryStateAndThePollStopsOnceBothAreGranted)
{
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    permissions.trusted = false;
    auto view = makeView(false);
    view->show();
    choose(*view, "voice");
    EXPECT_NE(find<QWidget>(*view, "settings-permission-microphone-grant"), nullptr);
    // Even when denied, the microphone row offers the grant button and not the settings one, which
    // the accessibility row has.
    EXPECT_EQ(find<QWidget>(*view, "settings-permission-microphone-settings"), nullptr);
    EXPECT_NE(find<QWidget>(*view, "settings-permission-accessibility-settings"), nullptr);

    find<QPushButton>(*view, "settings-permission-microphone-grant")->click();
    EXPECT_TRUE(view->permissions().isPolling());
    EXPECT_EQ(reveals, 1) << "a denied microphone shows the application";
    // Both are granted before virtual time moves, so a single poll interval is enough to see them
    // and end the polling.
    permissions.mic = PermissionProbe::MicrophoneStatus::authorized;
    permissions.trusted = true;
    clock.advance(PermissionStatusViewModel::kPollInterval);
    // First lets the woken poll finish, then lets the posted widget work run, so that the rows
    // read below are up to date.
    settle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->permissions().isPolling());
    EXPECT_EQ(find<QWidget>(*view, "settings-permission-microphone-grant"), nullptr);
    EXPECT_EQ(find<QWidget>(*view, "settings-permission-accessibility-grant"), nullptr);

    // A system-audio test without audio asks for a restart; one with audio grants it.
    preflightAnswer = false;
    find<QPushButton>(*view, "settings-permission-system-audio-grant")->click();
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(preflights, 1);
    EXPECT_NE(find<QWidget>(*view, "settings-permission-system-audio-restart-required"), nullptr);
    EXPECT_NE(find<QWidget>(*view, "settings-permission-system-audio-restart"), nullptr);
    EXPECT_NE(find<QWidget>(*view, "settings-permission-system-audio-settings"), nullptr);
    preflightAnswer = true;
    // Started on the model and not by a button; the rows still have to follow, as the missing
    // grant button shows below.
    view->permissions().testSystemAudio();
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->permissions().systemAudioReadiness(), SystemAudioReadinessPolicy::Status::ready);
    EXPECT_EQ(find<QWidget>(*view, "settings-permission-system-audio-grant"), nullptr);

    // The privacy reset is not available here: it says so and relaunches nothing.
    find<QPushButton>(*view, "settings-reset-permissions-button")->click();
    settle();
    // A single entry in the whole test: neither the grants nor the audio tests asked anything, and
    // the reset gave its notice without a question first.
    ASSERT_EQ(presenterScript.asked.size(), 1);
    EXPECT_TRUE(presenterScript.asked.front().contains("not available"));
    EXPECT_EQ(relauncher.relaunches, 0);
}

TEST_F(SettingsWindowTest, AppearanceAccountAndDangerZone)
{
    // A stored mode that the picker does not offer must fall back to "system"; it is written
    // before the view reads it.
    defaults->setValue(QStringLiteral("vellAppearanceMode"), QStringLiteral("sepia"));
    auto view = makeView(false);
    view->show();
    choose(*view, "account");
    EXPECT_TRUE(find<QAbstractButton>(*view, "settings-appearance-mode-picker-system")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>(*view, "settings-accent-amber")->isChecked());
    find<QAbstractButton>(*view, "settings-accent-graphite")->click();
    EXPECT_EQ(defaults->stringValue(QStringLiteral("vellAccentChoice")), "graphite");
    // The accents exclude each other: choosing graphite has to release amber.
    EXPECT_FALSE(find<QAbstractButton>(*view, "settings-accent-amber")->isChecked());
    find<QAbstractButton>(*view, "settings-appearance-mode-picker-dark")->click();
    EXPECT_EQ(find<QLabel>(*view, "settings-appearance-preview-line")->text(), "Dark · Graphite");

    find<QCheckBox>(*view, "settings-computer-use-toggle")->click();
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("desktopComputerUseEnabled")));
    // Counts the signal from AppSettings, so one click must give one change and not a second one
    // from the refresh.
    EXPECT_EQ(computerUseChanges, 1);

    // Deleting asks first; a refusal sends nothing, a failure shows its text.
    presenterScript.answers = { false };
    find<QPushButton>(*view, "settings-delete-account-button")->click();
    settle();
    EXPECT_FALSE(backend->calls.contains("delete-account"));
    presenterScript.answers = { true };
    // The account service throws from inside the deletion, which takes the view down its error
    // path after the user has agreed.
    backend->onDeleteAccount = [] { throw APIError::httpError(500, QStringLiteral("<i>boom</i>")); };
    find<QPushButton>(*view, "settings-delete-account-button")->click();
    settle();
    EXPECT_TRUE(backend->calls.contains("delete-account"));
    // The busy state has to end on failure too; otherwise the view would go on showing a deletion
    // in progress.
    EXPECT_FALSE(view->isDeletingAccount());
    // Three entries: the refused question, the accepted question and the alert about the failure.
    ASSERT_EQ(presenterScript.asked.size(), 3);
    EXPECT_TRUE(presenterScript.asked.back().startsWith("alert ")) << presenterScript.asked.back().toStdString();
    // A failed deletion must not sign the user out, since the account still exists.
    EXPECT_TRUE(state->isAuthenticated());
}

TEST_F(SettingsWindowTest, RestartingAsksFirstWhileARecordingIsBeingSaved)
{
    auto view = makeView(false);
    run(view->restartApplication());
    EXPECT_EQ(relauncher.relaunches, 1) << "nothing records: no question";
    EXPECT_TRUE(presenterScript.asked.isEmpty());

    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    // Stopping does not end the activity at once: the recording is still being saved, the state
    // this test needs. The assertion below makes sure of it.
    run(state->stopRecording());
    ASSERT_TRUE(state->isRecordingActive());
    // The refused restart leaves the count at 1, the one agreed to raises it to 2, and each asks
    // one question.
    presenterScript.answers = { false, true };
    run(view->restartApplication());
    EXPECT_EQ(relauncher.relaunches, 1);
    run(view->restartApplication());
    EXPECT_EQ(relauncher.relaunches, 2);
    EXPECT_EQ(presenterScript.asked.size(), 2);
}

TEST(SettingsSystemAudioTest, TheTestHearsTheNullSinksMonitorAndTheRowTurnsGranted)
{
    // Needs a running sound server with a null sink, so it is skipped unless the environment says
    // there is one.
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
        GTEST_SKIP() << "needs the test sound server";
    using namespace std::chrono_literals;
    auto audio = std::make_shared<PulseDeviceBackend>(2s);
    PermissionStatusViewModel::Services services;
    // The callback shares ownership of the backend, so the sound connection lives as long as the
    // services that use it.
    services.preflight = [audio](double seconds) { return runSystemAudioPreflight(audio, seconds); };
    // Asked of the backend beforehand and handed over as a plain value; the model starts from
    // "setup needed" only where system audio is supported.
    services.systemAudioSupported = awaitTask(SystemAudioGate::isSupported(*audio));
    ASSERT_TRUE(services.systemAudioSupported);
    PermissionStatusViewModel permissions(std::move(services));
    EXPECT_EQ(permissions.systemAudioReadiness(), SystemAudioReadinessPolicy::Status::setupNeeded);
    permissions.testSystemAudio();
    // True as soon as the call returns, and this is what keeps the second press from starting
    // another test.
    EXPECT_TRUE(permissions.isRequestingSystemAudioPermission());
    permissions.testSystemAudio(); // a second press starts nothing
    // Runs against real sound in real time, so the wait is given a longer limit of its own.
    ASSERT_TRUE(FakeService::waitUntil([&] { return !permissions.isRequestingSystemAudioPermission(); }, 8000));
    EXPECT_EQ(permissions.systemAudioReadiness(), SystemAudioReadinessPolicy::Status::ready);
    permissions.stopPolling();
}

// The application's own workspace in the window: its sections stand in the
// "Inbox & Sources" category and the identity section in "Voice & AI", and
// the window's first loads reach the service through it.
TEST_F(SettingsWindowTest, TheApplicationsWorkspaceSectionsStandInTheirCategories)
{
    auto view = makeView(true, true);
    view->show();
    // Either request will do, because it shows that the server load has started; which of the two
    // arrives first is left open.
    ASSERT_TRUE(FakeService::waitUntil([&] {
        return !fake.requests("GET", QStringLiteral("/api/system/info")).empty()
            || !fake.requests("GET", QStringLiteral("/api/system/data-map")).empty();
    })) << "the server data was never loaded";
    // Needs no wait of its own, because the window loads the Telegram status before the server
    // data.
    EXPECT_FALSE(fake.requests("GET", QStringLiteral("/api/telegram/link")).empty());
    for (const char* name : { "settings-server-data-header", "settings-telegram-header", "settings-mcp-header",
             "settings-mcp-ingestion-header" })
        EXPECT_NE(find<QWidget>(*view, name), nullptr) << name;
    choose(*view, "voice");
    EXPECT_NE(find<QWidget>(*view, "settings-identity-header"), nullptr);
    EXPECT_EQ(find<QWidget>(*view, "settings-telegram-header"), nullptr);
}

// The workspace's sections taken off the page when their category is left
// wait for the event loop to be deleted; they read the view's service
// sections, so a view that goes before the loop runs takes them with it,
// and a language change afterwards reaches none of them.
TEST_F(SettingsWindowTest, AViewGoneRightAfterItsCategoryIsLeftLeavesNoSectionBehind)
{
    auto view = makeView(true, true);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] {
        return !fake.requests("GET", QStringLiteral("/api/system/info")).empty()
            || !fake.requests("GET", QStringLiteral("/api/system/data-map")).empty();
    }));
    ASSERT_NE(find<QWidget>(*view, "settings-server-data-header"), nullptr);
    choose(*view, "voice");
    // Comes straight after the switch, while sections taken off the page may still be waiting for
    // deletion.
    view.reset();
    const auto leftBehind = [] {
        QStringList names;
        // Looks through all widgets of the application and not the view's children: a section
        // taken off the page may have no parent, and the view is gone anyway.
        for (QWidget* widget : QApplication::allWidgets()) {
            const QString name = widget->objectName();
            for (const char* workspace : { "settings-server-data", "settings-telegram", "settings-mcp" }) {
                if (name.startsWith(QLatin1String(workspace)))
                    names << name;
            }
        }
        return names.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(leftBehind(), "");
    // A section left behind would still react here and read service sections that no longer exist.
    language->setLanguage(SupportedLanguage::russian);
    settle();
}

TEST_F(SettingsWindowTest, AChangeOfLanguageKeepsWhatTheWorkspaceSectionsHold)
{
    fake.on("GET", "/api/settings/identity").reply(200, R"({"first_name":"Ann","has_voiceprint":true})");
    fake.on("GET", "/api/settings/voice-sharing")
        .reply(200,
            R"({"enabled":false,"can_enable":true,"has_first_name":true,"has_last_name":true,"has_voiceprint":true})");
    auto view = makeView(true, true);
    view->show();
    choose(*view, "voice");
    auto* first = find<QLineEdit>(*view, "settings-identity-first-name");
    ASSERT_NE(first, nullptr);
    // The typing has to wait for the loaded name; a reply that came afterwards could replace what
    // was typed.
    ASSERT_TRUE(FakeService::waitUntil([&] { return first->text() == QStringLiteral("Ann"); }));
    // The cursor stands at the end of the loaded text, so "Ann" becomes "Anna": a value that
    // exists only in the field and that a reload would lose.
    QTest::keyClicks(first, QStringLiteral("a"));
    language->setLanguage(SupportedLanguage::russian);
    settle();
    // The section is the same one, with the unsaved name, and loads nothing again.
    EXPECT_EQ(find<QLineEdit>(*view, "settings-identity-first-name"), first);
    EXPECT_EQ(first->text(), QStringLiteral("Anna"));
    EXPECT_EQ(fake.requests("GET", QStringLiteral("/api/settings/identity")).size(), 1);
    auto* header = find<QLabel>(*view, "settings-identity-header");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), QStringLiteral("Удостоверение и голос"));
    auto* voice = find<QAbstractButton>(*view, "settings-category-picker-voice");
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->text(), QStringLiteral("Голос и AI"));
    // Another category still starts its sections afresh.
    choose(*view, "account");
    choose(*view, "voice");
    // The second request shows that leaving the category dropped the section, in contrast to the
    // language change, which kept it.
    ASSERT_TRUE(FakeService::waitUntil(
        [&] { return fake.requests("GET", QStringLiteral("/api/settings/identity")).size() == 2; }));
    language->setLanguage(SupportedLanguage::english);
}

TEST_F(SettingsWindowTest, SigningOutAsksFirstWithTheConfirmButtonsIdentifier)
{
    auto view = makeView(false);
    view->show();
    choose(*view, "account");
    auto* signOut = find<QAbstractButton>(*view, "settings-sign-out-button");
    ASSERT_NE(signOut, nullptr);
    presenterScript.answers = { false };
    signOut->click();
    settle();
    // The identifier is recorded as the question is asked, so it is there even though the answer
    // was no.
    EXPECT_EQ(presenterScript.confirmIdentifiers, QStringList { QStringLiteral("settings-sign-out-confirm-button") });
    // A refusal must leave the user signed in.
    EXPECT_TRUE(state->currentUser().has_value());
}

// With a recording not uploaded yet, the one sign-out question says it goes
// for good; agreed to, the sign-out asks nothing more.
TEST_F(SettingsWindowTest, SigningOutWithARecordingNotUploadedAsksOnceAndSaysWhatIsLost)
{
    backups.pending = 1;
    auto view = makeView(false);
    view->show();
    choose(*view, "account");
    auto* signOut = find<QAbstractButton>(*view, "settings-sign-out-button");
    ASSERT_NE(signOut, nullptr);
    presenterScript.answers = { true };
    signOut->click();
    // The sign-out ends with a relaunch, so that is what the test waits for before it looks at the
    // result.
    ASSERT_TRUE(FakeService::waitUntil([&] { return relauncher.relaunches == 1; }));
    ASSERT_EQ(presenterScript.messages.size(), 1);
    EXPECT_EQ(presenterScript.messages.front(),
        QStringLiteral("1 recording saved on this computer has not been uploaded yet: signing out now removes it for "
                       "good. Your other recordings stay in your account."));
    // This list belongs to the shell's own presenter, which is not the settings window's scripted
    // one; a question repeated further down the sign-out would land here.
    EXPECT_TRUE(presenter.signOutQuestions.isEmpty()) << "a second question after the first";
    EXPECT_FALSE(state->currentUser().has_value());
}

TEST(SignOutTextTest, SaysWhatSigningOutDoesWithPluralsInBothLanguages)
{
    struct Case {
        int notUploaded;
        SupportedLanguage language;
        const char* starts;
    };
    // The Russian numbers cover its three plural forms: 1 and 21 take "запись", 3 takes "записи"
    // and 5 takes "записей". The 21 catches a rule that only compares the number with 1.
    const Case cases[] = {
        { 0, SupportedLanguage::english, "VellDesk removes the local data of this account" },
        { 1, SupportedLanguage::english,
            "1 recording saved on this computer has not been uploaded yet: signing out "
            "now removes it for good." },
        { 3, SupportedLanguage::english,
            "3 recordings saved on this computer have not been uploaded yet: signing "
            "out now removes them for good." },
        { 0, SupportedLanguage::russian, "VellDesk удалит локальные данные" },
        { 1, SupportedLanguage::russian, "1 запись на этом компьютере ещё не загружена" },
        { 3, SupportedLanguage::russian, "3 записи на этом компьютере ещё не загружены" },
        { 5, SupportedLanguage::russian, "5 записей на этом компьютере ещё не загружены" },
        { 21, SupportedLanguage::russian, "21 запись на этом компьютере ещё не загружена" },
    };
    for (const Case& c : cases) {
        // Has to stand before signOutMessage(), which takes only the number and words it in the
        // language in force.
        const InterfaceLanguage shown(c.language);
        const QString text = signOutMessage(c.notUploaded);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.starts)));
        EXPECT_FALSE(text.contains(u'(')) << "no \"recording(s)\"";
    }
}

// Choosing Русский in the app-language box words the page in the new
// language; the box stays, inside its own signal and after it.
TEST_F(SettingsWindowTest, ChoosingTheAppLanguageKeepsTheBoxThroughItsOwnSignal)
{
    auto view = makeView(false);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    choose(*view, "voice");
    auto* combo = view->findChild<QComboBox*>(QStringLiteral("settings-app-language-picker"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->currentIndex(), 0);
    // Turns null if the box is deleted, so a replacement under the same object name cannot pass
    // for it.
    const QPointer<QComboBox> kept(combo);
    bool emitting = false;
    bool deletedWhileEmitting = false;
    QObject::connect(combo, &QObject::destroyed, [&] { deletedWhileEmitting = deletedWhileEmitting || emitting; });
    combo->setFocus();
    emitting = true;
    // Down on a closed box moves to the next entry, here from index 0 to 1, and emits its signals
    // during the call. The flag around it therefore spans the handlers that run inside those
    // signals.
    QTest::keyClick(combo, Qt::Key_Down);
    emitting = false;
    ASSERT_FALSE(deletedWhileEmitting) << "the box was deleted inside its own signal";
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(language->current(), SupportedLanguage::russian);
    EXPECT_EQ(find<QAbstractButton>(*view, "settings-category-picker-voice")->text(), QStringLiteral("Голос и AI"));
    ASSERT_TRUE(kept) << "the box was made again";
    EXPECT_EQ(view->findChild<QComboBox*>(QStringLiteral("settings-app-language-picker")), combo);
    EXPECT_EQ(combo->currentIndex(), 1);
}

// The category buttons show their "&" as it is written; the update rows are
// left out where the application has no updater; a summary style this window
// does not offer shows the default rather than an empty box.
TEST_F(SettingsWindowTest, CategoryTitlesUpdateRowsAndAnUnknownSummaryStyle)
{
    // Takes the place of the fixture's route before the first load, with a style that the picker
    // has no entry for.
    fake.on("GET", QStringLiteral("/api/settings")).handle([](const RecordedRequest&) {
        return FakeResponse::json(200, settingsJson("auto", "concise", "", "light"));
    });
    auto view = makeView(false);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    for (const char* category : { "workspace", "voice", "account" }) {
        auto* button = find<QAbstractButton>(*view, (std::string("settings-category-picker-") + category).c_str());
        ASSERT_NE(button, nullptr) << category;
        // What a button draws: "&&" is one "&", a lone "&" marks a mnemonic and is not drawn.
        const QString text = button->text();
        // Finds an "&" with no other beside it: "Inbox & Sources" would match and fail, "Inbox &&
        // Sources" does not.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(^|[^&])&([^&]|$)")))) << text.toStdString();
    }
    EXPECT_EQ(find<QAbstractButton>(*view, "settings-category-picker-workspace")->text(), "Inbox && Sources");

    choose(*view, "voice");
    auto* style = find<QComboBox>(*view, "settings-summary-style-picker");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->currentText(), "Medium");

    choose(*view, "account");
    EXPECT_NE(find<QWidget>(*view, "settings-about-version"), nullptr);
}

// A category keeps its page: leaving it and coming back shows the same
// widgets, which followed the settings while they were away; the picker is
// the same one through a change of the interface language.
TEST_F(SettingsWindowTest, ACategoryKeepsItsWidgetsAcrossASwitchAndThePickerAcrossALanguage)
{
    auto view = makeView(false);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    auto* picker = find<QWidget>(*view, "settings-category-picker");
    auto* voice = find<QAbstractButton>(*view, "settings-category-picker-voice");
    ASSERT_TRUE(picker && voice);
    choose(*view, "voice");
    auto* enable = find<QCheckBox>(*view, "settings-dictation-enable-toggle");
    auto* style = find<QComboBox>(*view, "settings-summary-style-picker");
    ASSERT_TRUE(enable && style);
    EXPECT_TRUE(enable->isChecked());

    choose(*view, "account");
    EXPECT_FALSE(enable->isVisible());
    ASSERT_NE(find<QWidget>(*view, "settings-about-version"), nullptr);
    EXPECT_TRUE(find<QWidget>(*view, "settings-about-version")->isVisible());
    // Changed while the voice page is hidden, so the check after coming back shows whether a page
    // that is away still follows the settings.
    settingsDictation.setFeatureEnabled(false);
    choose(*view, "voice");
    // The addresses are compared: a page built anew would have the same names but other widgets.
    EXPECT_EQ(find<QCheckBox>(*view, "settings-dictation-enable-toggle"), enable);
    EXPECT_EQ(find<QComboBox>(*view, "settings-summary-style-picker"), style);
    EXPECT_TRUE(enable->isVisible());
    EXPECT_FALSE(enable->isChecked()) << "the kept page followed the switch while it was away";
    EXPECT_FALSE(find<QWidget>(*view, "settings-about-version")->isVisible());
    EXPECT_EQ(find<QLabel>(*view, "settings-category-caption")->text(), view->categoryCaption(SettingsCategory::voice));

    language->setLanguage(SupportedLanguage::russian);
    settle();
    EXPECT_EQ(find<QWidget>(*view, "settings-category-picker"), picker);
    EXPECT_EQ(find<QAbstractButton>(*view, "settings-category-picker-voice"), voice);
    EXPECT_EQ(voice->text(), QStringLiteral("Голос и AI"));
    // The new wording must not disturb which category is chosen.
    EXPECT_TRUE(voice->isChecked());
    EXPECT_EQ(find<QLabel>(*view, "settings-category-caption")->text(), view->categoryCaption(SettingsCategory::voice));
    language->setLanguage(SupportedLanguage::english);
}

// A change of the interface language words the settings' own sections again
// in place, the page shown and the one away alike: the same widgets, in the
// new language, holding what they held; a change of a setting afterwards
// updates those same widgets, in that language.
TEST_F(SettingsWindowTest, ALanguageChangeRewordsTheOwnSectionsInPlace)
{
    auto view = makeView(false);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    // The label or button that shows `text`.
    const auto showing = [&view](const QString& text) -> QWidget* {
        // Compares whole texts and returns the first match, so the text asked for should occur
        // once in the view.
        for (QWidget* widget : view->findChildren<QWidget*>()) {
            const auto* label = qobject_cast<QLabel*>(widget);
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            if ((label && label->text() == text) || (button && button->text() == text))
                return widget;
        }
        return nullptr;
    };
    choose(*view, "account");
    // Guarded pointers turn null when their widget is deleted. A plain pointer could equal a new
    // widget that got the same address.
    QPointer<QPushButton> signOut = find<QPushButton>(*view, "settings-sign-out-button");
    ASSERT_TRUE(signOut);
    choose(*view, "voice");
    QPointer<QLabel> summaries = find<QLabel>(*view, "settings-summary-header");
    QPointer<QCheckBox> enable = find<QCheckBox>(*view, "settings-dictation-enable-toggle");
    QPointer<QComboBox> style = find<QComboBox>(*view, "settings-summary-style-picker");
    QPointer<QLabel> status = find<QLabel>(*view, "settings-dictation-status");
    // This widget is reached by its English text; after the switch the Russian text must lead to
    // the same one.
    QPointer<QWidget> enableText = showing(QStringLiteral("Enable Dictation"));
    ASSERT_TRUE(summaries && enable && style && status && enableText);
    EXPECT_EQ(summaries->text(), QStringLiteral("Summaries"));
    const QString englishStyle = style->currentText();
    // Held by position, because the entry's text changes with the language while the choice must
    // not.
    const int styleIndex = style->currentIndex();

    language->setLanguage(SupportedLanguage::russian);
    settle();
    EXPECT_EQ(find<QLabel>(*view, "settings-summary-header"), summaries.data());
    EXPECT_EQ(find<QComboBox>(*view, "settings-summary-style-picker"), style.data());
    EXPECT_EQ(showing(QStringLiteral("Включить диктовку")), enableText.data());
    EXPECT_EQ(summaries->text(), QStringLiteral("Сводки"));
    EXPECT_EQ(style->currentIndex(), styleIndex) << "the choice stays";
    EXPECT_NE(style->currentText(), englishStyle);
    const auto options = view->summaryStyleOptions();
    // The count is checked first, so that the loop below cannot read past the end of the options.
    ASSERT_EQ(style->count(), static_cast<int>(options.size()));
    for (int i = 0; i < style->count(); ++i)
        EXPECT_EQ(style->itemText(i), options[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(status->text(), view->dictationStatusText());
    EXPECT_TRUE(enable->isChecked());
    ASSERT_TRUE(signOut) << "the page away is kept too";
    // The account page was away during the switch, so this shows that hidden pages get the new
    // language too.
    EXPECT_EQ(signOut->text(), QStringLiteral("Выйти"));

    // A refresh after the switch could bring back texts kept from the old language; the status
    // must match what the view words now.
    settingsDictation.setFeatureEnabled(false);
    settle();
    ASSERT_TRUE(enable && status);
    EXPECT_EQ(find<QCheckBox>(*view, "settings-dictation-enable-toggle"), enable.data());
    EXPECT_FALSE(enable->isChecked());
    EXPECT_EQ(status->text(), view->dictationStatusText()) << "a refresh speaks the new language";
    choose(*view, "account");
    EXPECT_EQ(find<QPushButton>(*view, "settings-sign-out-button"), signOut.data());
    language->setLanguage(SupportedLanguage::english);
}

namespace {

// Every text a widget shows or announces, each with what it is.
QStringList shownTexts(const QWidget& widget)
{
    QStringList texts;
    // Empty texts are left out. The kind in front tells a label from a tooltip with the same
    // words, and lets the exceptions below name one kind, as in "label:Email".
    const auto add = [&texts](const char* kind, const QString& text) {
        if (!text.isEmpty())
            texts << QLatin1String(kind) + QLatin1Char(':') + text;
    };
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        add("label", label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        add("button", button->text());
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        add("placeholder", field->placeholderText());
    if (const auto* editor = qobject_cast<const QPlainTextEdit*>(&widget))
        add("placeholder", editor->placeholderText());
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        // Takes the entries that are not chosen as well, since they too must change language.
        for (int i = 0; i < combo->count(); ++i)
            add("item", combo->itemText(i));
    }
    add("tooltip", widget.toolTip());
    add("name", widget.accessibleName());
    add("description", widget.accessibleDescription());
    return texts;
}

using TextsByWidget = std::map<QWidget*, QStringList>;

// Keyed by widget address, which ties a text to the same widget across snapshots. Widgets without
// texts get an empty entry too, so the map's size is the number of widgets.
TextsByWidget textsOf(QWidget& view)
{
    TextsByWidget texts;
    for (QWidget* widget : view.findChildren<QWidget*>())
        texts[widget] = shownTexts(*widget);
    return texts;
}

bool hasCyrillic(const QString& text)
{
    // Goes by the Unicode script of the characters, so one Cyrillic letter in a mixed text is
    // enough.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

} // namespace

// A change of the interface language words every section again in place,
// on the workspace's page and on the voice page with the account's page
// away: the same widgets, no English left in Russian and, back in English,
// every text as it was; the focus and the scroll position stay where the
// user had them, and what the controls hold stays.
TEST_F(SettingsWindowTest, ALanguageChangeRewordsEverySectionInPlace)
{
    fake.on("GET", "/api/settings/identity").reply(200, R"({"first_name":"Ann","has_voiceprint":true})");
    auto view = makeView(true, true);
    // Small enough for the pages to need scrolling, which the scroll check further down relies on.
    view->resize(720, 560);
    view->show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    // Visited first so that its page exists and is away while the voice page is tested.
    choose(*view, "account");
    // Texts that read the same in both languages: values, addresses and
    // examples, names of products, keys and languages, the words the
    // catalogue keeps ("Email"), and the service's error sentences, which
    // stay English.
    const QRegularExpression same(QStringLiteral(
        "^(label:1\\.0 \\(1\\)|.*:English|.*:Русский|label:Email"
        "|item:Control \\+ Alt|.*://.*|.*example\\.com|.*[0-9]+\\.[0-9]+\\.[0-9.]+"
        "|placeholder:root|label:(Telegram|MCP)|button:(Cursor|Codex CLI|Claude Code|Claude\\.ai|ChatGPT))$"));
    const auto keptAsIs = [&same](const QWidget& widget, const QString& text) {
        // A text may stay the same for three reasons: it matches the list above, it stands in an
        // error line, or it belongs to the translation target picker.
        const QString name = widget.objectName();
        return same.match(text).hasMatch() || name.endsWith(QLatin1String("-error"))
            || name == QLatin1String("settings-dictation-translation-target-picker");
    };
    for (const char* category : { "workspace", "voice" }) {
        SCOPED_TRACE(category);
        choose(*view, category);
        // The sections' loads have ended (the service has none of their
        // routes), so that none ends during the switch.
        const std::vector<const char*> errors = std::string(category) == "voice"
            ? std::vector<const char*> { "settings-identity-error" }
            : std::vector<const char*> { "settings-server-data-error", "settings-telegram-error",
                  "settings-mcp-ingestion-error" };
        // An error text appears when a load has ended. A load ending between two snapshots would
        // change texts or widgets and look like an effect of the language.
        ASSERT_TRUE(FakeService::waitUntil([&] {
            return std::all_of(errors.begin(), errors.end(), [&](const char* name) {
                auto* line = find<QLabel>(*view, name);
                return line && !line->text().isEmpty();
            });
        }));
        settle();
        auto* scroll = view->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        QWidget* focused = find<QWidget>(*view,
            std::string(category) == "voice" ? "settings-summary-style-picker" : "settings-mcp-ingestion-add-button");
        ASSERT_NE(focused, nullptr);
        focused->setFocus(Qt::OtherFocusReason);
        // Halfway down, so a jump to the top or to the bottom would both be noticed.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        const int scrolled = scroll->verticalScrollBar()->value();
        // A page that does not scroll would make the later position checks pass without testing
        // anything.
        ASSERT_GT(scrolled, 0);
        const TextsByWidget english = textsOf(*view);
        for (const auto& [widget, texts] : english) {
            // The English snapshot is checked as well: Cyrillic may stand only in the exceptions,
            // such as a language's own name.
            for (const QString& text : texts)
                EXPECT_TRUE(!hasCyrillic(text) || keptAsIs(*widget, text)) << text.toStdString();
        }

        language->setLanguage(SupportedLanguage::russian);
        settle();
        const TextsByWidget russian = textsOf(*view);
        // Equal sizes, with each English widget found again below, mean that the two sets of
        // widgets are the same.
        EXPECT_EQ(russian.size(), english.size()) << "no widget made or dropped";
        for (const auto& [widget, texts] : english) {
            ASSERT_TRUE(russian.contains(widget)) << widget->objectName().toStdString();
            for (const QString& text : russian.at(widget)) {
                // Compared with what this same widget showed in English: a text still among those
                // was not worded again, unless keptAsIs() allows it.
                const bool leftEnglish
                    = texts.contains(text) && text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}")));
                EXPECT_TRUE(!leftEnglish || keptAsIs(*widget, text))
                    << widget->objectName().toStdString() << " " << text.toStdString();
            }
        }
        // focusWidget() gives the view's focused child even when the window is not active, so the
        // check does not depend on the window system.
        EXPECT_EQ(view->focusWidget(), focused);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);

        language->setLanguage(SupportedLanguage::english);
        settle();
        const TextsByWidget back = textsOf(*view);
        EXPECT_EQ(back.size(), english.size());
        for (const auto& [widget, texts] : english) {
            ASSERT_TRUE(back.contains(widget));
            // Stricter than for Russian: texts and their order must be equal, so a translation
            // that changed the source text for good would show.
            EXPECT_EQ(back.at(widget), texts) << widget->objectName().toStdString();
        }
        EXPECT_EQ(view->focusWidget(), focused);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    }
}

// Turning the wheel over a box that has no focus scrolls the page and leaves
// the setting; once the box has the focus, the wheel changes it.
TEST_F(SettingsWindowTest, TheWheelChangesABoxOnlyOnceItHasTheFocus)
{
    auto view = makeView(false);
    view->resize(700, 400);
    view->show();
    // A widget only has the keyboard focus in the active window, which the second half of the test
    // needs.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(FakeService::waitUntil([&] { return view->accountSettings().isLoaded(); }));
    choose(*view, "voice");
    auto* style = find<QComboBox>(*view, "settings-summary-style-picker");
    ASSERT_NE(style, nullptr);
    EXPECT_NE(style->focusPolicy(), Qt::WheelFocus);
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // There must be room to scroll, or a wheel turn passed on to the page would leave no trace.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const int before = style->currentIndex();
    const auto turn = [&](QWidget* target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        // An angle of -120 is one notch towards the user: down the page, or to the next entry of a
        // box.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        // As from the window system: only such a turn travels on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(target, &wheel);
    };
    struct Counter : QObject {
        int wheels = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Only counts; returning false lets the event go on to the viewport, so the page still
            // scrolls.
            wheels += event->type() == QEvent::Wheel ? 1 : 0;
            return false;
        }
    } counter;
    scroll->viewport()->installEventFilter(&counter);
    turn(style);
    // Exactly one: the box let the turn pass and it reached the page a single time.
    EXPECT_EQ(counter.wheels, 1) << "the turn goes on to the page";
    EXPECT_EQ(style->currentIndex(), before);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the page scrolls instead";
    // The unfocused turn must not save anything either, as a changed style would.
    EXPECT_EQ(settingsRequests("PATCH"), 0);

    style->setFocus();
    // The second turn proves something only if the focus really arrived, so this is asserted
    // first.
    ASSERT_TRUE(style->hasFocus());
    turn(style);
    EXPECT_NE(style->currentIndex(), before);
}
