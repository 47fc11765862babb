#pragma once

#include <QLoggingCategory>

// The loggers of the kit's components, one per owner, each with its fixed
// subsystem and category (the category name is "<subsystem>.<category>").
// An owner uses only its own logger; owners that keep theirs as a member hold
// a reference to the shared one:
//     const QLoggingCategory& m_log = vell::loggers::network();
// Same level mapping and rules as Log.h.
namespace vell::loggers {

// "is.dumari.velldesk.kit"
const QLoggingCategory& mic(); // MicrophoneCapture: "mic"
const QLoggingCategory& audioEngineHost(); // AudioEngineHost: "audioEngineHost"
const QLoggingCategory& dualAudio(); // DualAudioCapture: "dual-audio"
const QLoggingCategory& systemAudio(); // SystemAudioCapture: "system-audio"
const QLoggingCategory& dictationSession(); // DictationSession: "dictationSession"
const QLoggingCategory& providerRealtime(); // ProviderBackedRealtimeSession: "providerRealtime"
const QLoggingCategory& wsHandshake(); // WebSocketHandshakeCoordinator: "wsHandshake"
const QLoggingCategory& websocket(); // WebSocketManager: "websocket"

// "is.dumari.velldesk"
const QLoggingCategory& audio(); // AudioCompressor: "audio"
const QLoggingCategory& network(); // NetworkMonitor: "network"
const QLoggingCategory& sync(); // PendingRecordingSyncCoordinator: "sync"
const QLoggingCategory& backup(); // RecordingBackupStore: "backup"

// "is.dumari.velldesk.auth"
const QLoggingCategory& sessionStore(); // SessionStore: "session-store"

// "is.dumari.velldesk.localization"
const QLoggingCategory& languageManager(); // LanguageManager: "language-manager"

} // namespace vell::loggers
