// The dictation engine on a real desktop: the hotkey held through XTest on a
// private Xvfb, the test sound server's microphone, the fake provider and
// the development service on loopback, the paste into the tests' text-field
// program. Run under scripts/with-test-services.
//  - Release to text: from the key's release to the text in the field, what
//    the user waits for; and the application's own part of it, less the
//    tail wait the engine sleeps by design and the provider's finish (from
//    its Finalize to its close, with the session's drain). Clean-up is off,
//    so no service call lies on the road. Each beside a bare XTest Ctrl+V of
//    the same text into the same field. p50 and p95. The same whole wait
//    into mousepad (GTK 3, read back over AT-SPI), beside the same bare
//    paste into it.
//  - Press to first audio: from the moment push-to-talk starts (the key
//    going down plus the hold the watcher waits for) to the dictation
//    holding the first buffer captured after that moment. Warm: the engine
//    runs (its pre-roll holds only what came before), beside a bare libpulse
//    record stream of the same format and fragment size, already open, from
//    a moment to its first fragment captured after it. Cold: the engine torn
//    down, so its stream opens as the dictation starts (as after the input
//    was lost, or on a press before the start-up pre-warm finished), beside
//    the same bare stream opened at a moment, to its first fragment.
#include "Audio/AudioEngineHost.h"
#include "Client/AccountClient.h"
#include "Core/AppSettings.h"
#include "Dictation/Engine/DesktopDictationPlatform.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Models/UpdateSettingsRequest.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "Platform/PulseDeviceBackend.h"
#include "Platform/X11DesktopSession.h"
#include "Platform/X11KeyMonitor.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/DevService.h"
#include "support/GrantedPermissionProbe.h"
#include "support/ProviderFinish.h"
#include "support/RealTimeWait.h"
#include "support/TextFieldClient.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using vell::bench::Better;
using vell::bench::percentile;
using State = vell::DictationEngine::State;

constexpr int kRounds = 12;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Whether a buffer's audio was captured after `moment`: a buffer that
// straddles it counts as after it when its last sample was captured after
// it, so the first such buffer holds the first audio of the moment. None
// for a buffer nobody timed.
std::optional<bool> capturedAfter(const vell::PCMBuffer& buffer, Clock::time_point moment)
{
    const auto captured = buffer.captureTime();
    if (!captured || buffer.frameLength() == 0)
        return std::nullopt;
    const auto last = *captured
        + std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(buffer.frameLength() - 1) / buffer.format().sampleRate));
    return last > moment;
}

// The desktop platform, noting when the dictation first held audio captured
// after `after`, in the pre-roll its lease starts with or in the live
// buffers that follow.
class TimedPlatform final : public vell::DictationPlatform {
public:
    explicit TimedPlatform(vell::DictationPlatform& inner)
        : m_inner(inner)
    {
    }
    std::optional<Clock::time_point> after; // none: nothing is timed
    std::optional<Clock::time_point> firstAudio;
    double nativeRate = 16000;
    bool fromPreRoll = false;
    bool untimed = false; // a buffer came without a capture time

