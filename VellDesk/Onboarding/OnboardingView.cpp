/*
 * Runs the onboarding as a strip of pages around one current index. After construction the index
 * changes only in setCurrentPage, which builds the page if needed, switches the pages' active
 * states, moves the strip, updates the buttons and saves a changed index. Permissions live in one
 * snapshot, m_permissions: requests, a repeating timer and the return to the application lead to
 * refreshPermissions, which reads the system and hands the snapshot to the pages already built.
 * The asynchronous steps check after each wait that the view still exists. The flow ends once, in
 * completeOnboarding.
 */
#include "Onboarding/OnboardingView.h"

#include "Audio/AudioEngineHost.h"
#include "Audio/SystemAudioGate.h"
#include "Core/AppRelauncher.h"
#include "Core/AppSettings.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/OnboardingFlags.h"
#include "Core/PermissionProbe.h"
#include "Design/DesignSystem.h"
#include "Design/ReturnPressesButton.h"
#include "Design/VellComponents.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Text/LanguageManager.h"
#include "Onboarding/OnboardingDictation.h"
#include "Onboarding/OnboardingDictationSandboxSlide.h"
#include "Onboarding/OnboardingHotkeyPickerSlide.h"
#include "Onboarding/OnboardingLanguagesSlide.h"
#include "Onboarding/OnboardingMotion.h"
#include "Onboarding/OnboardingPermissionSlide.h"
#include "Onboarding/OnboardingText.h"
#include "Onboarding/OnboardingTr.h"
#include "Onboarding/OnboardingValuePropsSlide.h"
#include "Onboarding/OnboardingVoiceSetupSlide.h"
#include "Onboarding/OnboardingWelcomeSlide.h"
#include "Onboarding/SystemAudioPreflight.h"
#include "Onboarding/VoiceEnrollmentRecorder.h"
#include "UI/LayoutClearing.h"
#include "UI/StyleRole.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vell {

using Policy = OnboardingPermissionPrimaryActionPolicy;

// The pages side by side, each as wide as the strip, shifted so that the
// current one is in view; pages out of view are hidden, which also takes
// them out of the focus chain and away from assistive technologies. A page's
// place stays empty until the flow builds it.
class OnboardingView::PageStrip final : public QWidget {
public:
    PageStrip(std::size_t count, QWidget* parent)
        : QWidget(parent)
        , m_pages(count, nullptr)
        , m_scrolls(count, nullptr)
    {
    }

    // Each page scrolls on its own where the window is too short for it
    // (the smallest window, longer Russian texts); it never scrolls sideways.
    // The widget page `index` is made in: a page made elsewhere is styled
    // again as it moves into its place.
    QWidget* pageParent(std::size_t index)
    {
        // Made at the first request and kept, so makePage's parent and the area that setPage fills
        // are the same one.
        if (!m_scrolls[index]) {
            auto* scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("onboarding-page-scroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidgetResizable(true);
            scroll->viewport()->setAutoFillBackground(false);
            m_scrolls[index] = scroll;
        }
        return m_scrolls[index]->viewport();
    }

    void setPage(std::size_t index, QWidget* page)
    {
        pageParent(index);
        QScrollArea* scroll = m_scrolls[index];
        scroll->setWidget(page);
        // QScrollArea::setWidget turns the widget's background filling on, so this has to come
        // after it.
        page->setAutoFillBackground(false);
        m_pages[index] = scroll;
        // Without this the new page would have no place in the strip until the next resize or page
        // change.
        place();
    }

    void showPage(int index, bool animated)
    {
        // The present offset may lie between two pages, so a slide begun during another one
        // continues from where the strip stands.
        const double from = m_offset;
        const double to = index;
        if (!animated || std::abs(from - to) < 1e-9) {
            m_offset = to;
            place();
            return;
        }
        onboardingmotion::animate(this, "strip", 0, 350, QEasingCurve::InOutCubic, [this, from, to](double p) {
            m_offset = from + (to - from) * p;
            place();
        });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Page positions are multiples of the width, so a new width moves every page but the one
        // at the left edge.
        place();
    }

private:
    void place()
    {
        const int w = width();
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            if (!m_pages[i])
                continue;
            // The distance from the view in page widths. At a width of 800 and an offset of 0.25,
            // page 0 sits at -200 and page 1 at 600, both visible, while page 2 at 1400 is hidden.
            // The limit just under 1 also hides a neighbour when the offset is a rounding error
            // away from a whole number.
            const double position = static_cast<double>(i) - m_offset;
            m_pages[i]->setGeometry(static_cast<int>(std::lround(position * w)), 0, w, height());
            m_pages[i]->setVisible(std::abs(position) < 0.999);
        }
    }

