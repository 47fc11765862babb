/*
 * Runs voice enrollment from microphone to upload, both through the recorder alone and through its
 * onboarding page, and checks the permission and system audio probes beside it. Captured audio
 * comes from a test sound server in real time, while a take's length follows a clock that the
 * tests advance by hand, so a twenty-second take needs no twenty-second wait. Uploads go to a fake
 * service whose replies can be failures or held back by a gate. Tests that need the sound server
 * skip themselves without it. The last test sends a sample to the development service instead,
 * before and after signing in.
 */
#include "Audio/AudioDeviceBackend.h"
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioEngineHost.h"
#include "Audio/AudioFileWriter.h"
#include "Client/AccountClient.h"
#include "Foundation/APIError.h"
#include "Onboarding/OnboardingPermissionPrimaryActionPolicy.h"
#include "Onboarding/OnboardingVoiceSetupSlide.h"
#include "Onboarding/SystemAudioPreflight.h"
#include "Onboarding/VoiceEnrollmentRecorder.h"
#include "OnboardingTestSupport.h"
#include "Platform/LinuxPermissionProbe.h"
#include "Platform/PulseDeviceBackend.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <sys/stat.h>

namespace vell::test {
namespace {

using namespace std::chrono_literals;
using State = VoiceEnrollmentRecorder::State;

// An unset variable and an empty one both count as no server, so the tests that depend on it skip
// rather than fail.
bool hasSoundServer()
{
    return !qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE");
}

// The adjacent raw strings join into one JSON body, the successful enrollment reply of the fake
// service.
const QByteArray kEnrollment = R"({"person":{"id":"p-1","display_name":"Me","voiceprint_count":1,)"
                               R"("created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z"},)"
                               R"("voiceprint_id":"vp-1","duration_s":6.1})";

// Recorders and pages are locals of the test bodies, so they are gone before TearDown shuts down
// the host they point to. The client holds a plain pointer to the network manager, which is why
// the manager is declared first and destroyed after it.
class VoiceTest : public OnboardingFixture {
protected:
    std::unique_ptr<AudioEngineHost> host;
    FakeService service;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<APIClient> api;
    QString folder;

    void SetUp() override
    {
        OnboardingFixture::SetUp();
        if (!hasSoundServer())
            GTEST_SKIP() << "needs the test sound server (scripts/with-test-services)";
        host = std::make_unique<AudioEngineHost>(std::make_shared<PulseDeviceBackend>(2s));
        network = std::make_unique<QNetworkAccessManager>();
        api = std::make_unique<APIClient>(service.baseUrl(), QStringLiteral("token"), network.get());
        folder = dir.filePath(QStringLiteral("takes"));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has skipped the test, and then no host was
        // made.
        if (host)
            awaitTask(host->shutdown());
    }

