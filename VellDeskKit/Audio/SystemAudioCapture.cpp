/*
 * Records what the default output plays by reading its monitor source. start() finds the output,
 * picks a format, prepares the tap and opens the stream. Buffers then go from the stream's
 * callback into the tap for conversion and set shared flags, which the watchdog and the wait
 * methods read. Each start() takes a new run number, by which callbacks left from an earlier run
 * recognise that they are stale. stopCapture() is the common way out for stop(), a restart, a lost
 * input and destruction.
 */
#include "Audio/SystemAudioCapture.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioLog.h"
#include "Audio/DefaultMonitorStream.h"
#include "Audio/SystemAudioCaptureError.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace vell {

namespace {

// With full scale at 1.0 this is 20 * log10(1e-6) = -120 dB, so only practically digital silence
// counts as inaudible.
constexpr float kAudibleThreshold = 1e-6F;
constexpr auto kWaitPollInterval = std::chrono::milliseconds(100);

// Looks at channel 0 alone and returns at the first sample above the threshold. A buffer that
// yields no float samples counts as silent.
bool firstChannelIsAudible(const PCMBuffer& buffer)
{
    const float* samples = buffer.floatChannelData(0);
    if (!samples)
        return false;
    for (std::uint32_t i = 0; i < buffer.frameLength(); ++i) {
        if (std::fabs(samples[i]) > kAudibleThreshold)
            return true;
    }
    return false;
}

// Prefers the detail text of a device error, since the result becomes the detail of another error
// that brings its own description.
QString describe(const std::exception& error)
{
    if (const auto* device = dynamic_cast<const AudioDeviceError*>(&error))
        return device->detail().isEmpty() ? device->localizedDescription() : device->detail();
    return describeException(error);
}

} // namespace

SystemAudioCapture::SystemAudioCapture(
    std::shared_ptr<AudioDeviceBackend> backend, AudioCaptureConfig config, Clock& clock)
    : m_backend(std::move(backend))
    , m_config(config)
    , m_clock(clock)
{
}

SystemAudioCapture::~SystemAudioCapture()
{
    // No stateChanged() comes from here: stopCapture() leaves signals to its callers.
    if (m_isCapturing)
        stopCapture();
    else
        m_stream.reset();
}

// Takes the first source that knows both its rate and its channel count. A monitor with 44100 Hz
// but 0 channels is passed over, and a sink with 48000 Hz and 2 channels is used instead. The
// server default has only a rate, so two channels are assumed for it.
SystemAudioCapture::NativeFormat SystemAudioCapture::chooseNativeFormat(const AudioOutputInfo& output)
{
    using Source = NativeFormat::Source;
    if (output.monitor && output.monitor->sampleRate > 0 && output.monitor->channelCount > 0)
        return { output.monitor->sampleRate, output.monitor->channelCount, Source::monitor };
    if (output.sink.sampleRate > 0 && output.sink.channelCount > 0)
        return { output.sink.sampleRate, output.sink.channelCount, Source::outputDevice };
    if (output.serverDefaultRate > 0)
        return { output.serverDefaultRate, 2, Source::serverDefault };
    return { 48000, 2, Source::assumed };
}

