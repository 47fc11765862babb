/*
 * Picks the description of a model option by language code. A code that starts with "ru" leads to
 * a table keyed by context, provider and model, whose English source text is then translated
 * through the Russian catalogue; any other code returns the option's own description untouched.
 * The overload taking a SupportedLanguage only turns it into a code first, so both follow the same
 * rule. The context's raw values also feed the hash of the table's key.
 */
#include "Foundation/Text/TranscriptionModelDescriptionCopy.h"

#include "Foundation/Text/Translations.h"

#include <QHash>
#include <QLocale>
#include <array>
#include <utility>

namespace vell {

namespace {

// Read in both directions by the two raw-value functions below, so a new context needs an entry
// here to have a text and to be recognised.
constexpr std::array<std::pair<TranscriptionModelOptionContext, const char*>, 4> kContextRawValues { {
    { TranscriptionModelOptionContext::dictationLiveSTT, "dictationLiveSTT" },
    { TranscriptionModelOptionContext::recordingLiveSTT, "recordingLiveSTT" },
    { TranscriptionModelOptionContext::fileSTT, "fileSTT" },
    { TranscriptionModelOptionContext::dictationPostFilter, "dictationPostFilter" },
} };

// Equality compares the strings exactly, so whoever builds a key has to lower-case the provider
// first.
struct CopyKey {
    TranscriptionModelOptionContext context;
    QString provider; // lower-cased
    QString model; // as written

    bool operator==(const CopyKey&) const = default;
};

// QHash finds this by argument-dependent lookup, so it stays in CopyKey's namespace. It has to
// draw on the same fields as operator==, or equal keys could hash differently.
size_t qHash(const CopyKey& key, size_t seed = 0)
{
    return qHashMulti(seed, rawValue(key.context), key.provider, key.model);
}

// The descriptions a Russian interface shows, by the English text whose
// Russian the catalogue holds. An English interface shows the service's own
// description instead, so the English texts here are only the sources.
const QHash<CopyKey, const char*>& describedModels()
{
    // Built on the first call and kept. QT_TRANSLATE_NOOP only marks a literal for lupdate and
    // yields it unchanged, so the stored pointers stay valid. Its context has to match the one
    // given to translate() below.
    static const QHash<CopyKey, const char*> table {
        { { TranscriptionModelOptionContext::dictationLiveSTT, QStringLiteral("deepgram"), QStringLiteral("nova-3") },
            QT_TRANSLATE_NOOP("TranscriptionModelDescriptionCopy",
                "Default for dictation. Deepgram Nova-3 for fast streaming speech recognition.") },
        { { TranscriptionModelOptionContext::recordingLiveSTT, QStringLiteral("deepgram"), QStringLiteral("nova-3") },
            QT_TRANSLATE_NOOP("TranscriptionModelDescriptionCopy",
                "Default for live recording. Deepgram Nova-3 for fast streaming speech recognition.") },
        { { TranscriptionModelOptionContext::fileSTT, QStringLiteral("elevenlabs"), QStringLiteral("scribe_v2") },
            QT_TRANSLATE_NOOP("TranscriptionModelDescriptionCopy",
                "Default for full recording transcription. ElevenLabs Scribe v2 with speaker separation.") },
        { { TranscriptionModelOptionContext::dictationPostFilter, QStringLiteral("cerebras"),
              QStringLiteral("gpt-oss-120b") },
            QT_TRANSLATE_NOOP(
                "TranscriptionModelDescriptionCopy", "Default for cleaning up dictated text. Cerebras GPT-OSS 120B.") },
    };
    return table;
}

} // namespace

QString rawValue(TranscriptionModelOptionContext context)
{
    for (const auto& [candidate, raw] : kContextRawValues) {
        if (candidate == context)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<TranscriptionModelOptionContext> transcriptionModelOptionContextFromRawValue(QStringView raw)
{
    for (const auto& [context, text] : kContextRawValues) {
        if (raw == QLatin1String(text))
            return context;
    }
    return std::nullopt;
}

QString TranscriptionModelDescriptionCopy::languageCode(SupportedLanguage language)
{
    switch (language) {
    case SupportedLanguage::english:
        return QStringLiteral("en");
    case SupportedLanguage::russian:
        return QStringLiteral("ru");
    case SupportedLanguage::followSystem:
        break;
    }
    // The code is passed on whole, for instance "ru-RU", which is why description() tests a prefix
    // rather than equality.
    const QStringList preferred = SupportedLanguage::preferredLanguages();
    return preferred.isEmpty() ? QLocale::system().name() : preferred.first();
}

QString TranscriptionModelDescriptionCopy::description(
    const Option& option, TranscriptionModelOptionContext context, SupportedLanguage language)
{
    return description(option, context, languageCode(language));
}

QString TranscriptionModelDescriptionCopy::description(
    const Option& option, TranscriptionModelOptionContext context, const QString& languageCode)
{
    if (!languageCode.toLower().startsWith(QLatin1String("ru")))
        return option.description;
    // "Deepgram" with "nova-3" finds its entry, "deepgram" with "Nova-3" does not.
    const CopyKey key { context, option.provider.toLower(), option.model };
    // A key without an entry gets this text as its source, so the pointer is never null and the
    // lookup below serves both cases.
    const char* source = describedModels().value(
        key, QT_TRANSLATE_NOOP("TranscriptionModelDescriptionCopy", "The model's description is not translated yet."));
    return Translations::in(SupportedLanguage::russian).translate("TranscriptionModelDescriptionCopy", source);
}

} // namespace vell
