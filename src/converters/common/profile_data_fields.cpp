/*
 * Each write stores the value first, then sets the mandatory and locked flags for that same
 * member, which the policy call finds by its byte offset in the profile's data object.
 */
#include "converters/common/profile_data_fields.h"

#include "bridge/ts_zul_conversion.h"
#include "converters/common/field_flags.h"
#include "converters/common/product_words.h"

namespace pex_settings_compatibility {

namespace {
std::int32_t OffsetIn(const cTmProfileData& data, const void* field) {
    // The field must lie inside data.object() itself; the address of a copy would give an offset
    // unrelated to the record.
    return static_cast<std::int32_t>(reinterpret_cast<const std::uint8_t*>(field) -
                                     reinterpret_cast<const std::uint8_t*>(data.object()));
}

void SetProfileFieldFlags(cTmProfileData& data, const void* field, bool mandatory, bool locked) {
    // The call below uses this local's slot, so it must outlive the call.
    ts_zul::MetaInfoProviderSlot provider;
    ts_zul::SetProfileFieldPolicyFlags(ts_zul::ProfileFieldRef{data.object(), OffsetIn(data, field), provider.slot()},
                                       mandatory, locked);
}
}  // namespace

PolicyValue<bool_t> ReadProfileEnabled(const cTmProfileData& data) {
    // Any non-zero word reads as enabled: a stored 2 gives true.
    return ReadFlagged(data, data.m_enabled, data.m_enabled != 0);
}

void WriteProfileEnabled(cTmProfileData& data, bool enabled, bool mandatory, bool locked) {
    data.m_enabled = ToWord(enabled);
    SetProfileFieldFlags(data, &data.m_enabled, mandatory, locked);
}

void WriteProfileLevel(cTmProfileData& data, std::uint32_t level, bool mandatory, bool locked) {
    data.m_level = level;
    SetProfileFieldFlags(data, &data.m_level, mandatory, locked);
}

}  // namespace pex_settings_compatibility
