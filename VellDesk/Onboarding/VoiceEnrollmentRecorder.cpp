/*
 * Takes one voice sample from button press to upload. start() creates the file, openMicrophone()
 * gets a lease, pump() appends buffers to the writer, and stop(), the tick limit or the end of the
 * stream leads to collectTake(), which moves the audio into memory for submitTake(). The
 * coroutines can resume after the recorder is gone, so they check the lifetime guard before
 * touching members. openMicrophone() and pump() also compare their own number with m_take, so
 * raising m_take is what calls a take off.
 */
#include "Onboarding/VoiceEnrollmentRecorder.h"

#include "Audio/AudioEngineHost.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/PCM16.h"
#include "Client/AccountClient.h"
#include "Core/Detached.h"
#include "Foundation/Error.h"
#include "Foundation/PrivateFiles.h"
#include "Foundation/Text/Translations.h"
#include "Onboarding/OnboardingText.h"
#include "Onboarding/OnboardingTr.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

namespace vell {

namespace {
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.localizedDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}
} // namespace

VoiceEnrollmentRecorder::VoiceEnrollmentRecorder(
    AudioEngineHost* microphone, Clock& clock, QString folder, QObject* parent)
    : QObject(parent)
    , m_microphone(microphone)
    , m_clock(clock)
    , m_folder(std::move(folder))
{
    removeLeftoverTakes(m_folder);
}

VoiceEnrollmentRecorder::~VoiceEnrollmentRecorder()
{
    cancelTick();
    releaseMicrophone();
    deleteFile();
}

QString VoiceEnrollmentRecorder::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/VellDesk/VoiceEnrollment");
}

void VoiceEnrollmentRecorder::removeLeftoverTakes(const QString& folder)
{
    // An empty path would make QDir list the current directory.
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ kFilePrefix + QStringLiteral("*.wav") }, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

std::int64_t VoiceEnrollmentRecorder::bytesWritten() const
{
    return m_writer ? m_writer->totalBytesWritten() : 0;
}

void VoiceEnrollmentRecorder::start()
{
    if (m_starting || m_state == State::recording || m_state == State::uploading)
        return;
    cancelTick();
    m_errorMessage.reset();
    m_recordedData.reset();
    const std::uint64_t take = ++m_take;
    const QString path = m_folder + QLatin1Char('/') + kFilePrefix
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    try {
        // makeFolder() reports failure as a nonzero errno value; throwing sends it through the
        // same handler as a writer that cannot be made.
        if (const int failure = PrivateFiles::makeFolder(m_folder))
            throw std::runtime_error(PrivateFiles::describeErrno(failure).toStdString());
        m_writer = std::make_unique<AudioFileWriter>(path, 16000, 1);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        m_writer.reset();
        m_errorMessage = untranslated("Microphone error: ") + describe(failure);
        Q_EMIT changed();
        return;
    }
    m_filePath = path;
    // Set before the coroutine is called, because that runs at once up to its first suspension:
    // with no microphone it reaches its end, clearing m_starting, before startDetached() is even
    // entered.
    m_starting = true;
    Q_EMIT changed();
    startDetached(openMicrophone(take, path));
}

QCoro::Task<void> VoiceEnrollmentRecorder::openMicrophone(std::uint64_t take, QString path)
{
    auto alive = m_lifetime.alive();
    // Copied into the coroutine's frame, since the lease may have to be returned after the
    // recorder and its members are gone.
    AudioEngineHost* host = m_microphone;
    std::optional<AudioEngineHost::Lease> lease;
    try {
        if (host) {
            co_await host->preWarm();
            lease = co_await host->acquireLease();
        }
    } catch (...) {
        // A failure in either step, like a null host, ends as an empty lease and gives the one
        // error message below.
        lease.reset();
    }
    // m_starting is left alone here, as it may belong to a newer take: a start makes take 1,
    // stop() raises it to 2, a second start makes 3, and then the first open resumes with 1.
    if (!alive || take != m_take) {
        // Reset or destroyed meanwhile: give the microphone back at once.
        if (lease && host)
            startDetached(host->releaseLease(lease->id));
        if (!alive)
            QFile::remove(path);
        co_return;
    }
    m_starting = false;
    if (!lease) {
        m_writer.reset();
        deleteFile();
        m_errorMessage = untranslated("Could not start the microphone.");
        Q_EMIT changed();
        co_return;
    }
    m_lease = lease->id;
    m_elapsedSeconds = 0;
    m_state = State::recording;
    scheduleTick();
    Q_EMIT changed();
    // The pre-roll holds audio from before the press: the take starts now.
    startDetached(pump(std::move(lease->buffers), take));
}

