/*
 * Stands in for the dictation engine in the onboarding tests: what the pages read is plain public
 * data that a test sets directly, and the calls they make are counted or listed for later checks.
 * Writing a field tells nobody; setHotkey(), moveTo() and publishFinal() also emit changed(), so
 * observers read again. The helper at the end gathers fakes and stores into one services value.
 */
#pragma once

#include "Onboarding/OnboardingDictation.h"
#include "Onboarding/OnboardingView.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vell::test {

class FakeDictation final : public OnboardingDictation {
public:
    DictationEngine::State currentState = DictationEngine::State::idle;
    std::optional<QString> currentError;
    std::optional<QString> transcript;
    QString hotkey = QStringLiteral("right_command");
    bool monitoringRunning = false;
    int monitorInstalls = 0;
    int monitoringRefreshes = 0;
    QStringList setHotkeys;
    QStringList prefetchReasons;

    DictationEngine::State state() const override { return currentState; }
    std::optional<QString> error() const override { return currentError; }
    std::optional<QString> lastFinalTranscript() const override { return transcript; }
    QString hotkeyChoice() const override { return hotkey; }
    void setHotkey(DictationHotkey value) override
    {
        // The list keeps repeated choices too, while hotkey holds just the last. Both are written
        // before the signal, so a slot calling hotkeyChoice() gets the new value.
        setHotkeys << value.rawValue();
        hotkey = value.rawValue();
        Q_EMIT changed();
    }
    void scheduleSessionConfigPrefetch(const QString& reason) override { prefetchReasons << reason; }
    bool isHotkeyMonitoringRunning() const override { return monitoringRunning; }
    // Only the count moves: monitoringRunning stays false until the test itself sets it.
    void installGlobalMonitors() override { ++monitorInstalls; }
    void refreshHotkeyMonitoring() override { ++monitoringRefreshes; }

    void moveTo(DictationEngine::State state)
    {
        currentState = state;
        Q_EMIT changed();
    }
    // As the engine does it: the final text, then inserting, in one change.
    void publishFinal(const QString& text)
    {
        transcript = text;
        currentState = DictationEngine::State::inserting;
        Q_EMIT changed();
    }
};

// The onboarding's services over the given fakes and stores, with a folder
// for the voice takes; the caller adds the service client and the system
// audio checks it wants.
inline OnboardingServices fakeOnboardingServices(AppSettings& appSettings, LanguageManager& language,
    DictationLanguageStore& languageStore, OnboardingDictation& dictation, PermissionProbe& permissions,
    AppRelauncher& relauncher, Clock& clock, const QString& voiceTakeFolder)
{
    // Addresses are stored, so the objects behind the references must outlive the services and
    // whatever uses them.
    OnboardingServices s;
    s.appSettings = &appSettings;
    s.language = &language;
    s.languageStore = &languageStore;
    s.dictation = &dictation;
    s.permissions = &permissions;
    s.relauncher = &relauncher;
    s.clock = &clock;
    s.voiceTakeFolder = voiceTakeFolder;
    return s;
}

} // namespace vell::test