    // Both lists use the flow's page index. An entry here is the scroll area around a page, not
    // the page itself, and stays null until setPage has put a page into it.
    std::vector<QWidget*> m_pages;
    std::vector<QScrollArea*> m_scrolls;
    // The page index at the left edge, fractional during a slide: 1.5 shows the right half of page
    // 1 beside the left half of page 2.
    double m_offset = 0;
};

// Gathers pointers to the application's own objects without taking ownership, so they must outlive
// the view that gets them. The preflight, the support query and the take folder aren't set here;
// the view's constructor supplies them.
OnboardingServices OnboardingServices::forApplication(AppState& state, AppSettings& appSettings,
    DictationManager& dictation, LanguageManager& language, DictationLanguageStore& languageStore,
    PermissionProbe& permissions, AppRelauncher& relauncher, std::shared_ptr<AudioDeviceBackend> audio)
{
    OnboardingServices services;
    services.appSettings = &appSettings;
    services.language = &language;
    services.languageStore = &languageStore;
    services.dictationManager = &dictation;
    services.permissions = &permissions;
    services.relauncher = &relauncher;
    services.clock = &Clock::system();
    services.audio = std::move(audio);
    services.microphone = &AudioEngineHost::shared();
    // A guarded pointer, because the callback can be called after the state is gone. It then
    // returns null, which its callers have to expect.
    QPointer<AppState> central(&state);
    services.apiClient = [central]() -> APIClient* { return central ? &central->apiClient() : nullptr; };
    return services;
}

