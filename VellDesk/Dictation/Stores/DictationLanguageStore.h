#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <set>

namespace vell {

class AppSettings;

// The spoken language dictation expects: automatic (no code; the provider
// detects it, sent as "multi") or exactly one trimmed, lower-case code. Kept
// in "dictationLanguages" (JSON bytes of a sorted array of codes) and, for the
// recording side, in the legacy "transcriptionLanguage". Main thread only.
class DictationLanguageStore final : public QObject {
    Q_OBJECT
public:
    using Codes = std::set<QString>;

    // Reads the choice (migrating from the legacy key) and writes both keys back.
    explicit DictationLanguageStore(AppSettings& appSettings, QObject* parent = nullptr);

    const Codes& selectedLanguages() const { return m_selected; }
    // The one selected code, else empty.
    QString singleSelectedLanguage() const;
    // The code the provider is asked for: the selected one, else "multi".
    QString providerLanguage() const;

    // Normalises, publishes, saves and logs.
    void setSelectedLanguages(const Codes& codes, AppSettings& appSettings);
    // A tap on a language: selects it, or back to automatic when it was selected.
    void selectLanguage(const QString& code, AppSettings& appSettings);

    static Codes loadLanguages(const AppSettings& appSettings);
    static void saveLanguages(const Codes& codes, AppSettings& appSettings);
    // Trimmed and lower-cased; none for nothing, blank, "multi" and "auto".
    static std::optional<QString> normalizedCode(const std::optional<QString>& code);
    // One code stays; none, or two different ones, mean automatic.
    static Codes normalizedCodes(const Codes& codes);
    // The provider language read from "transcriptionLanguage" alone.
    static QString legacyProviderLanguage(const AppSettings& appSettings);

Q_SIGNALS:
    void selectedLanguagesChanged();

private:
    Codes m_selected;
};

} // namespace vell