QCoro::Task<void> VoiceEnrollmentRecorder::pump(AudioBufferStream buffers, std::uint64_t take)
{
    auto alive = m_lifetime.alive();
    try {
        while (auto buffer = co_await buffers.next()) {
            // The guard is tested first because the other conditions read members. A buffer that
            // arrives after stop() is dropped.
            if (!alive || take != m_take || m_state != State::recording)
                co_return;
            if (const auto bytes = pcm16Data(*buffer); bytes && m_writer)
                m_writer->append(*bytes);
        }
    } catch (...) {
    }
    // Also reached when the stream throws: the audio written so far is kept as a finished take.
    if (alive)
        finishedByItself(take);
}

void VoiceEnrollmentRecorder::finishedByItself(std::uint64_t take)
{
    if (take != m_take || m_state != State::recording)
        return;
    m_lease.reset();
    cancelTick();
    collectTake();
    m_state = State::recorded;
    Q_EMIT changed();
}

void VoiceEnrollmentRecorder::scheduleTick()
{
    QPointer<VoiceEnrollmentRecorder> self(this);
    m_timer = m_clock.scheduleAfter(kTickInterval, [self] {
        if (!self || !self->m_timer)
            return;
        // Cleared before stop() can run, so that cancelTick() does not cancel a timer that has
        // already fired.
        self->m_timer.reset();
        if (self->m_state != State::recording)
            return;
        // Time is counted in ticks, not measured from the audio: each 100 ms tick adds 0.1, so the
        // limit of 20 is reached after about 200 ticks.
        self->m_elapsedSeconds += 0.1;
        if (self->m_elapsedSeconds >= kMaxDurationSeconds) {
            self->stop();
            return;
        }
        self->scheduleTick();
        Q_EMIT self->changed();
    });
}

void VoiceEnrollmentRecorder::cancelTick()
{
    if (m_timer)
        m_clock.cancel(*m_timer);
    m_timer.reset();
}

void VoiceEnrollmentRecorder::releaseMicrophone()
{
    // Advanced even when no lease is held, since an open may still be waiting for one.
    ++m_take;
    m_starting = false;
    if (m_lease && m_microphone)
        startDetached(m_microphone->releaseLease(*m_lease));
    m_lease.reset();
}

void VoiceEnrollmentRecorder::stop()
{
    if (m_starting) {
        // Stop pressed while the microphone opens: the take never starts.
        // The lease the start gets is handed back as soon as it arrives.
        releaseMicrophone();
        deleteFile();
        m_state = State::idle;
        Q_EMIT changed();
        return;
    }
    if (m_state != State::recording)
        return;
    releaseMicrophone();
    cancelTick();
    collectTake();
    m_state = State::recorded;
    Q_EMIT changed();
}

void VoiceEnrollmentRecorder::collectTake()
{
    if (m_writer) {
        // The writer has to finish the file before it is read back, or the copy in memory could be
        // incomplete.
        m_writer->finalize();
        m_writer.reset();
    }
    if (!m_filePath)
        return;
    QFile file(*m_filePath);
    // If the file cannot be opened the take has no data, and submitTake() then returns at its
    // first check.
    if (file.open(QIODevice::ReadOnly))
        m_recordedData = file.readAll();
    else
        m_recordedData.reset();
    file.close();
    deleteFile();
}

void VoiceEnrollmentRecorder::deleteFile()
{
    m_writer.reset();
    if (m_filePath)
        QFile::remove(*m_filePath);
    m_filePath.reset();
}

void VoiceEnrollmentRecorder::reset()
{
    cancelTick();
    releaseMicrophone();
    deleteFile();
    m_recordedData.reset();
    m_elapsedSeconds = 0;
    m_state = State::idle;
    m_errorMessage.reset();
    Q_EMIT changed();
}

QCoro::Task<void> VoiceEnrollmentRecorder::submitTake(APIClient* client, std::function<void()> onAdvance)
{
    if (!m_recordedData || m_state == State::uploading)
        co_return;
    // A short take is refused but kept: at 4.3 seconds the error is set while the state and data
    // stay as they were.
    if (m_elapsedSeconds < kMinDurationSeconds) {
        m_errorMessage = OnboardingTr::tr("Record at least 5 seconds before submitting.");
        Q_EMIT changed();
        co_return;
    }
    if (!client)
        co_return;
    auto alive = m_lifetime.alive();
    m_state = State::uploading;
    Q_EMIT changed();
    // Held in the coroutine's frame, because a reset() during the upload clears m_recordedData.
    const QByteArray audio = *m_recordedData;
    const QString fileName = QStringLiteral("enrollment.wav");
    const QString mimeType = QStringLiteral("audio/wav");
    std::exception_ptr failure;
    try {
        co_await client->account().enrollVoice(audio, fileName, mimeType);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        m_errorMessage = describe(failure);
        m_state = State::recorded;
        Q_EMIT changed();
        co_return;
    }
    // Done before the callback, so onAdvance finds the recorder idle and the take gone.
    reset();
    if (onAdvance)
        onAdvance();
}

} // namespace vell

#include "moc_VoiceEnrollmentRecorder.cpp"
