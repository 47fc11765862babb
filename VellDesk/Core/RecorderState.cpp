/*
 * Holds the recorder's observable state and derives the transcript, channel count and status texts
 * from it. Setters store first and signal afterwards, so a listener reads the new values. Most
 * fields signal only on a real change, with a specific signal, where there is one, ahead of the
 * general changed. The transcript is the exception: it announces itself through transcriptChanged
 * alone, with a description of the edit.
 */
#include "Core/RecorderState.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace vell {

namespace {

struct RecorderStateTr {
    // Sets the translation context to RecorderState without the namespace; the translations must
    // be filed under that same name to be found.
    Q_DECLARE_TR_FUNCTIONS(RecorderState)
};

} // namespace

RecorderState::RecorderState(QObject* parent)
    : QObject(parent)
{
}

// Stores the value and returns true only if it differs, which tells the setter whether to signal.
template <class T> bool RecorderState::assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

// Keeps the recording, loading and paused flags in line with the phase. All fields are set before
// the first signal: going from a paused recording to finalizing emits phaseChanged, then
// pausedChanged(false), then changed, and each listener already sees the recording as not paused.
// The final changed is emitted even if the phase was the same.
void RecorderState::setPhase(RecordingPhase phase)
{
    const bool phaseMoved = m_phase != phase;
    m_phase = phase;
    m_isRecording = phase == RecordingPhase::recording;
    m_isLoading = phase == RecordingPhase::preparing;
    // A pause exists only within a recording, so leaving that phase ends it.
    const bool unpaused = phase != RecordingPhase::recording && m_isPaused;
    if (unpaused)
        m_isPaused = false;
    if (phaseMoved)
        Q_EMIT phaseChanged(phase);
    if (unpaused)
        Q_EMIT pausedChanged(false);
    Q_EMIT changed();
}

void RecorderState::setPaused(bool paused)
{
    if (!assign(m_isPaused, paused))
        return;
    Q_EMIT pausedChanged(paused);
    Q_EMIT changed();
}
void RecorderState::setDuration(double seconds)
{
    // The comparison is exact, so even the smallest step in seconds is signalled.
    if (!assign(m_duration, seconds))
        return;
    Q_EMIT durationChanged(seconds);
    Q_EMIT changed();
}
void RecorderState::setCurrentRecordingId(std::optional<QString> id)
{
    if (assign(m_currentRecordingId, std::move(id)))
        Q_EMIT changed();
}
QString RecorderState::currentTranscript() const
{
    if (m_interimTranscript.isEmpty())
        return m_committedTranscript;
    if (m_committedTranscript.isEmpty())
        return m_interimTranscript;
    // The separator is used only between two non-empty parts, so a lone part gets no stray space.
    return m_committedTranscript + m_transcriptSeparator + m_interimTranscript;
}
// Replaces the tail of the committed text and the whole interim text. With "one two" committed,
// keeping 4 and appending "three" gives "one three"; the signal then carries previous length 7,
// kept 4 and the appended "three", so a listener can patch its copy instead of reading the whole
// text again.
void RecorderState::updateTranscript(
    qsizetype keptCommitted, const QString& appendedCommitted, QString interim, QString separator)
{
    TranscriptChange change;
    change.previousCommittedLength = m_committedTranscript.size();
    // Out-of-range counts are limited to the text: for a length of 7, -1 becomes 0 and 10 becomes
    // 7.
    change.keptCommitted = std::clamp<qsizetype>(keptCommitted, 0, m_committedTranscript.size());
    // The committed text is held here alone, so truncating and appending
    // work in place.
    const bool committedSame = change.keptCommitted == change.previousCommittedLength && appendedCommitted.isEmpty();
    // Sameness is judged by the edit and not by the resulting text: cutting "two" off and
    // appending "two" again still signals.
    if (committedSame && interim == m_interimTranscript && separator == m_transcriptSeparator)
        return;
    m_committedTranscript.truncate(change.keptCommitted);
    m_committedTranscript += appendedCommitted;
    m_interimTranscript = std::move(interim);
    m_transcriptSeparator = std::move(separator);
    change.appendedCommitted = appendedCommitted;
    Q_EMIT transcriptChanged(change);
}
void RecorderState::clearTranscript()
{
    // Also puts the separator back to a single space. Clearing a transcript already in that state
    // emits nothing.
    updateTranscript(0, QString(), QString(), QStringLiteral(" "));
}
void RecorderState::setRecordingType(RecordingType type)
{
    if (assign(m_recordingType, type))
        Q_EMIT changed();
}
void RecorderState::setRecordingInputSource(RecordingInputSource source)
{
    if (assign(m_recordingInputSource, source))
        Q_EMIT changed();
}
void RecorderState::setHasSystemAudio(bool value)
{
    if (assign(m_hasSystemAudio, value))
        Q_EMIT changed();
}
void RecorderState::setCaptureMixesToMono(bool value)
{
    if (assign(m_captureMixesToMono, value))
        Q_EMIT changed();
}
void RecorderState::setError(std::optional<QString> error)
{
    // Setting the same message twice signals once; to announce it again, the error has to be
    // cleared in between.
    if (!assign(m_error, std::move(error)))
        return;
    Q_EMIT errorChanged();
    Q_EMIT changed();
}
void RecorderState::setSystemAudioWarning(std::optional<QString> warning)
{
    if (!assign(m_systemAudioWarning, std::move(warning)))
        return;
    Q_EMIT systemAudioWarningChanged();
    Q_EMIT changed();
}
void RecorderState::setConnectionState(RecordingConnectionState state)
{
    if (!assign(m_connectionState, state))
        return;
    Q_EMIT connectionStateChanged();
    Q_EMIT changed();
}
void RecorderState::setLiveTranscriptionOffline(bool offline)
{
    if (!assign(m_liveTranscriptionOffline, offline))
        return;
    Q_EMIT liveTranscriptionOfflineChanged(offline);
    Q_EMIT changed();
}

