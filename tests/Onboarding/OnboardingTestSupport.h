/*
 * Runs the onboarding flow over fakes, so a test can drive it with no real microphone, settings
 * pane or waiting. The fixture puts private settings, a virtual clock and recording fakes into the
 * services, and makeView gives those to the view. A test sets the fakes' fields, builds the view,
 * acts, and then reads the counters and recorded lists. Timed work waits for advance, and queued
 * work is flushed by settle, so checks made too early see the old state.
 */
#pragma once

#include "Core/AppRelauncher.h"
#include "Core/AppSettings.h"
#include "Core/PermissionProbe.h"
#include "Dictation/PermissionFakes.h"
#include "Dictation/Stores/DictationLanguageStore.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Onboarding/FakeOnboardingDictation.h"
#include "Onboarding/OnboardingDictation.h"
#include "Onboarding/OnboardingMotion.h"
#include "Onboarding/OnboardingView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vell::test {

class FakeProbe final : public PermissionProbe {
public:
    // The defaults describe a machine with everything granted, so a test sets just what should be
    // missing.
    MicrophoneStatus microphone = MicrophoneStatus::authorized;
    bool trusted = true;
    bool requestAnswer = false;
    int requests = 0;
    int accessibilityPrompts = 0;
    int reveals = 0;
    QStringList openedSettings;

    // The session's display server; input is trusted as `trusted` says.
    SessionCapabilities::DisplayServer displayServer = SessionCapabilities::DisplayServer::x11;

    MicrophoneStatus microphoneStatus() override { return microphone; }
    bool isAccessibilityTrusted() override { return trusted; }
    SessionCapabilities sessionCapabilities() override
    {
        return { displayServer, SessionCapabilities::Desktop::other, trusted };
    }
    QCoro::Task<bool> requestMicrophoneAccess() override
    {
        // A granted request also changes the status, so a later microphoneStatus agrees with the
        // answer. A refusal leaves the status the test chose.
        ++requests;
        if (requestAnswer)
            microphone = MicrophoneStatus::authorized;
        co_return requestAnswer;
    }
    void requestAccessibility() override { ++accessibilityPrompts; }
    void revealApplication() override { ++reveals; }
    void openSettings(const QString& address) override { openedSettings << address; }
};

// Several widgets may share a name. The first match is kept until a later one is visible within
// the root, so hidden widgets can still be found. A missing one records a failure and returns
// null.
template <class T> T* child(QWidget& root, const QString& name)
{
    T* found = nullptr;
    for (T* candidate : root.findChildren<T*>(name)) {
        if (!found || candidate->isVisibleTo(&root))
            found = candidate;
    }
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The onboarding over private defaults, fakes and virtual time, with every
// animation at once.
class OnboardingFixture : public ::testing::Test {
protected:
    // Declaration order matters: members are destroyed in reverse, so the stores go before the
    // Defaults they were built on, and the directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> appSettings;
    std::unique_ptr<LanguageManager> language;
    std::unique_ptr<DictationLanguageStore> languageStore;
    VirtualClock clock;
    FakeProbe probe;
    FakeDictation dictation;
    FakeRelauncher relauncher;
    QList<OnboardingPhase> completedPhases;
    std::function<QCoro::Task<bool>(double)> preflight = [](double) -> QCoro::Task<bool> { co_return true; };
    bool systemAudioSupported = true;
    APIClient* client = nullptr;
    AudioEngineHost* microphone = nullptr;

    void SetUp() override
    {
        onboardingmotion::setDurationScale(0);
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), QStringList { "velldesk" });
        language = std::make_unique<LanguageManager>(*defaults, QStringLiteral("global"));
        language->installInApplication();
        // Pins English, so the literal texts in the tests do not depend on the machine's language.
        language->setLanguage(SupportedLanguage::english, *defaults);
        appSettings = std::make_unique<AppSettings>(*defaults);
        languageStore = std::make_unique<DictationLanguageStore>(*appSettings);
    }

    OnboardingServices services()
    {
        OnboardingServices s = fakeOnboardingServices(*appSettings, *language, *languageStore, dictation, probe,
            relauncher, clock, dir.filePath(QStringLiteral("takes")));
        // This pointer is copied now and must be set before makeView. The lambdas below read their
        // fields when called, so those may change later.
        s.microphone = microphone;
        s.apiClient = [this] { return client; };
        s.systemAudioPreflight = [this](double seconds) { return preflight(seconds); };
        s.systemAudioSupported = [this]() -> QCoro::Task<bool> { co_return systemAudioSupported; };
        return s;
    }

    std::unique_ptr<OnboardingView> makeView(OnboardingPhase phase, bool show = true)
    {
        auto view = std::make_unique<OnboardingView>(phase, services());
        QObject::connect(
            view.get(), &OnboardingView::completed, [this](OnboardingPhase done) { completedPhases << done; });
        view->resize(1000, 700);
        if (show)
            view->show();
        settle();
        return view;
    }

    static void settle()
    {
        // Handling one event can queue another, so several drains run in a row.
        for (int i = 0; i < 5; ++i)
            VirtualClock::drainEvents();
    }

    void advance(Clock::Duration delta)
    {
        clock.advance(delta);
        settle();
    }
};

} // namespace vell::test
