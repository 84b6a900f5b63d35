#pragma once
// Local wall-clock seconds of a schedule against the UTC datetimes of the scheduler's
// conditions: the local offset at a moment by the time-zone rules of that moment's year
// (daylight saving time included), and the calendar helpers of the daily, weekly and monthly
// conditions. A datetime is the 64-bit count of 100-nanosecond ticks since 1601-01-01.
#include <cstdint>

#include "platform/system_time.h"
#include "platform/time_zone.h"

namespace pex_settings_compatibility::schedule_time {

inline constexpr std::uint64_t kTicksPerSecond = 10000000;
inline constexpr std::uint64_t kTicksPerMinute = 600000000;
inline constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;
inline constexpr std::uint64_t kInvalidDatetime = ~0ull;

// Offset of local time from UTC in seconds at d (taken as a local wall-clock time):
// local = UTC + offset. Throws zul::datetime::TimeSystemError when no rules can be had.
std::int64_t GetLocalTimeOffset(std::uint64_t d);
// Today's UTC date (system clock) at seconds after midnight.
std::uint64_t TodayAtSecondsOfDay(std::uint32_t seconds);
// Seconds from the start of d's day to d, truncated.
std::uint32_t SecondsOfDay(std::uint64_t d);
// The lowest set bit's index plus 1, 0 when none; not exactly one bit set is reported once.
std::uint32_t DayOfMonthFromMask(std::uint32_t mask);
// The datetime of a transition rule (month, occurrence 1 to 5 of a day of week, hour) in a year.
std::uint64_t TransitionDateForYear(std::uint16_t year, const platform::SYSTEMTIME& rule);
// Seconds since 1970-01-01, truncated toward zero; the invalid datetime is reported once.
std::int64_t ToUnixTime(std::uint64_t d);

// The local seconds of a UTC datetime (cut to 32 bits), and the UTC datetime of local seconds.
std::int32_t LocalSecondsOfUtc(std::uint64_t utc);
std::uint64_t UtcOfLocalSeconds(std::int32_t localSeconds);

// The operating system's conversions, throwing zul::datetime::TimeSystemError on failure.
platform::SYSTEMTIME FileTimeToSystemTime(std::uint64_t d);
std::uint64_t SystemTimeToFileTime(const platform::SYSTEMTIME& st);

}  // namespace pex_settings_compatibility::schedule_time