void RecorderState::setOperations(RecorderOperations* operations)
{
    m_operations = operations;
    // Emitted without a comparison, so setting the same operations again still signals.
    Q_EMIT changed();
}

QString RecorderState::formattedDuration() const
{
    return formatRecordingDuration(m_duration);
}

int RecorderState::transcriptionChannelCount() const
{
    // Two channels need all three: the dual source, system audio present and no mixing to mono. A
    // dual recording without system audio therefore counts one channel.
    if (m_recordingInputSource != RecordingInputSource::dual || !m_hasSystemAudio || m_captureMixesToMono)
        return 1;
    return 2;
}

QString RecorderState::statusTitle() const
{
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added phase. Idle leaves the switch and takes the text at the end.
    switch (m_phase) {
    case RecordingPhase::preparing:
        return RecorderStateTr::tr("Preparing recording");
    case RecordingPhase::recording:
        //: Recorder status title while a recording is paused
        return m_isPaused ? RecorderStateTr::tr("Paused")
                          : /*: Recorder status title while a recording runs */ RecorderStateTr::tr("Recording");
    case RecordingPhase::finalizing:
        return RecorderStateTr::tr("Saving transcript...");
    case RecordingPhase::idle:
        break;
    }
    return RecorderStateTr::tr("Ready to record");
}

QString RecorderState::statusDetail() const
{
    switch (m_phase) {
    case RecordingPhase::preparing:
        // While preparing, the line depends on the input source; in the other phases the source
        // plays no part.
        switch (m_recordingInputSource) {
        case RecordingInputSource::dual:
            return RecorderStateTr::tr("Preparing audio capture...");
        case RecordingInputSource::microphone:
            return RecorderStateTr::tr("Preparing microphone...");
        case RecordingInputSource::systemAudio:
            return RecorderStateTr::tr("Preparing system audio...");
        }
        break;
    case RecordingPhase::recording:
        //: Recorder status line under the title while a recording is paused
        return m_isPaused
            ? RecorderStateTr::tr("Paused.")
            : /*: Recorder status line under the title while a recording runs */ RecorderStateTr::tr("Listening...");
    case RecordingPhase::finalizing:
        //: Recorder status line while a stopped recording is being saved
        return RecorderStateTr::tr("Saving...");
    case RecordingPhase::idle:
        break;
    }
    return RecorderStateTr::tr("Ready to record.");
}

} // namespace vell

#include "moc_RecorderState.cpp"
