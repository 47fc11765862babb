/*
 * Adapts the application's dictation engine to the narrow interface the onboarding pages use. The
 * overrides hand their calls straight to the referenced manager and cache nothing, so a page reads
 * the engine's values as they are at that moment.
 */
#include "Onboarding/OnboardingDictation.h"

#include "Dictation/Engine/DictationManager.h"

namespace vell {

namespace {
class ManagerDictation final : public OnboardingDictation {
public:
    ManagerDictation(DictationManager& manager, QObject* parent)
        : OnboardingDictation(parent)
        , m_manager(manager)
    {
        // Signal to signal: listeners of this object hear the engine's changes, and the connection
        // ends when either object is destroyed.
        connect(&manager, &DictationEngine::changed, this, &OnboardingDictation::changed);
    }

    DictationEngine::State state() const override { return m_manager.state(); }
    std::optional<QString> error() const override { return m_manager.error(); }
    std::optional<QString> lastFinalTranscript() const override { return m_manager.lastFinalTranscript(); }
    QString hotkeyChoice() const override { return m_manager.hotkeyChoice(); }
    void setHotkey(DictationHotkey hotkey) override { m_manager.setHotkey(hotkey); }
    void scheduleSessionConfigPrefetch(const QString& reason) override
    {
        m_manager.scheduleSessionConfigPrefetch(reason);
    }
    bool isHotkeyMonitoringRunning() const override { return m_manager.isHotkeyMonitoringRunning(); }
    void installGlobalMonitors() override { m_manager.installGlobalMonitors(); }
    void refreshHotkeyMonitoring() override { m_manager.refreshHotkeyMonitoring(); }

private:
    // Borrowed, not owned: the manager must stay alive as long as calls come through this object.
    DictationManager& m_manager;
};
} // namespace

OnboardingDictation* OnboardingDictation::over(DictationManager& manager, QObject* parent)
{
    return new ManagerDictation(manager, parent);
}

} // namespace vell

#include "moc_OnboardingDictation.cpp"
