/*
 * Checks the time arithmetic that schedule conversion rests on: file times against calendar dates,
 * zone offsets in seconds, daylight transitions, day masks and Unix seconds. Each zone test
 * installs its rules through time_zone_control before it asks for an offset, because the answer
 * depends on the rules in force at the call. Tests that install none run in the fixture's UTC zone
 * at its fixed moment. The fixture puts zone and clock back after each test, so rules don't leak
 * into the next one.
 */
#include "converters/tasks/schedule_time_conversion.h"

#include <gtest/gtest.h>

#include "schedule_test_fixture.h"

namespace schedule_test {
namespace {

namespace st = pex_settings_compatibility::schedule_time;

// Fields not given stay zero, wDayOfWeek among them, so that field doesn't describe the real day.
platform::SYSTEMTIME Date(std::uint16_t y, std::uint16_t m, std::uint16_t d, std::uint16_t h = 0, std::uint16_t min = 0,
                          std::uint16_t s = 0, std::uint16_t ms = 0) {
    platform::SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = m;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = min;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// Builds a yearly rule, not a date: wYear stays 0 and wDay holds which occurrence of the weekday
// is meant, 1 to 5, where 5 is the last in the month. Sunday is 0.
platform::SYSTEMTIME Rule(std::uint16_t month, std::uint16_t dayOfWeek, std::uint16_t occurrence, std::uint16_t hour) {
    platform::SYSTEMTIME r{};
    r.wMonth = month;
    r.wDayOfWeek = dayOfWeek;
    r.wDay = occurrence;
    r.wHour = hour;
    return r;
}

// Central European rules: UTC+1, daylight from the last Sunday of March to the last of October.
platform::TIME_ZONE_INFORMATION CentralEurope() {
    // Biases are minutes to add to local time to get UTC, so zones east of Greenwich are negative.
    // In summer both count: -60 - 60 = -120 minutes, an offset of 7200 seconds.
    platform::TIME_ZONE_INFORMATION z;
    z.Bias = -60;
    z.DaylightBias = -60;
    z.DaylightDate = Rule(3, 0, 5, 2);
    z.StandardDate = Rule(10, 0, 5, 3);
    return z;
}

// A southern zone whose daylight period spans the turn of the year: UTC+10, daylight from the
// first Sunday of October to the first Sunday of April.
platform::TIME_ZONE_INFORMATION Southern() {
    // In daylight time -600 - 60 = -660 minutes, the 11 hours expected in January.
    platform::TIME_ZONE_INFORMATION z;
    z.Bias = -600;
    z.DaylightBias = -60;
    z.DaylightDate = Rule(10, 0, 1, 2);
    z.StandardDate = Rule(4, 0, 1, 3);
    return z;
}

using ScheduleTimeTest = ScheduleTest;

TEST_F(ScheduleTimeTest, ZoneWithoutDaylightSavingHasOneOffsetAllYear) {
    platform::TIME_ZONE_INFORMATION z;
    z.Bias = -330;  // UTC+5:30
    // Month 0 means no daylight period, so the filled StandardDate must have no effect.
    z.DaylightDate = Rule(0, 0, 0, 0);
    z.StandardDate = Rule(10, 0, 5, 3);
    platform::time_zone_control::SetRules(z, platform::TIME_ZONE_ID_STANDARD);
    for (const auto& d : {Date(2024, 1, 15, 8), Date(2024, 7, 1), Date(2023, 12, 31, 23, 59, 59)})
        EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(d)), 330 * 60);
}

TEST_F(ScheduleTimeTest, DaylightDecisionFollowsTheYearsTransitions) {
    platform::time_zone_control::SetRules(CentralEurope(), platform::TIME_ZONE_ID_STANDARD);
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 1, 10, 12))), 3600);
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 7, 10, 12))), 7200);
    // The transition moments themselves (2024-03-31 02:00 and 2024-10-27 03:00).
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 3, 31, 2))), 7200);
    // The start belongs to daylight time, the end doesn't: one second before the March change is
    // still 3600, and 03:00 on 27 October is 3600 again.
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 3, 31, 1, 59, 59))), 3600);
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 10, 27, 3))), 3600);

    // Daylight starts later in the year than it ends here, so testing for start <= t < end would
    // get January wrong.
    platform::time_zone_control::SetRules(Southern(), platform::TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 1, 10))), 11 * 3600);
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 7, 10))), 10 * 3600);
}

