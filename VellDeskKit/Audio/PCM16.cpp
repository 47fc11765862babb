#include "Audio/PCM16.h"

#include "Audio/PCM16Kernels.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstdint>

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

// The vector kernels apply the same rule as convertSample with one operation
// fewer per vector: the product, min(·, 32767) as floats (minps(x, c) gives c
// when x is NaN, which is the rule's NaN case), truncation to 32 bits, a
// saturating narrowing to 16 bits, then max(-32767, ·) as 16-bit integers.
// The lower clamp moves after the conversion without changing a value: a
// product below -32767 truncates to at most -32767, or to INT32_MIN when it
// lies beyond the 32-bit range (-infinity included); narrowing saturates both
// to at most -32767 and the integer max takes -32767. Products from -32767 up
// pass through every step unchanged.
inline __m128i convert8(const float* in)
{
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 a = _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(in), top), top);
    const __m128 b = _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(in + 4), top), top);
    return _mm_max_epi16(_mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)), _mm_set1_epi16(-32767));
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

__attribute__((target("avx2"))) inline __m256i pack16Avx2(__m256 first, __m256 second)
{
    const __m256 top = _mm256_set1_ps(32767.0f);
    const __m256 a = _mm256_min_ps(_mm256_mul_ps(first, top), top);
    const __m256 b = _mm256_min_ps(_mm256_mul_ps(second, top), top);
    // The pack works per 128-bit lane: put the four quarters back in order.
    const __m256i packed = _mm256_packs_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
    return _mm256_max_epi16(_mm256_permute4x64_epi64(packed, 0xD8), _mm256_set1_epi16(-32767));
}

__attribute__((target("avx2"))) inline __m256i convert16Avx2(const float* in)
{
    return pack16Avx2(_mm256_loadu_ps(in), _mm256_loadu_ps(in + 8));
}

// The samples before the first one on a boundary of `bytes` bytes (at most
// `samples`): the vector loops start there, so that no load of theirs spans
// two cache lines. Stores may still do so, but they are half as many.
inline std::size_t samplesBeforeBoundary(const float* in, std::size_t bytes, std::size_t samples)
{
    return std::min(samples, ((bytes - reinterpret_cast<std::uintptr_t>(in) % bytes) % bytes) / sizeof(float));
}

__attribute__((target("avx2"))) void convertAvx2(const float* in, std::int16_t* out, std::size_t samples)
{
    std::size_t i = samplesBeforeBoundary(in, 32, samples);
    convertScalar(in, out, i);
    for (; i + 16 <= samples; i += 16)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + i), pack16Avx2(_mm256_load_ps(in + i), _mm256_load_ps(in + i + 8)));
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

#define VELL_AVX512 "avx512f,avx512bw,avx512vl"

// 32 samples: the narrowing (vpmovsdw) keeps the order, so no permute.
__attribute__((target(VELL_AVX512))) inline __m512i convert32Avx512(const float* in)
{
    const __m512 top = _mm512_set1_ps(32767.0f);
    const __m512 a = _mm512_min_ps(_mm512_mul_ps(_mm512_loadu_ps(in), top), top);
    const __m512 b = _mm512_min_ps(_mm512_mul_ps(_mm512_loadu_ps(in + 16), top), top);
    const __m256i low = _mm512_cvtsepi32_epi16(_mm512_cvttps_epi32(a));
    const __m256i high = _mm512_cvtsepi32_epi16(_mm512_cvttps_epi32(b));
    const __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    return _mm512_max_epi16(both, _mm512_set1_epi16(-32767));
}