// The bus decides before the api, as it says more: api "alsa" on bus "usb" gives "usb", not
// "built-in". A bus missing from the table keeps its name behind "transport_" and does not fall
// through to the api. The device class matters only when neither of them gave an answer.
QString SystemAudioCapture::transportName(const AudioDeviceInfo& device)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> buses { {
        { "usb", "usb" },
        { "pci", "pci" },
        { "bluetooth", "bluetooth" },
        { "firewire", "firewire" },
        { "ieee1394", "firewire" },
        { "thunderbolt", "thunderbolt" },
        { "isa", "built-in" },
    } };
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> apis { {
        { "bluez", "bluetooth" },
        { "raop", "airplay" },
        { "alsa", "built-in" },
    } };
    for (const auto& [key, name] : buses) {
        if (device.bus == key)
            return QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
    if (!device.bus.empty())
        return QStringLiteral("transport_") + QString::fromStdString(device.bus);
    for (const auto& [key, name] : apis) {
        if (device.api == key)
            return QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
    if (device.deviceClass == "abstract" || device.deviceClass == "filter")
        return QStringLiteral("virtual");
    return QStringLiteral("unknown");
}

QCoro::Task<void> SystemAudioCapture::start()
{
    if (m_isCapturing) {
        qCInfo(loggers::systemAudio(), "[SysAudio] startCapture called while already capturing -- stopping first");
        stopCapture();
    }
    m_isPaused = false;
    m_flags->clear();
    // Compared again once the stream has opened: if another start() ran during the wait, m_run has
    // moved on and this call gives up its stream.
    const std::uint64_t run = ++m_run;

    AudioOutputInfo output;
    try {
        output = co_await m_backend->defaultOutput();
    } catch (const std::exception& error) {
        throw SystemAudioCaptureError(SystemAudioCaptureError::Kind::failedToGetDefaultOutput, describe(error));
    }
    const QString deviceName = QString::fromStdString(output.sink.name);
    qCInfo(loggers::systemAudio(), "[SysAudio] Default output device: %s", qUtf8Printable(deviceName));
    // A format could still be chosen without a monitor, but the stream needs the monitor's name as
    // its source.
    if (!output.monitor)
        throw SystemAudioCaptureError(SystemAudioCaptureError::Kind::failedToCreateTap,
            QStringLiteral("the output device has no monitor source"));
    qCInfo(loggers::systemAudio(), "[SysAudio] Monitor source: %s", output.monitor->name.c_str());

    const NativeFormat native = chooseNativeFormat(output);
    using Source = NativeFormat::Source;
    // The branches differ only in what they log; the capture goes on with the chosen values in
    // each case.
    if (native.source == Source::monitor) {
        qCInfo(loggers::systemAudio(), "[SysAudio] Tap format: %fHz, %uch", native.sampleRate, native.channelCount);
    } else {
        qCCritical(loggers::systemAudio(), "[SysAudio] Monitor format unknown, trying the output device's format...");
        if (native.source == Source::outputDevice)
            qCInfo(loggers::systemAudio(), "[SysAudio] Output device format: %fHz, %uch", native.sampleRate,
                native.channelCount);
        else if (native.source == Source::serverDefault)
            qCCritical(loggers::systemAudio(),
                "[SysAudio] Using default output device sample rate: %fHz, assuming %uch", native.sampleRate,
                native.channelCount);
        else
            qCCritical(loggers::systemAudio(), "[SysAudio] All format queries failed, assuming %fHz %uch",
                native.sampleRate, native.channelCount);
    }

    auto processor = CaptureAudioProcessor::create(m_config.sampleRate, m_config.channelCount);
    if (!processor)
        throw AudioCaptureError(AudioCaptureError::Kind::invalidFormat);
    // The tap gets its processor before the stream is opened, because buffers can arrive while the
    // open is still being awaited.
    m_tap->begin(std::move(*processor));

    AudioDeviceStreamRequest request
        = captureStreamRequest(m_config, native.sampleRate, native.channelCount, output.monitor->sixteenBitSamples);
    request.sourceName = output.monitor->name;
    // Copies of m_tap and m_flags are captured instead of `this`, so the callback does not read
    // members of the capture.
    request.onBuffer = [tap = m_tap, flags = m_flags](const PCMBuffer& buffer) {
        if (buffer.frameLength() == 0)
            return;
        // Set before the conversion and for silent buffers too: it tells that the stream delivers,
        // not that something is playing.
        flags->bufferReceived.store(true);
        auto converted = tap->process(buffer);
        // Once sound has been found, the flag spares later buffers the sample scan.
        if (converted && !flags->audioReceived.load() && firstChannelIsAudible(*converted))
            flags->audioReceived.store(true);
    };
    // The stream calls this from inside itself: the capture closes it on a
    // later turn of the loop (a call that finds the capture gone is dropped).
    request.onEnded = [this, run] {
        QMetaObject::invokeMethod(
            this, [this, run] { handleInputLost(run); }, Qt::QueuedConnection);
    };

    // Taken before the wait, because the capture may be destroyed during it and its members may
    // then no longer be read.
    auto alive = m_lifetime.alive();
    std::unique_ptr<AudioDeviceStream> stream;
    try {
        stream = co_await DefaultMonitorStream::open(m_backend, std::move(request));
    } catch (const std::exception& error) {
        throw SystemAudioCaptureError(SystemAudioCaptureError::Kind::failedToStartDevice, describe(error));
    }
    // `alive` has to be tested first, since reading m_run is valid only while the object exists.
    if (!alive || run != m_run)
        co_return; // destroyed or restarted meanwhile: the stream closes here
    m_stream = std::move(stream);
    m_isCapturing = true;
    qCInfo(loggers::systemAudio(), "[SysAudio] System audio capture started");
    Q_EMIT stateChanged();

    const QString transport = transportName(output.sink);
    CrashReporting::addBreadcrumb(QStringLiteral("audio.system"), QStringLiteral("system audio capture started"),
        CrashLevel::info,
        CrashReporting::Extras {
            { QStringLiteral("deviceUID"), deviceName },
            { QStringLiteral("transport"), transport },
            { QStringLiteral("nativeSR"), native.sampleRate },
            { QStringLiteral("nativeCh"), int(native.channelCount) },
        });
    scheduleWatchdog(deviceName, transport);
}

// Notes once in the log and the breadcrumbs that no audible sample came within the delay. It
// neither stops the capture nor schedules itself again.
void SystemAudioCapture::scheduleWatchdog(const QString& deviceName, const QString& transport)
{
    if (m_watchdog)
        m_clock.cancel(m_watchdog);
    auto alive = m_lifetime.alive();
    m_watchdog = m_clock.scheduleAfter(silenceWatchdogDelay, [this, alive, run = m_run, deviceName, transport] {
        // After a restart m_watchdog belongs to the new run, so a timer of the earlier run leaves
        // before it could clear that id.
        if (!alive || run != m_run)
            return;
        m_watchdog = 0;
        if (!m_isCapturing || m_flags->audioReceived.load())
            return;
        // A monitor is silent while nothing plays: that is no fault.
        qCInfo(loggers::systemAudio(), "[SysAudio] No sound from the output in the first 3 seconds of capture");
        CrashReporting::addBreadcrumb(QStringLiteral("audio.system"),
            QStringLiteral("system audio tap produced no audible samples in 3s"), CrashLevel::warning,
            CrashReporting::Extras {
                { QStringLiteral("deviceUID"), deviceName }, { QStringLiteral("transport"), transport } });
    });
}

QCoro::Task<void> SystemAudioCapture::pause()
{
    if (!m_isCapturing || m_isPaused)
        co_return;
    if (!m_stream)
        throw SystemAudioCaptureError(SystemAudioCaptureError::Kind::missingIOProc);
    try {
        // The stream is corked before the tap and m_isPaused change. If that throws, the capture
        // still counts as running and pause() can be called again.
        co_await m_stream->setCorked(true);
    } catch (const std::exception& error) {
        throw SystemAudioCaptureError(SystemAudioCaptureError::Kind::failedToStopDevice, describe(error));
    }
    m_tap->setPaused(true);
    m_isPaused = true;
    qCInfo(loggers::systemAudio(), "[SysAudio] System audio capture paused");
    Q_EMIT stateChanged();
}

QCoro::Task<void> SystemAudioCapture::resume()
{
    if (!m_isCapturing || !m_isPaused)
        co_return;
    if (!m_stream)
        throw SystemAudioCaptureError(SystemAudioCaptureError::Kind::missingIOProc);
    try {
        // As in pause(), a failure here leaves the paused state untouched, so resume() can be
        // repeated.
        co_await m_stream->setCorked(false);
    } catch (const std::exception& error) {
        throw SystemAudioCaptureError(SystemAudioCaptureError::Kind::failedToStartDevice, describe(error));
    }
    m_tap->setPaused(false);
    m_isPaused = false;
    qCInfo(loggers::systemAudio(), "[SysAudio] System audio capture resumed");
    Q_EMIT stateChanged();
}

QCoro::Task<void> SystemAudioCapture::stop()
{
    // Stopping an idle capture emits nothing, as its state did not change.
    if (stopCapture())
        Q_EMIT stateChanged();
    co_return;
}

void SystemAudioCapture::handleInputLost(std::uint64_t run)
{
    // This call was queued, so the run it belongs to may have been stopped or replaced before it
    // is delivered.
    if (run != m_run || !m_isCapturing)
        return;
    qCWarning(loggers::systemAudio(), "[SysAudio] Monitor stream ended by the audio server");
    // Everything is torn down before the two signals, so a slot that looks at the state finds the
    // capture stopped.
    stopCapture("input lost", AudioDeviceError::inputLost(QStringLiteral("monitor stream ended")));
    Q_EMIT inputLost();
    Q_EMIT stateChanged();
}

// Returns whether a capture was running, which tells the caller if there is a change to announce.
// `failure` is handed to the tap as the cause of the end, and `reason` appears only in the logged
// summary.
bool SystemAudioCapture::stopCapture(const char* reason, std::exception_ptr failure)
{
    if (!m_isCapturing) {
        m_isPaused = false;
        return false;
    }
    qCInfo(loggers::systemAudio(), "[SysAudio] Stopping system audio capture...");
    // The stream is closed before the tap is ended and the flags are cleared, so that late buffers
    // do not arrive behind them.
    m_stream.reset();
    if (m_watchdog) {
        m_clock.cancel(m_watchdog);
        m_watchdog = 0;
    }
    m_isCapturing = false;
    m_isPaused = false;
    const auto stats = m_tap->end(std::move(failure));
    if (stats)
        AudioDeviceTap::logSummary(loggers::systemAudio(), "[SysAudio]", reason, *stats);
    m_flags->clear();
    qCInfo(loggers::systemAudio(), "[SysAudio] System audio capture stopped");
    return true;
}

// True once a non-empty buffer has arrived, even a silent one; false when the timeout passes
// first.
QCoro::Task<bool> SystemAudioCapture::waitForAudio(Clock::Duration timeout)
{
    return waitForFlag(m_flags->bufferReceived, timeout);
}

// Unlike waitForAudio(), this needs a sample above the threshold, so it times out while nothing
// plays.
QCoro::Task<bool> SystemAudioCapture::waitForAudibleAudio(Clock::Duration timeout)
{
    return waitForFlag(m_flags->audioReceived, timeout);
}

// Polls the flag, sleeping at most 100 ms at a time and never past the deadline. A timeout of 250
// ms checks at about 0, 100, 200 and 250 ms; a timeout of zero checks and returns without
// sleeping.
QCoro::Task<bool> SystemAudioCapture::waitForFlag(const std::atomic<bool>& flag, Clock::Duration timeout)
{
    // The flags outlive the capture for as long as this wait holds them.
    const auto flags = m_flags;
    // With the clock and the flags held locally, the loop does not touch the capture's members
    // after a sleep.
    Clock& clock = m_clock;
    const Clock::Duration deadline = clock.now() + timeout;
    while (true) {
        if (flag.load())
            co_return true;
        // Read once more, as the flag may have been set between the check above and the look at
        // the clock.
        if (clock.now() >= deadline)
            co_return flag.load();
        try {
            const Clock::Duration pause = std::min<Clock::Duration>(kWaitPollInterval, deadline - clock.now());
            // Nothing cancels this token, so the wait ends only through the flag or the deadline.
            CancellationToken never;
            co_await sleepFor(pause, never, clock);
        } catch (const std::exception&) {
            // A broken sleep does not end the wait.
        }
    }
}

} // namespace vell
