#pragma once

#include "Core/RecordingPhase.h"
#include "Models/RecordingType.h"

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

class RecorderOperations;

// One change of the live transcript, as the parts a view appends: the
// committed text keeps its first `keptCommitted` characters and goes on with
// `appendedCommitted`; the interim text is replaced as a whole. While
// transcript events arrive, `keptCommitted` is the whole previous committed
// text, so a change costs what it adds, however long the transcript is.
struct TranscriptChange {
    qsizetype previousCommittedLength = 0;
    qsizetype keptCommitted = 0;
    QString appendedCommitted;
};

// The one recorder of the application: its phase and the values the menus,
// the tray panel and the recording views show. The operations that move it
// (start, stop, pause, resume, discard) are handed in as RecorderOperations
// (Recorder in the application); until they are, the recorder stays idle
// and says it cannot record.
//
// Signals: `changed` after any published value changed, except the three
// transcript texts, which announce themselves with `transcriptChanged` alone
// (a live view appends what is new; menus need not rebuild for every word).
// The other signals name one value each and come before `changed`.
class RecorderState final : public QObject {
    Q_OBJECT
public:
    explicit RecorderState(QObject* parent = nullptr);

    RecordingPhase phase() const { return m_phase; }
    bool isRecording() const { return m_isRecording; }
    bool isLoading() const { return m_isLoading; }
    bool isPaused() const { return m_isPaused; }
    double duration() const { return m_duration; }
    const std::optional<QString>& currentRecordingId() const { return m_currentRecordingId; }
    // Committed, then interim, joined by the separator of the display form;
    // built on each call.
    QString currentTranscript() const;
    const QString& committedTranscript() const { return m_committedTranscript; }
    const QString& interimTranscript() const { return m_interimTranscript; }
    RecordingType recordingType() const { return m_recordingType; }
    RecordingInputSource recordingInputSource() const { return m_recordingInputSource; }
    bool hasSystemAudio() const { return m_hasSystemAudio; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& systemAudioWarning() const { return m_systemAudioWarning; }
    const RecordingConnectionState& connectionState() const { return m_connectionState; }
    bool liveTranscriptionOffline() const { return m_liveTranscriptionOffline; }

    // The one way the phase moves; keeps isRecording and isLoading in step and
    // clears the pause whenever the new phase is not `recording`.
    void setPhase(RecordingPhase phase);

    // Setters for the recorder's own operations.
    void setPaused(bool paused);
    void setDuration(double seconds);
    void setCurrentRecordingId(std::optional<QString> id);
    // The committed text keeps its first `keptCommitted` characters and goes
    // on with `appendedCommitted`; `separator` joins it to the interim text.
    void updateTranscript(
        qsizetype keptCommitted, const QString& appendedCommitted, QString interim, QString separator);
    void clearTranscript();
    void setRecordingType(RecordingType type);
    void setRecordingInputSource(RecordingInputSource source);
    void setHasSystemAudio(bool value);
    void setCaptureMixesToMono(bool value);
    void setError(std::optional<QString> error);
    void setSystemAudioWarning(std::optional<QString> warning);
    void setConnectionState(RecordingConnectionState state);
    void setLiveTranscriptionOffline(bool offline);

    // The duration as formatRecordingDuration writes it.
    QString formattedDuration() const;
    bool canPause() const { return m_phase == RecordingPhase::recording && !m_isPaused; }
    bool canResume() const { return m_phase == RecordingPhase::recording && m_isPaused; }
    int transcriptionChannelCount() const;
    // In the interface language.
    QString statusTitle() const;
    QString statusDetail() const;

    // Whether a recording can be started at all in this build.
    bool canRecord() const { return m_operations != nullptr; }
    RecorderOperations* operations() const { return m_operations; }
    void setOperations(RecorderOperations* operations);

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void phaseChanged(vell::RecordingPhase phase);
    void pausedChanged(bool paused);
    void durationChanged(double seconds);
    void errorChanged();
    void systemAudioWarningChanged();
    void connectionStateChanged();
    void liveTranscriptionOfflineChanged(bool offline);
    // The committed or interim transcript changed, by `change`.
    void transcriptChanged(const vell::TranscriptChange& change);

private:
    template <class T> bool assign(T& field, T value);

    bool m_isRecording = false;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    RecordingType m_recordingType = RecordingType::note;
    RecordingInputSource m_recordingInputSource = RecordingInputSource::dual;
    double m_duration = 0;
    bool m_hasSystemAudio = false;
    bool m_captureMixesToMono = true;
    QString m_committedTranscript;
    QString m_transcriptSeparator = QStringLiteral(" ");
    QString m_interimTranscript;
    std::optional<QString> m_currentRecordingId;
    RecordingPhase m_phase = RecordingPhase::idle;
    bool m_isPaused = false;
    std::optional<QString> m_systemAudioWarning;
    RecordingConnectionState m_connectionState;
    bool m_liveTranscriptionOffline = false;
    RecorderOperations* m_operations = nullptr;
};

} // namespace vell