// The settings, the language manager and the permission probe must be set, since they are used
// here or on the first show without a check. The clock, the two system-audio functions and the
// take folder get defaults when absent.
OnboardingView::OnboardingView(OnboardingPhase phase, OnboardingServices services, QWidget* parent)
    : QWidget(parent)
    , m_phase(phase)
    , m_services(std::move(services))
    , m_pages(onboardingpage::pages(phase))
{
    // Return presses the page's default action (below), wherever the focus is.
    ReturnPressesButton::keepsReturnKey(this);
    setObjectName(QStringLiteral("onboarding-view"));
    setMinimumSize(800, 640);
    // Comes before the preflight default below, which copies this pointer when it is made.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    // A dictation handed in takes precedence over the manager. With neither, this stays null and
    // the refresh leaves the hotkey steps out.
    m_dictation = m_services.dictation;
    if (!m_dictation && m_services.dictationManager)
        m_dictation = OnboardingDictation::over(*m_services.dictationManager, this);
    // Set only when the caller gave none, so a caller can put its own function in place of a real
    // audio run.
    if (!m_services.systemAudioPreflight) {
        m_services.systemAudioPreflight = [audio = m_services.audio, clock = m_services.clock](double seconds) {
            return runSystemAudioPreflight(audio, seconds, *clock);
        };
    }
    if (!m_services.systemAudioSupported) {
        m_services.systemAudioSupported = [audio = m_services.audio]() -> QCoro::Task<bool> {
            // Without an audio backend the answer is no, and nothing is queried.
            if (!audio)
                co_return false;
            co_return co_await SystemAudioGate::isSupported(*audio);
        };
    }
    if (m_services.voiceTakeFolder.isEmpty())
        m_services.voiceTakeFolder = VoiceEnrollmentRecorder::defaultFolder();

    // The microphone as the system answers now; accessibility until the first refresh.
    m_permissions.microphoneStatus = Policy::microphoneStatus(m_services.permissions->microphoneStatus());
    // The two false values say that no preflight has passed and that the user hasn't been sent to
    // the settings, in the same argument order as in refreshPermissions.
    m_permissions.systemAudioReadiness = SystemAudioReadinessPolicy::status(m_systemAudioSupported, false, false);
    // Set directly, so the setCurrentPage call below finds the page unchanged and neither saves it
    // nor emits currentPageChanged.
    m_currentPage = restoredPage(phase, *m_services.appSettings);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, design::space::l + design::space::xxs, 0, 0);
    column->setSpacing(0);
    m_indicator = new QWidget(this);
    m_indicator->setObjectName(QStringLiteral("onboarding-page-indicator"));
    auto* indicatorRow = new QHBoxLayout(m_indicator);
    indicatorRow->setContentsMargins(0, 0, 0, design::space::s);
    indicatorRow->setSpacing(design::space::sm);
    column->addWidget(m_indicator, 0, Qt::AlignHCenter);
    // The slides and the strip must have one place per page before setCurrentPage runs at the end,
    // since it indexes both.
    m_slides.assign(m_pages.size(), nullptr);
    m_strip = new PageStrip(m_pages.size(), this);
    column->addWidget(m_strip, 1);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(design::space::xxl, design::space::m, design::space::xxl, design::space::xxl);
    barRow->setSpacing(design::space::m);
    // The buttons start without text; retranslate, reached through setCurrentPage below, gives
    // them their words and visibility.
    m_back = new VellGhostButton({}, bar);
    m_back->setObjectName(QStringLiteral("onboarding-back-button"));
    m_skip = new VellGhostButton({}, bar);
    m_skip->setObjectName(QStringLiteral("onboarding-skip-button"));
    m_continue = new VellPrimaryButton({}, bar);
    m_continue->setMinimumWidth(160);
    barRow->addWidget(m_back);
    barRow->addStretch(1);
    barRow->addWidget(m_skip);
    barRow->addWidget(m_continue);
    column->addWidget(bar);
    connect(m_back, &QPushButton::clicked, this, &OnboardingView::goBack);
    // Skip ends the whole flow, whatever page is showing, rather than going on to the next one.
    connect(m_skip, &QPushButton::clicked, this, &OnboardingView::completeOnboarding);
    connect(m_continue, &QPushButton::clicked, this, &OnboardingView::handleContinue);

    // Return presses the window's default action: Continue, or the sandbox's own.
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        // Qt treats Return and the keypad's Enter as different keys, so each needs its own
        // shortcut. The context below limits both to focus inside this view.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (currentPageKind() == OnboardingPage::sandbox) {
                // The cast relies on makePage, which builds exactly this type for this page.
                // Looking only among built slides keeps a key press from creating one.
                if (auto* sandbox = static_cast<OnboardingDictationSandboxSlide*>(builtSlide(OnboardingPage::sandbox)))
                    sandbox->pressDefaultAction();
                return;
            }
            if (currentPageKind() == OnboardingPage::voiceSetup) {
                auto* voice = static_cast<OnboardingVoiceSetupSlide*>(builtSlide(OnboardingPage::voiceSetup));
                // Only an offered take claims the key; otherwise the voice page falls through to
                // handleContinue like the others.
                if (voice && voice->offersTake()) {
                    voice->pressDefaultAction();
                    return;
                }
            }
            handleContinue();
        });
    }

    // The user may have changed a permission in the system settings meanwhile, so the return to
    // the application triggers a refresh. A hidden view skips it, as handleAppear refreshes when
    // it is shown.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            handleBecameActive();
    });
    // Needs the strip, the indicator and the buttons in place, as it touches them all. It also
    // builds the first page.
    setCurrentPage(m_currentPage, false);
    // The answer can come after the view is on screen; querySystemAudioSupport then updates the
    // permission page if it differs from the initial assumption.
    startDetached(querySystemAudioSupport());
}

OnboardingView::~OnboardingView()
{
    stopPermissionPolling();
}

// Builds the page if it doesn't exist yet, and returns null when this phase has no such page. Use
// builtSlide where a mere look must not create anything.
OnboardingSlide* OnboardingView::slide(OnboardingPage page)
{
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == page)
            return ensureSlide(i);
    }
    return nullptr;
}

// Null means either that the phase lacks the page or that it hasn't been built. The permission
// updates come through here, so polling doesn't build pages nobody has opened.
OnboardingSlide* OnboardingView::builtSlide(OnboardingPage page) const
{
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == page)
            return m_slides[i];
    }
    return nullptr;
}

// Picks the page to resume at. A saved index is forced into range: with 4 pages, 9 becomes 3 and
// -2 becomes 0. Without one, postAuth starts at the first page, and the other case falls back to
// the older setting.
int OnboardingView::restoredPage(OnboardingPhase phase, const AppSettings& appSettings)
{
    const int count = static_cast<int>(onboardingpage::pages(phase).size());
    const AppSettings::Key key = onboardingpage::savedPageKey(phase);
    if (appSettings.isSet(key))
        return std::clamp(appSettings.integer(key), 0, count - 1);
    if (phase == OnboardingPhase::postAuth)
        return 0;
    if (appSettings.isSet(AppSettings::Key::onboardingV4CurrentPage)) {
        const int legacy = appSettings.onboarding().v4CurrentPage();
        // An older index past the end starts over instead of landing on the last page: with 4
        // pages, 9 gives 0 here, while 2 stays 2.
        return legacy >= count ? 0 : std::max(legacy, 0);
    }
    return 0;
}

