/*
 * Checks that the built-in download region is either "global" or "ru".
 */
#include "BuildInfo.h"

#include <gtest/gtest.h>
#include <string_view>

TEST(BuildInfo, RegionIsOneOfTheKnownValues)
{
    const std::string_view region = vell::build::kDownloadRegion;
    EXPECT_TRUE(region == "global" || region == "ru") << region;
}
