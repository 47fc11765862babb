// The main window driven with the keyboard alone, on a small screen: a
// recording made and opened, the trash left again, and the delete-account
// question answered with Return (see ScreensTests.cpp for the screens).
#include "Core/AppSettings.h"
#include "Core/RecorderState.h"
#include "MainWindow/MainView.h"
#include "Screens/ScreensFixture.h"
#include "Settings/SettingsDialogPresenter.h"
#include "Settings/SettingsView.h"
#include "Shell/AppCommands.h"
#include "Shell/AppearanceController.h"
#include "Shell/TrayPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

namespace {

QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QStringList names;
    for (const QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget())
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
    return names.join(QLatin1Char('/')) + QStringLiteral(" [") + QLatin1String(widget->metaObject()->className())
        + QLatin1Char(']');
}

bool within(const QWidget* widget, const char* ancestor)
{
    for (const QWidget* at = widget; at; at = at->parentWidget())
        if (at->objectName() == QLatin1String(ancestor))
            return true;
    return false;
}

} // namespace

// Every step waits for the control it expects the keyboard on and fails
// naming the one it found: a focus gone astray stops the run where it went.
TEST_F(MainWindowScreens, TheKeyboardAloneRecordsOpensTheRecordingLeavesTheTrashAndKeepsTheAccount)
{
    signIn();
    // Whatever the service is asked to delete.
    int deletes = 0;
    QObject::connect(&dev.http(), &FakeService::requestReceived, &dev,
        [&deletes](const RecordedRequest& request) { deletes += request.method == "DELETE"; });
    for (const Variant& variant : allVariants(true))
        if (variant.smallScreen && !variant.dark && variant.language == SupportedLanguage::english)
            apply(variant);
    auto window = makeWindow();
    // The delete-account question is the application's own.
    SettingsDialogPresenter questions(window.get());
    composition->pages().setSectionPage(SectionPageKind::settings, [&](const SectionPageRequest& r, QWidget* p) {
        SettingsView::Services services;
        services.context = { state.get(), &state->apiClient(), r.language, &clock, &questions };
        services.dictation = &settingsDictation;
        services.appSettings = appSettings.get();
        services.versionText = QStringLiteral("1.0 (1)");
        return new SettingsView(std::move(services), p);
    });
    // The menu bar's commands, with their keys.
    AppCommands commands(*state, events, *language);
    using Menu = AppCommands::Command;
    for (const Menu command :
        { Menu::newRecording, Menu::stopRecording, Menu::showAllRecordings, Menu::showSettings, Menu::showTrash })
        window->addAction(commands.action(command));
    window->resize(smallScreenSize(QSize(1200, 800)));
    window->show();
    QApplication::setActiveWindow(window.get());
    waitForIdle(300);
    MainView* main = window->mainView();
    ASSERT_NE(main, nullptr);

    const auto focused = [] { return QApplication::focusWidget(); };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused() ? focused() : window.get(), key, modifiers);
        waitForIdle(40);
    };
    // Waits until the keyboard is on `name`, shown with the ring.
    const auto focusOn = [&](const char* name) {
        const bool there = QTest::qWaitFor(
            [&] { return focused() && focused()->objectName() == QLatin1String(name) && focused()->isVisible(); });
        return there && window->testAttribute(Qt::WA_KeyboardFocusChange);
    };
    // Tab until the focus is on `name`, at most `most` times.
    const auto tabTo = [&](const char* name, int most) {
        for (int step = 0; step < most; ++step) {
            press(Qt::Key_Tab);
            if (focused() && focused()->objectName() == QLatin1String(name))
                return true;
        }
        return false;
    };
    const auto sidebarShown = [&] { return window->findChild<QWidget*>(QStringLiteral("sidebar"))->isVisible(); };

    // Ctrl+N: the live view opens with the keyboard on its first control.
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->recordingViewModel().phase() == RecordingPhase::recording; }));
    ASSERT_TRUE(focusOn("discard-recording-button")) << describe(focused()).toStdString();
    // Ctrl+R: once the finished recording's page shows, its first control
    // (this recorder's recording is not on the service: the load error's).
    press(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->recordingViewModel().phase() != RecordingPhase::recording; }));
    ASSERT_TRUE(focusOn("recording-detail-load-error-retry")) << describe(focused()).toStdString();
    // Ctrl+1 in the inbox: its row in the sidebar, one Tab before the page.
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(focusOn("sidebar-inbox")) << describe(focused()).toStdString();

    // A recording of the inbox opens with Return on its row.
    ASSERT_TRUE(tabTo("mac-inbox-rows", 6)) << describe(focused()).toStdString();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    auto* detail = window->findChild<QWidget*>(QStringLiteral("recording-detail-page"));
    ASSERT_NE(detail, nullptr);
    waitUntilLoaded(*detail);
    ASSERT_TRUE(focusOn("mac-inbox-rows")) << describe(focused()).toStdString();
    // Ctrl+1 from the list too.
    press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(focusOn("sidebar-inbox")) << describe(focused()).toStdString();

    // The trash folds the sidebar away on a small screen: the keyboard
    // starts on the control that shows it again, and Return brings it back
    // with the keyboard on the trash's row.
    press(Qt::Key_5, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebarShown(); }));
    ASSERT_TRUE(focusOn("show-sidebar-button")) << describe(focused()).toStdString();
    press(Qt::Key_Return);
    EXPECT_TRUE(sidebarShown());
    ASSERT_TRUE(focusOn("sidebar-trash")) << describe(focused()).toStdString();
    press(Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(focusOn("sidebar-settings")) << describe(focused()).toStdString();

    // The delete-account question opens on Cancel: Return keeps the account,
    // at once and a second after the look changed under it.
    // The settings areas are one Tab stop; the arrows go along them.
    press(Qt::Key_Tab);
    ASSERT_TRUE(focused() && focused()->objectName().startsWith(QLatin1String("settings-category-picker-")))
        << describe(focused()).toStdString();
    for (int step = 0; step < 3 && focused()->objectName() != QLatin1String("settings-category-picker-account"); ++step)
        press(Qt::Key_Right);
    ASSERT_EQ(focused()->objectName(), QLatin1String("settings-category-picker-account"));
    press(Qt::Key_Return);
    waitForIdle(200);
    // The area's controls come next, not the sidebar.
    press(Qt::Key_Tab);
    EXPECT_TRUE(within(focused(), "settings-view") && !within(focused(), "sidebar"))
        << describe(focused()).toStdString();
    ASSERT_TRUE(tabTo("settings-delete-account-button", 40)) << describe(focused()).toStdString();
    for (const bool later : { false, true }) {
        SCOPED_TRACE(later ? "a second after a restyle" : "at once");
        ASSERT_TRUE(focusOn("settings-delete-account-button")) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox*>()) && box->isVisible(); }));
        QApplication::setActiveWindow(box);
        if (later) {
            // The dark look, as the appearance picker sets it.
            appSettings->setAppearanceMode(AppearanceMode::dark);
            AppearanceController(*appSettings).apply();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window manager hands the question the focus again.
            QApplication::setActiveWindow(box);
            // What the user sees for a second before answering.
            waitForIdle(1000);
        }
        const auto* answer = qobject_cast<const QAbstractButton*>(focused());
        ASSERT_NE(answer, nullptr) << describe(focused()).toStdString();
        EXPECT_EQ(answer->text(), QStringLiteral("Cancel"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QMessageBox*>(); }));
        QApplication::setActiveWindow(window.get());
        waitForIdle(200);
        EXPECT_TRUE(state->isAuthenticated());
        EXPECT_EQ(deletes, 0);
    }
}