// A page is built once at most and then kept, so going back finds it with the state it had. The
// index must be within m_pages.
OnboardingSlide* OnboardingView::ensureSlide(std::size_t index)
{
    if (!m_slides[index]) {
        // Made inactive and out of view; the flow makes it active when it comes in.
        OnboardingSlide* made = makePage(m_pages[index], m_strip->pageParent(index));
        m_slides[index] = made;
        m_strip->setPage(index, made);
    }
    return m_slides[index];
}

OnboardingSlide* OnboardingView::makePage(OnboardingPage page, QWidget* parent)
{
    LanguageManager& language = *m_services.language;
    AppSettings& appSettings = *m_services.appSettings;
    auto next = [this] { advance(); };
    switch (page) {
    case OnboardingPage::welcome:
        return new OnboardingWelcomeSlide(language, appSettings, parent);
    case OnboardingPage::valueProps:
        return new OnboardingValuePropsSlide(language, appSettings, parent);
    case OnboardingPage::permission: {
        auto* slide = new OnboardingPermissionSlide(language, appSettings, parent);
        connect(slide, &OnboardingPermissionSlide::microphonePermissionRequested, this,
            [this] { requestMicrophonePermission(); });
        connect(slide, &OnboardingPermissionSlide::accessibilitySettingsRequested, this,
            [this] { openAccessibilitySettings(); });
        connect(slide, &OnboardingPermissionSlide::systemAudioPermissionRequested, this,
            [this] { requestSystemAudioPermission(); });
        connect(slide, &OnboardingPermissionSlide::restartForPermissionRefreshRequested, this,
            [this] { relaunchForPermissions(); });
        // updatePermissionPage reaches built pages only, so a page made later has to receive the
        // current snapshot here. The voice page below gets its microphone state for the same
        // reason.
        slide->setState(m_permissions);
        return slide;
    }
    case OnboardingPage::languages:
        return new OnboardingLanguagesSlide(language, appSettings, *m_services.languageStore, m_dictation, parent);
    case OnboardingPage::hotkey:
        // This page and the sandbox take the dictation by reference, so a phase that includes them
        // needs a dictation or a manager among the services.
        return new OnboardingHotkeyPickerSlide(language, appSettings, *m_dictation, parent);
    case OnboardingPage::sandbox: {
        auto* slide
            = new OnboardingDictationSandboxSlide(language, appSettings, *m_dictation, *m_services.clock, parent);
        connect(slide, &OnboardingDictationSandboxSlide::continueRequested, this, next);
        return slide;
    }
    case OnboardingPage::voiceSetup: {
        auto* recorder
            = new VoiceEnrollmentRecorder(m_services.microphone, *m_services.clock, m_services.voiceTakeFolder);
        auto* slide = new OnboardingVoiceSetupSlide(language, appSettings, recorder, m_services.apiClient, parent);
        connect(slide, &OnboardingVoiceSetupSlide::advanceRequested, this, next);
        // An offered take hides Continue, and retranslate is where that visibility is decided.
        connect(slide, &OnboardingVoiceSetupSlide::takeOfferChanged, this, &OnboardingView::retranslate);
        slide->setHasMicrophonePermission(m_permissions.hasMicrophonePermission());
        return slide;
    }
    }
    return nullptr;
}

// Accepts any index and clamps it, so moving on from the last page stays there. All but the saving
// and the signal also happens for an unchanged page, which the constructor and handleAppear rely
// on to set up the view.
void OnboardingView::setCurrentPage(int page, bool animated)
{
    const int last = static_cast<int>(m_pages.size()) - 1;
    page = std::clamp(page, 0, last);
    const bool changed = page != m_currentPage;
    m_currentPage = page;
    // Only the page coming into view is built; the rest wait until first shown.
    ensureSlide(static_cast<std::size_t>(m_currentPage));
    // Slides already in the right state ignore the call, so only the page leaving and the page
    // arriving change.
    for (std::size_t i = 0; i < m_slides.size(); ++i) {
        if (m_slides[i])
            m_slides[i]->setActive(static_cast<int>(i) == m_currentPage, animated);
    }
    m_strip->showPage(m_currentPage, animated);
    // Must run before the focus is set, because it decides whether Continue is visible on this
    // page.
    retranslate();
    // Each page opens with the focus on its default action, in view: Space
    // presses Continue as Return does, and one Tab goes on from there. A
    // page without it (the first dictation) puts the focus in its own field.
    if (m_continue->isVisibleTo(this))
        m_continue->setFocus(Qt::OtherFocusReason);
    if (changed) {
        // Saved before the signal goes out, so a receiver that reads the setting finds the new
        // page.
        saveCurrentPage();
        Q_EMIT currentPageChanged(m_currentPage);
    }
}