    void arm(Clock::time_point moment)
    {
        after = moment;
        firstAudio.reset();
        fromPreRoll = false;
        untimed = false;
    }
    bool isMicrophoneAuthorised() override { return m_inner.isMicrophoneAuthorised(); }
    QCoro::Task<void> preWarm() override { co_await m_inner.preWarm(); }
    QCoro::Task<void> shutdownAudio() override { co_await m_inner.shutdownAudio(); }
    QCoro::Task<vell::AudioEngineHost::Lease> acquireLease() override
    {
        auto lease = co_await m_inner.acquireLease();
        if (lease.nativeInputFormat)
            nativeRate = lease.nativeInputFormat->sampleRate;
        if (!after)
            co_return lease;
        for (const auto& buffer : lease.preRoll) {
            if (note(buffer)) {
                fromPreRoll = true;
                co_return lease;
            }
        }
        auto [relayed, continuation] = vell::makeAudioBufferStream();
        relay(std::move(lease.buffers), continuation, this);
        lease.buffers = std::move(relayed);
        co_return lease;
    }
    static QCoro::Task<void> relay(vell::AudioBufferStream from, vell::AudioBufferContinuation to, TimedPlatform* timed)
    {
        try {
            while (auto buffer = co_await from.next()) {
                timed->note(*buffer);
                to.yield(std::move(*buffer));
            }
            to.finish();
        } catch (...) {
            to.finish(std::current_exception());
        }
    }
    QCoro::Task<void> releaseLease(vell::Uuid id) override { co_await m_inner.releaseLease(id); }
    std::shared_ptr<vell::ProviderSession> makeProviderSession(
        const vell::RealtimeTranscriptionSessionConfig& config, const QStringList& keyTerms) override
    {
        return m_inner.makeProviderSession(config, keyTerms);
    }
    QCoro::Task<std::optional<vell::TargetApplication>> frontApplication() override
    {
        co_return co_await m_inner.frontApplication();
    }
    QCoro::Task<std::optional<vell::DictationCleanupContext>> captureContext(
        std::optional<vell::TargetApplication> target, bool textboxWanted) override
    {
        co_return co_await m_inner.captureContext(std::move(target), textboxWanted);
    }
    void prepareInsertion(std::optional<vell::TargetApplication> target) override
    {
        m_inner.prepareInsertion(std::move(target));
    }
    QCoro::Task<void> insertText(QString text, std::optional<vell::TargetApplication> target) override
    {
        co_await m_inner.insertText(std::move(text), std::move(target));
    }
    void playSound(const QString&) override { }
    QString dataFolder() override { return m_inner.dataFolder(); }

private:
    // True once the first audio after the moment is held.
    bool note(const vell::PCMBuffer& buffer)
    {
        if (firstAudio || !after)
            return bool(firstAudio);
        const auto later = capturedAfter(buffer, *after);
        if (!later) {
            untimed = true;
            return false;
        }
        if (*later)
            firstAudio = Clock::now();
        return *later;
    }

    vell::DictationPlatform& m_inner;
};

// Everything one run needs, signed in and listening for the hotkey.
struct Rig {
    QTemporaryDir dir;
    vell::test::XvfbDisplay display;
    vell::test::TextFieldClient field;
    // The GTK 3 editor dictated into instead of the field, when asked for.
    QProcess mousepad;
    std::unique_ptr<vell::AtspiAccessibilityReader> readBack;
    vell::test::DevService service;
    std::unique_ptr<vell::APIClient> client;
    std::unique_ptr<vell::Defaults> defaults;
    std::unique_ptr<vell::AppSettings> appSettings;
    std::unique_ptr<vell::LanguageManager> language;
    std::unique_ptr<vell::AudioEngineHost> host;
    vell::test::GrantedPermissionProbe permissions;
    std::unique_ptr<vell::X11DesktopSession> desktop;
    std::unique_ptr<vell::AtspiAccessibilityReader> accessibility;
    std::unique_ptr<vell::X11KeyMonitor> keys;
    std::unique_ptr<vell::GlobalHotkeyManager> hotkeys;
    std::unique_ptr<vell::DesktopDictationPlatform> platform;
    std::unique_ptr<TimedPlatform> timed;
    std::unique_ptr<vell::DictationFileWriter> writer;
    std::unique_ptr<vell::DictationHistoryStore> history;
    std::unique_ptr<vell::DictationManager> manager;
    std::string failure;

    ~Rig()
    {
        if (manager)
            manager->disable();
        manager.reset();
        if (host) {
            // A shutdown that fails still ends the rig; the run goes on.
            try {
                vell::test::awaitTask(host->shutdown());
            } catch (...) {
                qWarning("the audio host did not shut down cleanly");
            }
        }
        if (mousepad.state() != QProcess::NotRunning) {
            mousepad.kill();
            mousepad.waitForFinished(3000);
        }
    }

