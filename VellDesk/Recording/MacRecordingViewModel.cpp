/*
 * Holds the recorder's observable state and tells listeners when it moves. The plain setters go
 * through one helper that signals real changes, while the phase has its own setter because other
 * flags depend on it. The status texts, the channel count and the formatted time are worked out
 * from the current fields on each call, so listeners can read them again after the changed signal.
 */
#include "Recording/MacRecordingViewModel.h"

#include <cmath>

namespace vell {

MacRecordingViewModel::MacRecordingViewModel(QObject* parent)
    : QObject(parent)
{
}

// Setting an equal value emits nothing, so repeated updates cause no needless refresh. The field
// is written before the signal, and listeners therefore read the new value.
template <class T> void MacRecordingViewModel::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

// Duration, transcript, recording id and error are left as they are; whoever moves the phase sets
// those separately.
void MacRecordingViewModel::setPhase(MacRecordingPhase phase)
{
    const bool phaseMoved = m_phase != phase;
    m_phase = phase;
    m_isRecording = phase == MacRecordingPhase::recording;
    m_isLoading = phase == MacRecordingPhase::preparing;
    if (phase != MacRecordingPhase::recording)
        m_isPaused = false;
    // Emitted after all flags are updated, so a listener sees a consistent state. Setting the same
    // phase again skips this signal but still emits changed.
    if (phaseMoved)
        Q_EMIT phaseChanged(phase);
    Q_EMIT changed();
}

void MacRecordingViewModel::setPaused(bool paused)
{
    assign(m_isPaused, paused);
}
void MacRecordingViewModel::setDuration(double seconds)
{
    assign(m_duration, seconds);
}
void MacRecordingViewModel::setCurrentRecordingId(std::optional<QString> id)
{
    assign(m_currentRecordingId, std::move(id));
}
void MacRecordingViewModel::setCurrentTranscript(QString transcript)
{
    assign(m_currentTranscript, std::move(transcript));
}
void MacRecordingViewModel::setRecordingType(RecordingType type)
{
    assign(m_recordingType, type);
}
void MacRecordingViewModel::setRecordingInputSource(MacRecordingInputSource source)
{
    assign(m_recordingInputSource, source);
}
void MacRecordingViewModel::setHasSystemAudio(bool value)
{
    assign(m_hasSystemAudio, value);
}
void MacRecordingViewModel::setCaptureMixesToMono(bool value)
{
    assign(m_captureMixesToMono, value);
}
void MacRecordingViewModel::setError(std::optional<QString> error)
{
    assign(m_error, std::move(error));
}

// Stores the pointer without taking ownership. Null makes canRecord false again.
void MacRecordingViewModel::setOperations(RecorderOperations* operations)
{
    m_operations = operations;
    Q_EMIT changed();
}

QString MacRecordingViewModel::formatDuration(double seconds)
{
    // Negative input becomes zero, and so does NaN, because 0.0 is the first argument of max.
    // Fractions are dropped, not rounded: 3725.9 gives 3725, shown as "62:05".
    const auto whole = static_cast<long long>(std::trunc(std::max(0.0, seconds)));
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString MacRecordingViewModel::formattedDuration() const
{
    return formatDuration(m_duration);
}

// Two channels need all three at once: the dual source, system audio present and a capture that
// does not mix to mono. With the initial field values the result is 1.
int MacRecordingViewModel::transcriptionChannelCount() const
{
    if (m_recordingInputSource != MacRecordingInputSource::dual || !m_hasSystemAudio || m_captureMixesToMono)
        return 1;
    return 2;
}

// The pause flag matters in the recording phase alone; idle leaves the switch for the shared last
// return.
QString MacRecordingViewModel::statusTitle(SupportedLanguage language) const
{
    switch (m_phase) {
    case MacRecordingPhase::preparing:
        return language.text(QStringLiteral("Preparing recording"), QStringLiteral("Готовим запись"));
    case MacRecordingPhase::recording:
        return m_isPaused ? language.text(QStringLiteral("Paused"), QStringLiteral("Пауза"))
                          : language.text(QStringLiteral("Recording"), QStringLiteral("Идет запись"));
    case MacRecordingPhase::finalizing:
        return language.text(QStringLiteral("Saving transcript..."), QStringLiteral("Сохраняем расшифровку..."));
    case MacRecordingPhase::idle:
        break;
    }
    return language.text(QStringLiteral("Ready to record"), QStringLiteral("Готово к записи"));
}

QString MacRecordingViewModel::statusDetail(SupportedLanguage language) const
{
    switch (m_phase) {
    case MacRecordingPhase::preparing:
        // Each source returns its own text, so the break below is reached just for a value outside
        // the enumerators, which then gets the ready text.
        switch (m_recordingInputSource) {
        case MacRecordingInputSource::dual:
            return language.text(
                QStringLiteral("Preparing audio capture..."), QStringLiteral("Готовим захват аудио..."));
        case MacRecordingInputSource::microphone:
            return language.text(QStringLiteral("Preparing microphone..."), QStringLiteral("Готовим микрофон..."));
        case MacRecordingInputSource::systemAudio:
            return language.text(
                QStringLiteral("Preparing system audio..."), QStringLiteral("Готовим системный звук..."));
        }
        break;
    case MacRecordingPhase::recording:
        return m_isPaused ? language.text(QStringLiteral("Paused."), QStringLiteral("Пауза."))
                          : language.text(QStringLiteral("Listening..."), QStringLiteral("Слушаем..."));
    case MacRecordingPhase::finalizing:
        return language.text(QStringLiteral("Saving..."), QStringLiteral("Сохраняем..."));
    case MacRecordingPhase::idle:
        break;
    }
    return language.text(QStringLiteral("Ready to record."), QStringLiteral("Готово к записи."));
}

} // namespace vell