// Ask Vell from the inbox opens with the keyboard on its first control, not
// on the sidebar, not on the "+" whose menu opened it and not in the message
// field: from the create panel's card and from the "+" menu.
TEST_F(MainWindowScreens, AskVellFromTheInboxOpensWithTheKeyboardOnItsFirstControl)
{
    signIn();
    for (const bool fromMenu : { false, true }) {
        SCOPED_TRACE(fromMenu ? "the + menu" : "the Ask Vell card");
        auto window = makeWindow();
        window->resize(smallScreenSize(QSize(1200, 800)));
        window->show();
        QApplication::setActiveWindow(window.get());
        waitForIdle(300);
        const auto focused = [] { return QApplication::focusWidget(); };
        const QLatin1String opener(fromMenu ? "mac-inbox-create-menu" : "mac-inbox-tile-ask");
        bool reached = false;
        for (int step = 0; step < 40 && !reached; ++step) {
            QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_Tab);
            reached = focused() && focused()->objectName() == opener;
        }
        ASSERT_TRUE(reached) << describe(focused()).toStdString();
        if (fromMenu) {
            // The menu's choice, as Space, Up and Return make it: the menu
            // closes and gives the focus back to its button first.
            auto* ask = window->findChild<QAction*>(QStringLiteral("mac-inbox-menu-ask"));
            ASSERT_NE(ask, nullptr);
            ask->trigger();
        } else {
            QTest::keyClick(focused(), Qt::Key_Return);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() && within(focused(), "vell-companion-view"); }))
            << describe(focused()).toStdString();
        EXPECT_NE(focused()->objectName(), QLatin1String("vell-message-editor"));
    }
}

