/*
 * Converts calendar times to file times and UTC to local time, and answers questions about time
 * zone rules. The zone functions share one state behind a mutex: once a test has set rules they
 * answer from those, otherwise from the system where it is available, and failing that from the
 * stored defaults. SystemTimeToFileTime does not touch that state; it checks the date itself
 * before either the system or its own arithmetic produces the result.
 */
#include "platform/time_zone.h"

#include <mutex>

#include "platform/last_error.h"
#include "platform/time_zone_system.h"

namespace platform {
namespace {

constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::int64_t kTicksPerMillisecond = 10000;
constexpr std::int64_t kTicksPerMinute = 600000000;

// The mutex guards all the other fields, so rules and answer are read as a matching pair.
struct ZoneState {
    std::mutex mutex;
    TIME_ZONE_INFORMATION rules;
    std::uint32_t answer = TIME_ZONE_ID_UNKNOWN;
    bool yearRulesAvailable = true;
    // Rules a test set; until then the system's own answer where it has them.
    bool set = false;
};

// Whether the system answers now; the caller holds the state's lock.
bool SystemAnswers(const ZoneState& state) { return !state.set && time_zone_system::Available(); }

ZoneState& State() {
    static ZoneState state;
    return state;
}

// Days from 1601-01-01 to the civil date.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives 1532 / 5 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years. For 1601-01-01, y becomes 1600, era 4 and doe 306, so
    // 584388 + 306 - 584694 = 0.
    return era * 146097 + doe - 584694;
}

bool YearRules(std::uint16_t year, const void*, TIME_ZONE_INFORMATION* out) {
    ZoneState& state = State();
    std::lock_guard lock(state.mutex);
    // Tested before the source is chosen, so a test can make this fail even where the system would
    // answer.
    if (!state.yearRulesAvailable || !out) {
        SetLastError(kInvalidParameter);
        return false;
    }
    if (SystemAnswers(state)) return time_zone_system::GetTimeZoneInformationForYear(year, out);
    *out = state.rules;
    // Rules that were set apply to every year; the year asked for plays no part here.
    return true;
}

}  // namespace

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out) {
    // The upper year limit keeps the ticks below 2^63, the bound FileTimeToSystemTime needs for
    // the check below. The weekday field is not examined.
    if (!st || !out || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(kInvalidParameter);
        return false;
    }
    const std::int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
    // A day past the month's end (31 April, 29 February of a common year) is refused, as the
    // system does; some versions of it take 29 February of any year for 1 March.
    SYSTEMTIME check{};
    const std::uint64_t dayTicks = static_cast<std::uint64_t>(days) * 864000000000ull;
    const FILETIME dayStart{static_cast<std::uint32_t>(dayTicks), static_cast<std::uint32_t>(dayTicks >> 32)};
    // Converting back exposes an overlong day: 31 April counts as the same day as 1 May, so wDay
    // returns as 1 instead of 31. Comparing the day alone is enough, since the overrun is at most
    // three days.
    if (!FileTimeToSystemTime(&dayStart, &check) || check.wDay != st->wDay) {
        SetLastError(kInvalidParameter);
        return false;
    }
    if (time_zone_system::Available()) return time_zone_system::SystemTimeToFileTime(st, out);
    const std::uint64_t ticks = dayTicks +
                                ((std::uint64_t{st->wHour} * 60 + st->wMinute) * 60 + st->wSecond) * 10000000ull +
                                std::uint64_t{st->wMilliseconds} * kTicksPerMillisecond;
    out->dwLowDateTime = static_cast<std::uint32_t>(ticks);
    out->dwHighDateTime = static_cast<std::uint32_t>(ticks >> 32);
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* out) {
    if (!fileTime || !out) {
        SetLastError(kInvalidParameter);
        return false;
    }
    std::int32_t bias;
    {
        ZoneState& state = State();
        std::lock_guard lock(state.mutex);
        // When the system answers, its own conversion picks the bias and the arithmetic below is
        // skipped.
        if (SystemAnswers(state)) return time_zone_system::FileTimeToLocalFileTime(fileTime, out);
        // Any answer other than daylight, the unknown one included, uses StandardBias.
        bias = state.rules.Bias +
               (state.answer == TIME_ZONE_ID_DAYLIGHT ? state.rules.DaylightBias : state.rules.StandardBias);
    }
    const std::int64_t utc =
        static_cast<std::int64_t>((std::uint64_t{fileTime->dwHighDateTime} << 32) | fileTime->dwLowDateTime);
    // Bias is minutes to subtract from UTC: -60 with a DaylightBias of -60 makes -120, which adds
    // 72000000000 ticks, two hours.
    const std::int64_t local = utc - bias * kTicksPerMinute;
    // Refuses an input with the top bit set and a result before 1601, such as 00:30 on the first
    // day with a bias of 60.
    if (utc < 0 || local < 0) {
        SetLastError(kInvalidParameter);
        return false;
    }
    out->dwLowDateTime = static_cast<std::uint32_t>(local);
    out->dwHighDateTime = static_cast<std::uint32_t>(static_cast<std::uint64_t>(local) >> 32);
    return true;
}

std::uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION* out) {
    ZoneState& state = State();
    std::lock_guard lock(state.mutex);
    if (SystemAnswers(state)) return time_zone_system::GetTimeZoneInformation(out);
    // With stored rules a null out is accepted and just the answer is returned.
    if (out) *out = state.rules;
    return state.answer;
}

// The pointer is never null; unavailable year rules show up as a failed call instead.
GetTimeZoneInformationForYearFn FindGetTimeZoneInformationForYear() { return &YearRules; }

namespace time_zone_control {

void SetRules(const TIME_ZONE_INFORMATION& rules, std::uint32_t answer) {
    ZoneState& state = State();
    std::lock_guard lock(state.mutex);
    state.rules = rules;
    state.answer = answer;
    // From here the system is no longer asked for zone answers until Reset clears the flag.
    state.set = true;
}

void SetYearRulesAvailable(bool available) {
    ZoneState& state = State();
    std::lock_guard lock(state.mutex);
    state.yearRulesAvailable = available;
}

void Reset() {
    ZoneState& state = State();
    std::lock_guard lock(state.mutex);
    state.rules = TIME_ZONE_INFORMATION{};
    state.answer = TIME_ZONE_ID_UNKNOWN;
    state.set = false;
    state.yearRulesAvailable = true;
}

}  // namespace time_zone_control

}  // namespace platform
