/*
 * Converts the server binding record of a profile to the compatible settings and back. Both
 * directions run over one row table, so a field listed there is read and written by the same
 * pairing. The methods themselves only obtain the record, through reading access for GetSettings
 * and modifying access for ApplySettings, and hand it to the table.
 */
#include "converters/tasks/pex_server_binding_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_list_rows.h"
#include "converters/common/field_rows.h"
#include "product/tasks/agent_task_records.h"
#include "schema/gen/schema/tasks.h"
#include "zul/exceptions.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::PexServerBinding::BindingType,
                   "pex_settings_compatibility::PexServerBinding::BindingType");

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "pex_server_binding_settings_converter";
constexpr char kProfile[] = "PexServerBinding";
constexpr std::int32_t kReadLine = 47;
constexpr std::int32_t kApplyLine = 71;

// The numbers are equal on both sides, but the table also limits what can be converted: 3 pairs
// with BindingType 3, while 4 has no row in either direction.
constexpr ConversionRule<std::uint32_t, PexServerBinding::BindingType> kBindingTypeRules[] = {
    {0u, PexServerBinding::BindingType{0}},
    {1u, PexServerBinding::BindingType{1}},
    {2u, PexServerBinding::BindingType{2}},
    {3u, PexServerBinding::BindingType{3}},
};

using BindingSettings = PexServerBinding::Settings;
using BindingRecord = ProductServerBindingSettings;
// The type is the first write, so a type without a product value changes nothing.
constexpr FieldRows kRows{
    EnumRow{&BindingSettings::type, &BindingRecord::m_bindingType, kBindingTypeRules},
    NumberListRow{&BindingSettings::passwordHash, &BindingRecord::m_passwordHash},
    NumberListRow{&BindingSettings::passwordSalt, &BindingRecord::m_passwordSalt},
    NumberListRow{&BindingSettings::prevMasterPassword, &BindingRecord::m_prevMasterPassword},
    NumberListRow{&BindingSettings::passwordDynamicHash, &BindingRecord::m_passwordDynamicHash},
    CopyRow{&BindingSettings::iterations, &BindingRecord::m_iterations},
};

}  // namespace

PexServerBinding::Settings PexServerBindingSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // Holding the storage as const keeps this read on the reading access, so fetching the record
    // cannot go through the modifying one.
    const ISettingsStorage& reader = storage;
    const auto& s = ReadProfileRecord<ProductServerBindingSettings>(reader, kProfile,
                                                                    PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    ReadRows(kRows, RecordFields(s), out);
    return out;
}

void PexServerBindingSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = ModifyProfileRecord<ProductServerBindingSettings>(storage, kProfile,
                                                                PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    // The rows write straight into the loaded record, with no copy to fall back on: if a row after
    // the type fails, the new type is already stored.
    ApplyRows(kRows, in, RecordFieldsToWrite(s));
}

}  // namespace pex_settings_compatibility
