#pragma once
// The product side of the task header: writing a compatible Task::Header into a task profile
// record (display name, account block, schedule record) and reading the schedule record and the
// origin back. The task-header converter is built on these; they sit with the header so that
// the store can create a missing task profile with the same writing (EnsureTaskExists).
#include <cstdint>

#include "bridge/tessel/records.h"
#include "host_contract/task_header.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

inline constexpr char kTaskConverterSource[] = "compatibility_layer/sources/lib/converters/task_converter";
// Writes the display name, a new account block and (except for the IOC scan task) a new schedule
// record; for the IOC scan task the record's part mask loses bit 0x2 instead. Throws
// zul::CheckFailedException for a schedule that cannot be stored (an enumeration without a rule,
// type 0 with a mode other than 0 and 2, a monthly day outside 1 to 31).
void WriteTaskHeader(zul::IServiceLocator* serviceLocator, const Task::Header& header, bool isIocScan,
                     cTmProfile& profile);

// The compatible schedule of a product schedule record. Enumeration values without a rule throw.
Task::Schedule ScheduleFromRecord(zul::IServiceLocator* serviceLocator, const cTmSchedule& record);

// The origin in both directions; a value without a rule throws (product 0 has none).
Task::ProfileOrigin OriginFromProduct(std::uint32_t productOrigin);
std::uint32_t ProductOrigin(Task::ProfileOrigin origin);

}  // namespace pex_settings_compatibility