// The tray's panel opens with the keyboard on its first entry, shown with
// the ring, as a menu does.
TEST_F(MainWindowScreens, TheTrayPanelOpensWithTheKeyboardOnItsFirstEntry)
{
    signIn();
    AppCommands commands(*state, events, *language);
    TrayPanel panel(commands, *state, *language, nullptr, nullptr, clipboard, clock);
    panel.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    panel.panelShown();
    panel.show();
    QCoreApplication::processEvents();
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->window(), &panel);
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(first)) << describe(first).toStdString();
    EXPECT_TRUE(panel.testAttribute(Qt::WA_KeyboardFocusChange));
    panel.hide();
}

// Ctrl+R ends the recording; once the finished recording's page shows,
// which takes the service a moment, the keyboard is on that page's first
// control, with the ring: the same control in both languages at either size,
// not whatever the inbox's list or header offered first while it loaded.
TEST_F(MainWindowScreens, StoppingWithTheKeyLandsOnTheRecordingPagesFirstControlInEveryLanguageAndSize)
{
    signIn();
    // This recorder's recording is not on the service: its page answers
    // with the load error, late, as a page of a busy service does.
    FakeResponse late;
    late.status = 404;
    late.body = R"({"detail":"Recording not found"})";
    late.delayBeforeMs = 1500;
    dev.http().on("GET", QStringLiteral("/api/recordings/rec-*")).reply(late);
    AppCommands commands(*state, events, *language);
    for (const Variant& variant : allVariants(true)) {
        if (variant.dark || variant.smallest)
            continue;
        SCOPED_TRACE(variant.name().toStdString());
        apply(variant);
        auto window = showWindow(variant);
        window->addActions({ commands.action(AppCommands::Command::newRecording),
            commands.action(AppCommands::Command::stopRecording) });
        QApplication::setActiveWindow(window.get());
        waitForIdle(300);
        const auto focused = [] { return QApplication::focusWidget(); };
        QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->recordingViewModel().phase() == RecordingPhase::recording; }));
        waitForIdle(300);
        QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* retry = window->findChild<QWidget*>(QStringLiteral("recording-detail-load-error-retry"));
                return retry && retry->isVisible();
            },
            15000));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return focused() && focused()->objectName() == QLatin1String("recording-detail-load-error-retry");
        })) << describe(focused()).toStdString();
        EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange));
        // And it stays there.
        waitForIdle(500);
        EXPECT_EQ(focused()->objectName(), QLatin1String("recording-detail-load-error-retry"))
            << describe(focused()).toStdString();
    }
}