    // The target's text as it stands now.
    QString text()
    {
        if (mousepad.state() == QProcess::NotRunning) {
            field.waitForText([](const QString&) { return true; }, 0);
            return field.text();
        }
        const auto focused = vell::test::awaitTask(
            readBack->focusedText(mousepad.processId(), vell::TextWindow { 1 << 20, 1 << 20, 1 << 20 }));
        return focused ? focused->before + focused->selected + focused->after : QString();
    }

    bool startMousepad()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
            return fail("mousepad is not installed (scripts/setup test)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            env.insert(QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name)));
        env.remove(QStringLiteral("NO_AT_BRIDGE"));
        mousepad.setProcessEnvironment(env);
        mousepad.setProcessChannelMode(QProcess::MergedChannels);
        mousepad.setStandardOutputFile(QProcess::nullDevice());
        mousepad.start(QStringLiteral("mousepad"), { QStringLiteral("--disable-server") });
        if (!mousepad.waitForStarted(5000))
            return fail("mousepad did not start");
        readBack = std::make_unique<vell::AtspiAccessibilityReader>(vell::AtspiWorker::shared());
        const bool editing = vell::test::spinUntilTrue(
            [&] {
                return vell::test::awaitTask(readBack->focusedText(mousepad.processId(), vell::TextWindow {}))
                    .has_value();
            },
            20000)
                                 .has_value();
        return editing || fail("mousepad's text never had the focus over AT-SPI");
    }

    bool start(const QString& transcript, bool accessibleField = true, bool intoMousepad = false)
    {
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
            return fail("no test sound server (run under scripts/with-test-services)");
        if (!display.isRunning() || !display.startWindowManager())
            return fail("no private Xvfb with openbox");
        if (intoMousepad) {
            if (!startMousepad())
                return false;
        } else {
            vell::test::TextFieldClient::Options options;
            options.accessible = accessibleField;
            if (!field.start(display.name(), options))
                return fail("the text-field program did not come up on a private Xvfb with openbox");
            field.focus();
            if (!field.waitUntilActive())
                return fail("the field's window is not active");
        }
        service.realtime().onAudio = nullptr;
        service.realtime().setFinalizeTranscript(transcript);
        client = std::make_unique<vell::APIClient>(service.baseUrl());
        const auto account = service.seededAccount();
        try {
            const auto tokens
                = vell::test::awaitTask(client->account().login(account.email, account.password, std::nullopt));
            client->setAccessToken(QString::fromStdString(tokens.accessToken));
            // No service call on the road from the key to the field.
            vell::UpdateSettingsRequest update;
            update.dictationCleanupLevel = "none";
            vell::test::awaitTask(client->account().updateSettings(update));
        } catch (const std::exception&) {
            return fail("sign-in at the development service failed");
        }
        defaults = std::make_unique<vell::Defaults>(
            dir.path() + QStringLiteral("/settings.ini"), QStringList { QStringLiteral("bench") });
        language = std::make_unique<vell::LanguageManager>(*defaults, QStringLiteral("global"));
        appSettings = std::make_unique<vell::AppSettings>(*defaults);
        host = std::make_unique<vell::AudioEngineHost>(std::make_shared<vell::PulseDeviceBackend>());
        desktop = std::make_unique<vell::X11DesktopSession>(display.name());
        accessibility = std::make_unique<vell::AtspiAccessibilityReader>(vell::AtspiWorker::shared());
        keys = std::make_unique<vell::X11KeyMonitor>(display.name());
        hotkeys = std::make_unique<vell::GlobalHotkeyManager>(
            *keys, [] { return true; }, vell::Clock::system());
        vell::DesktopDictationPlatform::Parts parts;
        parts.audio = host.get();
        parts.permissions = &permissions;
        parts.desktop = desktop.get();
        parts.accessibility = accessibility.get();
        parts.dataFolder = dir.path();
        platform = std::make_unique<vell::DesktopDictationPlatform>(std::move(parts));
        timed = std::make_unique<TimedPlatform>(*platform);
        writer = std::make_unique<vell::DictationFileWriter>();
        history = std::make_unique<vell::DictationHistoryStore>(*writer, dir.path() + QStringLiteral("/history"));
        manager = std::make_unique<vell::DictationManager>(*timed, *hotkeys, *appSettings, *language);
        manager->attachStores({ history.get(), nullptr, nullptr });
        manager->preferences().setCleanupLevel(QStringLiteral("none"));
        manager->configure(
            *client, [] { return true; }, [] { return QString(); });
        if (!vell::test::spinUntilTrue([&] { return host->isPreWarmed() && keys->isRunning(); }))
            return fail("the audio engine or the key monitor did not start");
        // The test server's microphone is virtual: its first audio can come
        // a second or two after its stream opened, and a press before it would
        // time a dictation that heard nothing.
        if (!vell::test::spinUntilTrue([&] { return host->preRollFrameCount() > 0; }, 10000))
            return fail("the microphone gave no audio");
        vell::test::spinUntilTrue([] { return false; }, 500); // the prefetched session
        return true;
    }

