/*
 * Stops a conversion on a failed record operation and stamps a policy value's two flags on the
 * product record; the header's assignment templates rely on both after they change a member.
 */
#include "converters/app/trusted_zone/trusted_zone_fields.h"

#include "bridge/tessel/types.h"

namespace pex_settings_compatibility::trusted_zone {

void CheckRecordOperation(tERROR result, std::int32_t line) {
    ZUL_CHECK_RESULT_AT(kListsSource, line,
                        tessel::Succeeded(result) ? zul::sOk : ts_zul::TesselErrorToZulResult(result));
}

void SetMemberFlags(zul::SerializableObject* record, std::uint32_t recordSerId, const void* member, std::size_t size,
                    bool mandatory, bool locked) {
    ts_zul::MetaInfoProviderSlot provider;
    const ts_zul::ProfileFieldRef context{record, 0, provider.slot()};
    const auto* base = reinterpret_cast<const std::uint8_t*>(record);
    // The member is found by its byte distance from the record, so it must lie inside record; a
    // copy held elsewhere would give a meaningless range.
    const std::uint64_t start = static_cast<const std::uint8_t*>(member) - base;
    for (std::uint32_t offset : ts_zul::GetLeafFields(context, recordSerId, start, start + size)) {
        ts_zul::SetFieldMandatory(record, base + offset, mandatory);
        ts_zul::SetFieldLocked(record, base + offset, locked);
    }
}

}  // namespace pex_settings_compatibility::trusted_zone
