/*
 * Gives the dictation keys typed getters and setters over AppSettings, keeping no copy, so a read
 * reflects what AppSettings holds at that moment. Text and bytes come through value() and a
 * QVariant conversion, switches through flag(), and the setters all go through write(). Nothing is
 * validated here: an unknown choice or language code is passed on as given.
 */
#include "Core/DictationSettings.h"

#include "Core/AppSettings.h"

namespace vell {

using Key = AppSettings::Key;

QString DictationSettings::hotkey() const
{
    return m_settings.value(Key::dictationHotkey).toString();
}

void DictationSettings::setHotkey(const QString& choice)
{
    m_settings.write(Key::dictationHotkey, choice);
}

QString DictationSettings::handsFreeHotkey() const
{
    return m_settings.value(Key::dictationHandsFreeHotkey).toString();
}

void DictationSettings::setHandsFreeHotkey(const QString& choice)
{
    m_settings.write(Key::dictationHandsFreeHotkey, choice);
}

QString DictationSettings::cleanupLevel() const
{
    return m_settings.value(Key::dictationCleanupLevel).toString();
}

void DictationSettings::setCleanupLevel(const QString& level)
{
    m_settings.write(Key::dictationCleanupLevel, level);
}

bool DictationSettings::aiCleanup() const
{
    // Has no setter in this class, unlike the cleanup level, which is stored under its own key.
    return m_settings.flag(Key::dictationAICleanup);
}

bool DictationSettings::contextAwareFormatting() const
{
    return m_settings.flag(Key::dictationContextAwareFormatting);
}

void DictationSettings::setContextAwareFormatting(bool enabled)
{
    m_settings.write(Key::dictationContextAwareFormatting, enabled);
}

bool DictationSettings::enabled() const
{
    return m_settings.flag(Key::dictationEnabled);
}

void DictationSettings::setEnabled(bool enabled)
{
    m_settings.write(Key::dictationEnabled, enabled);
}

QByteArray DictationSettings::languages() const
{
    // The bytes are handed over undecoded; parsing the JSON, and sorting the codes before storing
    // them, is left to the callers.
    return m_settings.value(Key::dictationLanguages).toByteArray();
}

void DictationSettings::setLanguages(const QByteArray& encoded)
{
    m_settings.write(Key::dictationLanguages, encoded);
}

QString DictationSettings::transcriptionLanguage() const
{
    return m_settings.value(Key::transcriptionLanguage).toString();
}

void DictationSettings::setTranscriptionLanguage(const QString& code)
{
    m_settings.write(Key::transcriptionLanguage, code);
}

QString DictationSettings::translationTargetLanguage() const
{
    // An invalid QVariant also converts to an empty string, so callers cannot tell it from a
    // stored empty one.
    return m_settings.value(Key::dictationTranslationTargetLanguage).toString();
}

void DictationSettings::setTranslationTargetLanguage(const QString& code)
{
    m_settings.write(Key::dictationTranslationTargetLanguage, code);
}

} // namespace vell