    bool fail(std::string why)
    {
        failure = std::move(why);
        return false;
    }
};

// Presses Ctrl+V, or holds and releases a key, through XTest on its own connection.
class Keys {
public:
    explicit Keys(const QByteArray& displayName)
        : m_display(XOpenDisplay(displayName.constData()))
    {
    }
    ~Keys()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }
    void key(KeySym symbol, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), down ? True : False, CurrentTime);
        XFlush(m_display);
    }
    void paste()
    {
        key(XK_Control_L, true);
        key(XK_v, true);
        key(XK_v, false);
        key(XK_Control_L, false);
    }

private:
    Display* m_display = nullptr;
};

void quietInfoLogs()
{
    if (qEnvironmentVariableIsSet("VELLDESK_BENCH_LOGS"))
        return;
    QLoggingCategory::setFilterRules(
        QStringLiteral("is.dumari.velldesk.*.info=false\nis.dumari.velldesk.*.debug=false\nqt.*=false"));
}

// The whole wait from the release, or the application's own part of it,
// into the text-field program or mousepad.
void releaseToText(benchmark::State& state, bool wholeWait, bool intoMousepad)
{
    quietInfoLogs();
    const QString transcript = QStringLiteral("dictated words for the bench");
    Rig rig;
    if (!rig.start(transcript, true, intoMousepad)) {
        vell::bench::skipRepetition(state, rig.failure.c_str());
        return;
    }
    Keys keys(rig.display.name());
    auto& provider = rig.service.realtime();
    std::vector<double> ours, reference, tails, finishes, owns;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            keys.key(XK_Super_R, true);
            if (!vell::test::spinUntilTrue([&] { return rig.manager->state() == State::listening; })) {
                state.SkipWithError("the dictation did not start listening");
                return;
            }
            vell::test::spinUntilTrue([] { return false; }, 300);
            const QString before = rig.text();
            vell::bench::ProviderFinish finish(provider);
            const auto released = Clock::now();
            keys.key(XK_Super_R, false);
            const auto finalize = finish.waitForFinalize();
            if (!finalize) {
                // A dictation that sent no audio closes without a Finalize.
                const int audio = provider.connections().empty() ? 0 : provider.connections().back().audioFrameCount();
                const std::string why = "no provider connection was finalized (the newest got " + std::to_string(audio)
                    + " audio frames)";
                state.SkipWithError(why.c_str());
                return;
            }
            const auto closed = finish.waitForClose();
            const auto shown = vell::test::spinUntilTrue([&] {
                const QString now = rig.text();
                return now.size() > before.size() && now.endsWith(transcript);
            });
            if (!closed) {
                state.SkipWithError("the dictation's provider connection was not closed");
                return;
            }
            if (!shown) {
                const std::string why = "the dictated text did not reach the field: \"" + rig.text().toStdString()
                    + "\" " + rig.manager->error().value_or(QString()).toStdString();
                state.SkipWithError(why.c_str());
                return;
            }
            vell::test::spinUntilTrue([&] { return rig.manager->state() == State::idle; });
            // The tail wait the engine sleeps before it finishes, at the input's native rate.
            const double tail
                = double(vell::dictationTailWait(vell::DictationManager::kTailFrames, rig.timed->nativeRate));
            const double total = millisecondsBetween(released, *shown);
            const double providerFinish = millisecondsBetween(*finalize, *closed);
            const double own = std::max(0.0, total - providerFinish - tail);
            ours.push_back(wholeWait ? total : own);
            tails.push_back(tail);
            finishes.push_back(providerFinish);
            owns.push_back(own);

            // The same text by a bare paste.
            if (!vell::test::awaitTask(rig.desktop->setClipboardText(transcript))) {
                state.SkipWithError("the clipboard could not be taken");
                return;
            }
            const QString beforeBare = rig.text();
            const auto start = Clock::now();
            keys.paste();
            const auto pasted = vell::test::spinUntilTrue([&] { return rig.text().size() > beforeBare.size(); });
            if (!pasted) {
                state.SkipWithError("the bare paste did not reach the field");
                return;
            }
            reference.push_back(millisecondsBetween(start, *pasted));
        }
    }
    vell::bench::reportFigure(state, percentile(ours, 0.5), percentile(reference, 0.5),
        wholeWait ? "ms p50 release to text" : "ms p50 own part", "bare XTest Ctrl+V", Better::lower);
    state.counters["ours_p95"] = percentile(ours, 0.95);
    state.counters["reference_p95"] = percentile(reference, 0.95);
    // Where the whole wait goes (medians).
    state.counters["tail_wait_ms"] = percentile(tails, 0.5);
    state.counters["provider_finish_ms"] = percentile(finishes, 0.5);
    state.counters["own_part_ms"] = percentile(owns, 0.5);
}

