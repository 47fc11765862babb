#include "Audio/PCMResampler.h"
#include "Audio/SoxrLibrary.h"
#include "AudioTestSupport.h"
#include "support/MappedLibrary.h"

#include <gtest/gtest.h>

using namespace vell;

namespace {

// ctest runs each test in a process of its own: this one starts without
// libsoxr, which a resampler between two rates then opens.
TEST(SoxrLoading, TheLibraryIsMappedOnlyWhenARateIsFirstConverted)
{
    if (soxr::libraryLoaded())
        GTEST_SKIP() << "an earlier test of this process has resampled";
    EXPECT_FALSE(test::isMapped("libsoxr.so"));

    const auto source = AudioFormat::planarFloat(48000, 1);
    ASSERT_TRUE(source);
    // The same rate needs no converter, so nothing is opened for it.
    ASSERT_NE(PCMResampler::create(*source, 1, 48000), nullptr);
    EXPECT_FALSE(test::isMapped("libsoxr.so"));

    auto resampler = PCMResampler::create(*source, 1, 16000);
    ASSERT_NE(resampler, nullptr);
    EXPECT_TRUE(soxr::libraryLoaded());
    EXPECT_TRUE(test::isMapped("libsoxr.so"));

    // And the opened library serves the conversion: one second in, one out.
    const auto first = resampler->resample(test::sineBuffer(48000, 1, 48000, 440, 0));
    const auto tail = resampler->flush();
    ASSERT_TRUE(first && tail);
    EXPECT_EQ(first->frameLength() + tail->frameLength(), 16000U);
}

} // namespace