void OnboardingView::saveCurrentPage()
{
    const int last = static_cast<int>(m_pages.size()) - 1;
    m_services.appSettings->setInteger(onboardingpage::savedPageKey(m_phase), std::clamp(m_currentPage, 0, last));
}

void OnboardingView::goBack()
{
    setCurrentPage(std::max(m_currentPage - 1, 0), true);
}

void OnboardingView::moveToNextPage()
{
    setCurrentPage(m_currentPage + 1, true);
}

void OnboardingView::advance()
{
    // On the last page moveToNextPage would only be clamped back to the same page, so the end is
    // caught here first.
    if (m_currentPage == static_cast<int>(m_pages.size()) - 1) {
        completeOnboarding();
        return;
    }
    moveToNextPage();
}

void OnboardingView::handleContinue()
{
    // On the permission page the button carries out the next missing step, and moves on only when
    // the policy says to proceed.
    if (currentPageKind() == OnboardingPage::permission) {
        performPermissionPrimaryAction();
        return;
    }
    advance();
}

void OnboardingView::completeOnboarding()
{
    // Skip, Continue and the slides' own requests can all lead here, and this lets only the first
    // one emit completed.
    if (m_completed)
        return;
    m_completed = true;
    stopPermissionPolling();
    // Records the microphone state of the last refresh; the system isn't asked again here.
    m_services.appSettings->onboarding().setMicAcknowledged(m_permissions.hasMicrophonePermission());
    Q_EMIT completed(m_phase);
}

QString OnboardingView::primaryButtonTitle() const
{
    if (currentPageKind() == OnboardingPage::permission) {
        // Asks the policy with the same three values as performPermissionPrimaryAction, so the
        // label names the action a click leads to as long as the states haven't changed since the
        // last refresh.
        return Policy::label(Policy::primaryAction(
            m_permissions.microphoneStatus, m_permissions.accessibilityStatus, m_permissions.systemAudioReadiness));
    }
    //: Onboarding: button to the next page
    return OnboardingTr::tr("Continue");
}

// Despite being the language hook, this also runs at each page change, since the buttons' words,
// names and visibility depend on the page as well.
void OnboardingView::retranslate()
{
    const OnboardingPage page = currentPageKind();
    //: Onboarding: button to the previous page
    m_back->setText(OnboardingTr::tr("Back"));
    m_back->setVisible(m_currentPage >= 1);
    const bool skipForNow = page == OnboardingPage::permission || page == OnboardingPage::sandbox;
    m_skip->setText(skipForNow ? OnboardingTr::tr("Skip for Now")
                               : /*: Onboarding: button that leaves out this page */ OnboardingTr::tr("Skip"));
    // The voice page has its own "Skip for now", and while it offers a take
    // its "Use this take" is the one primary action.
    m_skip->setVisible(page != OnboardingPage::voiceSetup);
    // Stays null on other pages, so the visibility test below considers a take only on the voice
    // page.
    const auto* voice = page == OnboardingPage::voiceSetup
        ? static_cast<OnboardingVoiceSetupSlide*>(builtSlide(OnboardingPage::voiceSetup))
        : nullptr;
    m_continue->setVisible(page != OnboardingPage::sandbox && !(voice && voice->offersTake()));
    // One button goes by two object names, so looking it up by name works only with the name for
    // the current page.
    m_continue->setObjectName(page == OnboardingPage::permission ? QStringLiteral("onboarding-get-started-button")
                                                                 : QStringLiteral("onboarding-continue-button"));
    m_continue->setText(primaryButtonTitle());
    rebuildIndicator();
}

