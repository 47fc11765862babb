/*
 * Checks forwarding functions that look up a shared library when called rather than at link time.
 * Each macro line defines one of the C functions declared above, bound to one of two library
 * objects: one names a file that cannot be loaded, the other loads but lacks the function. The
 * objects keep their state between calls, so the check of the untouched state has to come before
 * the first forwarded call.
 */
#include "Foundation/FoundationLog.h"
#include "Foundation/LazyLibrary.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

extern "C" {
int vell_test_missing_answer(int value);
void vell_test_missing_action(int* touched);
int vell_test_not_in_libm(int value);
}

namespace {

constinit vell::LazyLibrary g_missing { "libvelldesk-test-missing.so.0", &vell::loggers::network };
constinit vell::LazyLibrary g_missingFunction { "libm.so.6", &vell::loggers::network };

constexpr int kMissingAnswer = -38;

} // namespace

// The third-from-last form with a value returns that value on failure; the plain form gives 0 for
// int and just returns for void.
VELL_LAZY_FORWARD_OR(g_missing, kMissingAnswer, int, vell_test_missing_answer, (int value), (value))
VELL_LAZY_FORWARD(g_missing, void, vell_test_missing_action, (int* touched), (touched))
VELL_LAZY_FORWARD(g_missingFunction, int, vell_test_not_in_libm, (int value), (value))

using vell::test::LogCapture;

// A library that is not installed: every call answers its failure, the cause
// is logged once, and nothing crashes.
TEST(LazyLibrary, AMissingLibraryFailsEachCallWithItsFallbackAndLogsTheCauseOnce)
{
    LogCapture logs;
    EXPECT_FALSE(g_missing.attempted());
    EXPECT_EQ(vell_test_missing_answer(7), kMissingAnswer);
    EXPECT_EQ(vell_test_missing_answer(8), kMissingAnswer);
    int touched = 0;
    vell_test_missing_action(&touched);
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(g_missing.attempted());
    EXPECT_FALSE(g_missing.open());

    const auto lines = logs.entries(vell::loggers::network());
    ASSERT_EQ(lines.size(), 1U) << logs.text().toStdString();
    EXPECT_EQ(lines.front().level, QtWarningMsg);
    EXPECT_TRUE(lines.front().message.contains(u"libvelldesk-test-missing.so.0 could not be loaded"));
}

// An installed library that lacks the function: the call fails with the
// fallback and names the function.
TEST(LazyLibrary, AMissingFunctionFailsWithItsFallbackAndIsNamed)
{
    LogCapture logs;
    EXPECT_EQ(vell_test_not_in_libm(3), 0);
    EXPECT_TRUE(g_missingFunction.open());
    EXPECT_TRUE(logs.contains(u"libm.so.6 has no vell_test_not_in_libm"));
    // A failed lookup must not spoil the library: the same object still finds a function that
    // exists.
    ASSERT_NE(g_missingFunction.symbol("cbrt"), nullptr);
    const auto realCbrt = reinterpret_cast<double (*)(double)>(g_missingFunction.symbol("cbrt"));
    EXPECT_DOUBLE_EQ(realCbrt(27.0), 3.0);
}
