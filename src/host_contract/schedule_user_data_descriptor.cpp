/*
 * Describes the schedule's user data for generic code: a field table and typed operations, joined
 * in one descriptor under the structure id.
 */
#include "host_contract/schedule_user_data_descriptor.h"

#include <cstddef>
#include <cstdint>

#include "schema/typed_operations.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace pex_settings_compatibility {

namespace {

const schema_detail::TypedObjectOperations<Task::ScheduleUserData> kOperations{};

// Offsets follow the struct, here 0 and 4 because of alignment, but types and sizes are written by
// hand; kEndField must stay last.
constexpr zul::FieldDescriptor kFields[] = {
    {zul::field_type::Bool, 0, kScheduleUserDataAutorandomizationKey, zul::field_flags::KindPrimitive,
     static_cast<std::uint32_t>(offsetof(Task::ScheduleUserData, useAutorandomization)), 1, 0, 0, nullptr, 0},
    {zul::field_type::Int32, 0, kScheduleUserDataExtraKey, zul::field_flags::KindPrimitive,
     static_cast<std::uint32_t>(offsetof(Task::ScheduleUserData, extra)), 4, 0, 0, nullptr, 0},
    zul::kEndField,
};

}  // namespace

// The header's extern declaration gives this const object external linkage; without it, other
// sources could not link to it.
const zul::StructDescriptor kScheduleUserDataDescriptor{kScheduleUserDataSerid,
                                                        "pex_settings_compatibility::ScheduleUserData",
                                                        sizeof(Task::ScheduleUserData), kFields, &kOperations};

}  // namespace pex_settings_compatibility