    // Each call gives a new recorder on the same host, clock and folder. Making one also clears
    // old takes from that folder, as the leftover test below checks. Tests that build a page
    // release() the pointer into it.
    std::unique_ptr<VoiceEnrollmentRecorder> recorder()
    {
        return std::make_unique<VoiceEnrollmentRecorder>(host.get(), clock, folder);
    }
    // The microphone opens asynchronously, so this waits up to 5 s of real time for the start to
    // end either way. A failed start ends it too, so the result comes from the state and not from
    // the wait.
    static bool startAndWait(VoiceEnrollmentRecorder& take)
    {
        take.start();
        FakeService::waitUntil([&] { return !take.isStarting(); }, 5000);
        return take.state() == State::recording;
    }
    // One tick is 0.1 s of take time: 49 ticks make 4.9 s and 200 make the 20 s limit. Nothing
    // here waits for real time, so the amount of audio captured is unrelated to the count.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            clock.advance(VoiceEnrollmentRecorder::kTickInterval);
    }
    // A folder that does not exist yet gives an empty list as well, so an empty result means no
    // take is on disk, whatever the reason.
    QStringList takeFiles() const { return QDir(folder).entryList({ QStringLiteral("vell-enroll-*") }, QDir::Files); }
};

// The bytes of the multipart part named `name`.
std::optional<QByteArray> multipartPart(const RecordedRequest& request, const QByteArray& name)
{
    // The boundary is read from behind "boundary=" (9 characters) to the end of the header, so it
    // has to be unquoted and the last parameter. In the body a delimiter is that value with two
    // dashes in front.
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    const QByteArray boundary = "--" + type.mid(at + 9);
    const QList<QByteArray> parts = request.body.split('\n');
    Q_UNUSED(parts);
    qsizetype start = 0;
    while ((start = request.body.indexOf(boundary, start)) >= 0) {
        start += boundary.size();
        const qsizetype headersEnd = request.body.indexOf("\r\n\r\n", start);
        // No blank line follows the closing delimiter, so the search ends here when no part
        // matched.
        if (headersEnd < 0)
            break;
        const QByteArray headers = request.body.mid(start, headersEnd - start);
        const qsizetype next = request.body.indexOf("\r\n" + boundary, headersEnd);
        // The quotes around the name make it match as a whole: "person" does not find "person_id".
        // The content starts after the 4 bytes of the blank line and ends before the CRLF that
        // belongs to the next delimiter. With the blank line at 120 and that CRLF at 1000, it is
        // the 876 bytes from 124.
        if (headers.contains("name=\"" + name + "\""))
            return request.body.mid(headersEnd + 4, next - headersEnd - 4);
    }
    return std::nullopt;
}

// Root mean square of the samples as a fraction of full scale: 3000 and -3000 give 3000 / 32767,
// about 0.09, and silence gives 0. It expects 16-bit samples right behind a plain 44-byte header.
// A file with a header and no samples gives 0 instead of a division by zero.
double rms(const QByteArray& wav)
{
    const auto* samples = reinterpret_cast<const std::int16_t*>(wav.constData() + 44);
    const qsizetype count = (wav.size() - 44) / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) / 32767.0 : 0;
}

