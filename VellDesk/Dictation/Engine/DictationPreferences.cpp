/*
 * Keeps the choices in use in memory and writes changes through to the stored settings. Getters
 * answer from memory and do not read the store again. Each setter compares with the value in use
 * before overwriting it, and calls the callback last, so the callback already sees the new value.
 */
#include "Dictation/Engine/DictationPreferences.h"

#include "Core/AppSettings.h"

namespace vell {

// `settings` must outlive this object, and `changed` must be callable: the setters call it
// unchecked.
DictationPreferences::DictationPreferences(AppSettings& settings, std::function<void()> changed)
    : m_stored(settings.dictation())
    , m_changed(std::move(changed))
{
    using Key = AppSettings::Key;
    m_hotkeyChoice = m_stored.hotkey();
    m_handsFreeHotkeyChoice = m_stored.handsFreeHotkey();
    // The older on/off switch decides only when it was stored and no level is set: on gives
    // "light", off gives "none".
    if (settings.isSet(Key::dictationCleanupLevel) || !settings.isStored(Key::dictationAICleanup))
        m_cleanupLevel = m_stored.cleanupLevel();
    else
        m_cleanupLevel = m_stored.aiCleanup() ? QStringLiteral("light") : QStringLiteral("none");
    m_contextAwareFormatting = m_stored.contextAwareFormatting();
}

void DictationPreferences::setHotkeyChoice(const QString& choice)
{
    if (choice != m_hotkeyChoice)
        m_stored.setHotkey(choice);
    m_hotkeyChoice = choice;
    m_changed();
}

void DictationPreferences::setHandsFreeHotkeyChoice(const QString& choice)
{
    if (choice != m_handsFreeHotkeyChoice)
        m_stored.setHandsFreeHotkey(choice);
    m_handsFreeHotkeyChoice = choice;
    m_changed();
}

std::optional<DictationHotkey> DictationPreferences::resolvedHandsFreeHotkey() const
{
    if (m_handsFreeHotkeyChoice.isEmpty())
        return std::nullopt;
    return DictationHotkey::fromRawValue(m_handsFreeHotkeyChoice);
}

void DictationPreferences::setCleanupLevel(const QString& level)
{
    if (level != m_cleanupLevel)
        m_stored.setCleanupLevel(level);
    m_cleanupLevel = level;
    m_changed();
}

void DictationPreferences::setContextAwareFormattingEnabled(bool enabled)
{
    if (enabled != m_contextAwareFormatting)
        m_stored.setContextAwareFormatting(enabled);
    m_contextAwareFormatting = enabled;
    m_changed();
}

} // namespace vell
