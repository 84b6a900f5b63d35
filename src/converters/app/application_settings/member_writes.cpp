/*
 * Turns a member's address into a byte range within its holder, finds the holder's own leaf fields
 * in that range, and sets the mandatory and locked bits of each.
 */
#include "converters/app/application_settings/member_writes.h"

#include <vector>

#include "bridge/ts_zul_conversion.h"

namespace pex_settings_compatibility::app_settings {

void SetWholeMemberFlags(zul::SerializableObject* holder, const void* member, std::size_t size, bool mandatory,
                         bool locked) {
    auto* base = reinterpret_cast<std::uint8_t*>(holder);
    // Offsets count from the start of the holder, so member must point inside it.
    const auto start = static_cast<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(member) - base);
    ts_zul::MetaInfoProviderSlot provider;
    const ts_zul::ProfileFieldRef context{holder, 0, provider.slot()};
    const std::vector<std::uint32_t> fields =
        ts_zul::GetFlatLeafFields(context, holder->GetSerId(), start, start + size);
    for (const std::uint32_t offset : fields) ts_zul::SetFieldFlags(holder, base + offset, mandatory, locked);
}

}  // namespace pex_settings_compatibility::app_settings
