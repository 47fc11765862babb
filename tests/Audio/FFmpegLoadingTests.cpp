/*
 * Checks that the FFmpeg libraries enter the process with the first audio read and not at program
 * start. The order matters: the mappings are inspected first, then a probe triggers the loading,
 * then the decoder runs on the libraries already loaded.
 */
#include "Audio/AudioFileProbe.h"
#include "Audio/EncodedAudioDecoder.h"
#include "Audio/FFmpegLibraries.h"
#include "support/MappedLibrary.h"
#include "support/ToneWav.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// ctest runs each test in a process of its own: this one starts with
// nothing of FFmpeg in it.
TEST(FFmpegLoading, TheLibrariesAreMappedOnlyWhenAudioIsFirstReadAndThenServeEveryCall)
{
    // Once loaded, the libraries would make the unmapped checks below fail, so a shared process
    // can't run this test after another FFmpeg user.
    if (ffmpeg::librariesLoaded())
        GTEST_SKIP() << "an earlier test of this process has used FFmpeg";
    for (const char* library : { "libavcodec.so", "libavformat.so", "libavutil.so", "libswresample.so" })
        EXPECT_FALSE(test::isMapped(library)) << library << " is mapped before any audio was read";

    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("tone.wav"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(toneWav(0.5, 0.5, 16000));
    file.close();
    EXPECT_TRUE(AudioFileProbe::hasReadableAudio(wav));
    EXPECT_TRUE(ffmpeg::librariesLoaded());
    for (const char* library : { "libavcodec.so", "libavformat.so", "libavutil.so", "libswresample.so" })
        EXPECT_TRUE(test::isMapped(library)) << library;

    // A second class, reading from memory, works after the probe's load: 0.5 s at 16 kHz is 8000
    // frames.
    const auto audio = EncodedAudioDecoder::decode(toneWav(0.5, 0.5, 16000));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->frames(), 8000U);
    // With the libraries in place, a missing file still yields a plain false.
    EXPECT_FALSE(AudioFileProbe::hasReadableAudio(folder.filePath(QStringLiteral("missing.wav"))));
}

} // namespace
