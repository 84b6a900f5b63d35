#pragma once
// Calendar times back to file times and the local time zone's rules: the system's own on
// Windows, UTC without daylight saving time elsewhere, until a test installs rules; local file
// times follow the rules in force.
#include <cstdint>

#include "platform/system_time.h"

namespace platform {

struct TIME_ZONE_INFORMATION {
    std::int32_t Bias = 0;  // minutes, UTC = local + bias
    char16_t StandardName[32] = {};
    SYSTEMTIME StandardDate = {};  // month 0: no transition
    std::int32_t StandardBias = 0;
    char16_t DaylightName[32] = {};
    SYSTEMTIME DaylightDate = {};
    std::int32_t DaylightBias = 0;
};

inline constexpr std::uint32_t TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr std::uint32_t TIME_ZONE_ID_STANDARD = 1;
inline constexpr std::uint32_t TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr std::uint32_t TIME_ZONE_ID_INVALID = 0xffffffffu;

// Calendar fields (UTC) to a file time. False with error 87 for fields outside their ranges.
bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* out);
// UTC to local by the current rules' bias. False with error 87 when the result leaves the range.
bool FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* out);
// The current rules and which of them is in force now (or invalid).
std::uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION* out);

// The rules of a given year. The dynamic rules argument is not used.
using GetTimeZoneInformationForYearFn = bool (*)(std::uint16_t year, const void* dynamicRules,
                                                 TIME_ZONE_INFORMATION* out);
// The per-year entry point when the system has it, else null.
GetTimeZoneInformationForYearFn FindGetTimeZoneInformationForYear();

namespace time_zone_control {
// Rules and the answer of GetTimeZoneInformation from now on, on every system.
void SetRules(const TIME_ZONE_INFORMATION& rules, std::uint32_t answer);
// Makes the per-year entry point fail (false) or answer again (true).
void SetYearRulesAvailable(bool available);
// The system's rules again (UTC without daylight saving time where there are none), per-year
// rules available.
void Reset();
}  // namespace time_zone_control

}  // namespace platform
