#include "MainWindow/ContentView.h"

#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/DictationEngine.h"
#include "Core/OnboardingProgress.h"
#include "Core/PermissionNotices.h"
#include "Core/RecorderState.h"
#include "Core/SignInStatus.h"
#include "Design/ReturnPressesButton.h"
#include "MainWindow/AuthView.h"
#include "MainWindow/MainWindowMotion.h"
#include "MainWindow/MainWindowPages.h"
#include "MainWindow/MainWindowPresenter.h"
#include "MainWindow/MainWindowText.h"
#include "MainWindow/MainWindowTr.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <vector>

namespace vell {

namespace {

QWidget* loadingScreen(QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("root-loading"));
    auto* column = new QVBoxLayout(screen);
    column->addStretch(1);
    auto* spinner = new QProgressBar(screen);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    //: Main window: shown while the account loads
    auto* label = new QLabel(MainWindowTr::tr("Loading..."), screen);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return screen;
}

} // namespace

ContentView::ContentView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_appState(*m_services.main.appState)
{
    setObjectName(QStringLiteral("main-window-root"));
    ReturnPressesButton::install();
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_bannerEvents = new MainWindowPageEvents(this);
    PermissionNotices* notices = &m_appState.permissionNotices();
    connect(m_bannerEvents, &MainWindowPageEvents::permissionActionRequested, notices,
        &PermissionNotices::openPermissionSettings);
    connect(m_bannerEvents, &MainWindowPageEvents::permissionBannerDismissed, notices,
        &PermissionNotices::dismissPermissionBanner);
    connect(&m_appState, &AppState::changed, this, &ContentView::update);
    connect(&m_appState.recordingViewModel(), &RecorderState::changed, this, &ContentView::update);
    if (m_services.dictation)
        connect(m_services.dictation, &DictationEngine::changed, this, &ContentView::update);
    update();
    keepMinimumSize();
}

bool ContentView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        keepMinimumSize();
    return handled;
}

void ContentView::keepMinimumSize()
{
    // The sidebar, a list and a page beside it need at least this much; a
    // page taller than what is left scrolls. A screen that needs more (a
    // wider list and detail) widens the floor, as its layout asks.
    static constexpr QSize kFloor(1000, 600);
    const QSize wanted = m_stack->totalMinimumSize().expandedTo(kFloor);
    if (minimumSize() != wanted)
        setMinimumSize(wanted);
}

ContentView::Screen ContentView::screenFor(const AppState& state)
{
    // The first onboarding pages come before everything, even the check of the saved sign-in.
    if (!state.onboarding().hasCompletedPreAuthOnboarding())
        return Screen::preAuthOnboarding;
    if (state.signInStatus().isCheckingAuth())
        return Screen::loading;
    if (!state.isAuthenticated())
        return Screen::signIn;
    if (!state.onboarding().hasCompletedPostAuthOnboarding())
        return Screen::postAuthOnboarding;
    return Screen::main;
}