TEST_F(VoiceTest, ASpokenTakeIsUploadedAsOneSixteenKilohertzMonoWavPartWithSpeechInIt)
{
    service.on("POST", "/api/voice-enrollment").reply(200, kEnrollment);
    const QString speech = TonePlayer::writeSpeechWav(dir.path(), QStringLiteral("Hi, I am setting up Vell Desk"));
    ASSERT_FALSE(speech.isEmpty());
    auto take = recorder();
    ASSERT_TRUE(startAndWait(*take)) << take->errorMessage().value_or(QString()).toStdString();
    ASSERT_EQ(takeFiles().size(), 1);
    // The recording is a person's voice, so the file must be readable and writable by its owner
    // alone, and the folder closed to other users.
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(QDir(folder).filePath(takeFiles()[0])).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_TRUE(TonePlayer::play(qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK"), speech));
    // The phrase has reached the file: at least a second of 16 kHz 16-bit audio.
    ASSERT_TRUE(FakeService::waitUntil([&] { return take->bytesWritten() >= 32000; }, 10000));
    // The ticks come after the wait for real audio, because stopping on tick count alone could
    // leave a take without the phrase. Fifty steps of 0.1 add up to slightly less than 5 in
    // doubles, so the length is expected just under the minimum here and over it one tick later.
    ticks(50);
    EXPECT_LT(take->elapsedSeconds(), 5.0);
    ticks(1);
    EXPECT_GE(take->elapsedSeconds(), 5.0);
    take->stop();
    ASSERT_EQ(take->state(), State::recorded);
    ASSERT_TRUE(take->recordedData());
    EXPECT_TRUE(takeFiles().isEmpty()) << "the file is read into memory and deleted";

    int advanced = 0;
    awaitTask(take->submitTake(api.get(), [&] { ++advanced; }));
    const auto requests = service.requests("POST", "/api/voice-enrollment");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(multipartPart(requests[0], "display_name"));
    EXPECT_FALSE(multipartPart(requests[0], "person_id"));
    EXPECT_TRUE(requests[0].body.contains("filename=\"enrollment.wav\""));
    EXPECT_TRUE(requests[0].body.contains("Content-Type: audio/wav"));
    const auto audio = multipartPart(requests[0], "audio");
    ASSERT_TRUE(audio);
    ASSERT_GT(audio->size(), 44 + 32000);
    EXPECT_EQ(audio->left(4), "RIFF");
    // WAV fields are little-endian. The cast to quint8 keeps bytes of 0x80 and above from being
    // sign-extended: 0x80 0x3E at offset 24 becomes 0x80 | 0x3E << 8 = 16000. Offset 22 holds the
    // channel count and 34 the bits per sample.
    auto u16 = [&](int at) { return quint16(quint8((*audio)[at])) | quint16(quint8((*audio)[at + 1])) << 8; };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    EXPECT_EQ(u16(22), 1) << "mono";
    EXPECT_EQ(u32(24), 16000u);
    EXPECT_EQ(u16(34), 16) << "16-bit";
    // The limit is about 164 out of 32767, which a file of pure silence, at 0, cannot reach.
    EXPECT_GT(rms(*audio), 0.005) << "the phrase is in the take";
    EXPECT_EQ(advanced, 1);
    // A successful upload advances once and drops the take, so the same recording cannot be
    // submitted again from this state.
    EXPECT_EQ(take->state(), State::idle);
    EXPECT_FALSE(take->recordedData());
    EXPECT_FALSE(take->errorMessage()) << take->errorMessage().value_or(QString()).toStdString();
}

TEST_F(VoiceTest, TheTakeStopsByItselfAtTwentySecondsAndAFailedUploadKeepsIt)
{
    service.on("POST", "/api/voice-enrollment").reply(500, R"({"detail":"enrollment failed"})");
    OnboardingVoiceSetupSlide page(*language, *appSettings, recorder().release(), [this] { return api.get(); });
    page.setHasMicrophonePermission(true);
    page.setActive(true);
    page.show();
    VoiceEnrollmentRecorder& take = page.recorder();
    int offerChanges = 0;
    // Connected after the page is active and shown, so the count covers just the changes from the
    // recording onwards.
    QObject::connect(&page, &OnboardingVoiceSetupSlide::takeOfferChanged, [&] { ++offerChanges; });
    ASSERT_TRUE(startAndWait(take));
    // 199 ticks are 19.9 s, one short of the limit; the next one ends the take without a call to
    // stop().
    ticks(199);
    EXPECT_EQ(take.state(), State::recording);
    EXPECT_FALSE(page.offersTake());
    ticks(1);
    ASSERT_EQ(take.state(), State::recorded);
    EXPECT_EQ(page.statusLine(), "Recorded 20s. Re-record or submit.");
    // The flow's own Continue steps aside for "Use this take" while it shows.
    EXPECT_TRUE(page.offersTake());
    EXPECT_EQ(offerChanges, 1);
    EXPECT_EQ(child<QProgressBar>(page, QStringLiteral("onboarding-voice-progress"))->value(), 1000);
    ASSERT_TRUE(take.recordedData());
    // A copy made before the upload, to show that a failure leaves the very same bytes for another
    // try.
    const QByteArray bytes = *take.recordedData();
    awaitTask(take.submitTake(api.get(), [] { ADD_FAILURE() << "a failed upload does not advance"; }));
    EXPECT_EQ(take.state(), State::recorded);
    EXPECT_EQ(take.recordedData(), bytes);
    ASSERT_TRUE(take.errorMessage());
    EXPECT_TRUE(child<QLabel>(page, QStringLiteral("onboarding-voice-error"))->isVisibleTo(&page));
    // Plain text keeps a label from rendering markup that an error message may contain.
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("onboarding-voice-error"))->textFormat(), Qt::PlainText);
}

TEST_F(VoiceTest, AShortTakeIsRefusedAndATakeDestroyedMidwayFreesTheMicrophoneAndItsFile)
{
    {
        auto take = recorder();
        ASSERT_TRUE(startAndWait(*take));
        // 4.9 s is one tick below the minimum. The refusal comes before any request is sent and
        // keeps the take in the recorded state.
        ticks(49);
        take->stop();
        EXPECT_NEAR(take->elapsedSeconds(), 4.9, 1e-9);
        awaitTask(take->submitTake(api.get(), [] {}));
        EXPECT_EQ(take->errorMessage(), "Record at least 5 seconds before submitting.");
        EXPECT_EQ(take->state(), State::recorded);
        EXPECT_TRUE(service.requests().isEmpty());
        take->stop();
        EXPECT_EQ(take->state(), State::recorded) << "stop outside a take changes nothing";
        ASSERT_TRUE(startAndWait(*take));
        EXPECT_FALSE(take->recordedData()) << "a new take drops the old one";
        EXPECT_EQ(takeFiles().size(), 1);
    }
    settle();
    EXPECT_TRUE(takeFiles().isEmpty()) << "the partial take is deleted";
    // Taking a lease and giving it back shows that the host still serves others after a recorder
    // was destroyed in the middle of a take.
    auto lease = awaitTask(host->acquireLease());
    awaitTask(host->releaseLease(lease.id));
}

