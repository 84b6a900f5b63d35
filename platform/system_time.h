#pragma once
// System time and file times: 100-nanosecond ticks since 1 January 1601 UTC (the system's own
// calls on Windows; the clock a test fixes holds on both).
#include <cstdint>

namespace platform {

struct FILETIME {
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};

struct SYSTEMTIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;  // 0 = Sunday
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

// The system clock as a file time (or the time a test fixed).
void GetSystemTimeAsFileTime(FILETIME* out);
// Calendar fields in UTC. False with ERROR_INVALID_PARAMETER (87) for a time at or past 2^63.
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out);

namespace system_time_control {
// GetSystemTimeAsFileTime answers this value from now on; 0 returns to the real clock.
void SetFixedTime(std::uint64_t fileTime);
}  // namespace system_time_control

}  // namespace platform
