/*
 * Tests the conversion of UTC file times to local ones, the reported time zone rules, and the
 * conversion of calendar fields to file times. Rules installed through time_zone_control replace
 * the system's until Reset. The offset is measured by converting the current time, then compared
 * with the bias of the rules, which has the opposite sign because UTC is local time plus bias.
 */
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// 60 seconds of 10,000,000 ticks, each 100 ns long.
constexpr std::int64_t kTicksPerMinute = 600000000;

// Signed, so that the difference of two times can be negative, as it is west of UTC.
std::int64_t Ticks(const platform::FILETIME& f) {
    return static_cast<std::int64_t>((std::uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime);
}

// Minutes that local time is ahead of UTC right now, by the conversion.
std::int64_t LocalOffsetNow() {
    platform::FILETIME now{};
    platform::GetSystemTimeAsFileTime(&now);
    platform::FILETIME local{};
    // EXPECT rather than ASSERT, since a fatal assertion cannot leave a function that returns a
    // value.
    EXPECT_TRUE(platform::FileTimeToLocalFileTime(&now, &local));
    return (Ticks(local) - Ticks(now)) / kTicksPerMinute;
}

class PlatformTimeZone : public ::testing::Test {
protected:
    // Installed rules stay in force after a test, so they are dropped here even when an assertion
    // ends the test early.
    void TearDown() override { platform::time_zone_control::Reset(); }
};

TEST_F(PlatformTimeZone, InstalledRulesDecideTheLocalTime) {
    platform::TIME_ZONE_INFORMATION rules{};
    // Bias is in minutes and negative east of UTC. In standard time the offset is -(-90 + 0) = 90,
    // in daylight time -(-90 - 60) = 150.
    rules.Bias = -90;
    rules.DaylightBias = -60;
    platform::time_zone_control::SetRules(rules, platform::TIME_ZONE_ID_STANDARD);
    EXPECT_EQ(LocalOffsetNow(), 90);
    platform::TIME_ZONE_INFORMATION answered{};
    EXPECT_EQ(platform::GetTimeZoneInformation(&answered), platform::TIME_ZONE_ID_STANDARD);
    EXPECT_EQ(answered.Bias, -90);

    // The same rules again; just the season passed with them changes, and with it which extra bias
    // is added.
    platform::time_zone_control::SetRules(rules, platform::TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(LocalOffsetNow(), 150);
    platform::TIME_ZONE_INFORMATION year{};
    // The finder returns a callable, called here at once for the year 2024. Its answer must carry
    // the installed bias too.
    ASSERT_TRUE(platform::FindGetTimeZoneInformationForYear()(2024, nullptr, &year));
    EXPECT_EQ(year.Bias, -90);
}

// Without installed rules the system's own answer holds (UTC where the platform has none), and
// its conversion agrees with the rules it reports.
TEST_F(PlatformTimeZone, WithoutInstalledRulesTheSystemAnswers) {
    // Rules are installed first, so that Reset has something to undo and a leftover bias of -90
    // would show below.
    platform::TIME_ZONE_INFORMATION rules{};
    rules.Bias = -90;
    platform::time_zone_control::SetRules(rules, platform::TIME_ZONE_ID_STANDARD);
    platform::time_zone_control::Reset();

    platform::TIME_ZONE_INFORMATION system{};
    const std::uint32_t answer = platform::GetTimeZoneInformation(&system);
    ASSERT_NE(answer, platform::TIME_ZONE_ID_INVALID);
    // The season decides which part is added to Bias: the daylight or the standard one, and none
    // when the answer is neither.
    const std::int32_t bias =
        system.Bias + (answer == platform::TIME_ZONE_ID_DAYLIGHT ? system.DaylightBias
                                                                 : (answer == platform::TIME_ZONE_ID_STANDARD ? system.StandardBias : 0));
    EXPECT_EQ(LocalOffsetNow(), -bias);
#if !defined(_WIN32)
    EXPECT_EQ(answer, platform::TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(bias, 0);
#endif
    platform::TIME_ZONE_INFORMATION year{};
    EXPECT_TRUE(platform::FindGetTimeZoneInformationForYear()(2024, nullptr, &year));
}

TEST_F(PlatformTimeZone, CalendarFieldsToFileTimes) {
    // The third field is the weekday. It is 0 here although 2000-02-29 was a Tuesday, and the
    // conversion must still succeed.
    const platform::SYSTEMTIME leapDay{2000, 2, 0, 29, 23, 59, 59, 999};
    platform::FILETIME f{};
    ASSERT_TRUE(platform::SystemTimeToFileTime(&leapDay, &f));
    EXPECT_EQ(static_cast<std::uint64_t>(Ticks(f)), 125963423999990000ull);
    // One broken rule per entry: a leap day in a common year, April 31, month 13, hour 24, and a
    // date before the epoch of 1601.
    for (const platform::SYSTEMTIME& bad : {platform::SYSTEMTIME{2001, 2, 0, 29, 0, 0, 0, 0},
                                            platform::SYSTEMTIME{2024, 4, 0, 31, 0, 0, 0, 0},
                                            platform::SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0},
                                            platform::SYSTEMTIME{2024, 1, 0, 1, 24, 0, 0, 0},
                                            platform::SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}}) {
        EXPECT_FALSE(platform::SystemTimeToFileTime(&bad, &f)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
    }
}

}  // namespace
