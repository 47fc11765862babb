#pragma once

#include "Dictation/Engine/DictationHotkey.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace vell {

class AppSettings;
class DictationManager;
struct UserSettings;

// What the settings window uses of the dictation engine: its switches, the
// two keys, the translation target, the account settings it ingests and its
// hotkey monitoring. `changed` follows every change of what it shows. Lives
// on the main thread.
class SettingsDictation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isFeatureEnabled() const = 0;
    virtual void setFeatureEnabled(bool enabled) = 0;
    // The stored raw value of the push-to-talk key.
    virtual QString hotkeyChoice() const = 0;
    virtual void setHotkey(DictationHotkey hotkey) = 0;
    // None: hands-free by double-tapping the push-to-talk key.
    virtual std::optional<DictationHotkey> resolvedHandsFreeHotkey() const = 0;
    virtual void setHandsFreeHotkey(std::optional<DictationHotkey> hotkey) = 0;
    virtual bool contextAwareFormattingEnabled() const = 0;
    virtual void setContextAwareFormattingEnabled(bool enabled) = 0;
    virtual QString translationTarget() const = 0;
    // Codes the catalog does not hold are ignored.
    virtual void selectTranslationTarget(const QString& code) = 0;
    virtual void ingestSettings(const UserSettings& settings) = 0;
    virtual void scheduleSessionConfigPrefetch(const QString& reason) = 0;
    virtual bool isHotkeyMonitoringRunning() const = 0;
    virtual void installGlobalMonitors() = 0;
    virtual void refreshHotkeyMonitoring() = 0;

    // The application's engine, seen through this interface.
    static std::unique_ptr<SettingsDictation> over(DictationManager& manager, AppSettings& appSettings);

Q_SIGNALS:
    void changed();
};

} // namespace vell
