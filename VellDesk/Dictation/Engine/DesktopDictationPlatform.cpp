#include "Dictation/Engine/DesktopDictationPlatform.h"

#include "Audio/AudioEngineHost.h"
#include "Core/PermissionProbe.h"
#include "Platform/AccessibilityReader.h"
#include "Platform/DesktopSession.h"
#include "Realtime/ProviderBackedRealtimeSession.h"

namespace vell {

DesktopDictationPlatform::DesktopDictationPlatform(Parts parts)
    : m_parts(std::move(parts))
    , m_context(*m_parts.accessibility,
          [permissions = m_parts.permissions] { return permissions && permissions->isAccessibilityTrusted(); })
    , m_inserter(*m_parts.desktop, m_parts.clock ? *m_parts.clock : Clock::system(), m_parts.accessibility)
{
}

bool DesktopDictationPlatform::isMicrophoneAuthorised()
{
    if (!m_parts.permissions)
        return true;
    // The audio server answers for the microphone. Before its first answer
    // the start goes on, and a missing input fails the engine's start with
    // the server's own error instead.
    switch (m_parts.permissions->microphoneStatus()) {
    case PermissionProbe::MicrophoneStatus::authorized:
    case PermissionProbe::MicrophoneStatus::notDetermined:
        return true;
    case PermissionProbe::MicrophoneStatus::denied:
    case PermissionProbe::MicrophoneStatus::restricted:
        return false;
    }
    return false;
}

QCoro::Task<void> DesktopDictationPlatform::preWarm()
{
    co_await m_parts.audio->preWarm();
}

QCoro::Task<void> DesktopDictationPlatform::shutdownAudio()
{
    co_await m_parts.audio->shutdown();
}

QCoro::Task<AudioEngineHost::Lease> DesktopDictationPlatform::acquireLease()
{
    co_return co_await m_parts.audio->acquireLease();
}

QCoro::Task<void> DesktopDictationPlatform::releaseLease(Uuid id)
{
    co_await m_parts.audio->releaseLease(id);
}

std::shared_ptr<ProviderSession> DesktopDictationPlatform::makeProviderSession(
    const RealtimeTranscriptionSessionConfig& config, const QStringList& keyTerms)
{
    return std::make_shared<ProviderBackedRealtimeSession>(config, keyTerms, m_parts.realtime);
}

QCoro::Task<std::optional<TargetApplication>> DesktopDictationPlatform::frontApplication()
{
    co_return co_await captureFrontApplication(*m_parts.desktop, *m_parts.accessibility);
}

QCoro::Task<std::optional<DictationCleanupContext>> DesktopDictationPlatform::captureContext(
    std::optional<TargetApplication> target, bool textboxWanted)
{
    co_return co_await m_context.captureCleanupContext(std::move(target), textboxWanted);
}

void DesktopDictationPlatform::prepareInsertion(std::optional<TargetApplication> target)
{
    m_inserter.readFieldAhead(std::move(target));
}

QCoro::Task<void> DesktopDictationPlatform::insertText(QString text, std::optional<TargetApplication> target)
{
    co_await m_inserter.insertText(std::move(text), std::move(target));
}

void DesktopDictationPlatform::playSound(const QString& name)
{
    if (m_parts.playSound)
        m_parts.playSound(name);
}

} // namespace vell
