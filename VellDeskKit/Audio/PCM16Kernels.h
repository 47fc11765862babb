#pragma once

// The conversion loops behind pcm16Data, exposed so that tests can run every
// code path on one machine. Samples come out as native 16-bit integers.

#include <cstddef>
#include <cstdint>

namespace vell::pcm16kernels {

// best: the fastest the processor runs (AVX-512 where it has it, else AVX2
// where it has that); baseline: the x86-64 baseline (SSE2; plain C++
// elsewhere); avx2: the AVX2 code (only where avx2Available()); avx512: the
// AVX-512 code (only where avx512Available()).
enum class Path { best, baseline, avx2, avx512 };

bool avx2Available();
bool avx512Available();

void convertRun(const float* in, std::int16_t* out, std::size_t samples, Path path);
void interleaveStereo(const float* left, const float* right, std::int16_t* out, std::size_t frames, Path path);

} // namespace vell::pcm16kernels