void OnboardingView::rebuildIndicator()
{
    const SupportedLanguage language = m_services.language->current();
    // Showing the flow again on the same page in the same language (the
    // first show, coming back from another screen) finds it as it was built.
    const std::pair<int, SupportedLanguage::Value> shows { m_currentPage, language.value() };
    // Page and language together decide the row, so a change in either one rebuilds it and
    // anything else keeps the widgets.
    if (m_indicatorShows == shows)
        return;
    m_indicatorShows = shows;
    auto* row = static_cast<QHBoxLayout*>(m_indicator->layout());
    // The old steps are cleared before new ones are added; otherwise each rebuild would append
    // another full row.
    ui::clearLayout(row);
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        const bool current = static_cast<int>(i) == m_currentPage;
        // A chevron goes in front of every step but the first, so three pages give three steps and
        // two chevrons.
        if (i > 0) {
            auto* chevron = onboardingLabel({}, design::TextStyle::label, m_indicator);
            chevron->setText(QStringLiteral("›"));
            design::setTextTone(chevron, design::TextTone::tertiary);
            row->addWidget(chevron);
        }
        auto* step = new QWidget(m_indicator);
        auto* stack = new QVBoxLayout(step);
        stack->setContentsMargins(design::space::m, 0, design::space::m, 0);
        stack->setSpacing(design::space::sm);
        auto* title = onboardingLabel(QStringLiteral("onboarding-step-title"), design::TextStyle::overline, step);
        title->setText(onboardingpage::title(m_pages[i]).toUpper());
        design::setTextTone(title, current ? design::TextTone::primary : design::TextTone::tertiary);
        title->setProperty("current", current);
        auto* bar = new QWidget(step);
        bar->setFixedHeight(2);
        bar->setProperty("current", current);
        ui::setStyleRole(bar, QStringLiteral("onboarding-step-bar"));
        stack->addWidget(title);
        stack->addWidget(bar);
        row->addWidget(step);
    }
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    handleAppear();
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    handleDisappear();
}

void OnboardingView::handleAppear()
{
    setCurrentPage(m_currentPage, false);
    // setCurrentPage saves only a change, so this stores a restored page too, including one taken
    // from the older setting.
    saveCurrentPage();
    refreshPermissions();
    // Checked after the refresh so that it judges current answers. With both permissions granted
    // no timer is started.
    if (!Policy::requiredPermissionsGranted(m_permissions.microphoneStatus, m_permissions.accessibilityStatus))
        startPermissionPolling();
}

void OnboardingView::handleDisappear()
{
    // A hidden view doesn't poll. handleAppear refreshes at once when it returns, so a grant made
    // in between is still noticed.
    stopPermissionPolling();
}

void OnboardingView::handleBecameActive()
{
    refreshPermissions();
    if (!Policy::requiredPermissionsGranted(m_permissions.microphoneStatus, m_permissions.accessibilityStatus))
        startPermissionPolling();
}

// Permissions.

void OnboardingView::refreshPermissions()
{
    // Rereads the states without asking the user for anything, then brings the dictation, the
    // timer and the pages into line. Since it can run at every poll tick, each step in here has to
    // bear repetition.
    m_permissions.microphoneStatus = Policy::microphoneStatus(m_services.permissions->microphoneStatus());
    m_permissions.accessibilityStatus = m_services.permissions->isAccessibilityTrusted()
        ? InputPermission::Status::granted
        : InputPermission::Status::denied;
    m_permissions.session = m_services.permissions->sessionCapabilities();
    // Worked out from the three flags, not read from the system, so code that changes a flag has
    // to do so before calling this.
    m_permissions.systemAudioReadiness = SystemAudioReadinessPolicy::status(
        m_systemAudioSupported, m_systemAudioPreflightPassed, m_triggeredOpenSystemAudioSettings);
    if (m_dictation) {
        // The monitors are installed again only if monitoring already runs; the refresh after it
        // happens either way.
        if (m_dictation->isHotkeyMonitoringRunning())
            m_dictation->installGlobalMonitors();
        m_dictation->refreshHotkeyMonitoring();
    }
    // Only the microphone and accessibility count here, so missing system audio doesn't keep the
    // timer going.
    if (Policy::requiredPermissionsGranted(m_permissions.microphoneStatus, m_permissions.accessibilityStatus))
        stopPermissionPolling();
    updatePermissionPage();
}

void OnboardingView::updatePermissionPage()
{
    // Computed before the snapshot is handed over, because the hint travels inside it.
    m_permissions.showSettingsRestartHint = showSettingsRestartHint();
    if (auto* page = static_cast<OnboardingPermissionSlide*>(builtSlide(OnboardingPage::permission)))
        page->setState(m_permissions);
    if (auto* page = static_cast<OnboardingVoiceSetupSlide*>(builtSlide(OnboardingPage::voiceSetup)))
        page->setHasMicrophonePermission(m_permissions.hasMicrophonePermission());
    m_continue->setText(primaryButtonTitle());
}

