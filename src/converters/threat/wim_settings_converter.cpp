#include "converters/threat/wim_settings_converter.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "bridge/enum_conversion.h"
#include "bridge/settings_helper.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "kinds/restricted_settings_storage.h"
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"

// The product's severity of an unreachable network: a plain value set, checked by the table.
enum enWimAccessStateSeverity : std::uint32_t {};
ZUL_ENUM_TYPE_NAME(enWimAccessStateSeverity, "enWimAccessStateSeverity");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Wim::AccessStateSeverity,
                   "pex_settings_compatibility::Wim::AccessStateSeverity");

namespace pex_settings_compatibility {

namespace {

using Traits = ConverterTraits<WimSettingsConverter>;

constexpr char kSourceFile[] = "wim_settings_converter";
constexpr char kProductProfile[] = "Product";
constexpr char kWimProfile[] = "WimInfoProvider";
constexpr std::int32_t kReadProductLine = 48;
constexpr std::int32_t kReadWimLine = 53;
constexpr std::int32_t kApplyProductLine = 90;
constexpr std::int32_t kApplyWimLine = 95;

constexpr std::uint32_t kUseProxyBit = 0x1;
constexpr std::uint32_t kUseZrServersBit = 0x2;

constexpr ConversionRule<enWimAccessStateSeverity, Wim::AccessStateSeverity> kSeverityRules[] = {
    {enWimAccessStateSeverity{0}, Wim::AccessStateSeverity{0}},
    {enWimAccessStateSeverity{1}, Wim::AccessStateSeverity{1}},
    {enWimAccessStateSeverity{2}, Wim::AccessStateSeverity{2}},
};

using S = Wim::Settings;
using WimRecord = cTsWimInfoProviderSettings;

// The rows stand in three runs because code comes between them in the order of writing: the
// proxy and server choices, one product word with one pair of flag bits, after the first run;
// the agreements, read from one word and written to two, after the second.
constexpr FieldRows kProductRows{
    SwitchRow{&S::enableCloudAVMode, &ProductSettings::m_cloudAvMode},
    EnumRow{&S::wimInaccessibleSeverity, &ProductSettings::m_wimInaccessibleSeverity, kSeverityRules},
    EnumRow{&S::wimInaccessibleCloudAvModeSeverity, &ProductSettings::m_wimInaccessibleCloudAvModeSeverity,
            kSeverityRules},
};
constexpr FieldRows kDigestRows{
    CopyRow{&S::agreedWimMd5s, &WimRecord::m_agreedMd5s},
};
constexpr FieldRows kWimRows{
    StoredByteRow{&S::showStatisticsAgreement, &WimRecord::m_showStatisticsAgreement},
    NumberRow{&S::settingsRevision, &WimRecord::m_settingsRevision},
};

Wim::UserAgreement ReadAgreement(const cWimAgreement& agreement) {
    Wim::UserAgreement out{};
    out.accepted = ReadFlagged(agreement, agreement.m_accepted, agreement.m_accepted);
    return out;
}

// Both values take the accepted one and its flags.
void WriteAgreement(const Wim::UserAgreement& in, cWimAgreement& agreement) {
    WriteField(agreement, agreement.m_accepted, in.accepted.value, in.accepted);
    WriteField(agreement, agreement.m_acceptedCopy, in.accepted.value, in.accepted);
}

Wim::Settings ReadWim(const ProductSettings& product, const cTsWimInfoProviderSettings& wim) {
    Wim::Settings out{};
    ReadRows(kProductRows, RecordFields(product), out);
    // One word holds both choices, so both carry its flags.
    out.useWimProxy = ReadFlagged(product, product.m_wimFlags, (product.m_wimFlags & kUseProxyBit) != 0);
    out.useZrServers = ReadFlagged(product, product.m_wimFlags, (product.m_wimFlags & kUseZrServersBit) != 0);
    ReadRows(kDigestRows, RecordFields(wim), out);
    out.requestsAgreement = ReadAgreement(wim.m_requestsAgreement);
    out.statisticsAgreement = ReadAgreement(wim.m_statisticsAgreement);
    ReadRows(kWimRows, RecordFields(wim), out);
    return out;
}

void WriteWim(const Wim::Settings& in, ProductSettings& product, cTsWimInfoProviderSettings& wim) {
    ApplyRows(kProductRows, in, RecordFieldsToWrite(product));
    // One word, one pair of flag bits for both choices: a flag that either choice carries is
    // kept, so a choice made mandatory or locked is never released by its neighbour. Both read
    // back with the word's flags; when the two agree (any unchanged read) nothing else changes.
    product.m_wimFlags = WithBit(product.m_wimFlags, kUseProxyBit, in.useWimProxy.value);
    product.m_wimFlags = WithBit(product.m_wimFlags, kUseZrServersBit, in.useZrServers.value);
    const PolicyValue<bool_t> wordFlags{false, in.useWimProxy.mandatory || in.useZrServers.mandatory,
                                        in.useWimProxy.locked || in.useZrServers.locked};
    SetFlags(product, product.m_wimFlags, wordFlags);
    ApplyRows(kDigestRows, in, RecordFieldsToWrite(wim));
    WriteAgreement(in.requestsAgreement, wim.m_requestsAgreement);
    WriteAgreement(in.statisticsAgreement, wim.m_statisticsAgreement);
    ApplyRows(kWimRows, in, RecordFieldsToWrite(wim));
}

}  // namespace

zul::anydescrptr_t GetSettingsFunctor<Traits>::Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage) {
    zul::anydescrptr_t result = compatibility_layer::CreateSettingsObject(serviceLocator, Traits::SettingsId);
    RestrictedSettingsStorage view(WimSettingsConverter::GetDependentProfiles(), storage);
    const ISettingsStorage& reader = view;
    const ProductSettings* product = tessel::RecordCast<ProductSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kProductProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadProductLine, product != nullptr);
    const cTsWimInfoProviderSettings* wim = tessel::RecordCast<cTsWimInfoProviderSettings>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(kWimProfile)].m_data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadWimLine, wim != nullptr);
    // The created object is of the kind's root type: it was made from the descriptor of its serid.
    *static_cast<Wim::Settings*>(result.get()) = ReadWim(*product, *wim);
    return result;
}

