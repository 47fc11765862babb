#include "Audio/PCM16.h"

#include "Audio/PCM16Kernels.h"

#include <QtEndian>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vell {

namespace {

// One sample by the rule of pcm16Sample, as compare-and-select only: the
// product first, then min(·, 32767), which takes 32767 for NaN too (the
// comparison is false), then max(-32767, ·); truncated toward zero. Scaling
// before clamping gives the same values: for |s| < 1 the product is the
// same, and beyond it the product lies beyond ±32767 (rounding is monotonic).
inline std::int16_t convertSample(float s)
{
    const float scaled = s * 32767.0f;
    const float upper = scaled < 32767.0f ? scaled : 32767.0f;
    const float clamped = upper < -32767.0f ? -32767.0f : upper;
    // Through a 32-bit integer: the vectorisers convert float to int32 only.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(clamped));
}

inline void convertScalar(const float* __restrict in, std::int16_t* __restrict out, std::size_t samples)
{
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = convertSample(in[i]);
}

inline void interleaveStereoScalar(
    const float* __restrict left, const float* __restrict right, std::int16_t* __restrict out, std::size_t frames)
{
    for (std::size_t f = 0; f < frames; ++f) {
        out[2 * f] = convertSample(left[f]);
        out[2 * f + 1] = convertSample(right[f]);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELL_PCM16_X86 1

// minps(x, c) gives c when x is NaN, which is the rule's NaN case.
inline __m128i convert8(const float* in)
{
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 bottom = _mm_set1_ps(-32767.0f);
    const __m128 a = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(in), top), top), bottom);
    const __m128 b = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(in + 4), top), top), bottom);
    return _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
}

void convertSse2(const float* in, std::int16_t* out, std::size_t samples)
{
    std::size_t i = 0;
    for (; i + 8 <= samples; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), convert8(in + i));
    convertScalar(in + i, out + i, samples - i);
}

void interleaveStereoSse2(const float* left, const float* right, std::int16_t* out, std::size_t frames)
{
    std::size_t f = 0;
    for (; f + 8 <= frames; f += 8) {
        const __m128i l = convert8(left + f);
        const __m128i r = convert8(right + f);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f + 8), _mm_unpackhi_epi16(l, r));
    }
    interleaveStereoScalar(left + f, right + f, out + 2 * f, frames - f);
}

__attribute__((target("avx2"))) inline __m256i convert16Avx2(const float* in)
{
    const __m256 top = _mm256_set1_ps(32767.0f);
    const __m256 bottom = _mm256_set1_ps(-32767.0f);
    const __m256 a = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(in), top), top), bottom);
    const __m256 b = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(in + 8), top), top), bottom);
    // The pack works per 128-bit lane: put the four quarters back in order.
    const __m256i packed = _mm256_packs_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

__attribute__((target("avx2"))) void convertAvx2(const float* in, std::int16_t* out, std::size_t samples)
{
    std::size_t i = 0;
    for (; i + 16 <= samples; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), convert16Avx2(in + i));
    convertSse2(in + i, out + i, samples - i);
}

__attribute__((target("avx2"))) void interleaveStereoAvx2(
    const float* left, const float* right, std::int16_t* out, std::size_t frames)
{
    std::size_t f = 0;
    for (; f + 16 <= frames; f += 16) {
        const __m256i l = convert16Avx2(left + f);
        const __m256i r = convert16Avx2(right + f);
        // Unpacking works per lane too: frames 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(l, r);
        const __m256i high = _mm256_unpackhi_epi16(l, r);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * f), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * f + 16), _mm256_permute2x128_si256(low, high, 0x31));
    }
    interleaveStereoSse2(left + f, right + f, out + 2 * f, frames - f);
}

bool cpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

namespace pcm16kernels {

void convertRun(const float* in, std::int16_t* out, std::size_t samples, Path path)
{
#ifdef VELL_PCM16_X86
    if (path == Path::avx2 || (path == Path::best && cpuHasAvx2()))
        return convertAvx2(in, out, samples);
    return convertSse2(in, out, samples);
#else
    (void)path;
    convertScalar(in, out, samples);
#endif
}

void interleaveStereo(const float* left, const float* right, std::int16_t* out, std::size_t frames, Path path)
{
#ifdef VELL_PCM16_X86
    if (path == Path::avx2 || (path == Path::best && cpuHasAvx2()))
        return interleaveStereoAvx2(left, right, out, frames);
    return interleaveStereoSse2(left, right, out, frames);
#else
    (void)path;
    interleaveStereoScalar(left, right, out, frames);
#endif
}

bool avx2Available()
{
#ifdef VELL_PCM16_X86
    return cpuHasAvx2();
#else
    return false;
#endif
}

} // namespace pcm16kernels

std::optional<QByteArray> pcm16Data(const PCMBuffer& buffer)
{
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0 || !buffer.floatChannelData(0))
        return std::nullopt;
    const AudioFormat& format = buffer.format();
    const std::uint32_t channels = std::max<std::uint32_t>(format.channelCount, 1);
    QByteArray bytes(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    // The output is 16-bit little-endian: on this byte order the samples are
    // written as they are.
    auto* out = reinterpret_cast<std::int16_t*>(bytes.data());
    using pcm16kernels::Path;
    if (channels == 1 || format.interleaved) {
        // One plane already in output order.
        pcm16kernels::convertRun(buffer.floatChannelData(0), out, std::size_t(frames) * channels, Path::best);
    } else if (channels == 2) {
        pcm16kernels::interleaveStereo(buffer.floatChannelData(0), buffer.floatChannelData(1), out, frames, Path::best);
    } else {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float* in = buffer.floatChannelData(c);
            for (std::uint32_t f = 0; f < frames; ++f)
                out[std::size_t(f) * channels + c] = convertSample(in[f]);
        }
    }
    if constexpr (std::endian::native != std::endian::little) {
        for (qsizetype i = 0; i < bytes.size() / 2; ++i)
            out[i] = qToLittleEndian(out[i]);
    }
    return bytes;
}

} // namespace vell