TEST_F(ScheduleTimeTest, FallsBackToTheCurrentRulesWithoutPerYearRules) {
    // Without rules for the year, the identifier passed to SetRules decides, not the date: the
    // same July day gives 7200 under DAYLIGHT and 3600 under UNKNOWN.
    platform::time_zone_control::SetYearRulesAvailable(false);
    platform::time_zone_control::SetRules(CentralEurope(), platform::TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 7, 10))), 7200);
    platform::time_zone_control::SetRules(CentralEurope(), platform::TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 7, 10))), 3600);
    // Invalid rules: the offset of now, from the local file time.
    platform::time_zone_control::SetRules(CentralEurope(), platform::TIME_ZONE_ID_INVALID);
    // Now is 10 March 2026, before the last Sunday of March, hence standard time although the date
    // asked about is in July.
    EXPECT_EQ(st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 7, 10))), 3600);
    // Any other answer has no rules at all.
    platform::time_zone_control::SetRules(CentralEurope(), 7);
    EXPECT_NE(RefusalMessage([] {
                  st::GetLocalTimeOffset(st::SystemTimeToFileTime(Date(2024, 7, 10)));
              }).find("Cannot get timezone information"),
              std::string::npos);
}

TEST_F(ScheduleTimeTest, TransitionDates) {
    // Occurrence 5 in a month whose last day is the rule's day of week: that last day.
    EXPECT_EQ(st::TransitionDateForYear(2024, Rule(3, 0, 5, 2)), st::SystemTimeToFileTime(Date(2024, 3, 31, 2)));
    // February's last day: 28 in 1900 (a Wednesday), 29 in 2000 (a Tuesday).
    EXPECT_EQ(st::TransitionDateForYear(1900, Rule(2, 3, 5, 0)), st::SystemTimeToFileTime(Date(1900, 2, 28)));
    EXPECT_EQ(st::TransitionDateForYear(2000, Rule(2, 2, 5, 0)), st::SystemTimeToFileTime(Date(2000, 2, 29)));
    // The second Sunday of March 2024 is the 10th.
    EXPECT_EQ(st::TransitionDateForYear(2024, Rule(3, 0, 2, 2)), st::SystemTimeToFileTime(Date(2024, 3, 10, 2)));
}

TEST_F(ScheduleTimeTest, CalendarHelpers) {
    // 13 * 3600 + 45 * 60 + 30 = 49530; the 900 ms are dropped.
    EXPECT_EQ(st::SecondsOfDay(st::SystemTimeToFileTime(Date(2024, 5, 6, 13, 45, 30, 900))), 49530u);
    // Now is noon and 3600 is 01:00 of the same day, 11 hours earlier.
    EXPECT_EQ(st::TodayAtSecondsOfDay(3600), kFixedNow - 11ull * 3600 * st::kTicksPerSecond);

    // Bit 0 stands for day 1, so 0x4 (bit 2) is day 3.
    EXPECT_EQ(st::DayOfMonthFromMask(0x00000004), 3u);
    EXPECT_EQ(ReportCount("days.count() == 1"), 0u);
    // An empty mask isn't refused: it gives 0 and leaves one report.
    EXPECT_EQ(st::DayOfMonthFromMask(0), 0u);
    EXPECT_EQ(ReportCount("days.count() == 1"), 1u);
    // With bits 1 and 2 set the lowest wins, day 2.
    EXPECT_EQ(st::DayOfMonthFromMask(0x00000006), 2u);

    EXPECT_EQ(st::ToUnixTime(kFixedNow), kFixedNowUnix);
    // One 100 ns tick short of the next second still rounds down.
    EXPECT_EQ(st::ToUnixTime(kFixedNow + 9999999), kFixedNowUnix);
}

TEST_F(ScheduleTimeTest, LocalSecondsAndUtcAreInverse) {
    platform::time_zone_control::SetRules(CentralEurope(), platform::TIME_ZONE_ID_STANDARD);
    // 2024-07-10 10:00 UTC is 12:00 local.
    const std::uint64_t utc = st::SystemTimeToFileTime(Date(2024, 7, 10, 10));
    const std::int32_t local = st::LocalSecondsOfUtc(utc);
    // The result counts seconds as if the wall clock were UTC, so it's 7200 above the Unix time of
    // the same moment.
    EXPECT_EQ(local, 1720612800);  // 2024-07-10 12:00 as wall-clock seconds
    EXPECT_EQ(st::UtcOfLocalSeconds(local), utc);
}

TEST_F(ScheduleTimeTest, BadCalendarTimeIsRefusedWithItsText) {
    EXPECT_NE(RefusalMessage([] {
                  // April has 30 days, so the date must be refused, not carried over to 1 May.
                  st::SystemTimeToFileTime(Date(2024, 4, 31));
              }).find("Cannot convert system time to file time: 2024-04-31 00:00:00.000"),
              std::string::npos);
    EXPECT_NE(RefusalMessage([] {
                  st::FileTimeToSystemTime(~0ull);
              }).find("Cannot convert a file time to system time format: 18446744073709551615"),
              std::string::npos);
}

}  // namespace
}  // namespace schedule_test
