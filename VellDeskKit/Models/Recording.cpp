#include "Models/Recording.h"

#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Models/LanguagePreference.h"

namespace vell {

namespace {

std::string bilingual(bool russian, const char* english, const char* russianText)
{
    return russian ? russianText : english;
}

std::optional<std::string> labelForStatus(RecordingStatus status, bool russian)
{
    switch (status) {
    case RecordingStatus::pendingUpload:
        return bilingual(russian, "Waiting to sync", "Ждет синхронизации");
    case RecordingStatus::uploading:
        return bilingual(russian, "Syncing in background", "Синхронизируется в фоне");
    case RecordingStatus::processing:
        return bilingual(russian, "Processing", "Обрабатывается");
    case RecordingStatus::ready:
        return std::nullopt;
    case RecordingStatus::failed:
        return bilingual(russian, "Needs attention", "Нужно внимание");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> Recording::statusLabel(
    bool hasLocalRecoveryBackup, bool hasPermanentLocalFailure, std::optional<std::string_view> languageCode) const
{
    const bool russian = prefersRussian(languageCode);
    if (hasPermanentLocalFailure)
        return bilingual(russian, "Needs attention", "Нужно внимание");
    if (hasLocalRecoveryBackup) {
        if (status == RecordingStatus::failed)
            return bilingual(russian, "Needs attention", "Нужно внимание");
        return bilingual(russian, "Saved locally", "Сохранено локально");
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

} // namespace vell

template struct vell::json::Codec<vell::Recording>;