bool OnboardingView::showSettingsRestartHint() const
{
    // Each part needs both a visit to the settings and a permission still missing. The hint
    // therefore goes away by itself once the permission is seen, even while the flag of the visit
    // stays set.
    return (m_triggeredOpenMicrophoneSettings && !m_permissions.hasMicrophonePermission())
        || (m_triggeredOpenAccessibilitySettings
            && m_permissions.accessibilityStatus != InputPermission::Status::granted)
        || (m_triggeredOpenSystemAudioSettings
            && m_permissions.systemAudioReadiness != SystemAudioReadinessPolicy::Status::ready);
}

void OnboardingView::startPermissionPolling()
{
    // Cancelling first keeps a single chain of ticks, however often requests and activations start
    // polling, and begins a full interval anew.
    stopPermissionPolling();
    schedulePollTick();
}

void OnboardingView::schedulePollTick()
{
    // The clock may hold the callback longer than the view lives, so it keeps a guarded pointer.
    // The queued refresh has the view as its context, and Qt drops it if the view is destroyed
    // first.
    QPointer<OnboardingView> self(this);
    m_pollTimer = m_services.clock->scheduleAfter(kPermissionPollInterval, [self] {
        // An empty timer means polling was stopped, so a tick arriving late must not start the
        // chain again.
        if (!self || !self->m_pollTimer)
            return;
        // Armed before the refresh, so a refresh that finds everything granted cancels this timer
        // and ends the chain. In the other order the new timer would outlive the stop.
        self->schedulePollTick();
        // The refresh runs at the next turn of the main loop.
        QMetaObject::invokeMethod(
            self, [self] { self->refreshPermissions(); }, Qt::QueuedConnection);
    });
}

void OnboardingView::stopPermissionPolling()
{
    if (m_pollTimer)
        m_services.clock->cancel(*m_pollTimer);
    // The empty value is also the mark of stopped polling that the tick checks.
    m_pollTimer.reset();
}

void OnboardingView::requestMicrophonePermission()
{
    // Polling starts before the request, so a grant made by another way while the request is open
    // is seen too.
    startPermissionPolling();
    // Already granted, so there is nothing to ask; the refresh brings the page up to date.
    if (m_services.permissions->microphoneStatus() == PermissionProbe::MicrophoneStatus::authorized) {
        refreshPermissions();
        return;
    }
    startDetached(requestMicrophoneAccess());
}

QCoro::Task<void> OnboardingView::requestMicrophoneAccess()
{
    // Taken before the first wait. The view can be destroyed while the user decides, and no member
    // may be used afterwards until this has been checked.
    auto alive = m_lifetime.alive();
    const bool granted = co_await m_services.permissions->requestMicrophoneAccess();
    if (!alive)
        co_return;
    // Comes before the result is examined, so the page shows the system's answer after a refusal
    // as well.
    refreshPermissions();
    if (granted)
        co_return;
    // A refusal sends the user to the settings. The flag is set before the page is updated, since
    // the restart hint depends on it.
    m_triggeredOpenMicrophoneSettings = true;
    m_services.permissions->revealApplication();
    m_services.permissions->openSettings(kMicrophonePane);
    updatePermissionPage();
}

void OnboardingView::openAccessibilitySettings()
{
    startPermissionPolling();
    // Set even when access is already trusted. The hint then stays away once the snapshot says
    // granted, as it also requires the permission to be missing.
    m_triggeredOpenAccessibilitySettings = true;
    // The request is made only without trust, but the settings open in both cases.
    if (!m_services.permissions->isAccessibilityTrusted())
        m_services.permissions->requestAccessibility();
    m_services.permissions->openSettings(kAccessibilityPane);
    updatePermissionPage();
}

void OnboardingView::requestSystemAudioPermission()
{
    startPermissionPolling();
    // Without support no preflight runs. The stored completion and the passed flag are cleared, so
    // an earlier success can't make the page look ready.
    if (!m_systemAudioSupported) {
        m_services.appSettings->onboarding().setSystemAudioSetupCompleted(false);
        m_systemAudioPreflightPassed = false;
        m_permissions.systemAudioReadiness = SystemAudioReadinessPolicy::Status::unsupported;
        refreshPermissions();
        return;
    }
    // Allows one preflight at a time. The flag is cleared by both endings, the passed result and
    // the fallback to the settings; another ending would have to clear it too, or the request
    // would stay blocked.
    if (m_permissions.isRequestingSystemAudioPermission)
        return;
    m_permissions.isRequestingSystemAudioPermission = true;
    updatePermissionPage();
    startDetached(runOnboardingSystemAudioPreflight());
}