// Arg 0: the whole wait from the release; arg 1: the application's own part.
void ReleaseToTextInTheField(benchmark::State& state)
{
    releaseToText(state, state.range(0) == 0, false);
}
BENCHMARK(ReleaseToTextInTheField)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A GTK 3 program, whose direct AT-SPI connection once froze the engine:
// the whole wait from the release, each text read back over AT-SPI (as the
// bare paste's is).
void ReleaseToTextInMousepad(benchmark::State& state)
{
    releaseToText(state, true, true);
}
BENCHMARK(ReleaseToTextInMousepad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A bare libpulse record stream from the default source in the format and
// fragment size the engine asks for (the source's own rate and channels,
// 32-bit float, AudioEngineHost::tapBufferSize frames a fragment, latency
// adjusted to it), on a server connection made beforehand. Its deliveries
// are timed as the capture path times its blocks: frame 0 was captured no
// later than the earliest delivery less the frames up to it, less what the
// server holds back in the stream's queue; so "captured after a moment"
// means the same on both sides.
class BareRecordStream {
public:
    BareRecordStream() = default;
    BareRecordStream(const BareRecordStream&) = delete;
    BareRecordStream& operator=(const BareRecordStream&) = delete;
    ~BareRecordStream()
    {
        close();
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

    // Connects and learns the default source's format.
    bool connect()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "velldesk-bench");
        if (!m_context || pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        pa_context_set_state_callback(m_context, &BareRecordStream::onContextState, this);
        const bool ready = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
            && waitUntilReady([this] { return pa_context_get_state(m_context); }, PA_CONTEXT_READY,
                [](pa_context_state_t state) { return PA_CONTEXT_IS_GOOD(state); });
        bool answered = false;
        if (ready) {
            pa_operation* operation = pa_context_get_source_info_by_name(
                m_context, "@DEFAULT_SOURCE@",
                [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                    auto* self = static_cast<BareRecordStream*>(userdata);
                    if (eol == 0 && info)
                        self->m_spec = { PA_SAMPLE_FLOAT32NE, info->sample_spec.rate, info->sample_spec.channels };
                    else
                        self->m_answered = true;
                    pa_threaded_mainloop_signal(self->m_loop, 0);
                },
                this);
            while (operation && !m_answered)
                pa_threaded_mainloop_wait(m_loop);
            if (operation)
                pa_operation_unref(operation);
            answered = m_spec.rate > 0 && m_spec.channels > 0;
        }
        pa_threaded_mainloop_unlock(m_loop);
        return ready && answered;
    }

    // Opens the stream and waits until it records.
    bool open()
    {
        close();
        {
            std::lock_guard lock(m_mutex);
            m_deliveries.clear();
        }
        m_frames = 0;
        m_origin.reset();
        m_heldBack = 0;
        pa_threaded_mainloop_lock(m_loop);
        m_stream = pa_stream_new(m_context, "velldesk-bench", &m_spec, nullptr);
        bool ready = m_stream != nullptr;
        if (ready) {
            pa_stream_set_state_callback(m_stream, &BareRecordStream::onStreamState, this);
            pa_stream_set_read_callback(m_stream, &BareRecordStream::onRead, this);
            pa_buffer_attr attributes;
            attributes.maxlength = std::uint32_t(-1);
            attributes.tlength = std::uint32_t(-1);
            attributes.prebuf = std::uint32_t(-1);
            attributes.minreq = std::uint32_t(-1);
            attributes.fragsize = std::uint32_t(vell::AudioEngineHost::tapBufferSize * pa_frame_size(&m_spec));
            ready = pa_stream_connect_record(m_stream, nullptr, &attributes,
                        pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED))
                >= 0;
        }
        ready = ready
            && waitUntilReady([this] { return pa_stream_get_state(m_stream); }, PA_STREAM_READY,
                [](pa_stream_state_t state) { return PA_STREAM_IS_GOOD(state); });
        pa_threaded_mainloop_unlock(m_loop);
        return ready;
    }

    void close()
    {
        if (!m_stream)
            return;
        pa_threaded_mainloop_lock(m_loop);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(std::exchange(m_stream, nullptr));
        pa_threaded_mainloop_unlock(m_loop);
    }

    // When the first delivery whose last frame was captured after `moment`
    // came; none within the timeout. A moment before the stream opened
    // takes its first delivery.
    std::optional<Clock::time_point> firstCapturedAfter(Clock::time_point moment, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_mutex);
        std::optional<Clock::time_point> found;
        m_delivered.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& delivery : m_deliveries) {
                if (delivery.lastCaptured > moment) {
                    found = delivery.at;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    struct Delivery {
        Clock::time_point at;
        Clock::time_point lastCaptured;
    };

    // With the loop locked: waits on its signals until the state is ready or has failed.
    template <typename GetState, typename State, typename IsGood>
    bool waitUntilReady(GetState getState, State ready, IsGood isGood)
    {
        for (;;) {
            const State state = getState();
            if (state == ready)
                return true;
            if (!isGood(state))
                return false;
            pa_threaded_mainloop_wait(m_loop);
        }
    }

    static void onContextState(pa_context*, void* userdata)
    {
        pa_threaded_mainloop_signal(static_cast<BareRecordStream*>(userdata)->m_loop, 0);
    }
    static void onStreamState(pa_stream*, void* userdata)
    {
        pa_threaded_mainloop_signal(static_cast<BareRecordStream*>(userdata)->m_loop, 0);
    }
    static void onRead(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<BareRecordStream*>(userdata);
        const std::uint64_t before = self->m_frames;
        const std::size_t frameBytes = pa_frame_size(&self->m_spec);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            self->m_frames += bytes / frameBytes;
            pa_stream_drop(stream);
        }
        if (self->m_frames == before)
            return;
        const auto now = Clock::now();
        const double rate = self->m_spec.rate;
        const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
        const double bound = seconds - double(self->m_frames) / rate;
        self->m_origin = self->m_origin ? std::min(*self->m_origin, bound) : bound;
        // Asked as the capture path asks it: once the first audio is out, and a second on.
        const auto second = std::uint64_t(rate);
        if (before == 0 || (before < second && self->m_frames >= second)) {
            if (pa_operation* operation = pa_context_get_source_output_info(
                    pa_stream_get_context(stream), pa_stream_get_index(stream),
                    [](pa_context*, const pa_source_output_info* info, int eol, void* owner) {
                        if (eol == 0 && info && info->buffer_usec < 1000000)
                            static_cast<BareRecordStream*>(owner)->m_heldBack = double(info->buffer_usec) / 1e6;
                    },
                    self))
                pa_operation_unref(operation);
        }
        const double last = *self->m_origin - self->m_heldBack + double(self->m_frames - 1) / rate;
        const Delivery delivery { now,
            Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(last))) };
        {
            std::lock_guard lock(self->m_mutex);
            self->m_deliveries.push_back(delivery);
        }
        self->m_delivered.notify_all();
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_sample_spec m_spec {};
    bool m_answered = false;
    // The loop's thread alone, or under its lock.
    std::uint64_t m_frames = 0;
    std::optional<double> m_origin; // steady-clock seconds of frame 0
    double m_heldBack = 0;
    std::mutex m_mutex;
    std::condition_variable m_delivered;
    std::vector<Delivery> m_deliveries;
};

