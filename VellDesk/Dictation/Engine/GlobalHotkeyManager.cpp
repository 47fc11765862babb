#include "Dictation/Engine/GlobalHotkeyManager.h"

#include "Dictation/Engine/DictationInputLog.h"
#include "Platform/KeyEventMonitor.h"

#include <QPointer>
#include <algorithm>

namespace vell {

namespace {

double seconds(Clock::Duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void logFnStandIn(DictationHotkey hotkey)
{
    if (hotkey == DictationHotkey::fn)
        qCInfo(dictationlog::hotkey(), "Fn (Globe) is watched as the right Super key on this keyboard");
}

} // namespace

GlobalHotkeyManager::GlobalHotkeyManager(KeyEventMonitor& monitor, TrustCheck isTrusted, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_isTrusted(std::move(isTrusted))
    , m_clock(clock)
{
}

GlobalHotkeyManager::~GlobalHotkeyManager()
{
    cancelHoldTimer();
    if (m_monitorInstalled)
        m_monitor.stop();
}

void GlobalHotkeyManager::setHotkey(DictationHotkey hotkey)
{
    // The choice is handed again whenever the settings are read: only a change is told.
    const bool changed = hotkey.rawValue() != m_hotkey.rawValue();
    m_hotkey = hotkey;
    // The Space that chooses Ask Anything is the watcher's alone: it must not
    // also type a space into the application being dictated into.
    m_monitor.claimSpaceWhileHeld(m_hotkey.heldKeyGroups());
    if (!changed)
        return;
    qCInfo(dictationlog::hotkey(), "Hotkey changed to %s", qUtf8Printable(hotkey.label()));
    logFnStandIn(hotkey);
}

void GlobalHotkeyManager::setHandsFreeHotkey(std::optional<DictationHotkey> hotkey)
{
    const auto raw = [](const std::optional<DictationHotkey>& key) { return key ? key->rawValue() : QString(); };
    const bool changed = raw(hotkey) != raw(m_handsFreeHotkey);
    m_handsFreeHotkey = hotkey;
    if (!changed)
        return;
    qCInfo(dictationlog::hotkey(), "Hands-free hotkey: %s",
        hotkey ? qUtf8Printable(hotkey->label()) : "double-tap of push-to-talk");
    if (hotkey)
        logFnStandIn(*hotkey);
}

void GlobalHotkeyManager::setHotkeyHeld(bool held)
{
    if (m_isHotkeyHeld == held)
        return;
    m_isHotkeyHeld = held;
    Q_EMIT isHotkeyHeldChanged(held);
}

void GlobalHotkeyManager::start()
{
    if (m_isRunning) {
        installGlobalMonitors();
        return;
    }
    m_isRunning = true;
    installGlobalMonitors();
    qCInfo(dictationlog::hotkey(), "Global hotkey monitoring started (%s)", qUtf8Printable(m_hotkey.label()));
}

void GlobalHotkeyManager::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    cancelHoldTimer();
    if (m_monitorInstalled) {
        m_monitor.stop();
        m_monitorInstalled = false;
    }
    qCInfo(dictationlog::hotkey(), "Hotkey monitoring stopped");
}

void GlobalHotkeyManager::leaveKeyToAnotherInstance()
{
    if (m_keyLeftToAnotherInstance)
        return;
    m_keyLeftToAnotherInstance = true;
    cancelHoldTimer();
    setHotkeyHeld(false);
    if (m_monitorInstalled) {
        m_monitor.stop();
        m_monitorInstalled = false;
    }
    qCWarning(dictationlog::hotkey(), "Not the single running instance; the dictation key is not watched here");
}

void GlobalHotkeyManager::installGlobalMonitors()
{
    if (m_monitorInstalled || m_keyLeftToAnotherInstance)
        return;
    if (!m_isTrusted || !m_isTrusted()) {
        qCWarning(dictationlog::hotkey(), "Accessibility permission missing; global hotkey monitor not installed");
        return;
    }
    QPointer<GlobalHotkeyManager> self(this);
    m_monitor.claimSpaceWhileHeld(m_hotkey.heldKeyGroups());
    m_monitorInstalled = m_monitor.start([self](const KeyEvent& event) {
        if (self)
            self->handleEvent(event);
    });
    if (m_monitorInstalled)
        qCInfo(dictationlog::hotkey(), "Global key monitor installed (%s)", qUtf8Printable(m_hotkey.label()));
    else
        qCWarning(dictationlog::hotkey(), "Accessibility permission missing; global hotkey monitor not installed");
}

void GlobalHotkeyManager::handleEvent(const KeyEvent& event)
{
    if (event.kind == KeyEvent::Kind::flagsChanged)
        handleFlagsChanged(event.keysym, event.modifiers);
    else
        handleKeyDown(event.keysym);
}

void GlobalHotkeyManager::cancelHoldTimer()
{
    if (m_holdTimer != 0) {
        m_clock.cancel(m_holdTimer);
        m_holdTimer = 0;
    }
}

void GlobalHotkeyManager::handleFlagsChanged(std::uint32_t keysym, std::uint32_t flags)
{
    const bool shift = flags & modifierflags::shift;

    // 1. A translation or Ask Anything dictation runs.
    if (m_activeSpecialMode) {
        const SpecialMode mode = *m_activeSpecialMode;
        if (m_hotkey == DictationHotkey::controlOption && !(flags & modifierflags::control)) {
            endSpecialMode(mode);
        } else if (mode == SpecialMode::translation) {
            if (!(flags & m_hotkey.keyModifier()) || !shift)
                endSpecialMode(mode);
        } else if (!(flags & m_hotkey.keyModifier())) {
            endSpecialMode(mode);
        }
        return;
    }

    // 2. The separate hands-free key.
    if (m_handsFreeHotkey && *m_handsFreeHotkey != m_hotkey) {
        if (m_handsFreeHotkey->isDown(keysym, flags)) {
            if (!m_handsFreeKeyHeld) {
                m_handsFreeKeyHeld = true;
                qCInfo(dictationlog::hotkey(), "Hands-free hotkey pressed — toggling");
                Q_EMIT handsFreeToggled();
                return;
            }
        } else if (m_handsFreeKeyHeld) {
            m_handsFreeKeyHeld = false;
            return;
        }
    }

    // 3.
    const bool down = m_hotkey.isDown(keysym, flags);
    const auto own = m_hotkey.ownKeyCodes();
    const bool ownKey = std::find(own.begin(), own.end(), keysym) != own.end();

    // 4. The key that stopped a hands-free dictation is still down.
    if (m_handsFreeStopKeyHeld) {
        if (ownKey && !down) {
            m_handsFreeStopKeyHeld = false;
            setHotkeyHeld(false);
            m_hotkeyDownTime.reset();
            m_otherKeyPressed = false;
        }
        return;
    }

    // 5. A hands-free dictation runs: the key stops it.
    if (m_isHandsFreeModeActive) {
        if (down && !m_isHotkeyHeld) {
            setHotkeyHeld(true);
            m_handsFreeStopKeyHeld = true;
            m_hotkeyDownTime.reset();
            m_otherKeyPressed = false;
            m_isInPushToTalk = false;
            m_lastTapTime.reset();
            cancelHoldTimer();
            qCInfo(dictationlog::hotkey(), "Primary hotkey pressed during hands-free — toggling stop");
            Q_EMIT handsFreeToggled();
            return;
        }
        if (!down && m_isHotkeyHeld) {
            setHotkeyHeld(false);
            m_hotkeyDownTime.reset();
            m_otherKeyPressed = false;
            return;
        }
    }

    // 6. Shift joins the held key before push-to-talk started.
    if (m_isHotkeyHeld && !m_isInPushToTalk) {
        const bool keyHeld = m_hotkey == DictationHotkey::controlOption
            ? (flags & modifierflags::control) && (flags & modifierflags::option)
            : (flags & m_hotkey.keyModifier()) != 0;
        if (keyHeld && shift) {
            beginSpecialMode(SpecialMode::translation);
            return;
        }
    }

    // 7.
    if (down) {
        if (!m_isHotkeyHeld)
            hotkeyPressed();
        return;
    }

    // 8. Another key of the same modifier still holds push-to-talk.
    if (m_isInPushToTalk && m_hotkey.isModifierHeld(flags))
        return;

    // 9.
    if (m_isHotkeyHeld)
        hotkeyReleased();
}

void GlobalHotkeyManager::handleKeyDown(std::uint32_t keysym)
{
    if (keysym == keycodes::escape) {
        m_lastTapTime.reset();
        cancelHoldTimer();
        setHotkeyHeld(false);
        m_hotkeyDownTime.reset();
        m_otherKeyPressed = false;
        m_isInPushToTalk = false;
        m_activeSpecialMode.reset();
        qCInfo(dictationlog::hotkey(), "Escape pressed — cancelling dictation");
        Q_EMIT cancelled();
        return;
    }
    if (!m_isHotkeyHeld || m_activeSpecialMode)
        return;
    if (keysym == keycodes::space && !m_isInPushToTalk) {
        beginSpecialMode(SpecialMode::askAnything);
        return;
    }
    m_otherKeyPressed = true;
}

void GlobalHotkeyManager::hotkeyPressed()
{
    setHotkeyHeld(true);
    m_hotkeyDownTime = m_clock.now();
    m_otherKeyPressed = false;
    cancelHoldTimer();
    m_isInPushToTalk = false;
    QPointer<GlobalHotkeyManager> self(this);
    m_holdTimer = m_clock.scheduleAfter(kHoldThreshold, [self] {
        if (self) {
            self->m_holdTimer = 0;
            self->holdTimerFired();
        }
    });
}

void GlobalHotkeyManager::holdTimerFired()
{
    if (!m_isHotkeyHeld || m_otherKeyPressed || m_isInPushToTalk)
        return;
    m_isInPushToTalk = true;
    qCInfo(dictationlog::hotkey(), "Push-to-talk started");
    Q_EMIT pushToTalkStarted();
}

void GlobalHotkeyManager::hotkeyReleased()
{
    setHotkeyHeld(false);
    cancelHoldTimer();
    const Clock::Duration held = m_hotkeyDownTime ? m_clock.now() - *m_hotkeyDownTime : Clock::Duration::zero();
    const bool wasInPushToTalk = std::exchange(m_isInPushToTalk, false);
    if (m_otherKeyPressed) {
        m_lastTapTime.reset();
        qCInfo(dictationlog::hotkey(), "Push-to-talk cancelled (wasInPTT=%d, otherKeyPressed=%d)",
            wasInPushToTalk ? 1 : 0, 1);
        Q_EMIT interrupted();
    } else if (wasInPushToTalk) {
        m_lastTapTime.reset();
        qCInfo(dictationlog::hotkey(), "Push-to-talk stopped (held %.2fs, threshold %.2fs)", seconds(held),
            seconds(kHoldThreshold));
        Q_EMIT pushToTalkStopped();
    } else if (held < kHoldThreshold) {
        handleTap();
    }
    m_hotkeyDownTime.reset();
    m_otherKeyPressed = false;
}

void GlobalHotkeyManager::handleTap()
{
    const Clock::Duration now = m_clock.now();
    if (m_lastTapTime && now - *m_lastTapTime < kDoubleTapInterval) {
        m_lastTapTime.reset();
        qCInfo(dictationlog::hotkey(), "Double-tap detected — hands-free toggle");
        Q_EMIT handsFreeToggled();
        return;
    }
    m_lastTapTime = now;
    qCInfo(dictationlog::hotkey(), "Single tap");
    Q_EMIT singleTapped();
}

void GlobalHotkeyManager::beginSpecialMode(SpecialMode mode)
{
    cancelHoldTimer();
    m_activeSpecialMode = mode;
    m_isInPushToTalk = false;
    m_otherKeyPressed = false;
    m_lastTapTime.reset();
    if (mode == SpecialMode::translation) {
        qCInfo(dictationlog::hotkey(), "Translation dictation started");
        Q_EMIT translationStarted();
    } else {
        qCInfo(dictationlog::hotkey(), "Ask Anything dictation started");
        Q_EMIT askAnythingStarted();
    }
}

void GlobalHotkeyManager::endSpecialMode(SpecialMode mode)
{
    if (m_activeSpecialMode != mode)
        return;
    m_activeSpecialMode.reset();
    cancelHoldTimer();
    setHotkeyHeld(false);
    m_hotkeyDownTime.reset();
    m_otherKeyPressed = false;
    m_isInPushToTalk = false;
    m_lastTapTime.reset();
    if (mode == SpecialMode::askAnything) {
        qCInfo(dictationlog::hotkey(), "Ask Anything dictation stopped");
        Q_EMIT askAnythingStopped();
    } else {
        qCInfo(dictationlog::hotkey(), "Translation dictation stopped");
        Q_EMIT translationStopped();
    }
}

} // namespace vell

#include "moc_GlobalHotkeyManager.cpp"
