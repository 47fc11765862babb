#pragma once

#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Text/SupportedLanguage.h"
#include "Onboarding/OnboardingPage.h"
#include "Onboarding/OnboardingPermissionState.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace vell {

class APIClient;
class AppRelauncher;
class AudioDeviceBackend;
class AudioEngineHost;
class AppSettings;
class DictationLanguageStore;
class DictationManager;
class LanguageManager;
class AppState;
class OnboardingDictation;
class OnboardingSlide;
class PermissionProbe;
class VellGhostButton;
class VellPrimaryButton;

// What the onboarding flow is built from. The pointers must outlive the view.
struct OnboardingServices {
    AppSettings* appSettings = nullptr;
    LanguageManager* language = nullptr;
    DictationLanguageStore* languageStore = nullptr;
    // The dictation engine, either behind the onboarding's interface or as
    // the application's manager (the view then wraps it).
    OnboardingDictation* dictation = nullptr;
    DictationManager* dictationManager = nullptr;
    PermissionProbe* permissions = nullptr;
    AppRelauncher* relauncher = nullptr;
    Clock* clock = nullptr;
    // The audio server, for the system-audio check.
    std::shared_ptr<AudioDeviceBackend> audio;
    // The shared microphone engine the voice take leases.
    AudioEngineHost* microphone = nullptr;
    // The client the voice sample is uploaded with.
    std::function<APIClient*()> apiClient;
    // Where voice takes are written while they record; empty: the private
    // "VoiceEnrollment" folder in the application's data folder.
    QString voiceTakeFolder;
    // Replaceable in tests; by default the real check on `audio`, and
    // whether the default output has a monitor.
    std::function<QCoro::Task<bool>(double timeoutSeconds)> systemAudioPreflight;
    std::function<QCoro::Task<bool>()> systemAudioSupported;

    // The application's objects: the central state lends its client; the
    // typed settings, the system clock and the shared microphone engine.
    static OnboardingServices forApplication(AppState& state, AppSettings& appSettings, DictationManager& dictation,
        LanguageManager& language, DictationLanguageStore& languageStore, PermissionProbe& permissions,
        AppRelauncher& relauncher, std::shared_ptr<AudioDeviceBackend> audio);
};

// The first-run flow of one phase: a row of step titles, the phase's pages
// side by side in a strip that slides one page at a time, and a bar of Back,
// Skip and Continue. It remembers its page across launches, keeps the
// microphone, accessibility and system-audio states current while it is on
// screen (polling them every second while the microphone or accessibility is
// missing), and emits `completed` with the finished phase. It never replaces
// itself: its host hands the phase to the central state and replaces it.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kMicrophonePane
        = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
    static inline const QString kAccessibilityPane
        = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    static inline const QString kAudioCapturePane
        = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture");
    static constexpr double kSystemAudioPreflightSeconds = 3.0;
    static constexpr Clock::Duration kPermissionPollInterval = std::chrono::seconds(1);

    OnboardingView(OnboardingPhase phase, OnboardingServices services, QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingPhase phase() const { return m_phase; }
    const std::vector<OnboardingPage>& pages() const { return m_pages; }
    int currentPage() const { return m_currentPage; }
    OnboardingPage currentPageKind() const { return m_pages[static_cast<std::size_t>(m_currentPage)]; }
    // The phase's page of that kind, built now if it has not been shown yet.
    OnboardingSlide* slide(OnboardingPage page);

    // The saved page of the phase, within its pages.
    static int restoredPage(OnboardingPhase phase, const AppSettings& appSettings);

    void goBack();
    void moveToNextPage();
    void advance();
    void handleContinue();
    void completeOnboarding();
    QString primaryButtonTitle() const;

    // Permissions.
    const OnboardingPermissionState& permissionState() const { return m_permissions; }
    bool isPermissionPolling() const { return m_pollTimer.has_value(); }
    void refreshPermissions();
    void startPermissionPolling();
    void stopPermissionPolling();
    void requestMicrophonePermission();
    void openAccessibilitySettings();
    void requestSystemAudioPermission();
    void performPermissionPrimaryAction();
    void relaunchForPermissions();
    // The application came to the front.
    void handleBecameActive();

Q_SIGNALS:
    void completed(vell::OnboardingPhase phase);
    void currentPageChanged(int page);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class PageStrip;

    // The page at `index`, built on first use; builtSlide gives only one
    // already built.
    OnboardingSlide* ensureSlide(std::size_t index);
    OnboardingSlide* builtSlide(OnboardingPage page) const;
    OnboardingSlide* makePage(OnboardingPage page, QWidget* parent);
    void setCurrentPage(int page, bool animated);
    void saveCurrentPage();
    void handleAppear();
    void handleDisappear();
    void retranslate();
    void rebuildIndicator();
    void updatePermissionPage();
    void schedulePollTick();
    bool showSettingsRestartHint() const;
    QCoro::Task<void> requestMicrophoneAccess();
    QCoro::Task<void> runOnboardingSystemAudioPreflight();
    QCoro::Task<void> querySystemAudioSupport();
    void handleSystemAudioPreflightResult(bool receivedBuffers);
    void fallBackToSystemAudioSettings();

    OnboardingPhase m_phase;
    OnboardingServices m_services;
    OnboardingDictation* m_dictation = nullptr;
    std::vector<OnboardingPage> m_pages;
    int m_currentPage = 0;
    std::vector<OnboardingSlide*> m_slides;
    PageStrip* m_strip = nullptr;
    QWidget* m_indicator = nullptr;
    // What the indicator was last built for: the current page and the language.
    std::optional<std::pair<int, SupportedLanguage::Value>> m_indicatorShows;
    VellGhostButton* m_back = nullptr;
    VellGhostButton* m_skip = nullptr;
    VellPrimaryButton* m_continue = nullptr;
    bool m_completed = false;

    OnboardingPermissionState m_permissions;
    bool m_systemAudioSupported = true;
    bool m_systemAudioPreflightPassed = false;
    bool m_triggeredOpenMicrophoneSettings = false;
    bool m_triggeredOpenAccessibilitySettings = false;
    bool m_triggeredOpenSystemAudioSettings = false;
    std::optional<Clock::TimerId> m_pollTimer;
    LifetimeGuard m_lifetime;
};

} // namespace vell
