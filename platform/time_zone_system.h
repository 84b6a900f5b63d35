#pragma once
// The system's own time zone answers, for time_zone.cpp. Linux has none: there the rules a test
// sets (UTC by default) answer every query. On Windows they answer until a test sets rules.
#include <cstdint>

#include "platform/time_zone.h"

namespace platform::time_zone_system {

bool Available();
bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* out);
bool FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* out);
std::uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION* out);
// False (last error set) also when the system has no per-year rules.
bool GetTimeZoneInformationForYear(std::uint16_t year, TIME_ZONE_INFORMATION* out);

}  // namespace platform::time_zone_system
