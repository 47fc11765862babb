/*
 * Turns a recording's status and failure message into text for display. Local conditions are
 * weighed first, and only without them does the service's status pick the label, through a switch
 * that the localized and the English-only label share. Label texts then pass through one
 * translation lookup, while failure messages go through the shared error formatter.
 */
#include "Models/Recording.h"

#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/Translations.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Models/LanguagePreference.h"

namespace vell {

namespace {

// `source` is both the English text and the lookup key. The context "Recording" must equal the one
// in the QT_TRANSLATE_NOOP marks, which only expose the literal to Qt's extraction tool and
// translate nothing themselves.
std::string bilingual(bool russian, const char* source)
{
    return Translations::in(russian ? SupportedLanguage::russian : SupportedLanguage::english)
        .translate("Recording", source)
        .toStdString();
}

std::optional<std::string> labelForStatus(RecordingStatus status, bool russian)
{
    switch (status) {
    case RecordingStatus::pendingUpload:
        return bilingual(russian, QT_TRANSLATE_NOOP("Recording", "Waiting to sync"));
    case RecordingStatus::uploading:
        return bilingual(russian, QT_TRANSLATE_NOOP("Recording", "Syncing in background"));
    case RecordingStatus::processing:
        //: Recording status: the service is still working on the recording
        return bilingual(russian, QT_TRANSLATE_NOOP("Recording", "Processing"));
    case RecordingStatus::ready:
        return std::nullopt;
    case RecordingStatus::failed:
        return bilingual(russian, QT_TRANSLATE_NOOP("Recording", "Needs attention"));
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn about
    // an unhandled new status.
    return std::nullopt;
}

} // namespace

std::optional<std::string> Recording::statusLabel(
    bool hasLocalRecoveryBackup, bool hasPermanentLocalFailure, std::optional<std::string_view> languageCode) const
{
    const bool russian = prefersRussian(languageCode);
    // Outranks everything else: even a ready recording shows "Needs attention" here.
    if (hasPermanentLocalFailure)
        return bilingual(russian, QT_TRANSLATE_NOOP("Recording", "Needs attention"));
    // A backup hides the service's progress, so uploading and ready both read "Saved locally";
    // only a failure still shows through.
    if (hasLocalRecoveryBackup) {
        if (status == RecordingStatus::failed)
            return bilingual(russian, QT_TRANSLATE_NOOP("Recording", "Needs attention"));
        return bilingual(russian, QT_TRANSLATE_NOOP("Recording", "Saved locally"));
    }
    return labelForStatus(status, russian);
}

std::optional<std::string> Recording::englishStatusLabel() const
{
    return labelForStatus(status, false);
}

std::optional<std::string> Recording::userFacingFailureMessage() const
{
    std::optional<QString> message;
    if (failureMessage)
        message = QString::fromStdString(*failureMessage);
    const auto shown = UserFacingErrorFormatter::sanitizedMessage(message, UserFacingErrorContext::recording, 90);
    if (!shown)
        return std::nullopt;
    return shown->toStdString();
}

bool Recording::hasUserFacingFailureMessage() const
{
    return failureMessage && !QString::fromStdString(*failureMessage).trimmed().isEmpty();
}

} // namespace vell

template struct vell::json::Codec<vell::Recording>;
