/*
 * Stores values in product records at raw byte offsets and then marks the policy flags of the
 * bytes written. Each typed writer passes its record's serid and the field's width to
 * SetPolicyFlagsInWindow, which looks up the leaf fields and sets both bits on each. The width
 * must match the field, or the flags of neighbouring fields change too.
 */
#include "converters/hips/hips_field_writers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bridge/ts_zul_conversion.h"
#include "zul/std_exceptions.h"

namespace pex_settings_compatibility::hips {
namespace {

// Nothing checks the offset: it must be where a field of exactly type T lies in the record.
template <class T>
T& At(zul::SerializableObject* record, std::uint32_t offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(record) + offset);
}

}  // namespace

void SetPolicyFlagsInWindow(zul::SerializableObject* record, std::uint32_t serid, std::uint32_t offset,
                            std::uint32_t width, PolicyFlags flags) {
    ts_zul::MetaInfoProviderSlot provider;
    const ts_zul::ProfileFieldRef context{record, static_cast<std::int32_t>(offset), provider.slot()};
    const std::vector<std::uint32_t> leaves =
        ts_zul::GetLeafFields(context, serid, offset, std::uint64_t{offset} + width);
    // The members of the record itself, for the leaves of embedded records without bitmaps.
    const std::vector<std::uint32_t> members = ts_zul::GetFlatLeafFields(context, serid, 0, record->GetSize());
    auto* base = reinterpret_cast<std::uint8_t*>(record);
    for (const std::uint32_t leaf : leaves) {
        std::uint32_t position = 0;
        std::uint32_t target = leaf;
        if (!ts_zul::GetPolicyFieldIndex(record, serid, base + leaf, position, 0)) {
            // Without bits of its own, the leaf uses the last member starting at or before it:
            // with members at 396, 400 and 408, leaf 404 gives 400. The search relies on members
            // being in ascending order.
            const auto it = std::upper_bound(members.begin(), members.end(), leaf);
            if (it == members.begin()) continue;
            target = *std::prev(it);
        }
        ts_zul::SetFieldFlags(record, base + target, flags.mandatory, flags.locked);
    }
}

void WriteUInt64Field(FieldWriter<CHipsSettings> field, std::uint64_t value, PolicyFlags flags) {
    At<std::uint64_t>(field.record->object(), field.offset) = value;
    SetPolicyFlagsInWindow(field.record->object(), CHipsSettings::kSerId, field.offset, 8, flags);
}

void WriteFlagsOnly4(FieldWriter<CHipsSettings> field, PolicyFlags flags) {
    SetPolicyFlagsInWindow(field.record->object(), CHipsSettings::kSerId, field.offset, 4, flags);
}

void WriteUInt32Field(FieldWriter<cNetWatchSettings> field, std::uint32_t value, PolicyFlags flags) {
    At<std::uint32_t>(field.record->object(), field.offset) = value;
    SetPolicyFlagsInWindow(field.record->object(), cNetWatchSettings::kSerId, field.offset, 4, flags);
}

void WriteVectorField(FieldWriter<cNetWatchSettings> field, const cVector<cNetWatchNetwork>& value, PolicyFlags flags) {
    auto& target = At<cVector<cNetWatchNetwork>>(field.record->object(), field.offset);
    if (tessel::Failed(target.reserve(value.size()))) throw zul::bad_alloc();
    if (tessel::Failed(target.assign(value))) throw zul::bad_alloc();
    // The 16 bytes are the list object inside the record, not its elements, so the width does not
    // depend on the list's length.
    SetPolicyFlagsInWindow(field.record->object(), cNetWatchSettings::kSerId, field.offset, 16, flags);
}

}  // namespace pex_settings_compatibility::hips
