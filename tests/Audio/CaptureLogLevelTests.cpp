/*
 * Provokes one capture fault per table row and checks that its log line appears at critical level.
 * withMicrophone and withSystemAudio build closures holding the common start and stop, so a row
 * adds just its own disturbance. The loop gives each row a fresh backend and a fresh log capture,
 * which keeps edits to the devices and lines logged by one row from reaching the next.
 */
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioTestSupport.h"
#include "Audio/MicrophoneCapture.h"
#include "Audio/SystemAudioCapture.h"
#include "CaptureFakeDevice.h"
#include "Foundation/Async/VirtualClock.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vell;

namespace {

using Backend = std::shared_ptr<test::FakeAudioDeviceBackend>;
using CaptureRun = std::function<void(const Backend&)>;

// A microphone capture started, put through `body`, and stopped.
CaptureRun withMicrophone(std::function<void(MicrophoneCapture&, test::FakeAudioDeviceBackend&)> body)
{
    // Captures `body` by copy, because the closure is run from the table long after this function
    // has returned.
    return [body](const Backend& backend) {
        MicrophoneCapture mic(backend);
        test::awaitTask(mic.start());
        body(mic, *backend);
        test::awaitTask(mic.stop());
    };
}

// A system audio capture started and stopped on an output whose formats
// `unknown` takes away.
CaptureRun withSystemAudio(std::function<void(AudioOutputInfo&)> unknown)
{
    return [unknown](const Backend& backend) {
        // The output is edited before the capture exists, so that start() already meets it without
        // its formats.
        unknown(*backend->output);
        SystemAudioCapture capture(backend);
        test::awaitTask(capture.start());
        test::awaitTask(capture.stop());
    };
}

} // namespace

// The captures' faults are told at error level: a second start, a resume
// the server refuses, buffers the capture had to drop, and a monitor whose
// format had to be guessed.
TEST(CaptureLogLevels, FaultsOfTheCapturesAreErrors)
{
    struct Case {
        const char* name;
        CaptureRun run;
        const char16_t* line;
    };
    const Case cases[] = {
        { "microphone started twice",
            withMicrophone([](MicrophoneCapture& mic, test::FakeAudioDeviceBackend&) { test::awaitTask(mic.start()); }),
            u"[Mic] startRecording called while already recording — stopping first" },
        { "microphone resume refused",
            withMicrophone([](MicrophoneCapture& mic, test::FakeAudioDeviceBackend& backend) {
                test::awaitTask(mic.pause());
                // Set only after the pause, since the fake then refuses corking as well as
                // uncorking.
                backend.lastStream()->failCork = true;
                EXPECT_THROW(test::awaitTask(mic.resume()), AudioDeviceError);
                // A refused resume must leave the capture paused, not half running.
                EXPECT_TRUE(mic.isPaused());
            }),
            u"[Mic] Engine resume failed" },
        { "an empty microphone buffer", withMicrophone([](MicrophoneCapture&, test::FakeAudioDeviceBackend& backend) {
             // Room for 16 frames, but the frame length is never set, so the block counts as
             // empty: one received, none yielded.
             backend.lastStream()->push(*PCMBuffer::allocate(*AudioFormat::planarFloat(48000, 2), 16));
             VirtualClock::drainEvents();
         }),
            u"[Mic] Capture summary (stop): received=1, yielded=0, empty=1" },
        { "a monitor of unknown format",
            withSystemAudio([](AudioOutputInfo& output) { output.monitor->sampleRate = 0; }),
            u"[SysAudio] Monitor format unknown" },
        { "a monitor read at the server's rate", withSystemAudio([](AudioOutputInfo& output) {
             // These rows take away one more rate each. Without the monitor's and the sink's, the
             // server's default of 44100 is used.
             output.monitor->sampleRate = 0;
             output.sink.sampleRate = 0;
         }),
            u"[SysAudio] Using default output device sample rate: 44100.000000Hz, assuming 2ch" },
        { "a monitor of no known format", withSystemAudio([](AudioOutputInfo& output) {
             // With the server's rate gone too, the last resort is 48000 Hz and two channels.
             output.monitor->sampleRate = 0;
             output.sink.sampleRate = 0;
             output.serverDefaultRate = 0;
         }),
            u"[SysAudio] All format queries failed, assuming 48000.000000Hz 2ch" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto backend = std::make_shared<test::FakeAudioDeviceBackend>();
        const test::LogCapture logs;
        c.run(backend);
        // The level is part of the check: the same text logged as a warning would fail.
        EXPECT_TRUE(logs.containsAt(QtCriticalMsg, c.line)) << logs.text().toStdString();
    }
}
