#include "platform/time_zone_system.h"

namespace platform::time_zone_system {

// No system answers here: every query takes the rules time_zone.cpp holds.
bool Available() { return false; }
bool SystemTimeToFileTime(const SYSTEMTIME*, FILETIME*) { return false; }
bool FileTimeToLocalFileTime(const FILETIME*, FILETIME*) { return false; }
std::uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION*) { return TIME_ZONE_ID_INVALID; }
bool GetTimeZoneInformationForYear(std::uint16_t, TIME_ZONE_INFORMATION*) { return false; }

}  // namespace platform::time_zone_system