// Waits a random part of a fragment's period, so that a moment taken next
// does not come at the same point of the sound server's cycle every round:
// the rounds follow the event loop, which wakes as audio arrives.
void somewhereInTheCycle(std::mt19937& random)
{
    std::uniform_int_distribution<int> microseconds(0, 50000);
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
}

// One round of the dictation: holds the key until the dictation held its
// first audio after the moment push-to-talk started, then cancels it. The
// time from that moment, or none.
std::optional<double> pressToFirstAudio(Rig& rig, Keys& keys, std::mt19937& random)
{
    somewhereInTheCycle(random);
    const auto pressed = Clock::now();
    // The watcher starts push-to-talk this long after it saw the key go down.
    const auto started
        = pressed + std::chrono::duration_cast<Clock::duration>(vell::GlobalHotkeyManager::kHoldThreshold);
    rig.timed->arm(started);
    keys.key(XK_Super_R, true);
    const bool reached = vell::test::spinUntilTrue([&] { return rig.timed->firstAudio.has_value(); }).has_value();
    vell::test::spinUntilTrue([&] { return rig.manager->state() == State::listening; });
    keys.key(XK_Escape, true);
    keys.key(XK_Escape, false);
    keys.key(XK_Super_R, false);
    vell::test::spinUntilTrue([&] { return rig.manager->state() == State::idle; });
    rig.timed->after.reset();
    if (!reached)
        return std::nullopt;
    return millisecondsBetween(started, *rig.timed->firstAudio);
}

