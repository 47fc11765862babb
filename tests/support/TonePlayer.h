#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace vell::test {

// Plays known sound into a sink of the test PulseAudio server through
// `paplay`, for tests that check what a capture receives.
class TonePlayer final {
public:
    // A 16-bit PCM WAV file of a sine at `hz` with peak `amplitude`, lasting
    // `seconds`; returns its path in `folder`. With a `leadIn`, the file
    // starts with that long of a quiet 200 Hz hum and as long a silence, so
    // that whatever a server drops at the start of a new stream is lost of
    // the hum, never of the tone.
    static QString writeToneWav(const QString& folder, double hz, double amplitude, double seconds,
        std::uint32_t rate = 48000, std::uint16_t channels = 2, double leadIn = 0);
    // A WAV file of `phrase` spoken by espeak-ng; empty when that fails.
    static QString writeSpeechWav(const QString& folder, const QString& phrase);
    // The length of a 16-bit WAV file in seconds, from its header; 0 when unreadable.
    static double wavSeconds(const QString& path);

    // Plays `path` into `sink` and waits until it has played (up to
    // `timeoutMs`), spinning the event loop meanwhile. Returns whether it
    // played to the end.
    static bool play(const QString& sink, const QString& path, int timeoutMs = 10000);
};

} // namespace vell::test
