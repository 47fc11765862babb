// Every page of both onboarding phases, in every variant of the screen check.

#include "Core/AppSettings.h"
#include "Onboarding/OnboardingPage.h"
#include "Onboarding/OnboardingTestSupport.h"
#include "Onboarding/OnboardingView.h"
#include "Onboarding/SystemAudioReadinessPolicy.h"
#include "Screens/ScreenRunner.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

namespace {

class OnboardingScreens : public OnboardingFixture {
protected:
    // A new onboarding before sign-in, walked on to its permission page.
    std::unique_ptr<OnboardingView> onPermissionPage()
    {
        defaults->remove(AppSettings::storedName(onboardingpage::savedPageKey(OnboardingPhase::preAuth)));
        auto view = makeView(OnboardingPhase::preAuth, false);
        for (std::size_t page = 0; page < view->pages().size(); ++page) {
            if (page > 0) {
                view->moveToNextPage();
                settle();
            }
            if (view->pages()[page] == OnboardingPage::permission)
                return view;
        }
        ADD_FAILURE() << "no permission page before sign-in";
        return nullptr;
    }
};

} // namespace

TEST_F(OnboardingScreens, EveryPageOfBothPhases)
{
    ScreenRunner runner(*appSettings, *language);
    for (const Variant& variant : allVariants(true)) {
        runner.apply(variant);
        for (const OnboardingPhase phase : { OnboardingPhase::preAuth, OnboardingPhase::postAuth }) {
            defaults->remove(AppSettings::storedName(onboardingpage::savedPageKey(phase)));
            auto view = makeView(phase, false);
            const std::size_t count = view->pages().size();
            for (std::size_t page = 0; page < count; ++page) {
                if (page > 0) {
                    view->moveToNextPage();
                    settle();
                }
                const QString name
                    = QStringLiteral("onboarding-%1-%2")
                          .arg(phase == OnboardingPhase::preAuth ? QStringLiteral("pre") : QStringLiteral("post"))
                          .arg(page + 1);
                runner.inspect(name, *view, QSize(1200, 800));
            }
        }
    }
}

// The permission page in a Wayland session, where dictation reaches X
// applications only, and where it reaches nothing.
TEST_F(OnboardingScreens, ThePermissionPageInAWaylandSession)
{
    ScreenRunner runner(*appSettings, *language);
    probe.displayServer = SessionCapabilities::DisplayServer::wayland;
    for (const Variant& variant : allVariants()) {
        runner.apply(variant);
        for (const bool xInput : { true, false }) {
            probe.trusted = xInput;
            auto view = onPermissionPage();
            ASSERT_NE(view, nullptr);
            runner.inspect(xInput ? QStringLiteral("onboarding-permission-wayland")
                                  : QStringLiteral("onboarding-permission-wayland-unavailable"),
                *view, QSize(1200, 800));
        }
    }
}

// The permission page once the system-audio check heard nothing from the
// output's monitor: what to check, and the restart.
TEST_F(OnboardingScreens, ThePermissionPageWhenTheSystemAudioCheckHeardNothing)
{
    ScreenRunner runner(*appSettings, *language);
    preflight = [](double) -> QCoro::Task<bool> { co_return false; };
    for (const Variant& variant : allVariants(true)) {
        runner.apply(variant);
        auto view = onPermissionPage();
        ASSERT_NE(view, nullptr);
        auto* setup = child<QPushButton>(*view, QStringLiteral("onboarding-permission-system-audio-setup"));
        ASSERT_NE(setup, nullptr);
        setup->click();
        settle();
        ASSERT_EQ(view->permissionState().systemAudioReadiness, SystemAudioReadinessPolicy::Status::restartRequired);
        const QString name = QStringLiteral("onboarding-permission-system-audio-silent");
        runner.inspect(name, *view, QSize(1200, 800));
        // Where the page scrolls (a small window), the row itself as well.
        auto* row = child<QWidget>(*view, QStringLiteral("onboarding-permission-system-audio-row"));
        ASSERT_NE(row, nullptr);
        QScrollArea* area = nullptr;
        for (QWidget* above = row->parentWidget(); above && !area; above = above->parentWidget())
            area = qobject_cast<QScrollArea*>(above);
        ASSERT_NE(area, nullptr);
        const int before = area->verticalScrollBar()->value();
        area->ensureWidgetVisible(row, 0, 0);
        settle();
        if (area->verticalScrollBar()->value() != before)
            runner.inspect(name + QStringLiteral("-2"), *view, view->size(), false);
    }
}

