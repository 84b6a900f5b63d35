/*
 * Sets the policy bits of a field by turning its address into a byte offset within the record and
 * flagging the leaf fields found in that range.
 */
#include "converters/common/field_flags.h"

#include <cstdint>
#include <vector>

namespace pex_settings_compatibility {

void SetProductFieldFlags(zul::SerializableObject* record, const void* field, std::size_t size, bool mandatory,
                          bool locked, ts_zul::MetaInfoProviderSlot& provider) {
    auto* base = reinterpret_cast<std::uint8_t*>(record);
    // The field must lie inside the record, since an address before it would wrap to a huge
    // unsigned offset.
    const auto start = static_cast<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(field) - base);
    const ts_zul::ProfileFieldRef context{record, 0, provider.slot()};
    const std::vector<std::uint32_t> leaves = ts_zul::GetLeafFields(context, record->GetSerId(), start, start + size);
    for (const std::uint32_t offset : leaves) ts_zul::SetFieldFlags(record, base + offset, mandatory, locked);
}

void SetProductFieldFlags(zul::SerializableObject* record, const void* field, std::size_t size, bool mandatory,
                          bool locked) {
    // This slot lasts for one call.
    ts_zul::MetaInfoProviderSlot provider;
    SetProductFieldFlags(record, field, size, mandatory, locked, provider);
}

}  // namespace pex_settings_compatibility