// 32 samples from a 64-byte boundary, narrowed with one in-lane pack and one
// permute (two operations where the order-keeping narrowing takes five).
__attribute__((target(VELL_AVX512))) inline __m512i convert32AlignedAvx512(const float* in)
{
    const __m512 top = _mm512_set1_ps(32767.0f);
    const __m512 a = _mm512_min_ps(_mm512_mul_ps(_mm512_load_ps(in), top), top);
    const __m512 b = _mm512_min_ps(_mm512_mul_ps(_mm512_load_ps(in + 16), top), top);
    const __m512i packed = _mm512_packs_epi32(_mm512_cvttps_epi32(a), _mm512_cvttps_epi32(b));
    const __m512i ordered = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
    return _mm512_max_epi16(ordered, _mm512_set1_epi16(-32767));
}

// Up to 16 samples under a mask: what lies past them is neither read nor
// written.
__attribute__((target(VELL_AVX512))) inline void convertPartAvx512(
    const float* in, std::int16_t* out, std::size_t samples)
{
    const auto mask = static_cast<__mmask16>((1u << samples) - 1);
    const __m512 top = _mm512_set1_ps(32767.0f);
    const __m512 a = _mm512_min_ps(_mm512_mul_ps(_mm512_maskz_loadu_ps(mask, in), top), top);
    const __m256i narrowed = _mm512_cvtsepi32_epi16(_mm512_cvttps_epi32(a));
    _mm256_mask_storeu_epi16(out, mask, _mm256_max_epi16(narrowed, _mm256_set1_epi16(-32767)));
}

// The loads start on a 64-byte boundary, so that none spans two cache lines;
// the stores go where the output lies. Neither software prefetching nor
// putting each output line together from two results (so that stores do not
// span lines either) made this faster: the work is bound by moving the
// samples between the caches, and the extra instructions only slowed it.
__attribute__((target(VELL_AVX512))) void convertAvx512(const float* in, std::int16_t* out, std::size_t samples)
{
    std::size_t i = samplesBeforeBoundary(in, 64, samples);
    if (i > 0)
        convertPartAvx512(in, out, i);
    for (; i + 32 <= samples; i += 32)
        _mm512_storeu_si512(out + i, convert32AlignedAvx512(in + i));
    for (; i < samples; i += 16)
        convertPartAvx512(in + i, out + i, std::min<std::size_t>(samples - i, 16));
}

__attribute__((target(VELL_AVX512))) void interleaveStereoAvx512(
    const float* left, const float* right, std::int16_t* out, std::size_t frames)
{
    // Frame f of the 32 takes word f of each side: one two-source permute
    // per 32 output words.
    alignas(64) static constexpr std::uint16_t lowHalf[32] = { 0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5, 37, 6, 38, 7, 39,
        8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47 };
    alignas(64) static constexpr std::uint16_t highHalf[32] = { 16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54,
        23, 55, 24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63 };
    const __m512i lowIndex = _mm512_load_si512(lowHalf);
    const __m512i highIndex = _mm512_load_si512(highHalf);
    std::size_t f = 0;
    for (; f + 32 <= frames; f += 32) {
        const __m512i l = convert32Avx512(left + f);
        const __m512i r = convert32Avx512(right + f);
        _mm512_storeu_si512(out + 2 * f, _mm512_permutex2var_epi16(l, lowIndex, r));
        _mm512_storeu_si512(out + 2 * f + 32, _mm512_permutex2var_epi16(l, highIndex, r));
    }
    interleaveStereoAvx2(left + f, right + f, out + 2 * f, frames - f);
}

bool cpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool cpuHasAvx512()
{
    static const bool has
        = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return has;
}
#endif

} // namespace

namespace pcm16kernels {

void convertRun(const float* in, std::int16_t* out, std::size_t samples, Path path)
{
#ifdef VELL_PCM16_X86
    if (path == Path::avx512 || (path == Path::best && cpuHasAvx512()))
        return convertAvx512(in, out, samples);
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
    if (path == Path::avx512 || (path == Path::best && cpuHasAvx512()))
        return interleaveStereoAvx512(left, right, out, frames);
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

bool avx512Available()
{
#ifdef VELL_PCM16_X86
    return cpuHasAvx512();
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