namespace {

// An onboarding page that opens without a place for the focus (the first
// dictation, made already shown) gets the first of its Tab stops in reading
// order, so that the keyboard is on the page and Return reaches its default
// action (the bar below the page comes after it).
void focusFirstStop(QWidget* screen)
{
    QWidget* first = nullptr;
    QPoint firstAt;
    for (QWidget* at = screen->nextInFocusChain(); at && at != screen; at = at->nextInFocusChain()) {
        if (!screen->isAncestorOf(at) || !(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled() || !at->isVisible())
            continue;
        const QPoint place = at->mapTo(screen, QPoint());
        if (!first || place.y() < firstAt.y() || (place.y() == firstAt.y() && place.x() < firstAt.x())) {
            first = at;
            firstAt = place;
        }
    }
    if (first)
        first->setFocus(Qt::TabFocusReason);
}

} // namespace

MainView* ContentView::mainView() const
{
    return m_screen == Screen::main ? qobject_cast<MainView*>(m_screenWidget.data()) : nullptr;
}

MainView* ContentView::makeMainView()
{
    auto* main = new MainView(m_services.main, this);
    connect(main, &MainView::detailContentChanged, this, &ContentView::keepBannerLast);
    return main;
}

void ContentView::prepareMainViewWhileLoading()
{
    const bool landsOnMain = m_screen == Screen::loading && m_appState.isAuthenticated()
        && m_appState.onboarding().hasCompletedPostAuthOnboarding();
    if (!landsOnMain) {
        discardPreparedMainView();
        return;
    }
    if (m_preparedMain || m_preparing)
        return;
    // Made once the sign-in's next request is on its way (it goes out
    // through events posted as it is asked for, after this one: so this one
    // posts again), while the loop would otherwise wait for the answer.
    m_preparing = true;
    const auto makeHidden = [this, round = ++m_prepareRound] {
        if (!m_preparing || round != m_prepareRound)
            return;
        m_preparing = false;
        MainView* main = makeMainView();
        main->hide();
        // Styled now rather than as it shows.
        main->ensurePolished();
        m_preparedMain = main;
    };
    QMetaObject::invokeMethod(
        this, [this, makeHidden] { QMetaObject::invokeMethod(this, makeHidden, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

void ContentView::discardPreparedMainView()
{
    m_preparing = false;
    if (m_preparedMain)
        m_preparedMain->deleteLater();
    m_preparedMain = nullptr;
}

void ContentView::update()
{
    m_screen = screenFor(m_appState);
    if (m_screen != Screen::main)
        prepareMainViewWhileLoading();
    if (m_screen != m_shown) {
        m_shown = m_screen;
        if (m_banner)
            m_banner->deleteLater();
        m_banner = nullptr;
        m_bannerKind.reset();
        if (m_screenWidget) {
            m_stack->removeWidget(m_screenWidget);
            m_screenWidget->hide();
            m_screenWidget->deleteLater();
        }
        const MainWindowPages& pages = *m_services.main.pages;
        switch (m_screen) {
        case Screen::preAuthOnboarding:
            m_screenWidget = pages.makeOnboardingPage(OnboardingPagePhase::preAuth, this);
            break;
        case Screen::loading:
            m_screenWidget = loadingScreen(this);
            break;
        case Screen::signIn:
            m_screenWidget = new AuthView(
                m_appState, *m_services.main.language, *m_services.main.presenter, m_services.website, this);
            break;
        case Screen::postAuthOnboarding:
            m_screenWidget = pages.makeOnboardingPage(OnboardingPagePhase::postAuth, this);
            break;
        case Screen::main:
            m_preparing = false;
            m_screenWidget = m_preparedMain ? m_preparedMain.data() : makeMainView();
            m_preparedMain = nullptr;
            break;
        }
        // The place a screen gives the focus as it is made (onboarding's
        // Continue) is lost when the stack hides it on the way in: given
        // back once it shows.
        QPointer<QWidget> chosen = QApplication::focusWidget();
        if (chosen && !m_screenWidget->isAncestorOf(chosen))
            chosen = nullptr;
        m_stack->addWidget(m_screenWidget);
        m_stack->setCurrentWidget(m_screenWidget);
        if (chosen && chosen->isVisible())
            chosen->setFocus(Qt::OtherFocusReason);
        else if (m_screen == Screen::preAuthOnboarding || m_screen == Screen::postAuthOnboarding)
            focusFirstStop(m_screenWidget);
    }
    updateBanner();
    showDictationAlertIfActive();
}

void ContentView::showDictationAlertIfActive()
{
    if (m_services.dictationError && m_services.dictationError() && !m_dictationAlertShown && isActiveWindow())
        startDetached(showDictationAlert());
}

void ContentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        showDictationAlertIfActive();
}

void ContentView::updateBanner()
{
    std::optional<MissingPermission> kind;
    if (m_screen == Screen::main && !m_appState.isRecordingActive())
        kind = m_appState.permissionNotices().visiblePermissionBanner();
    if (kind == m_bannerKind && (m_banner || !kind))
        return;
    // The shown banner leaves through the bottom edge as the next one comes in.
    if (m_banner)
        mainwindowmotion::slideOutAndDelete(m_banner, height(), mainwindowmotion::kBannerMs);
    m_banner = nullptr;
    m_bannerKind = kind;
    if (!kind)
        return;
    m_banner = m_services.main.pages->makePermissionBanner(*kind, *m_bannerEvents, this);
    if (!m_banner)
        return;
    m_banner->setMaximumWidth(540);
    m_banner->show();
    m_banner->raise();
    mainwindowmotion::slideIn(m_banner, bannerGeometry(), height(), mainwindowmotion::kBannerMs);
    keepBannerLast();
}

// The banner floats at the foot of the pages and is read after them: its
// controls stay the last of the window's Tab chain, after those of a page
// made once it showed (the search page, a recording's).
void ContentView::keepBannerLast()
{
    if (!m_banner)
        return;
    QWidget* top = window();
    std::vector<QWidget*> own;
    QWidget* last = nullptr;
    for (QWidget* at = top->nextInFocusChain(); at && at != top; at = at->nextInFocusChain()) {
        // Qt orders only what takes the focus, within one window (not a
        // field's completion list).
        if (at->focusPolicy() == Qt::NoFocus || at->window() != top)
            continue;
        if (m_banner->isAncestorOf(at))
            own.push_back(at);
        else
            last = at;
    }
    if (!last)
        return;
    for (QWidget* stop : own) {
        QWidget::setTabOrder(last, stop);
        last = stop;
    }
}

QRect ContentView::bannerGeometry() const
{
    const int bannerWidth = std::min(540, width() - 32);
    const int bannerHeight = m_banner->heightForWidth(bannerWidth) > 0 ? m_banner->heightForWidth(bannerWidth)
                                                                       : m_banner->sizeHint().height();
    return QRect((width() - bannerWidth) / 2, height() - 24 - bannerHeight, bannerWidth, bannerHeight);
}

void ContentView::layoutBanner()
{
    if (!m_banner)
        return;
    // A resize ends the entrance where the banner now belongs.
    mainwindowmotion::finishAll(m_banner);
    m_banner->setGeometry(bannerGeometry());
    m_banner->raise();
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBanner();
}

QCoro::Task<void> ContentView::showDictationAlert()
{
    auto alive = m_lifetime.alive();
    m_dictationAlertShown = true;
    const QString error = m_services.dictationError().value_or(QString());
    PrivacyPaneOpener* panes = m_services.main.panes;
    const bool offersSettings = panes && panes->isAvailable() && error.contains(QLatin1String("Microphone permission"));
    MainWindowAlert alert;
    alert.identifier = QStringLiteral("dictation-error-alert");
    alert.title = MainWindowTr::tr("Dictation Error");
    alert.message = error.isEmpty() ? MainWindowTr::tr("Dictation could not continue.") : error;
    if (offersSettings) {
        alert.buttons = { { MainWindowTr::tr("Open Microphone Settings"), MainWindowAlert::Role::normal },
            //: Recording error alert: button that closes it
            { MainWindowTr::tr("Cancel"), MainWindowAlert::Role::cancel } };
    } else {
        //: Recording error alert: button that closes it
        alert.buttons = { { MainWindowTr::tr("OK"), MainWindowAlert::Role::normal } };
    }
    const std::optional<int> answer = co_await m_services.main.presenter->showAlert(this, alert);
    if (!alive)
        co_return;
    m_dictationAlertShown = false;
    if (offersSettings && answer == 0)
        panes->open(QStringLiteral("settings:privacy/microphone"));
    Q_EMIT dictationAlertClosed();
}

} // namespace vell

#include "moc_ContentView.cpp"