zul::types::vector_t<DependentProfile> ApplySettingsFunctor<Traits>::Call(zul::IServiceLocator* serviceLocator,
                                                                          const zul::anydescrptr_t& settings,
                                                                          ISettingsStorage& storage) {
    try {
        RestrictedSettingsStorageFull view(WimSettingsConverter::GetDependentProfiles(), storage);
        ZUL_CHECK_GATED(functor_detail::SettingsWithoutObjectGate(), functor_detail::kSettingsManagerFile, 0,
                        settings.get() != nullptr);
        ProductSettings* product =
            tessel::RecordCast<ProductSettings>(view[zul::string8_t(kProductProfile)].m_data.settings());
        ZUL_CHECK_AT(kSourceFile, kApplyProductLine, product != nullptr);
        cTsWimInfoProviderSettings* wim =
            tessel::RecordCast<cTsWimInfoProviderSettings>(view[zul::string8_t(kWimProfile)].m_data.settings());
        ZUL_CHECK_AT(kSourceFile, kApplyWimLine, wim != nullptr);
        WriteWim(*static_cast<const Wim::Settings*>(settings.get()), *product, *wim);
    } catch (const std::exception&) {
        zul::TraceCurrentException(serviceLocator, Traits::kApplyTracePrefix.c_str());
        throw zul::ResultCodeException();
    }
    return functor_detail::ToFrameworkVector(WimSettingsConverter::GetDependentProfiles());
}

}  // namespace pex_settings_compatibility
