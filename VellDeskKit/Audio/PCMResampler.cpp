#include "Audio/PCMResampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <soxr.h>

namespace vell {

std::unique_ptr<PCMResampler> PCMResampler::create(
    const AudioFormat& sourceFormat, std::uint32_t channels, double sampleRate)
{
    if (!sourceFormat.isValid() || sourceFormat.sampleFormat != SampleFormat::float32)
        return nullptr;
    const auto target = AudioFormat::planarFloat(sampleRate, channels);
    if (!target)
        return nullptr;
    std::unique_ptr<PCMResampler> resampler(new PCMResampler(sourceFormat, *target));
    if (sourceFormat.sampleRate != sampleRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        // One thread: conversion runs on the caller's (audio) thread.
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        // Small transforms: by default the filter runs in blocks of up to
        // 2^17 points, and holds back up to one block (about 70 ms of
        // 48 kHz capture brought to 16 kHz) before it gives out what it took
        // in. 2^10 points give out the same samples a block at a time of
        // a few milliseconds, at no more cost.
        runtime.log2_large_dft_size = 10;
        resampler->m_soxr = soxr_create(sourceFormat.sampleRate, sampleRate, channels, &error, &io, &quality, &runtime);
        if (error || !resampler->m_soxr)
            return nullptr;
    }
    return resampler;
}

PCMResampler::PCMResampler(const AudioFormat& source, const AudioFormat& target)
    : m_source(source)
    , m_target(target)
{
}

PCMResampler::~PCMResampler()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

void PCMResampler::mixInput(const PCMBuffer& input)
{
    const std::uint32_t frames = input.frameLength();
    const std::uint32_t inChannels = m_source.channelCount;
    const std::uint32_t outChannels = m_target.channelCount;
    m_mixed.resize(std::size_t(frames) * outChannels);
    float* out = m_mixed.data();
    // Channel c of the source starts at planes[c] and steps by `stride`,
    // whatever the source layout.
    const bool interleaved = m_source.interleaved;
    const std::size_t stride = interleaved ? inChannels : 1;
    m_planes.resize(inChannels);
    for (std::uint32_t c = 0; c < inChannels; ++c)
        m_planes[c] = interleaved ? input.floatChannelData(0) + c : input.floatChannelData(c);
    if (outChannels == 1 && inChannels > 1) {
        const float scale = 1.0f / float(inChannels);
        if (!interleaved && inChannels == 2) {
            // The common case (a stereo source), in one pass the compiler
            // can vectorise.
            const float* left = m_planes[0];
            const float* right = m_planes[1];
            for (std::uint32_t f = 0; f < frames; ++f)
                out[f] = (left[f] + right[f]) * scale;
            return;
        }
        std::fill(out, out + frames, 0.0f);
        for (std::uint32_t c = 0; c < inChannels; ++c) {
            const float* in = m_planes[c];
            for (std::uint32_t f = 0; f < frames; ++f)
                out[f] += in[std::size_t(f) * stride];
        }
        for (std::uint32_t f = 0; f < frames; ++f)
            out[f] *= scale;
        return;
    }
    if (outChannels == 1) {
        std::memcpy(out, m_planes[0], std::size_t(frames) * sizeof(float));
        return;
    }
    for (std::uint32_t c = 0; c < outChannels; ++c) {
        const float* in = m_planes[std::min(c, inChannels - 1)];
        for (std::uint32_t f = 0; f < frames; ++f)
            out[std::size_t(f) * outChannels + c] = in[std::size_t(f) * stride];
    }
}

std::optional<PCMBuffer> PCMResampler::makeOutput(std::size_t frames) const
{
    auto buffer = PCMBuffer::allocate(m_target, std::uint32_t(frames));
    if (!buffer)
        return std::nullopt;
    buffer->setFrameLength(std::uint32_t(frames));
    const std::uint32_t channels = m_target.channelCount;
    if (channels == 1) {
        std::memcpy(buffer->floatChannelData(0), m_output.data(), frames * sizeof(float));
        return buffer;
    }
    for (std::uint32_t c = 0; c < channels; ++c) {
        float* plane = buffer->floatChannelData(c);
        for (std::size_t f = 0; f < frames; ++f)
            plane[f] = m_output[f * channels + c];
    }
    return buffer;
}

std::optional<PCMBuffer> PCMResampler::runLocked(const float* input, std::size_t frames)
{
    const std::size_t channels = m_target.channelCount;
    const double ratio = m_target.sampleRate / m_source.sampleRate;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Room for this input's share plus headroom; grown when the converter
    // has more to give.
    m_output.resize((std::size_t(std::ceil(double(frames) * ratio)) + 32) * channels);
    for (;;) {
        std::size_t space = m_output.size() / channels - produced;
        if (space == 0) {
            m_output.resize(m_output.size() * 2);
            space = m_output.size() / channels - produced;
        }
        std::size_t used = 0;
        std::size_t done = 0;
        const float* in = input ? input + consumed * channels : nullptr;
        const soxr_error_t error
            = soxr_process(m_soxr, in, frames - consumed, &used, m_output.data() + produced * channels, space, &done);
        if (error)
            return std::nullopt;
        consumed += used;
        produced += done;
        // Input is taken in full; at the end of the stream, output runs until
        // the converter has nothing more.
        const bool inputDone = input ? consumed >= frames : done == 0;
        if (inputDone && (input || done < space))
            break;
        if (input && used == 0 && done == 0 && space > 0)
            return std::nullopt; // no progress: would spin
    }
    return makeOutput(produced);
}

std::optional<PCMBuffer> PCMResampler::resample(const PCMBuffer& input)
{
    // The rate is the converter's: a buffer is taken as being at it.
    const AudioFormat& format = input.format();
    if (input.frameLength() == 0 || format.sampleFormat != m_source.sampleFormat
        || format.channelCount != m_source.channelCount || format.interleaved != m_source.interleaved)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    mixInput(input);
    if (!m_soxr) {
        m_output.swap(m_mixed);
        auto result = makeOutput(input.frameLength());
        m_output.swap(m_mixed);
        return result;
    }
    return runLocked(m_mixed.data(), input.frameLength());
}

std::optional<PCMBuffer> PCMResampler::flush()
{
    std::lock_guard lock(m_mutex);
    if (!m_soxr)
        return makeOutput(0);
    auto tail = runLocked(nullptr, 0);
    soxr_clear(m_soxr);
    return tail;
}

void PCMResampler::reset()
{
    std::lock_guard lock(m_mutex);
    if (m_soxr)
        soxr_clear(m_soxr);
}

std::optional<PCMBuffer::CaptureTime> convertedCaptureTime(std::optional<PCMBuffer::CaptureTime> source,
    std::uint64_t inBefore, double inRate, std::uint64_t outBefore, double outRate)
{
    if (!source || inRate <= 0 || outRate <= 0)
        return std::nullopt;
    const double seconds = double(outBefore) / outRate - double(inBefore) / inRate;
    return *source
        + std::chrono::duration_cast<PCMBuffer::CaptureTime::duration>(std::chrono::duration<double>(seconds));
}

} // namespace vell
