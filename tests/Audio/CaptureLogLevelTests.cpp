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

// The captures' faults are told at error level: a second start, a resume
// the server refuses, buffers the capture had to drop, and a monitor whose
// format had to be guessed.
TEST(CaptureLogLevels, FaultsOfTheCapturesAreErrors)
{
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<test::FakeAudioDeviceBackend>&)> run;
        const char16_t* line;
    };
    const Case cases[] = {
        { "microphone started twice",
            [](const std::shared_ptr<test::FakeAudioDeviceBackend>& backend) {
                MicrophoneCapture mic(backend);
                test::awaitTask(mic.start());
                test::awaitTask(mic.start());
                test::awaitTask(mic.stop());
            },
            u"[Mic] startRecording called while already recording — stopping first" },
        { "microphone resume refused",
            [](const std::shared_ptr<test::FakeAudioDeviceBackend>& backend) {
                MicrophoneCapture mic(backend);
                test::awaitTask(mic.start());
                test::awaitTask(mic.pause());
                backend->lastStream()->failCork = true;
                EXPECT_THROW(test::awaitTask(mic.resume()), AudioDeviceError);
                EXPECT_TRUE(mic.isPaused());
                test::awaitTask(mic.stop());
            },
            u"[Mic] Engine resume failed" },
        { "an empty microphone buffer",
            [](const std::shared_ptr<test::FakeAudioDeviceBackend>& backend) {
                MicrophoneCapture mic(backend);
                test::awaitTask(mic.start());
                backend->lastStream()->push(*PCMBuffer::allocate(*AudioFormat::planarFloat(48000, 2), 16));
                VirtualClock::drainEvents();
                test::awaitTask(mic.stop());
            },
            u"[Mic] Capture summary (stop): received=1, yielded=0, empty=1" },
        { "a monitor of no known format",
            [](const std::shared_ptr<test::FakeAudioDeviceBackend>& backend) {
                backend->output->monitor->sampleRate = 0;
                backend->output->sink.sampleRate = 0;
                backend->output->serverDefaultRate = 0;
                SystemAudioCapture capture(backend);
                test::awaitTask(capture.start());
                test::awaitTask(capture.stop());
            },
            u"[SysAudio] All format queries failed, assuming 48000.000000Hz 2ch" },
        { "a monitor read at the server's rate",
            [](const std::shared_ptr<test::FakeAudioDeviceBackend>& backend) {
                backend->output->monitor->sampleRate = 0;
                backend->output->sink.sampleRate = 0;
                SystemAudioCapture capture(backend);
                test::awaitTask(capture.start());
                test::awaitTask(capture.stop());
            },
            u"[SysAudio] Using default output device sample rate: 44100.000000Hz, assuming 2ch" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto backend = std::make_shared<test::FakeAudioDeviceBackend>();
        const test::LogCapture logs;
        c.run(backend);
        EXPECT_TRUE(logs.containsAt(QtCriticalMsg, c.line)) << logs.text().toStdString();
    }
    // The unknown monitor format opens the fallbacks, also at error level.
    const auto backend = std::make_shared<test::FakeAudioDeviceBackend>();
    const test::LogCapture logs;
    backend->output->monitor->sampleRate = 0;
    SystemAudioCapture capture(backend);
    test::awaitTask(capture.start());
    test::awaitTask(capture.stop());
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"[SysAudio] Monitor format unknown"));
    EXPECT_TRUE(logs.containsAt(QtInfoMsg, u"[SysAudio] Output device format: 48000.000000Hz, 2ch"));
}