TEST_F(VoiceTest, StopWhileTheMicrophoneOpensCallsTheTakeOff)
{
    auto take = recorder();
    take->start();
    ASSERT_TRUE(take->isStarting());
    // A stop before recording has begun has nothing to keep, so it leads to idle and not to
    // recorded.
    take->stop();
    EXPECT_FALSE(take->isStarting());
    EXPECT_EQ(take->state(), State::idle);
    EXPECT_TRUE(takeFiles().isEmpty());
    // The microphone's answer comes later and starts nothing.
    FakeService::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(take->state(), State::idle);
    EXPECT_FALSE(take->recordedData());
    EXPECT_TRUE(takeFiles().isEmpty());
    settle();
    auto lease = awaitTask(host->acquireLease());
    awaitTask(host->releaseLease(lease.id));
    // A take after that starts as usual.
    ASSERT_TRUE(startAndWait(*take));
    take->stop();
    EXPECT_EQ(take->state(), State::recorded);
}

TEST_F(VoiceTest, LeftoverTakesAreRemovedAndStartFailuresLeaveTheStateAsItWas)
{
    QDir().mkpath(folder);
    QFile leftover(QDir(folder).filePath(QStringLiteral("vell-enroll-OLD.wav")));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    auto take = recorder();
    EXPECT_TRUE(takeFiles().isEmpty());

    // A regular file stands where a parent folder would have to be, so the takes folder cannot be
    // created, whatever rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VoiceEnrollmentRecorder unwritable(host.get(), clock, dir.filePath(QStringLiteral("file/takes")));
    unwritable.start();
    // Checked without waiting: a folder that cannot be used is reported before start() returns,
    // unlike a microphone failure.
    EXPECT_EQ(unwritable.state(), State::idle);
    ASSERT_TRUE(unwritable.errorMessage());
    EXPECT_TRUE(unwritable.errorMessage()->startsWith(QStringLiteral("Microphone error: ")));

    // Declared before the recorder that points to it, so it is destroyed after it. The wait below
    // is longer than the backend's own 1 s limit, and the failed start must also leave no file
    // behind.
    AudioEngineHost deadHost(std::make_shared<PulseDeviceBackend>(1s, SoundServer::deadAddress()));
    VoiceEnrollmentRecorder noServer(&deadHost, clock, folder);
    noServer.start();
    FakeService::waitUntil([&] { return !noServer.isStarting(); }, 8000);
    EXPECT_EQ(noServer.state(), State::idle);
    EXPECT_EQ(noServer.errorMessage(), "Could not start the microphone.");
    EXPECT_TRUE(takeFiles().isEmpty());
}

// The gate holds the reply back until the page is destroyed, so the answer arrives for an upload
// whose page no longer exists.
TEST_F(VoiceTest, ASubmissionThatEndsAfterThePageIsGoneAdvancesNothing)
{
    auto gate = std::make_shared<FakeGate>();
    service.on("POST", "/api/voice-enrollment").reply(FakeResponse::json(200, kEnrollment).after(gate));
    int advanced = 0;
    auto page = std::make_unique<OnboardingVoiceSetupSlide>(
        *language, *appSettings, recorder().release(), [this] { return api.get(); });
    QObject::connect(page.get(), &OnboardingVoiceSetupSlide::advanceRequested, [&] { ++advanced; });
    page->setHasMicrophonePermission(true);
    ASSERT_TRUE(startAndWait(page->recorder()));
    // 6 s, above the 5 s minimum, so that useTake() really uploads.
    ticks(60);
    page->recorder().stop();
    page->useTake();
    EXPECT_EQ(page->statusLine(), "Uploading voice signature…");
    // The page may go only once the request has reached the service; otherwise there would be no
    // late reply to test.
    ASSERT_TRUE(service.waitForRequests(1));
    page.reset();
    gate->open();
    FakeService::waitUntil([] { return false; }, 300);
    EXPECT_EQ(advanced, 0);
}

