#pragma once

#include "Foundation/Text/SupportedLanguage.h"
#include "Models/RecordingType.h"
#include "Recording/MacRecordingPhase.h"

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

class RecorderOperations;

// The one recorder of the application: its phase and the values the menus,
// the tray panel and the recording views show. The operations that move it
// (start, stop, pause, resume) are handed in as RecorderOperations; until
// they are, the recorder stays idle and says it cannot record.
class MacRecordingViewModel final : public QObject {
    Q_OBJECT
public:
    explicit MacRecordingViewModel(QObject* parent = nullptr);

    MacRecordingPhase phase() const { return m_phase; }
    bool isRecording() const { return m_isRecording; }
    bool isLoading() const { return m_isLoading; }
    bool isPaused() const { return m_isPaused; }
    double duration() const { return m_duration; }
    const std::optional<QString>& currentRecordingId() const { return m_currentRecordingId; }
    const QString& currentTranscript() const { return m_currentTranscript; }
    RecordingType recordingType() const { return m_recordingType; }
    MacRecordingInputSource recordingInputSource() const { return m_recordingInputSource; }
    bool hasSystemAudio() const { return m_hasSystemAudio; }
    const std::optional<QString>& error() const { return m_error; }

    // The one way the phase moves; keeps isRecording and isLoading in step and
    // clears the pause whenever the new phase is not `recording`.
    void setPhase(MacRecordingPhase phase);

    // Setters for the recorder's own operations.
    void setPaused(bool paused);
    void setDuration(double seconds);
    void setCurrentRecordingId(std::optional<QString> id);
    void setCurrentTranscript(QString transcript);
    void setRecordingType(RecordingType type);
    void setRecordingInputSource(MacRecordingInputSource source);
    void setHasSystemAudio(bool value);
    void setCaptureMixesToMono(bool value);
    void setError(std::optional<QString> error);

    // "%02d:%02d" of the whole seconds; minutes are not capped.
    QString formattedDuration() const;
    bool canPause() const { return m_phase == MacRecordingPhase::recording && !m_isPaused; }
    bool canResume() const { return m_phase == MacRecordingPhase::recording && m_isPaused; }
    int transcriptionChannelCount() const;
    QString statusTitle(SupportedLanguage language) const;
    QString statusDetail(SupportedLanguage language) const;

    // Whether a recording can be started at all in this build.
    bool canRecord() const { return m_operations != nullptr; }
    RecorderOperations* operations() const { return m_operations; }
    void setOperations(RecorderOperations* operations);

    static QString formatDuration(double seconds);

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void phaseChanged(vell::MacRecordingPhase phase);

private:
    template <class T> void assign(T& field, T value);

    bool m_isRecording = false;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    RecordingType m_recordingType = RecordingType::note;
    MacRecordingInputSource m_recordingInputSource = MacRecordingInputSource::dual;
    double m_duration = 0;
    bool m_hasSystemAudio = false;
    bool m_captureMixesToMono = true;
    QString m_currentTranscript;
    std::optional<QString> m_currentRecordingId;
    MacRecordingPhase m_phase = MacRecordingPhase::idle;
    bool m_isPaused = false;
    RecorderOperations* m_operations = nullptr;
};

} // namespace vell
