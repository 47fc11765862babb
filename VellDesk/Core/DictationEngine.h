#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace vell {

class APIClient;

// What the shell uses of the dictation engine: its state, cancelling a running
// dictation before a recording, signing it in and out, its switches and the
// push-to-talk key. Lives on the main thread.
class DictationEngine : public QObject {
    Q_OBJECT
public:
    enum class State { idle, connecting, listening, processing, inserting };
    using StartGate = std::function<bool()>;
    using StartGateReason = std::function<QString()>;

    using QObject::QObject;

    virtual State state() const = 0;
    virtual QCoro::Task<void> cancelDictation() = 0;
    virtual void configure(APIClient& client, StartGate canStart, StartGateReason reason) = 0;
    virtual void disable() = 0;
    virtual bool isFeatureEnabled() const = 0;
    // Stores "dictationEnabled" and updates the hotkey monitoring when it changes.
    virtual void setFeatureEnabled(bool enabled) = 0;
    // The user's switch as the tray panel shows it ("dictationEnabled", default true).
    virtual bool isEnabled() const = 0;
    // The raw value of the push-to-talk key ("dictationHotkey", default "right_command").
    virtual QString hotkeyChoice() const = 0;
    virtual void refreshHotkeyMonitoring() = 0;
    virtual bool isHotkeyMonitoringRunning() const = 0;
    virtual void installGlobalMonitors() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace vell
