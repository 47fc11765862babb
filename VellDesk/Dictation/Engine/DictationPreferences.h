#pragma once

#include "Dictation/Engine/DictationHotkey.h"

#include <QString>
#include <functional>
#include <optional>

namespace vell {

class AppSettings;
class DictationSettings;

// The dictation's own choices as this run uses them: the raw values of the
// push-to-talk and hands-free keys, the cleanup level and the context-aware
// formatting. Read once from the stored settings (a launch argument wins for
// the run; a cleanup level never stored follows the switch that came before
// it); a choice that differs from the one in use is stored, and every set
// calls `changed`.
class DictationPreferences final {
public:
    DictationPreferences(AppSettings& settings, std::function<void()> changed);

    const QString& hotkeyChoice() const { return m_hotkeyChoice; }
    void setHotkeyChoice(const QString& choice);
    const QString& handsFreeHotkeyChoice() const { return m_handsFreeHotkeyChoice; }
    void setHandsFreeHotkeyChoice(const QString& choice);
    // None when no hands-free key is chosen, or the stored one is unknown.
    std::optional<DictationHotkey> resolvedHandsFreeHotkey() const;
    const QString& cleanupLevel() const { return m_cleanupLevel; }
    void setCleanupLevel(const QString& level);
    bool contextAwareFormattingEnabled() const { return m_contextAwareFormatting; }
    void setContextAwareFormattingEnabled(bool enabled);

private:
    DictationSettings& m_stored;
    std::function<void()> m_changed;
    QString m_hotkeyChoice;
    QString m_handsFreeHotkeyChoice;
    QString m_cleanupLevel;
    bool m_contextAwareFormatting = true;
};

} // namespace vell
