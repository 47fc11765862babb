#pragma once

#include "Dictation/Engine/DictationContextCapture.h"
#include "Dictation/Engine/DictationManagerEnvironment.h"
#include "Dictation/Engine/TextInserter.h"
#include "Realtime/RealtimeEnvironment.h"

#include <functional>

namespace vell {

class AccessibilityReader;
class AudioEngineHost;
class DesktopSession;
class PermissionProbe;

// The desktop a dictation runs on: the shared microphone engine, the audio
// server's answer for the microphone, the provider's realtime session, the
// front application and its text context read over the accessibility bus,
// the paste into it and the two cues. Every part is owned by the caller and
// outlives this object.
class DesktopDictationPlatform final : public DictationPlatform {
public:
    struct Parts {
        AudioEngineHost* audio = nullptr;
        PermissionProbe* permissions = nullptr;
        DesktopSession* desktop = nullptr;
        AccessibilityReader* accessibility = nullptr;
        std::function<void(const QString&)> playSound;
        RealtimeEnvironment realtime;
        Clock* clock = nullptr;
        // Empty: the user's data folder.
        QString dataFolder;
    };

    explicit DesktopDictationPlatform(Parts parts);

    bool isMicrophoneAuthorised() override;
    QCoro::Task<void> preWarm() override;
    QCoro::Task<void> shutdownAudio() override;
    QCoro::Task<AudioEngineHost::Lease> acquireLease() override;
    QCoro::Task<void> releaseLease(Uuid id) override;
    std::shared_ptr<ProviderSession> makeProviderSession(
        const RealtimeTranscriptionSessionConfig& config, const QStringList& keyTerms) override;
    QCoro::Task<std::optional<TargetApplication>> frontApplication() override;
    QCoro::Task<std::optional<DictationCleanupContext>> captureContext(
        std::optional<TargetApplication> target, bool textboxWanted) override;
    void prepareInsertion(std::optional<TargetApplication> target) override;
    QCoro::Task<void> insertText(QString text, std::optional<TargetApplication> target) override;
    void playSound(const QString& name) override;
    QString dataFolder() override { return m_parts.dataFolder; }

private:
    Parts m_parts;
    DictationContextCapture m_context;
    TextInserter m_inserter;
};

} // namespace vell
