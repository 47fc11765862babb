#include "Models/SpeakerLabelText.h"

#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/Translations.h"
#include "Models/LanguagePreference.h"

#include <QString>
#include <array>

namespace vell {

namespace {

// The part after "speaker ", "speaker_" or "speaker-", trimmed, with its own
// letter case; empty when the label has no such prefix or nothing after it.
QString numberedSuffix(const QString& trimmedLabel)
{
    const QString text = trimmedLabel.trimmed();
    const QString lower = text.toLower();
    static const std::array<QString, 3> prefixes { QStringLiteral("speaker "), QStringLiteral("speaker_"),
        QStringLiteral("speaker-") };
    for (const QString& prefix : prefixes) {
        if (lower.startsWith(prefix))
            return text.mid(prefix.size()).trimmed();
    }
    return {};
}

} // namespace

std::optional<std::string> SpeakerLabelText::displayLabel(
    const std::optional<std::string>& label, std::string_view languageCode)
{
    if (!label)
        return std::nullopt;
    const QString trimmed = QString::fromStdString(*label).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto texts
        = Translations::in(prefersRussian(languageCode) ? SupportedLanguage::russian : SupportedLanguage::english);
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("you"))
        //: Transcript: the speaker who is the user
        return texts.translate("SpeakerLabelText", "You").toStdString();
    if (lower == QLatin1String("speaker"))
        //: Transcript: name of a speaker nobody has named
        return texts.translate("SpeakerLabelText", "Speaker").toStdString();
    const QString suffix = numberedSuffix(trimmed);
    if (!suffix.isEmpty())
        return texts.translate("SpeakerLabelText", "Speaker %1").arg(suffix).toStdString();
    return trimmed.toStdString();
}

} // namespace vell