// On a 1024x700 screen the whole permission page shows at first sight: the
// title, every row with its button and the next-step card, none of them cut
// by the edge of the page's scrolling area, before and after the first
// grants, with a microphone the system settings must allow (its wider button
// under the row's texts in Russian) and once the system-audio check heard
// nothing (the restart, its note and the hint). (In the smallest window the
// page scrolls: its two columns there are too narrow for their texts.)
TEST_F(OnboardingScreens, ThePermissionPageShowsWholeOnASmallScreen)
{
    ScreenRunner runner(*appSettings, *language);
    struct Case {
        const char* name;
        PermissionProbe::MicrophoneStatus microphone;
        bool trusted;
        bool systemAudioSilent = false;
    };
    using Mic = PermissionProbe::MicrophoneStatus;
    const Case cases[] = {
        { "nothing-granted", Mic::notDetermined, false },
        { "system-audio-left", Mic::authorized, true },
        { "microphone-in-settings", Mic::denied, false },
        { "system-audio-restart", Mic::authorized, true, true },
    };
    for (const Variant& variant : allVariants(true)) {
        if (!variant.smallScreen)
            continue;
        runner.apply(variant);
        for (const Case& c : cases) {
            probe.microphone = c.microphone;
            probe.trusted = c.trusted;
            if (c.systemAudioSilent)
                preflight = [](double) -> QCoro::Task<bool> { co_return false; };
            else
                preflight = [](double) -> QCoro::Task<bool> { co_return true; };
            auto view = onPermissionPage();
            ASSERT_NE(view, nullptr);
            if (c.systemAudioSilent) {
                auto* setup = child<QPushButton>(*view, QStringLiteral("onboarding-permission-system-audio-setup"));
                ASSERT_NE(setup, nullptr);
                setup->click();
                settle();
                ASSERT_EQ(
                    view->permissionState().systemAudioReadiness, SystemAudioReadinessPolicy::Status::restartRequired);
            }
            const QString name = QStringLiteral("onboarding-permission-small-%1").arg(QLatin1String(c.name));
            runner.inspect(name, *view, QSize(1200, 800));
            QScrollArea* scroll = nullptr;
            for (auto* area : view->findChildren<QScrollArea*>(QStringLiteral("onboarding-page-scroll")))
                if (area->isVisible())
                    scroll = area;
            ASSERT_NE(scroll, nullptr);
            const QRect shown = scroll->viewport()->rect();
            QStringList cut;
            for (QWidget* part : scroll->widget()->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(part) || qobject_cast<QLabel*>(part)
                    || part->objectName().endsWith(QLatin1String("-row"));
                if (!control || !part->isVisible() || part->width() < 2)
                    continue;
                const QRect at(part->mapTo(scroll->viewport(), QPoint()), part->size());
                if (!shown.contains(at))
                    cut << QStringLiteral("%1 \"%2\" at %3..%4")
                               .arg(part->objectName(),
                                   qobject_cast<QLabel*>(part) ? qobject_cast<QLabel*>(part)->text()
                                       : qobject_cast<QAbstractButton*>(part)
                                       ? qobject_cast<QAbstractButton*>(part)->text()
                                       : QString(),
                                   QString::number(at.top()), QString::number(at.bottom()));
            }
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
                << qPrintable(name) << " " << qPrintable(variant.name()) << ": the page scrolls";
            EXPECT_TRUE(cut.isEmpty()) << qPrintable(name) << " " << qPrintable(variant.name()) << ": the page has "
                                       << shown.height() << " px and needs "
                                       << scroll->widget()->minimumSizeHint().height()
                                       << "; cut at first sight: " << qPrintable(cut.join(QStringLiteral("; ")));
        }
    }
}
