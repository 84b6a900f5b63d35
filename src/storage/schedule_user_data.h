#pragma once
// The schedule's user data (ScheduleUserData, structure 0x082a4191) in its stored forms: the
// JSON text that the host's structure serializer renders, kept as bytes without a terminating
// zero in the scheduler's settings (a zul::blob_t) and in the product's schedule record (a byte
// vector). Empty bytes are the default {false, 0}. It sits with the task header because the
// store writes new task profiles with it; the task converters use the same forms. The structure's
// id and descriptor are the host's as well (host_contract/schedule_user_data_descriptor.h).
#include <cstddef>

#include "bridge/tessel/records.h"
#include "meta/descriptors.h"
#include "host_contract/schedule_user_data_descriptor.h"
#include "host_contract/task_header.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

// The JSON text of data, by the descriptor that the meta-info provider gives for its structure
// id. A failure is traced and gives empty text (so empty stored bytes).
zul::string8_t ScheduleUserDataToJson(zul::IServiceLocator* serviceLocator, const Task::ScheduleUserData& data);
// Empty text gives the default. Text that is not the structure's JSON throws
// zul::CheckResultFailedException with the reader's description in its message.
Task::ScheduleUserData ScheduleUserDataFromJson(zul::IServiceLocator* serviceLocator, const char* text,
                                                std::size_t length);

namespace details {
// The scheduler's form. Reading never throws: a failure is traced and gives the default.
zul::blob_t ScheduleUserDataToBlob(zul::IServiceLocator* serviceLocator, const Task::ScheduleUserData& data);
Task::ScheduleUserData ScheduleUserDataFromBlob(zul::IServiceLocator* serviceLocator, const zul::blob_t& bytes);
}  // namespace details

// The product record's form. Reading never throws, as above.
void ScheduleUserDataToVector(zul::IServiceLocator* serviceLocator, const Task::ScheduleUserData& data,
                              cVector<std::uint8_t>& out);
Task::ScheduleUserData ScheduleUserDataFromVector(zul::IServiceLocator* serviceLocator,
                                                  const cVector<std::uint8_t>& bytes);

}  // namespace pex_settings_compatibility
