/*
 * Converts between UTC datetimes and local schedule seconds, and computes the calendar values that
 * schedule conditions need. Both local conversions go through GetLocalTimeOffset, which takes the
 * time-zone rules of the year in question, falls back to the system's general rules, and last
 * compares the UTC and local clocks. Transition dates are worked out from rules such as "last
 * Sunday of the month". Arithmetic runs on unsigned 64-bit ticks, where negative amounts rely on
 * wraparound, and failing system conversions end in TimeSystemError.
 */
#include "converters/tasks/schedule_time_conversion.h"

#include <bitset>
#include <cstdio>
#include <string>

#include "platform/last_error.h"
#include "zul/checks.h"
#include "zul/datetime.h"
#include "zul/result_text.h"

namespace pex_settings_compatibility::schedule_time {

namespace {

constexpr char kDatetimeSource[] = "component/zul/system/datetime/windows/datetime";

[[noreturn]] void ThrowTimeError(std::int32_t line, const std::string& text) {
    // The error code is taken before the message is built, because later calls may replace the
    // thread's last error.
    const zul::result_t rc = zul::Win32ErrorToResult(platform::GetLastError());
    zul::string16_t message;
    // Widens byte by byte, which suits the plain ASCII messages built here; unsigned char keeps a
    // high byte from being sign-extended.
    for (unsigned char c : text) {
        const char16_t unit = c;
        message.append(&unit, 1);
    }
    throw zul::datetime::TimeSystemError(kDatetimeSource, line, rc, message);
}

platform::FILETIME ToFileTime(std::uint64_t d) {
    return {static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d >> 32)};
}
std::uint64_t FromFileTime(const platform::FILETIME& f) {
    return (std::uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime;
}

std::uint32_t DaysInMonth(std::uint16_t year, std::uint16_t month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            // Century years are leap years just when 400 divides them: 2000 has 29 days in
            // February, 1900 has 28.
            return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
        default:
            ZUL_ASSERT_TEXT(false, "false && \"Incorrect value of month\"");
            return 0;
    }
}

std::uint16_t DayOfWeek(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    platform::SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    // The system ignores wDayOfWeek on the way to a file time and computes it on the way back, so
    // the round trip yields the weekday, 0 for Sunday.
    return FileTimeToSystemTime(SystemTimeToFileTime(st)).wDayOfWeek;
}

// Minutes to add to local time for UTC, from rules with both transitions.
std::int32_t BiasWithDaylightDecision(const platform::TIME_ZONE_INFORMATION& rules, std::uint16_t year,
                                      std::uint64_t t) {
    const std::uint64_t standard = TransitionDateForYear(year, rules.StandardDate);
    const std::uint64_t daylight = TransitionDateForYear(year, rules.DaylightDate);
    // When the standard transition comes first, the daylight period spans the turn of the year.
    const bool inDaylight = standard < daylight ? (t >= daylight || t < standard) : (daylight <= t && t < standard);
    // The biases add up. With Bias -60, StandardBias 0 and DaylightBias -60, a summer time gives
    // -120: UTC is local time minus two hours.
    return rules.Bias + (inDaylight ? rules.DaylightBias : rules.StandardBias);
}

}  // namespace

platform::SYSTEMTIME FileTimeToSystemTime(std::uint64_t d) {
    const platform::FILETIME f = ToFileTime(d);
    platform::SYSTEMTIME st{};
    if (!platform::FileTimeToSystemTime(&f, &st))
        ThrowTimeError(0, "Cannot convert a file time to system time format: " + std::to_string(d));
    return st;
}

std::uint64_t SystemTimeToFileTime(const platform::SYSTEMTIME& st) {
    platform::FILETIME f{};
    if (!platform::SystemTimeToFileTime(&st, &f)) {
        char text[64];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond, st.wMilliseconds);
        ThrowTimeError(0, std::string("Cannot convert system time to file time: ") + text);
    }
    return FromFileTime(f);
}

std::int64_t ToUnixTime(std::uint64_t d) {
    ZUL_ASSERT_TEXT(d != kInvalidDatetime, "IsValid()");
    // The unsigned difference becomes signed before the division, so times before 1970 come out
    // negative: 15000000 ticks before the epoch gives -1.
    return (static_cast<std::int64_t>(d - kUnixEpochTicks)) / static_cast<std::int64_t>(kTicksPerSecond);
}

std::uint64_t TransitionDateForYear(std::uint16_t year, const platform::SYSTEMTIME& rule) {
    const std::uint32_t days = DaysInMonth(year, rule.wMonth);
    platform::SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = rule.wMonth;
    st.wHour = rule.wHour;
    // Occurrence 5 means the last such weekday, so the search runs back from the month's end. For
    // the last Sunday of October 2024, the 31st is a Thursday (4), and 31 - 4 gives the 27th.
    if (rule.wDay >= 5) {
        const std::uint16_t w = DayOfWeek(year, rule.wMonth, static_cast<std::uint16_t>(days));
        st.wDay = static_cast<std::uint16_t>(days - ((w - rule.wDayOfWeek + 7) % 7));
    } else {
        // Counts forward from the first of the month. For the second Sunday of March 2024, the 1st
        // is a Friday (5), so 1 + 2 + 7 gives the 10th. Adding 7 before the remainder keeps it
        // from going negative.
        const std::uint16_t w = DayOfWeek(year, rule.wMonth, 1);
        st.wDay = static_cast<std::uint16_t>(1 + ((rule.wDayOfWeek - w + 7) % 7) + (rule.wDay - 1) * 7);
    }
    return SystemTimeToFileTime(st);
}

