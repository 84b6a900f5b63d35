#include "host/tessel/task_type_defaults.h"

#include <cstdint>

#include "meta/descriptors.h"

namespace host {
namespace {

namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// Owned records (cSerObj members) carry this flag in their field descriptor.
constexpr std::uint32_t kOwnedRecordFlag = 0x10;

const zul::StructDescriptor* DescriptorOf(std::uint32_t serid) {
    const tessel::tSerDescriptor* found = nullptr;
    if (!g_root || tessel::Failed(g_root->FindSerDescriptor(&found, serid)) || !found) return nullptr;
    return found->structure;
}

bool IsOwnedRecord(const zul::FieldDescriptor& field) {
    return field.type == ft::AnyStruct && (field.flags & kOwnedRecordFlag) && !(field.flags & ff::Container) &&
           field.size == sizeof(cSerObj);
}

// A base, or a nested record held by value: its own members may own records.
const zul::StructDescriptor* EmbeddedRecord(const zul::FieldDescriptor& field) {
    if (field.type < ft::FirstStructure || (field.flags & ff::Container)) return nullptr;
    const zul::StructDescriptor* nested = DescriptorOf(field.type);
    // Only a record of the member's very size is walked (a schedule or an opaque block is not).
    return nested && nested->size == field.size ? nested : nullptr;
}

tERROR FillOwnedRecords(const std::uint8_t* like, std::uint8_t* out, const zul::StructDescriptor& descriptor) {
    for (const zul::FieldDescriptor* field = descriptor.fields; field && !field->IsEnd(); ++field) {
        if (IsOwnedRecord(*field)) {
            const auto& held = *reinterpret_cast<const cSerObj*>(like + field->offset);
            if (!held) continue;
            const tERROR rc = MakeTaskTypeDefaults(*held.get(), *reinterpret_cast<cSerObj*>(out + field->offset));
            if (tessel::Failed(rc)) return rc;
        } else if (const zul::StructDescriptor* nested = EmbeddedRecord(*field)) {
            const tERROR rc = FillOwnedRecords(like + field->offset, out + field->offset, *nested);
            if (tessel::Failed(rc)) return rc;
        }
    }
    return tessel::errOK;
}

}  // namespace

tERROR MakeTaskTypeDefaults(const zul::SerializableObject& like, cSerObj& out) {
    tERROR rc = out.create(like.GetSerId());
    if (tessel::Succeeded(rc) && !out) rc = tessel::errNOT_ENOUGH_MEMORY;
    if (tessel::Succeeded(rc)) {
        if (const zul::StructDescriptor* descriptor = DescriptorOf(like.GetSerId()))
            rc = FillOwnedRecords(reinterpret_cast<const std::uint8_t*>(&like),
                                  reinterpret_cast<std::uint8_t*>(out.get()), *descriptor);
    }
    if (tessel::Failed(rc)) out.reset();
    return rc;
}

}  // namespace host
