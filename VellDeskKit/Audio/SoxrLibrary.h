#pragma once

// libsoxr (with the OpenMP runtime it brings) is opened when audio is first
// resampled, not when the application starts. Each soxr function the code
// calls is defined in SoxrLibrary.cpp as a forwarder to the real one; where
// the library cannot be opened, soxr_create answers no resampler with an
// error text, so PCMResampler::create fails as it does for a format soxr
// refuses, and the cause is logged once.
namespace vell::soxr {

// Whether this process has tried to open the library.
bool libraryLoaded();

} // namespace vell::soxr
