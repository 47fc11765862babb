#pragma once

#include <QByteArray>
#include <QString>

namespace vell {

class AppSettings;

// The dictation's stored settings, and the transcription language that
// recordings share with it: typed reads and writes of their keys in
// AppSettings' table. Each change emits the key's signal of AppSettings
// (`dictationHotkeyChanged`, ...). Reached as `AppSettings::dictation()`.
class DictationSettings final {
public:
    explicit DictationSettings(AppSettings& settings)
        : m_settings(settings)
    {
    }

    QString hotkey() const;
    void setHotkey(const QString& choice);
    QString handsFreeHotkey() const;
    void setHandsFreeHotkey(const QString& choice);
    QString cleanupLevel() const;
    void setCleanupLevel(const QString& level);
    // The switch that came before the cleanup level: on is "light", off "none".
    bool aiCleanup() const;
    bool contextAwareFormatting() const;
    void setContextAwareFormatting(bool enabled);
    bool enabled() const;
    void setEnabled(bool enabled);
    // JSON bytes of a sorted array of language codes.
    QByteArray languages() const;
    void setLanguages(const QByteArray& encoded);
    // The one language code recordings and dictation were asked in, or "multi".
    QString transcriptionLanguage() const;
    void setTranscriptionLanguage(const QString& code);
    // Empty when none is kept: the interface language decides.
    QString translationTargetLanguage() const;
    void setTranslationTargetLanguage(const QString& code);

private:
    AppSettings& m_settings;
};

} // namespace vell
