#pragma once

#include "Audio/AudioEngineHost.h"
#include "Client/DictationCleanupStreamEvent.h"
#include "Dictation/Engine/TargetApplication.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Models/CompanionStreamEvent.h"
#include "Models/DictationCleanupContext.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/UserSettings.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vell {

class APIClient;
class ProviderSession;

// The service operations a dictation uses. Every failure throws.
class DictationBackend {
public:
    virtual ~DictationBackend() = default;
    // One channel, purpose dictation; a cancelled `token` means the session
    // is no longer wanted.
    virtual QCoro::Task<RealtimeTranscriptionSessionConfig> createTranscriptionSession(
        QString language, CancellationToken token)
        = 0;
    virtual QCoro::Task<UserSettings> getSettings() = 0;
    virtual QCoro::Task<AsyncStream<DictationCleanupStreamEvent>> streamDictationCleanup(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context)
        = 0;
    virtual QCoro::Task<QString> translateDictation(QString text, QString targetCode, QString targetName,
        QStringList vocabulary, std::optional<DictationCleanupContext> context)
        = 0;
    // The new conversation's id.
    virtual QCoro::Task<QString> createCompanionChat() = 0;
    virtual QCoro::Task<AsyncStream<CompanionStreamEvent>> sendCompanionMessage(QString chatId, QString content) = 0;
};

// The backend over the application's one client, which must outlive it.
std::shared_ptr<DictationBackend> makeClientDictationBackend(APIClient& client);

// What a dictation needs of the desktop, the microphone and the provider.
class DictationPlatform {
public:
    virtual ~DictationPlatform() = default;

    virtual bool isMicrophoneAuthorised() = 0;
    virtual QCoro::Task<void> preWarm() = 0;
    virtual QCoro::Task<void> shutdownAudio() = 0;
    virtual QCoro::Task<AudioEngineHost::Lease> acquireLease() = 0;
    virtual QCoro::Task<void> releaseLease(Uuid id) = 0;
    virtual std::shared_ptr<ProviderSession> makeProviderSession(
        const RealtimeTranscriptionSessionConfig& config, const QStringList& keyTerms)
        = 0;

    virtual QCoro::Task<std::optional<TargetApplication>> frontApplication() = 0;
    virtual QCoro::Task<std::optional<DictationCleanupContext>> captureContext(
        std::optional<TargetApplication> target, bool textboxWanted)
        = 0;
    // The dictation is about to end and its text will go to `target`: what
    // the paste needs to know of the target beforehand may be read meanwhile.
    virtual void prepareInsertion(std::optional<TargetApplication>) { }
    // Throws TextInsertionError.
    virtual QCoro::Task<void> insertText(QString text, std::optional<TargetApplication> target) = 0;
    // "Morse" or "Pop"; silent when no output plays it.
    virtual void playSound(const QString& name) = 0;
    // Where recovery files go: "<folder>/VellDesk/DictationRecovery"; empty
    // for the user's data folder.
    virtual QString dataFolder() { return {}; }
};

} // namespace vell
