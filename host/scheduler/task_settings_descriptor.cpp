/*
 * Describes pc::TaskSettings field by field and registers that description with a
 * MetaInfoProvider. Header members are listed as if they belonged to the outer structure, with
 * offsets counted from its start, and the nested settings come last as an any-structure.
 */
#include "host/scheduler/task_settings_descriptor.h"

#include <cstddef>

#include "host_contract/task_settings.h"
#include "schema/typed_operations.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace host {

namespace {

namespace pc = pex_settings_compatibility;
namespace ft = zul::field_type;
namespace ff = zul::field_flags;

// Fills in the parts that differ between the fields below and leaves the rest zero or null.
constexpr zul::FieldDescriptor Field(std::uint32_t type, const char* name, std::uint32_t flags, std::size_t offset,
                                     std::uint64_t size) {
    return {type, 0, name, flags, static_cast<std::uint32_t>(offset), size, 0, 0, nullptr, 0};
}

// Adds the header's offset to the member's offset within it: a header at 16 with a member at 48
// would give 64.
#define HEADER_AT(member) (offsetof(pc::TaskSettings, header) + offsetof(pc::Task::Header, member))

// Sizes are written as numbers while offsets follow the structure, so a member that changes its
// type needs its entry changed by hand. The end marker must stay last.
const zul::FieldDescriptor kFields[] = {
    Field(ft::String8, "name", ff::KindPrimitive, HEADER_AT(name), 48),
    Field(ft::String8, "type", ff::KindPrimitive, HEADER_AT(type), 48),
    Field(ft::String8, "tag", ff::KindPrimitive, HEADER_AT(tag), 48),
    Field(ft::String16, "displayName", ff::KindPrimitive, HEADER_AT(displayName), 48),
    Field(ft::Bool, "profileFlagA", ff::KindPrimitive, HEADER_AT(profileFlagA), 1),
    Field(ft::Int32, "profileFlags", ff::KindPrimitive, HEADER_AT(profileFlags), 4),
    Field(ft::Bool, "profileFlagB", ff::KindPrimitive, HEADER_AT(profileFlagB), 1),
    Field(ft::Bool, "accountEnabled", ff::KindPrimitive, HEADER_AT(accountEnabled), 1),
    Field(ft::String16, "accountName", ff::KindPrimitive, HEADER_AT(accountName), 48),
    Field(ft::String16, "accountPassword", ff::KindPrimitive, HEADER_AT(accountPassword), 48),
    Field(ft::Int32, "profileOrigin", ff::KindPrimitive, HEADER_AT(origin), 4),
    Field(ft::AnyStruct, "settings", ff::KindAnyStruct, offsetof(pc::TaskSettings, settings), 24),
    zul::kEndField,
};
#undef HEADER_AT

const pc::schema_detail::TypedObjectOperations<pc::TaskSettings> kOperations{};
const zul::StructDescriptor kDescriptor{pc::kTaskSettingsSerid, "pex_settings_compatibility::TaskSettings",
                                        sizeof(pc::TaskSettings), kFields, &kOperations};

}  // namespace

void RegisterTaskSettingsDescriptor(MetaInfoProvider& provider) { provider.Register(&kDescriptor); }

}  // namespace host