std::int64_t GetLocalTimeOffset(std::uint64_t d) {
    platform::SYSTEMTIME st = FileTimeToSystemTime(d);
    ZUL_ASSERT_TEXT(static_cast<unsigned>(st.wMonth - 1) < 12, "static_cast<unsigned>(month) < 12");
    // SYSTEMTIME holds milliseconds at its finest, so t is d cut to a whole millisecond.
    const std::uint64_t t = SystemTimeToFileTime(st);

    // Resolved once per process; the system may lack the per-year rules.
    static const platform::GetTimeZoneInformationForYearFn forYear = platform::FindGetTimeZoneInformationForYear();
    ZUL_ASSERT_TEXT(forYear != nullptr, "nullptr != g_fnGetTimeZoneInformationForYear");

    std::int32_t bias = 0;
    bool decided = false;
    platform::TIME_ZONE_INFORMATION rules;
    // The null argument asks for the rules of the current time zone.
    if (forYear && forYear(st.wYear, nullptr, &rules)) {
        // Month 0 marks a zone without transitions. It has to be caught here, since
        // TransitionDateForYear needs a month from 1 to 12.
        if (rules.StandardDate.wMonth == 0 || rules.DaylightDate.wMonth == 0) {
            bias = rules.Bias;
        } else {
            bias = BiasWithDaylightDecision(rules, st.wYear, t);
        }
        decided = true;
    }
    if (!decided) {
        // The answer describes the present moment, not t, so for a zone with daylight saving the
        // decision is made again for t.
        const std::uint32_t answer = platform::GetTimeZoneInformation(&rules);
        if (answer == platform::TIME_ZONE_ID_UNKNOWN) {
            bias = rules.Bias;
        } else if (answer == platform::TIME_ZONE_ID_STANDARD || answer == platform::TIME_ZONE_ID_DAYLIGHT) {
            bias = BiasWithDaylightDecision(rules, st.wYear, t);
        } else if (answer == platform::TIME_ZONE_ID_INVALID) {
            // Without any rules, the bias is the present gap between the two clocks: local time
            // two hours ahead gives -72000000000 ticks, which is -120 minutes.
            platform::FILETIME utc{};
            platform::FILETIME local{};
            platform::GetSystemTimeAsFileTime(&utc);
            if (!platform::FileTimeToLocalFileTime(&utc, &local)) ThrowTimeError(0, "Cannot get timezone information");
            bias = static_cast<std::int32_t>(
                (static_cast<std::int64_t>(FromFileTime(utc)) - static_cast<std::int64_t>(FromFileTime(local))) /
                static_cast<std::int64_t>(kTicksPerMinute));
        } else {
            ThrowTimeError(0, "Cannot get timezone information");
        }
    }
    // A negative bias wraps when cast to unsigned, and the product and sum wrap back, so the
    // result is a plain subtraction.
    const std::uint64_t u = t + static_cast<std::uint64_t>(static_cast<std::int64_t>(bias)) * kTicksPerMinute;
    ZUL_ASSERT_TEXT(u != kInvalidDatetime, "IsValid()");
    // Local seconds minus UTC seconds: a bias of -120 minutes puts u 7200 seconds before t and
    // returns 7200.
    return ToUnixTime(d) - static_cast<std::int64_t>(u - kUnixEpochTicks) / static_cast<std::int64_t>(kTicksPerSecond);
}

std::uint64_t TodayAtSecondsOfDay(std::uint32_t seconds) {
    platform::FILETIME now{};
    platform::GetSystemTimeAsFileTime(&now);
    platform::SYSTEMTIME st = FileTimeToSystemTime(FromFileTime(now));
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    st.wDayOfWeek = 0;
    // Seconds are added as ticks and not range-checked, so 86400 or more lands on a later day.
    return SystemTimeToFileTime(st) + std::uint64_t{seconds} * kTicksPerSecond;
}

std::uint32_t SecondsOfDay(std::uint64_t d) {
    platform::SYSTEMTIME st = FileTimeToSystemTime(d);
    st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    st.wDayOfWeek = 0;
    // For 01:30:05.9 the difference from midnight gives 5405.
    return static_cast<std::uint32_t>((d - SystemTimeToFileTime(st)) / kTicksPerSecond);
}

std::uint32_t DayOfMonthFromMask(std::uint32_t mask) {
    const std::bitset<32> days(mask);
    ZUL_ASSERT_TEXT(days.count() == 1, "days.count() == 1");
    for (std::uint32_t i = 0; i < 32; ++i) {
        // Bit 0 stands for day 1, so mask 0x4000 (bit 14) gives 15. With several bits set the
        // lowest one wins.
        if (days.test(i)) return i + 1;
    }
    return 0;
}

std::int32_t LocalSecondsOfUtc(std::uint64_t utc) {
    const std::int64_t offset = GetLocalTimeOffset(utc);
    return static_cast<std::int32_t>(
        ToUnixTime(utc + static_cast<std::uint64_t>(offset * static_cast<std::int64_t>(kTicksPerSecond))));
}

std::uint64_t UtcOfLocalSeconds(std::int32_t localSeconds) {
    zul::datetime_t d;
    zul::datetime::FromUnixTime(d, localSeconds);
    // The local seconds are first laid out as if they were UTC, which is the wall-clock form
    // GetLocalTimeOffset takes. With an offset of 7200, local second 1720000000 becomes the
    // datetime of Unix time 1719992800.
    const std::int64_t offset = GetLocalTimeOffset(d.value());
    return d.value() - static_cast<std::uint64_t>(offset * static_cast<std::int64_t>(kTicksPerSecond));
}

}  // namespace pex_settings_compatibility::schedule_time
