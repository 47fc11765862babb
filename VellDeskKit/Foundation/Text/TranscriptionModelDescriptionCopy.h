#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <type_traits>

namespace vell {

// Where a transcription or clean-up model option applies.
enum class TranscriptionModelOptionContext { dictationLiveSTT, recordingLiveSTT, fileSTT, dictationPostFilter };

QString rawValue(TranscriptionModelOptionContext context);
// Exactly one of the four raw values (case-sensitive), else nullopt.
std::optional<TranscriptionModelOptionContext> transcriptionModelOptionContextFromRawValue(QStringView raw);

// The description shown for a model option the service offers. A non-Russian
// language shows the service's own description; Russian a fixed text of the
// catalogue per (context, provider, model), or a "not translated yet" text.
// The language here is the option's language code, so the Russian is looked up
// directly rather than through the interface language.
//
// Takes the three texts it reads of an option, so any option record with
// `provider`, `model` and `description` members (std::string or QString) can
// be passed straight to the template overloads.
class TranscriptionModelDescriptionCopy final {
public:
    struct Option {
        QString provider;
        QString model;
        QString description;
    };

    TranscriptionModelDescriptionCopy() = delete;

    static QString description(
        const Option& option, TranscriptionModelOptionContext context, SupportedLanguage language);
    static QString description(
        const Option& option, TranscriptionModelOptionContext context, const QString& languageCode);

    // Any option record; `language` is a SupportedLanguage or a language code.
    template <class Record, class Language>
    requires(!std::is_same_v<Record, Option>) && requires(const Record& r)
    {
        r.provider;
        r.model;
        r.description;
    }
    static QString description(const Record& record, TranscriptionModelOptionContext context, const Language& language)
    {
        return description(optionOf(record), context, language);
    }

    // "en", "ru", or for follow-system the first preferred language as it
    // stands (the current locale's name when there is none).
    static QString languageCode(SupportedLanguage language);

private:
    static QString toText(const QString& text) { return text; }
    static QString toText(const std::string& text) { return QString::fromStdString(text); }

    template <class Record> static Option optionOf(const Record& record)
    {
        return { toText(record.provider), toText(record.model), toText(record.description) };
    }
};

} // namespace vell
