#pragma once

#include "Audio/AudioBufferStream.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Json/Uuid.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vell {

class APIClient;
class AudioEngineHost;
class AudioFileWriter;

// One short voice sample for the voice signature: recorded from the shared
// microphone engine (the path dictation uses, without its pre-roll) into a
// 16 kHz mono 16-bit WAV file, read into memory and deleted as soon as the
// take stops, and uploaded when the user accepts it. The take's file lives
// 0600 in a private folder; files a crash left there are removed when a
// recorder is made. A recorder destroyed mid-take releases the microphone
// and deletes the partial file. Main thread; ticks run on `clock`.
class VoiceEnrollmentRecorder final : public QObject {
    Q_OBJECT
public:
    enum class State { idle, recording, recorded, uploading };

    static constexpr double kMaxDurationSeconds = 20;
    static constexpr double kMinDurationSeconds = 5;
    static constexpr Clock::Duration kTickInterval = std::chrono::milliseconds(100);
    static inline const QString kFilePrefix = QStringLiteral("vell-enroll-");

    VoiceEnrollmentRecorder(AudioEngineHost* microphone, Clock& clock, QString folder, QObject* parent = nullptr);
    ~VoiceEnrollmentRecorder() override;

    // The application's folder for takes: "VoiceEnrollment" in its data folder.
    static QString defaultFolder();
    // Removes every take file left in `folder`.
    static void removeLeftoverTakes(const QString& folder);

    State state() const { return m_state; }
    double elapsedSeconds() const { return m_elapsedSeconds; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QByteArray>& recordedData() const { return m_recordedData; }
    const std::optional<QString>& filePath() const { return m_filePath; }
    // A start waits for the microphone.
    bool isStarting() const { return m_starting; }
    // Audio bytes written to the current take so far.
    std::int64_t bytesWritten() const;

    // Begins a new take from idle or recorded; the previous take and error
    // are cleared at once. The microphone opens asynchronously.
    void start();
    // Ends the take; while the microphone is still opening, the start is
    // called off and no take is made.
    void stop();
    void reset();
    // Uploads the take (at least 5 seconds) as "enrollment.wav"; on success
    // resets and runs `onAdvance`, on failure shows the error and keeps the
    // take. Nothing is applied when the recorder is gone by then.
    QCoro::Task<void> submitTake(APIClient* client, std::function<void()> onAdvance);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> openMicrophone(std::uint64_t take, QString path);
    QCoro::Task<void> pump(AudioBufferStream buffers, std::uint64_t take);
    void scheduleTick();
    void cancelTick();
    void releaseMicrophone();
    void collectTake();
    void finishedByItself(std::uint64_t take);
    void deleteFile();

    AudioEngineHost* m_microphone;
    Clock& m_clock;
    QString m_folder;
    State m_state = State::idle;
    double m_elapsedSeconds = 0;
    std::optional<QString> m_errorMessage;
    std::optional<QByteArray> m_recordedData;
    std::optional<QString> m_filePath;
    std::unique_ptr<AudioFileWriter> m_writer;
    std::optional<Uuid> m_lease;
    std::optional<Clock::TimerId> m_timer;
    // Counts takes, so a start or a pump that resumes late knows its take is over.
    std::uint64_t m_take = 0;
    bool m_starting = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
