#pragma once

#include "Core/DictationEngine.h"
#include "Dictation/Engine/DictationHotkey.h"

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

class DictationManager;

// What the onboarding pages read and change of the dictation engine. Emits
// `changed` after any of the published values changed. Main thread.
class OnboardingDictation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual DictationEngine::State state() const = 0;
    virtual std::optional<QString> error() const = 0;
    virtual std::optional<QString> lastFinalTranscript() const = 0;
    virtual QString hotkeyChoice() const = 0;
    virtual void setHotkey(DictationHotkey hotkey) = 0;
    virtual void scheduleSessionConfigPrefetch(const QString& reason) = 0;
    virtual bool isHotkeyMonitoringRunning() const = 0;
    virtual void installGlobalMonitors() = 0;
    virtual void refreshHotkeyMonitoring() = 0;

    // The application's engine behind this interface, owned by `parent`.
    static OnboardingDictation* over(DictationManager& manager, QObject* parent);

Q_SIGNALS:
    void changed();
};

} // namespace vell
