#include "converters/tasks/pex_server_binding_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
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

constexpr ConversionRule<std::uint32_t, PexServerBinding::BindingType> kBindingTypeRules[] = {
    {0u, PexServerBinding::BindingType{0}},
    {1u, PexServerBinding::BindingType{1}},
    {2u, PexServerBinding::BindingType{2}},
    {3u, PexServerBinding::BindingType{3}},
};

zul::blob_t ToBlob(const cVector<std::uint8_t>& bytes) {
    zul::blob_t out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}

void WriteBytes(ProductServerBindingSettings& s, cVector<std::uint8_t>& field, const PolicyValue<zul::blob_t>& in) {
    cVector<std::uint8_t> bytes;
    ThrowIfFailed(bytes.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (const std::uint8_t b : in.value) PushBack(bytes, b);
    AssignList(field, bytes);
    SetFlags(s, field, in);
}

}  // namespace

PexServerBinding::Settings PexServerBindingSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const auto& s = ReadProfileRecord<ProductServerBindingSettings>(reader, kProfile,
                                                                    PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    out.type = ReadFlagged(s, s.m_bindingType, ConvertEnum(kBindingTypeRules, s.m_bindingType));
    out.passwordHash = ReadFlagged(s, s.m_passwordHash, ToBlob(s.m_passwordHash));
    out.passwordSalt = ReadFlagged(s, s.m_passwordSalt, ToBlob(s.m_passwordSalt));
    out.prevMasterPassword = ReadFlagged(s, s.m_prevMasterPassword, ToBlob(s.m_prevMasterPassword));
    out.passwordDynamicHash = ReadFlagged(s, s.m_passwordDynamicHash, ToBlob(s.m_passwordDynamicHash));
    out.iterations = ReadFlagged(s, s.m_iterations, s.m_iterations);
    return out;
}

void PexServerBindingSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = ModifyProfileRecord<ProductServerBindingSettings>(storage, kProfile,
                                                                PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    // The type is the first write, so a type without a product value changes nothing.
    WriteField(s, s.m_bindingType, ConvertEnum(kBindingTypeRules, in.type.value), in.type);
    WriteBytes(s, s.m_passwordHash, in.passwordHash);
    WriteBytes(s, s.m_passwordSalt, in.passwordSalt);
    WriteBytes(s, s.m_prevMasterPassword, in.prevMasterPassword);
    WriteBytes(s, s.m_passwordDynamicHash, in.passwordDynamicHash);
    WriteField(s, s.m_iterations, in.iterations.value, in.iterations);
}

}  // namespace pex_settings_compatibility