TEST_F(VoiceTest, ThePageDisablesTheMicrophoneWithoutPermissionAndLeavingItDiscardsARunningTake)
{
    int advanced = 0;
    OnboardingVoiceSetupSlide page(*language, *appSettings, recorder().release(), [this] { return api.get(); });
    QObject::connect(&page, &OnboardingVoiceSetupSlide::advanceRequested, [&] { ++advanced; });
    page.setActive(true);
    page.show();
    auto* mic = child<QPushButton>(page, QStringLiteral("onboarding-voice-mic"));
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_EQ(page.statusLine(), "Grant microphone access first");
    page.setHasMicrophonePermission(true);
    EXPECT_TRUE(mic->isEnabled());
    EXPECT_EQ(page.statusLine(), "Press the mic to start");
    page.toggleRecording();
    FakeService::waitUntil([&] { return !page.recorder().isStarting(); }, 5000);
    ASSERT_EQ(page.recorder().state(), State::recording);
    // 3.2 s of recording is shown as whole seconds, rounded down to 3.
    ticks(32);
    EXPECT_EQ(page.statusLine(), "Recording… 3s / 20s");
    // The status line must follow a language change during a take, without another tick.
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(page.statusLine(), "Запись… 3 c / 20 c");
    page.setActive(false);
    // Leaving the page gives idle and not recorded: the running take is thrown away, not finished.
    EXPECT_EQ(page.recorder().state(), State::idle);
    EXPECT_TRUE(takeFiles().isEmpty());
    page.setActive(true);
    page.skip();
    EXPECT_EQ(advanced, 1);
}

TEST(RealPermissionCheckTest, TheSoundServerGrantsTheMicrophoneAndADeadOneNeedsSettings)
{
    if (!hasSoundServer())
        GTEST_SKIP() << "needs the test sound server";
    using Policy = OnboardingPermissionPrimaryActionPolicy;
    // Weak pointers let the test watch both backends without keeping them alive. Each shared
    // pointer is moved into its probe, so the test holds no reference of its own.
    std::weak_ptr<PulseDeviceBackend> live, dead;
    {
        auto backend = std::make_shared<PulseDeviceBackend>(2s);
        live = backend;
        LinuxPermissionProbe probe(std::move(backend));
        EXPECT_TRUE(awaitTask(probe.requestMicrophoneAccess()));
        EXPECT_EQ(Policy::microphoneStatus(probe.microphoneStatus()), Policy::MicrophoneStatus::granted);
    }
    {
        auto backend = std::make_shared<PulseDeviceBackend>(1s, SoundServer::deadAddress());
        dead = backend;
        LinuxPermissionProbe probe(std::move(backend));
        EXPECT_FALSE(awaitTask(probe.requestMicrophoneAccess()));
        EXPECT_EQ(Policy::microphoneStatus(probe.microphoneStatus()), Policy::MicrophoneStatus::settingsRequired);
    }
    // The queries the probes started on their own end as well, and with them
    // each server connection and its audio thread.
    EXPECT_TRUE(FakeService::waitUntil([&] { return live.expired() && dead.expired(); }, 5000));
}

// A sound server that names its default input only once `gate` opens, and
// notes whether it was destroyed while a question still waited on it.
class GatedInputBackend final : public AudioDeviceBackend {
public:
    GatedInputBackend(std::shared_ptr<FakeGate> gate, std::shared_ptr<bool> destroyedWhileAsked)
        : m_gate(std::move(gate))
        , m_destroyedWhileAsked(std::move(destroyedWhileAsked))
    {
    }
    // A count above zero means that a suspended defaultInput() would resume in a destroyed object.
    // The flag lives outside the backend so that it can be read afterwards.
    ~GatedInputBackend() override
    {
        if (m_waiting > 0)
            *m_destroyedWhileAsked = true;
    }
    QCoro::Task<AudioDeviceInfo> defaultInput() override
    {
        ++m_waiting;
        // A signal emitted earlier is not delivered again, so awaiting it on an open gate could
        // wait forever. The count goes down only after resuming, which touches this object and
        // therefore needs it alive.
        if (!m_gate->isOpen())
            co_await qCoro(m_gate.get(), &FakeGate::opened);
        --m_waiting;
        AudioDeviceInfo input;
        input.name = "mic";
        co_return input;
    }
    QCoro::Task<AudioOutputInfo> defaultOutput() override
    {
        // The unreachable co_return makes this function a coroutine, so the error reaches whoever
        // awaits the task instead of being thrown by the call itself. openStream() does the same.
        throw AudioDeviceError(AudioDeviceError::Kind::deviceUnavailable, QStringLiteral("no output"));
        co_return {};
    }
    QCoro::Task<std::unique_ptr<AudioDeviceStream>> openStream(AudioDeviceStreamRequest) override
    {
        throw AudioDeviceError(AudioDeviceError::Kind::deviceUnavailable, QStringLiteral("no streams"));
        co_return std::unique_ptr<AudioDeviceStream>();
    }
    AudioDeviceSubscription observeChanges(std::function<void()>) override { return {}; }

private:
    std::shared_ptr<FakeGate> m_gate;
    std::shared_ptr<bool> m_destroyedWhileAsked;
    int m_waiting = 0;
};