QCoro::Task<void> OnboardingView::runOnboardingSystemAudioPreflight()
{
    auto alive = m_lifetime.alive();
    std::exception_ptr failure;
    bool received = false;
    try {
        received = co_await m_services.systemAudioPreflight(kSystemAudioPreflightSeconds);
    } catch (...) {
        // Kept for later instead of handled here, so the check that the view still exists comes
        // before either outcome touches a member.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // An exception is reported as an error, while a run without buffers leaves only a breadcrumb.
    // For the user both end in the same fallback.
    if (failure) {
        CrashReporting::captureError(
            failure, CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("systemAudioPreflight") } });
        fallBackToSystemAudioSettings();
        co_return;
    }
    handleSystemAudioPreflightResult(received);
}

void OnboardingView::handleSystemAudioPreflightResult(bool receivedBuffers)
{
    // This number is only text for the report. The actual wait comes from
    // kSystemAudioPreflightSeconds, so changing that doesn't change what is reported here.
    const CrashReporting::Extras timing { { QStringLiteral("timeoutMs"), 3000 } };
    if (!receivedBuffers) {
        CrashReporting::addBreadcrumb(QStringLiteral("permission"),
            QStringLiteral("system audio preflight produced no buffers"), CrashReporting::Level::warning, timing);
        fallBackToSystemAudioSettings();
        return;
    }
    CrashReporting::addBreadcrumb(QStringLiteral("permission"),
        QStringLiteral("system audio preflight received buffers"), CrashReporting::Level::info, timing);
    // All flags are settled before the refresh, which derives the readiness from them and passes
    // the request flag on to the page.
    m_systemAudioPreflightPassed = true;
    m_services.appSettings->onboarding().setSystemAudioSetupCompleted(true);
    m_triggeredOpenSystemAudioSettings = false;
    m_permissions.isRequestingSystemAudioPermission = false;
    refreshPermissions();
}

void OnboardingView::fallBackToSystemAudioSettings()
{
    // The reverse of a passed preflight, in the same order: flags first, then the refresh. The
    // settings open last, when the page behind them already shows the new state and the hint.
    m_systemAudioPreflightPassed = false;
    m_services.appSettings->onboarding().setSystemAudioSetupCompleted(false);
    m_triggeredOpenSystemAudioSettings = true;
    m_permissions.isRequestingSystemAudioPermission = false;
    refreshPermissions();
    m_services.permissions->openSettings(kAudioCapturePane);
}

QCoro::Task<void> OnboardingView::querySystemAudioSupport()
{
    auto alive = m_lifetime.alive();
    bool supported = false;
    try {
        supported = co_await m_services.systemAudioSupported();
    } catch (...) {
        // A query that fails counts as no support, so the flow goes on without system audio.
        supported = false;
    }
    // An answer equal to what the page already assumes needs no update.
    if (!alive || supported == m_systemAudioSupported)
        co_return;
    m_systemAudioSupported = supported;
    // Only the support flag changed, so the readiness is worked out again without rereading the
    // other permissions.
    m_permissions.systemAudioReadiness = SystemAudioReadinessPolicy::status(
        m_systemAudioSupported, m_systemAudioPreflightPassed, m_triggeredOpenSystemAudioSettings);
    updatePermissionPage();
}

void OnboardingView::performPermissionPrimaryAction()
{
    // The last tick may be out of date, so the action is chosen from fresh answers. A permission
    // granted a moment ago then leads onward instead of being requested again.
    refreshPermissions();
    switch (Policy::primaryAction(
        m_permissions.microphoneStatus, m_permissions.accessibilityStatus, m_permissions.systemAudioReadiness)) {
    case Policy::PrimaryAction::proceed:
        moveToNextPage();
        return;
    case Policy::PrimaryAction::restartApp:
        relaunchForPermissions();
        return;
    // Both cases take the same route, because requestMicrophonePermission opens the settings
    // itself when access is refused.
    case Policy::PrimaryAction::grantMicrophone:
    case Policy::PrimaryAction::openMicrophonePane:
        requestMicrophonePermission();
        return;
    case Policy::PrimaryAction::openAccessibilityPane:
        openAccessibilitySettings();
        return;
    }
}

void OnboardingView::relaunchForPermissions()
{
    // Without a relauncher among the services the request does nothing.
    if (m_services.relauncher)
        m_services.relauncher->relaunch();
}

void OnboardingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Covers the view's own buttons and indicator; each slide renews its texts through its own
    // changeEvent.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        retranslate();
}

} // namespace vell

#include "moc_OnboardingView.cpp"
