/*
 * Adapts the dictation manager to the narrower interface the settings window uses, keeping no
 * dictation state of its own. Reads and writes go to the manager, its preferences or its
 * translation language store, whichever holds the value. Change signals from the manager and from
 * the store are merged into the single one the window listens to.
 */
#include "Settings/SettingsDictation.h"

#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Stores/TranslationLanguageStore.h"
#include "Models/UserSettings.h"

namespace vell {

namespace {

class ManagerSettingsDictation final : public SettingsDictation {
public:
    ManagerSettingsDictation(DictationManager& manager, AppSettings& appSettings)
        : m_manager(manager)
        , m_appSettings(appSettings)
    {
        // The store reports a new target language through its own signal, so listening to the
        // manager alone would not cover that source.
        connect(&manager, &DictationEngine::changed, this, &SettingsDictation::changed);
        connect(&manager.translationLanguageStore(), &TranslationLanguageStore::selectedLanguageCodeChanged, this,
            &SettingsDictation::changed);
    }

    bool isFeatureEnabled() const override { return m_manager.isFeatureEnabled(); }
    void setFeatureEnabled(bool enabled) override { m_manager.setFeatureEnabled(enabled); }
    QString hotkeyChoice() const override { return m_manager.hotkeyChoice(); }
    void setHotkey(DictationHotkey hotkey) override { m_manager.setHotkey(hotkey); }
    std::optional<DictationHotkey> resolvedHandsFreeHotkey() const override
    {
        return m_manager.preferences().resolvedHandsFreeHotkey();
    }
    void setHandsFreeHotkey(std::optional<DictationHotkey> hotkey) override { m_manager.setHandsFreeHotkey(hotkey); }
    bool contextAwareFormattingEnabled() const override
    {
        return m_manager.preferences().contextAwareFormattingEnabled();
    }
    void setContextAwareFormattingEnabled(bool enabled) override
    {
        // Written to the preferences directly, while the feature switch and both keys go through
        // setters of the manager.
        m_manager.preferences().setContextAwareFormattingEnabled(enabled);
    }
    QString translationTarget() const override { return m_manager.translationLanguageStore().selectedLanguageCode(); }
    void selectTranslationTarget(const QString& code) override
    {
        // The store needs the application settings along with the code, which is why this adapter
        // holds a reference to them.
        m_manager.translationLanguageStore().selectLanguage(code, m_appSettings);
    }
    void ingestSettings(const UserSettings& settings) override { m_manager.ingestSettings(settings); }
    void scheduleSessionConfigPrefetch(const QString& reason) override
    {
        m_manager.scheduleSessionConfigPrefetch(reason);
    }
    bool isHotkeyMonitoringRunning() const override { return m_manager.isHotkeyMonitoringRunning(); }
    void installGlobalMonitors() override { m_manager.installGlobalMonitors(); }
    void refreshHotkeyMonitoring() override { m_manager.refreshHotkeyMonitoring(); }

private:
    DictationManager& m_manager;
    AppSettings& m_appSettings;
};

} // namespace

// The caller owns the adapter, but the adapter owns neither argument: it keeps references, so the
// manager and the settings must both outlive it.
std::unique_ptr<SettingsDictation> SettingsDictation::over(DictationManager& manager, AppSettings& appSettings)
{
    return std::make_unique<ManagerSettingsDictation>(manager, appSettings);
}

} // namespace vell

#include "moc_SettingsDictation.cpp"
