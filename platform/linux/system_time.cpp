/*
 * Gives the current time as 100-nanosecond ticks since 1601 and splits such a tick count into UTC
 * calendar fields. A fixed time, shared by all threads, replaces the system clock until zero is
 * stored in its place.
 */
#include "platform/system_time.h"

#include <atomic>
#include <chrono>

#include "platform/last_error.h"

namespace platform {
namespace {

// 1 January 1601 to 1 January 1970.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
constexpr std::uint64_t kTicksPerDay = kTicksPerSecond * 86400ull;

// Zero means the system clock is read, so tick 0 itself cannot be set as a fixed time.
std::atomic<std::uint64_t> g_fixedTime{0};

}  // namespace

void GetSystemTimeAsFileTime(FILETIME* out) {
    std::uint64_t value = g_fixedTime.load();
    if (value == 0) {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        value = kUnixEpochTicks +
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
    }
    out->dwLowDateTime = static_cast<std::uint32_t>(value);
    out->dwHighDateTime = static_cast<std::uint32_t>(value >> 32);
}

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out) {
    if (!fileTime || !out) {
        SetLastError(87);
        return false;
    }
    const std::uint64_t value = (std::uint64_t{fileTime->dwHighDateTime} << 32) | fileTime->dwLowDateTime;
    // Tick counts with the top bit set are refused before out is touched.
    if (value >> 63) {
        SetLastError(87);
        return false;
    }
    const std::uint64_t days = value / kTicksPerDay;
    const std::uint64_t inDay = value % kTicksPerDay;
    // Civil date from days since 1601-01-01 (a Monday), counting from 1 March 0000 so that leap
    // days fall at the end of each year.
    const std::int64_t z = static_cast<std::int64_t>(days) + 584694;  // days from 0000-03-01
    // The calendar repeats every 400 years, which is 146097 days; doe is the day within that
    // cycle, 0 to 146096.
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // Taking the leap days out first makes the division by 365 exact; the result is 0 to 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five months from March span 153 days. For tick 0, z is
    // 584694, era 4, doe 306, yoe 0 and doy 306, so mp is 10 and the date comes out as 1 January
    // 1601.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began the March before, so they belong to the next
    // calendar year.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out->wYear = static_cast<std::uint16_t>(year);
    out->wMonth = static_cast<std::uint16_t>(month);
    out->wDay = static_cast<std::uint16_t>(day);
    // Day 0 is a Monday and gives 1, so Sunday is 0.
    out->wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);
    const std::uint64_t seconds = inDay / kTicksPerSecond;
    out->wHour = static_cast<std::uint16_t>(seconds / 3600);
    out->wMinute = static_cast<std::uint16_t>(seconds / 60 % 60);
    out->wSecond = static_cast<std::uint16_t>(seconds % 60);
    out->wMilliseconds = static_cast<std::uint16_t>(inDay % kTicksPerSecond / 10000);
    return true;
}

namespace system_time_control {
void SetFixedTime(std::uint64_t fileTime) { g_fixedTime.store(fileTime); }
}  // namespace system_time_control

}  // namespace platform
