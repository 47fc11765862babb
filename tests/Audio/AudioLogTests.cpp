/*
 * Pins the exact names of five audio loggers, four under the kit prefix and `audio` outside it, so
 * that a renamed category fails here rather than silently filing its lines elsewhere.
 */
#include "Audio/AudioLog.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(AudioLog, EachOwnerLogsUnderItsSubsystemAndCategory)
{
    vell::test::expectLoggerNames({
        { vell::loggers::mic, "is.dumari.velldesk.kit.mic" },
        { vell::loggers::audioEngineHost, "is.dumari.velldesk.kit.audioEngineHost" },
        { vell::loggers::dualAudio, "is.dumari.velldesk.kit.dual-audio" },
        { vell::loggers::systemAudio, "is.dumari.velldesk.kit.system-audio" },
        { vell::loggers::audio, "is.dumari.velldesk.audio" },
    });
}
