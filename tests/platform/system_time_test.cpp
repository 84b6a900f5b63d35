/*
 * Checks the conversion of 64-bit file times, counted in 100 ns ticks since 1601-01-01, to
 * calendar fields, and the clock that supplies such times. One test walks a table of known
 * instants, the next goes one tick beyond the convertible range, and the last overrides the clock
 * and then releases it. The override outlasts the call that sets it, so it has to be undone before
 * the test ends.
 */
#include "platform/system_time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Case {
    std::uint64_t fileTime;
    // dayOfWeek counts from Sunday as 0, so 1601-01-01, a Monday, has 1.
    std::uint16_t year, month, day, dayOfWeek, hour, minute, second, milliseconds;
};

TEST(PlatformSystemTime, FileTimesToCalendarFields) {
    const Case cases[] = {
        {0, 1601, 1, 1, 1, 0, 0, 0, 0},
        {116444736000000000ull, 1970, 1, 1, 4, 0, 0, 0, 0},
        // 2000-02-29 23:59:59.999 (a leap day of a year divisible by 400)
        {125963423999990000ull, 2000, 2, 29, 2, 23, 59, 59, 999},
        // 1900-03-01 (1900 has no leap day)
        {94405824000000000ull, 1900, 3, 1, 4, 0, 0, 0, 0},
        {0x7FFFFFFFFFFFFFFFull, 30828, 9, 14, 4, 2, 48, 5, 477},
    };
    for (const Case& c : cases) {
        // The low half comes first in FILETIME: 0x019DB1DED53E8000 (1970-01-01) splits into
        // 0xD53E8000 and 0x019DB1DE.
        const platform::FILETIME ft{static_cast<std::uint32_t>(c.fileTime),
                                    static_cast<std::uint32_t>(c.fileTime >> 32)};
        platform::SYSTEMTIME st{};
        ASSERT_TRUE(platform::FileTimeToSystemTime(&ft, &st)) << c.fileTime;
        EXPECT_EQ(st.wYear, c.year) << c.fileTime;
        EXPECT_EQ(st.wMonth, c.month) << c.fileTime;
        EXPECT_EQ(st.wDay, c.day) << c.fileTime;
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek) << c.fileTime;
        EXPECT_EQ(st.wHour, c.hour) << c.fileTime;
        EXPECT_EQ(st.wMinute, c.minute) << c.fileTime;
        EXPECT_EQ(st.wSecond, c.second) << c.fileTime;
        EXPECT_EQ(st.wMilliseconds, c.milliseconds) << c.fileTime;
    }
}

TEST(PlatformSystemTime, TimesPastTheSignedRangeFail) {
    // The high half alone makes 2^63, one tick more than the last instant of the table above.
    const platform::FILETIME ft{0, 0x80000000u};
    platform::SYSTEMTIME st{};
    EXPECT_FALSE(platform::FileTimeToSystemTime(&ft, &st));
}

TEST(PlatformSystemTime, ClockCanBeFixed) {
    platform::system_time_control::SetFixedTime(0x0123456789ABCDEFull);
    platform::FILETIME ft{};
    platform::GetSystemTimeAsFileTime(&ft);
    EXPECT_EQ(ft.dwHighDateTime, 0x01234567u);
    EXPECT_EQ(ft.dwLowDateTime, 0x89ABCDEFu);
    // Zero is not taken as a time but gives the running clock back, which the comparison below
    // relies on.
    platform::system_time_control::SetFixedTime(0);
    platform::GetSystemTimeAsFileTime(&ft);
    // After 2020-01-01.
    EXPECT_GT((std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime, 132223104000000000ull);
}

}  // namespace