// Warm: the engine running; cold: its stream opened by the dictation.
void PressToFirstAudio(benchmark::State& state, bool cold)
{
    quietInfoLogs();
    Rig rig;
    if (!rig.start(QStringLiteral("first audio"))) {
        vell::bench::skipRepetition(state, rig.failure.c_str());
        return;
    }
    Keys keys(rig.display.name());
    BareRecordStream bare;
    if (!bare.connect() || (!cold && !bare.open())) {
        vell::bench::skipRepetition(state, "the bare libpulse record stream did not open");
        return;
    }
    // A cold round opens a stream on both sides: fewer of them.
    const int rounds = cold ? 6 : kRounds;
    std::vector<double> ours, reference;
    int preRolled = 0;
    std::mt19937 random(44);
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (cold) {
                vell::test::awaitTask(rig.host->shutdown());
                if (rig.host->isPreWarmed()) {
                    state.SkipWithError("the audio engine did not stop");
                    return;
                }
                vell::test::spinUntilTrue([] { return false; }, 300);
            }
            const auto ms = pressToFirstAudio(rig, keys, random);
            if (rig.timed->untimed) {
                state.SkipWithError("a buffer of the dictation carried no capture time");
                return;
            }
            if (!ms) {
                state.SkipWithError("no audio captured after the press reached the dictation");
                return;
            }
            if (rig.timed->fromPreRoll)
                ++preRolled;
            // The bare stream, measured the same way from a moment of its
            // own; cold, with nothing else recording from the source, as
            // the engine's stream opened.
            if (cold)
                vell::test::awaitTask(rig.host->shutdown());
            somewhereInTheCycle(random);
            const auto moment = Clock::now();
            if (cold && !bare.open()) {
                state.SkipWithError("the bare libpulse record stream did not open");
                return;
            }
            const auto fragment = bare.firstCapturedAfter(moment);
            if (cold)
                bare.close();
            if (!fragment) {
                state.SkipWithError("the bare libpulse record stream delivered nothing");
                return;
            }
            const double bareMs = millisecondsBetween(moment, *fragment);
            ours.push_back(*ms);
            reference.push_back(bareMs);
            vell::test::spinUntilTrue([] { return false; }, 200);
        }
    }
    // No spread of its own: a round's ratio is noise by design (the moment
    // falls anywhere in a period on either side), so the summary takes the
    // spread of the medians over the repetitions.
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), "ms",
        cold ? "bare libpulse stream opened at the moment: its first fragment"
             : "bare libpulse stream already open: its first fragment captured after the moment",
        Better::lower);
    state.counters["rounds_with_pre_roll"] = preRolled;
    state.counters["ours_p95"] = percentile(ours, 0.95);
    state.counters["reference_p95"] = percentile(reference, 0.95);
}
BENCHMARK_CAPTURE(PressToFirstAudio, warm, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PressToFirstAudio, cold, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the press to the first audio frame at the provider, less the hold the
// watcher waits for before push-to-talk starts: into a field on the
// accessibility bus, whose context is read while the dictation starts, beside
// the same into a field without AT-SPI on the same display, round by round.
void PressToAudioAtTheProvider(benchmark::State& state)
{
    quietInfoLogs();
    Rig rig;
    if (!rig.start(QStringLiteral("first words"))) {
        vell::bench::skipRepetition(state, rig.failure.c_str());
        return;
    }
    vell::test::TextFieldClient plain;
    vell::test::TextFieldClient::Options options;
    options.title = QStringLiteral("Field without AT-SPI");
    options.accessible = false;
    if (!plain.start(rig.display.name(), options)) {
        vell::bench::skipRepetition(state, "the field without AT-SPI did not come up");
        return;
    }
    Keys keys(rig.display.name());
    auto& provider = rig.service.realtime();
    std::optional<Clock::time_point> firstFrame;
    provider.onAudio = [&](int, const QByteArray&) {
        if (!firstFrame)
            firstFrame = Clock::now();
    };
    const double hold = double(
        std::chrono::duration_cast<std::chrono::milliseconds>(vell::GlobalHotkeyManager::kHoldThreshold).count());
    const auto pressToAudio = [&](vell::test::TextFieldClient& field) -> std::optional<double> {
        field.focus();
        if (!field.waitUntilActive())
            return std::nullopt;
        vell::test::spinUntilTrue([] { return false; }, 300);
        firstFrame.reset();
        const auto pressed = Clock::now();
        keys.key(XK_Super_R, true);
        const bool reached = vell::test::spinUntilTrue([&] { return firstFrame.has_value(); }).has_value();
        vell::test::spinUntilTrue([&] { return rig.manager->state() == State::listening; });
        keys.key(XK_Escape, true);
        keys.key(XK_Escape, false);
        keys.key(XK_Super_R, false);
        vell::test::spinUntilTrue([&] { return rig.manager->state() == State::idle; });
        if (!reached)
            return std::nullopt;
        return millisecondsBetween(pressed, *firstFrame) - hold;
    };
    std::vector<double> ours, reference;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const auto withAtspi = pressToAudio(rig.field);
            const auto without = pressToAudio(plain);
            if (!withAtspi || !without) {
                state.SkipWithError("no audio reached the provider, or a field did not take the focus");
                provider.onAudio = nullptr;
                return;
            }
            ours.push_back(*withAtspi);
            reference.push_back(*without);
        }
    }
    provider.onAudio = nullptr;
    vell::bench::reportFigure(state, percentile(ours, 0.5), percentile(reference, 0.5),
        "ms p50 press to audio at the provider", "the same into a field without AT-SPI", Better::lower);
    state.counters["ours_p95"] = percentile(ours, 0.95);
    state.counters["reference_p95"] = percentile(reference, 0.95);
}
BENCHMARK(PressToAudioAtTheProvider)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
