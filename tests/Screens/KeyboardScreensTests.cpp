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

TEST_F(MainWindowScreens, TheKeyboardAloneRecordsOpensTheRecordingLeavesTheTrashAndKeepsTheAccount)
{
    signIn();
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
    // Tab (or Shift+Tab) until the focus is on what `wanted` names.
    const auto tabTo = [&](const std::function<bool(const QWidget*)>& wanted, bool back = false) {
        for (int step = 0; step < 80; ++step) {
            press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            if (focused() && wanted(focused()))
                return true;
        }
        return false;
    };
    const auto named = [](const char* name) {
        return [name](const QWidget* widget) { return widget->objectName() == QLatin1String(name); };
    };
    // Down (or up) the sidebar's rows to `row`, then Return opens its section.
    const auto openSection = [&](const char* row) {
        if (!within(focused(), "sidebar")) {
            EXPECT_TRUE(tabTo([](const QWidget* widget) { return within(widget, "sidebar"); }, true))
                << describe(focused()).toStdString();
        }
        for (int step = 0; step < 16 && focused() && focused()->objectName() != QLatin1String(row); ++step)
            press(step < 8 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(focused()->objectName(), QLatin1String(row)) << describe(focused()).toStdString();
        press(Qt::Key_Return);
        waitForIdle(200);
    };

    // The inbox's Record tile starts a recording; the live view opens with
    // the keyboard on its first control, and Return on Stop ends it.
    QStringList path;
    ASSERT_TRUE(tabTo([&](const QWidget* widget) {
        path << describe(widget);
        return widget->objectName() == QLatin1String("mac-inbox-tile-record");
    })) << path.join(QLatin1Char('\n')).toStdString();
    press(Qt::Key_Return);
    waitForIdle(300);
    ASSERT_EQ(state->recordingViewModel().phase(), RecordingPhase::recording);
    EXPECT_TRUE(within(focused(), "live-recording-view")) << describe(focused()).toStdString();
    if (!within(focused(), "stop-recording-button")) {
        ASSERT_TRUE(tabTo(named("stop-recording-button"))) << describe(focused()).toStdString();
    }
    press(Qt::Key_Return);
    waitForIdle(300);
    EXPECT_NE(state->recordingViewModel().phase(), RecordingPhase::recording);
    // Whatever the detail shows after it, the keyboard is on the window.
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->window(), window.get());
    EXPECT_FALSE(focused()->visibleRegion().isEmpty()) << describe(focused()).toStdString();

    // A recording of the inbox opens with Return on its row.
    openSection("sidebar-inbox");
    ASSERT_TRUE(tabTo(named("mac-inbox-rows"))) << describe(focused()).toStdString();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    waitForIdle(500);
    auto* detail = window->findChild<QWidget*>(QStringLiteral("recording-detail-page"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());

    // The trash folds the sidebar away on a small screen; Tab reaches the
    // control that shows it again, and the keyboard leaves by a row.
    openSection("sidebar-trash");
    ASSERT_FALSE(window->findChild<QWidget*>(QStringLiteral("sidebar"))->isVisible());
    ASSERT_TRUE(tabTo(named("show-sidebar-button"))) << describe(focused()).toStdString();
    press(Qt::Key_Return);
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("sidebar"))->isVisible());
    EXPECT_TRUE(within(focused(), "sidebar")) << describe(focused()).toStdString();
    openSection("sidebar-settings");
    EXPECT_TRUE(within(focused(), "sidebar")) << describe(focused()).toStdString();

    // The delete-account question opens on Cancel: Return keeps the account,
    // at once and once the look changed under it and everything settled.
    // The settings areas are one Tab stop; the arrows go along them.
    ASSERT_TRUE(tabTo([](const QWidget* widget) {
        return widget->objectName().startsWith(QLatin1String("settings-category-picker-"));
    })) << describe(focused()).toStdString();
    for (int step = 0; step < 3 && focused()->objectName() != QLatin1String("settings-category-picker-account"); ++step)
        press(Qt::Key_Right);
    ASSERT_EQ(focused()->objectName(), QLatin1String("settings-category-picker-account"));
    press(Qt::Key_Return);
    waitForIdle(200);
    // The area's controls come next, not the sidebar.
    press(Qt::Key_Tab);
    EXPECT_TRUE(within(focused(), "settings-view") && !within(focused(), "sidebar"))
        << describe(focused()).toStdString();
    for (const bool restyled : { false, true }) {
        SCOPED_TRACE(restyled ? "after a restyle" : "at once");
        ASSERT_TRUE(tabTo(named("settings-delete-account-button"))) << describe(focused()).toStdString();
        press(Qt::Key_Space);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox*>()) && box->isVisible(); }));
        QApplication::setActiveWindow(box);
        if (restyled) {
            // The dark look, as the appearance picker sets it.
            appSettings->setAppearanceMode(AppearanceMode::dark);
            AppearanceController(*appSettings).apply();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window manager hands the question the focus again.
            QApplication::setActiveWindow(box);
            QCoreApplication::processEvents();
        }
        const auto* answer = qobject_cast<const QAbstractButton*>(focused());
        ASSERT_NE(answer, nullptr) << describe(focused()).toStdString();
        EXPECT_EQ(answer->text(), QStringLiteral("Cancel"));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QMessageBox*>(); }));
        QApplication::setActiveWindow(window.get());
        waitForIdle(200);
        EXPECT_TRUE(state->isAuthenticated());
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
