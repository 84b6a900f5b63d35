#pragma once
// The common header of statistics: the record's four header members against the layer's 24-byte
// header, with the times between seconds since 1970 and 100-nanosecond ticks since 1601.
#include <cstdint>

#include "product/statistics/statistics_layer.h"
#include "product/statistics/statistics_records.h"
#include "zul/datetime.h"

namespace pex_settings_compatibility::statistics {

// Seconds since 1970-01-01 UTC as ticks: (seconds + 11644473600) x 10000000.
zul::datetime_t SecondsToDateTime(std::uint32_t seconds);
// Ticks as seconds since 1970, truncated toward zero and kept in 32 bits. The all-ones value is
// not a valid time: it is reported once ("IsValid()") and converted all the same.
std::uint32_t DateTimeToSeconds(zul::datetime_t ticks);
// 64-bit seconds since 1970 as the time of day in UTC, in 100-nanosecond units since midnight.
// Throws zul::datetime::TimeSystemError for a moment that the calendar cannot hold.
std::uint64_t SecondsToTimeOfDay(std::uint64_t seconds);

statistics_layer::Header HeaderToLayer(const cTaskStatistics& from);
void HeaderToTessel(const statistics_layer::Header& from, cTaskStatistics& to);

}  // namespace pex_settings_compatibility::statistics