// The probe asks the server as it is made, with nobody awaiting the answer:
// a probe gone before the answer leaves the server to that question, which
// ends with it.
TEST(LinuxPermissionProbeTest, AQuestionStillOpenKeepsItsServerUntilAnswered)
{
    auto gate = std::make_shared<FakeGate>();
    auto destroyedWhileAsked = std::make_shared<bool>(false);
    auto backend = std::make_shared<GatedInputBackend>(gate, destroyedWhileAsked);
    const std::weak_ptr<GatedInputBackend> server = backend;
    {
        LinuxPermissionProbe probe(std::move(backend));
    }
    // The probe is gone and the test gave its reference away, so the open question alone keeps the
    // backend alive.
    EXPECT_FALSE(server.expired());
    gate->open();
    EXPECT_TRUE(FakeService::waitUntil([&] { return server.expired(); }, 5000));
    EXPECT_FALSE(*destroyedWhileAsked);
}

TEST(RealPermissionCheckTest, TheSystemAudioCheckHearsTheNullSinksMonitorAndNothingWithoutAServer)
{
    if (!hasSoundServer())
        GTEST_SKIP() << "needs the test sound server";
    // An idle null sink renders ahead in blocks of up to 2 s, so its monitor's
    // first buffer may come that late, and later on a loaded machine: the
    // check is given time enough to tell audio from none, not a slow start.
    EXPECT_TRUE(awaitTask(runSystemAudioPreflight(std::make_shared<PulseDeviceBackend>(2s), 10.0)));
    // Starts as true, so the check passes only if the preflight answers false or throws; both
    // count as hearing nothing.
    bool answer = true;
    try {
        answer = awaitTask(
            runSystemAudioPreflight(std::make_shared<PulseDeviceBackend>(1s, SoundServer::deadAddress()), 3.0));
    } catch (const std::exception&) {
        answer = false;
    }
    EXPECT_FALSE(answer);
}

} // namespace
} // namespace vell::test

namespace vell::test {
namespace {

TEST(DevServiceVoiceTest, TheDevelopmentServiceAnswersASignedInVoiceSampleAndRefusesStrangers)
{
    DevService service;
    QNetworkAccessManager network;
    APIClient client(service.baseUrl(), std::nullopt, &network);
    // Two seconds of silence: 64000 bytes at 16000 samples a second and 2 bytes a sample. The
    // duration expected below follows from this.
    const QByteArray wav = AudioFileWriter::makeWAVHeader(16000, 1, 64000) + QByteArray(64000, '\0');
    const QString name = QStringLiteral("enrollment.wav");
    const QString type = QStringLiteral("audio/wav");
    // The client has no access token yet, so the service must refuse the same sample that it
    // accepts after login.
    EXPECT_THROW(awaitTask(client.account().enrollVoice(wav, name, type)), APIError);
    const auto account = service.seededAccount();
    const auto tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
    client.setAccessToken(QString::fromStdString(tokens.accessToken));
    const auto enrolled = awaitTask(client.account().enrollVoice(wav, name, type));
    EXPECT_NEAR(enrolled.durationS, 2.0, 0.1);
    EXPECT_FALSE(enrolled.voiceprintId.empty());
}

} // namespace
} // namespace vell::test
