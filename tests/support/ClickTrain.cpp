/*
 * Writes a test sound of irregularly spaced clicks and measures how far apart two recordings of it
 * lie. The collector splits a stream into two sample vectors, onset detection turns each into
 * click times, and pairing gives the offsets between them. The detection threshold and quiet time
 * must fit the written amplitudes and gaps. A backend wrapper delays the default output's answer
 * and can substitute devices.
 */
#include "support/ClickTrain.h"

#include "Audio/AudioDeviceError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

namespace vell::test {

namespace {

// Seconds from one click's start to the next. Nearest-onset pairing stays right while the shift is
// under half the smallest gap, 0.275 s.
constexpr double kClickGaps[] = { 0.55, 0.8, 0.65, 0.9, 0.7 };
constexpr double kLeadSeconds = 0.3;

// Lowest byte first: 48000 (0xBB80) in four bytes becomes 80 BB 00 00.
void putLE(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

std::size_t clickTrainClicks()
{
    // One click comes before the first gap, so five gaps make six clicks.
    return std::size(kClickGaps) + 1;
}

QString writeClickTrain(const QString& folder)
{
    constexpr std::uint32_t rate = 48000;
    // Twice the lead: hum fills the first 0.3 s and silence the next, putting the first click at
    // 0.6 s. At 0.05 the hum stays below the onset threshold.
    std::vector<double> samples(std::size_t(kLeadSeconds * rate * 2), 0.0);
    for (std::size_t f = 0; f < std::size_t(kLeadSeconds * rate); ++f)
        samples[f] = 0.05 * std::sin(2 * std::numbers::pi * 200 * double(f) / rate);
    const auto click = [&] {
        for (std::uint32_t f = 0; f < rate / 200; ++f)
            samples.push_back(0.9 * std::sin(2 * std::numbers::pi * 1000 * f / rate));
    };
    click();
    for (double gap : kClickGaps) {
        // Gaps run from start to start, so the 240 frames of the click just written come off: 0.55
        // s is 26400 frames, leaving 26160 of silence.
        samples.resize(samples.size() + std::size_t(gap * rate) - rate / 200, 0.0);
        click();
    }
    samples.resize(samples.size() + rate / 2, 0.0);

    QByteArray data;
    for (double value : samples) {
        const auto sample = std::uint16_t(std::int16_t(std::lround(value * 32767)));
        putLE(data, sample, 2);
        putLE(data, sample, 2);
    }
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own eight leading bytes: 36 more header bytes plus the data.
    putLE(wav, std::uint32_t(36 + data.size()), 4);
    wav.append("WAVEfmt ");
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);
    putLE(wav, 2, 2);
    putLE(wav, rate, 4);
    putLE(wav, rate * 4, 4);
    putLE(wav, 4, 2);
    putLE(wav, 16, 2);
    wav.append("data");
    putLE(wav, std::uint32_t(data.size()), 4);
    wav.append(data);
    const QString path = QDir(folder).filePath(QStringLiteral("clicks.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

std::vector<double> clickOnsets(const std::vector<float>& samples, double rate)
{
    std::vector<double> onsets;
    // Starts a full second back so that a click at sample 0 still counts.
    std::ptrdiff_t last = -std::ptrdiff_t(rate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < 0.2F)
            continue;
        if (std::ptrdiff_t(i) - last > std::ptrdiff_t(0.3 * rate))
            onsets.push_back(double(i) / rate);
        // Moves with every loud sample, so the swings within one burst do not count as new onsets.
        last = std::ptrdiff_t(i);
    }
    return onsets;
}

// Offsets are signed, negative when `b` is earlier: 1.0 against 0.6 and 1.02 gives 20 ms. An empty
// `b` gives no offsets.
std::vector<double> pairedOffsetsMs(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> offsets;
    for (double onset : a) {
        if (b.empty())
            break;
        const auto nearest = std::min_element(
            b.begin(), b.end(), [&](double x, double y) { return std::fabs(x - onset) < std::fabs(y - onset); });
        offsets.push_back((*nearest - onset) * 1000);
    }
    return offsets;
}

QCoro::Task<void> collectChannels(AudioBufferStream stream, std::shared_ptr<TwoChannels> out)
{
    while (true) {
        // An error ends the collection just as the stream's end does, and `ended` is set either
        // way.
        auto next = co_await captured(stream.next());
        if (next.failed() || !next.value())
            break;
        const PCMBuffer& buffer = *next.value();
        const float* mic = buffer.floatChannelData(0);
        const float* system = buffer.floatChannelData(1);
        if (mic && system) {
            out->microphone.insert(out->microphone.end(), mic, mic + buffer.frameLength());
            out->system.insert(out->system.end(), system, system + buffer.frameLength());
        }
    }
    out->ended = true;
}

SlowOutputBackend::SlowOutputBackend(std::shared_ptr<AudioDeviceBackend> inner, std::chrono::milliseconds delay,
    std::string microphone, std::string output)
    : m_inner(std::move(inner))
    , m_delay(delay)
    , m_microphone(std::move(microphone))
    , m_output(std::move(output))
{
}

QCoro::Task<AudioDeviceInfo> SlowOutputBackend::defaultInput()
{
    return m_inner->defaultInput();
}

QCoro::Task<AudioOutputInfo> SlowOutputBackend::defaultOutput()
{
    co_await sleepFor(m_delay);
    if (m_output.empty())
        co_return co_await m_inner->defaultOutput();
    // Asks the inner backend, since this class's own outputs() answers an empty list once an
    // output is named.
    for (AudioOutputInfo& output : co_await m_inner->outputs())
        if (output.sink.name == m_output)
            co_return std::move(output);
    throw AudioDeviceError(AudioDeviceError::Kind::deviceUnavailable,
        QStringLiteral("the server has no output named ") + QString::fromStdString(m_output));
}

QCoro::Task<std::vector<AudioOutputInfo>> SlowOutputBackend::outputs()
{
    if (!m_output.empty())
        co_return std::vector<AudioOutputInfo>();
    co_return co_await m_inner->outputs();
}

QCoro::Task<std::unique_ptr<AudioDeviceStream>> SlowOutputBackend::openStream(AudioDeviceStreamRequest request)
{
    // The microphone records the default source; the system side names its monitor.
    if (request.sourceName.empty() && !m_microphone.empty())
        request.sourceName = m_microphone;
    return m_inner->openStream(std::move(request));
}

AudioDeviceSubscription SlowOutputBackend::observeChanges(std::function<void()> handler)
{
    return m_inner->observeChanges(std::move(handler));
}

} // namespace vell::test
