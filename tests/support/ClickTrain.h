#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/AudioDeviceBackend.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vell::test {

// A train of short clicks at irregular gaps, so that a click heard by one
// source can never be paired with the wrong click of the other: what the
// dual capture's alignment is measured with.

// A 48 kHz stereo WAV in `folder`: a quiet hum that wakes the null sinks,
// then 5 ms bursts of 1 kHz at 0.9 of full scale at the train's gaps. Empty
// when it cannot be written.
QString writeClickTrain(const QString& folder);
// How many clicks the train holds.
std::size_t clickTrainClicks();

// The onsets, in seconds, of the clicks in `samples`: the first sample above
// 0.2 after at least 0.3 s below it.
std::vector<double> clickOnsets(const std::vector<float>& samples, double rate);

// For each onset of `a`, how much later (ms) the nearest onset of `b` lies.
std::vector<double> pairedOffsetsMs(const std::vector<double>& a, const std::vector<double>& b);

// The two channels of a dual capture, collected until its stream ends.
struct TwoChannels {
    std::vector<float> microphone;
    std::vector<float> system;
    bool ended = false;
};

// Shared with the collector: a stream that ends only when its capture is
// destroyed resumes the collector after the caller's scope is gone.
QCoro::Task<void> collectChannels(AudioBufferStream stream, std::shared_ptr<TwoChannels> out);

// The test server with its default output answered only after `delay`: a
// system side that takes that much longer than the microphone to start, as a
// busy server or session manager makes it. With a `microphone`, the
// microphone records that source in place of the default one; with an
// `output`, that sink of the server stands for the default output, and no
// other output is listed (none is kept in standby); without one, the
// server's own default and outputs are answered.
class SlowOutputBackend final : public AudioDeviceBackend {
public:
    SlowOutputBackend(std::shared_ptr<AudioDeviceBackend> inner, std::chrono::milliseconds delay,
        std::string microphone = {}, std::string output = {});
    QCoro::Task<AudioDeviceInfo> defaultInput() override;
    QCoro::Task<AudioOutputInfo> defaultOutput() override;
    QCoro::Task<std::vector<AudioOutputInfo>> outputs() override;
    QCoro::Task<std::unique_ptr<AudioDeviceStream>> openStream(AudioDeviceStreamRequest request) override;
    AudioDeviceSubscription observeChanges(std::function<void()> handler) override;

private:
    std::shared_ptr<AudioDeviceBackend> m_inner;
    std::chrono::milliseconds m_delay;
    std::string m_microphone;
    std::string m_output;
};

} // namespace vell::test
