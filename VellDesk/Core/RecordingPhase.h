#pragma once

#include <QString>
#include <optional>

namespace vell {

// Where the one recorder stands.
enum class RecordingPhase { idle, preparing, recording, finalizing };

// The case name, as log lines and the dictation gate's reason write it.
QString phaseName(RecordingPhase phase);

// "%02d:%02d" of the whole seconds of a recording's length; minutes are not capped.
QString formatRecordingDuration(double seconds);

// The audio a recording captures; raw values "dual", "microphone", "system_audio".
enum class RecordingInputSource { dual, microphone, systemAudio };

QString rawValue(RecordingInputSource source);
// Exactly one of the three raw values (case-sensitive), else none.
std::optional<RecordingInputSource> inputSourceFromRawValue(const QString& raw);

// The live-transcription socket as the recorder sees it.
struct RecordingConnectionState {
    enum class Kind { connected, reconnecting };
    Kind kind = Kind::connected;
    int attempt = 0;
    int maxAttempts = 0;

    static RecordingConnectionState connected() { return {}; }
    static RecordingConnectionState reconnecting(int attempt, int maxAttempts)
    {
        return { Kind::reconnecting, attempt, maxAttempts };
    }
    bool operator==(const RecordingConnectionState& other) const
    {
        return kind == other.kind
            && (kind == Kind::connected || (attempt == other.attempt && maxAttempts == other.maxAttempts));
    }
};

} // namespace vell
