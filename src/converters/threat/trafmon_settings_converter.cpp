/*
 * Converts traffic monitoring settings to and from two product profiles: "Product", which holds
 * the traffic limit switch, and "TrafficMonitor", which holds the rest. Reading starts from a set
 * of initial values and lays the stored ones over them, so a result is complete even when
 * "TrafficMonitor" is absent; applying then writes "Product" alone. Plain fields go through row
 * tables shared by both directions, and lists go through ReadList and WriteList, which pick a
 * ReadElement or BuildElement overload by element type. The decoding mode is one value on the
 * compatible side and two switch words in the record, so its two conversions must be changed
 * together.
 */
#include "converters/threat/trafmon_settings_converter.h"

#include <cstdint>

#include "bridge/base64_string.h"
#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/tessel/storage_records.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::TrafficMonitorSettings::InvalidCertificateAction,
                   "pex_settings_compatibility::TrafficMonitorSettings::InvalidCertificateAction");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::TrafficMonitorSettings::DecodingErrorAction,
                   "pex_settings_compatibility::TrafficMonitorSettings::DecodingErrorAction");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::TrafficMonitorSettings::StorageMode,
                   "pex_settings_compatibility::TrafficMonitorSettings::StorageMode");

namespace pex_settings_compatibility {

namespace {

namespace Tm = TrafficMonitorSettings;

constexpr char kSourceFile[] = "trafmon_settings_converter";
constexpr char kProductProfile[] = "Product";
constexpr char kTrafficMonitorProfile[] = "TrafficMonitor";
constexpr std::int32_t kReadProductLine = 539;
constexpr std::int32_t kReadTrafficMonitorLine = 548;
constexpr std::int32_t kApplyProductLine = 648;
constexpr std::int32_t kApplyTrafficMonitorLine = 657;
// A port that does not fit the product's 16 bits is refused rather than cut to another port.
constexpr std::int32_t kPortRangeLine = 700;

// In these three tables the product side is a plain 32-bit number, not an enumeration, because the
// record's fields are compared as numbers.
constexpr ConversionRule<std::uint32_t, Tm::InvalidCertificateAction> kInvalidCertificateActionRules[] = {
    {0, Tm::InvalidCertificateAction{0}},
    {1, Tm::InvalidCertificateAction{1}},
};
constexpr ConversionRule<std::uint32_t, Tm::DecodingErrorAction> kDecodingErrorActionRules[] = {
    {0, Tm::DecodingErrorAction{0}},
    {1, Tm::DecodingErrorAction{1}},
};
constexpr ConversionRule<std::uint32_t, Tm::StorageMode> kStorageModeRules[] = {
    {0, Tm::StorageMode{0}},
    {1, Tm::StorageMode{1}},
};

ZUL_SHARED_GATE(ReadBreakFlagsGate)
ZUL_SHARED_GATE(ApplyBreakFlagsGate)

Tm::Settings InitialSettings() {
    // What GetSettings returns for the monitoring part when the "TrafficMonitor" profile is
    // absent. Members not named here, such as the lists and the policy flags, keep their
    // value-initialized state.
    Tm::Settings s{};
    auto& ports = s.portsMonitoring;
    ports.allPorts.value = false;
    ports.includesSettings.useTrafmonIncludes.value = true;
    ports.includesSettings.enabled.value = false;
    auto& d = s.trafficDecoding;
    // Mode 1 is also what GetSettings gives when m_bDecode is 1 and m_bDecodeAll is not.
    d.decodingMode.value = Tm::DecodingMode{1};
    d.invalidCertificateAction.value = Tm::InvalidCertificateAction{0};
    d.decodingErrorAction.value = Tm::DecodingErrorAction{1};
    d.breakSSLv2Connections.value = true;
    d.decodeSslWithEvCertificate.value = false;
    // Replaced on each successful read, because the "Product" row is read before the test for the
    // other profile.
    d.limitTraffic.value = true;
    d.embededScript.value = false;
    d.checkMozillaProduct.value = true;
    d.certificateStorage.value = Tm::StorageMode{0};
    d.breakSSLv3Connections.value = false;
    d.breakTLSv1Connections.value = false;
    return s;
}

// ---- Lists, one element at a time ----

Tm::PortSettings ReadElement(const cTrafficMonitorPort& p) {
    // One of four ReadElement overloads, each with a matching BuildElement below. A new kind of
    // list needs both, and a field added to one must be added to the other, or it is lost on the
    // way back.
    Tm::PortSettings out;
    out.enabled = p.m_bEnabled != 0;
    out.port = p.m_nPort;
    out.description = ToString16(p.m_strDescription);
    return out;
}
Tm::IncludeSettings ReadElement(const cTrafficMonitorInclude& i) {
    Tm::IncludeSettings out;
    out.enabled = i.m_bEnabled != 0;
    out.imagePath = ToString16(i.m_strImagePath);
    out.description = ToString16(i.m_strDescription);
    return out;
}
Tm::DomainExclusion ReadElement(const cTrafficMonitorDomainExclusion& e) {
    Tm::DomainExclusion out;
    out.enabled = e.m_bEnabled != 0;
    out.domain = ToString16(e.m_strDomain);
    return out;
}
Tm::CustomRootCA ReadElement(const cTrafficMonitorRootCA& c) {
    Tm::CustomRootCA out;
    out.name = ToString16(c.m_strName);
    // The product keeps the certificate as Base64 text and the compatible side as raw bytes;
    // BuildElement does the reverse.
    out.certificate = ts_zul::ConvertBase64CStringObjToBlob(c.m_strCertificate);
    return out;
}

void BuildElement(cTrafficMonitorPort& out, const Tm::PortSettings& p) {
    // Has to come before the cast to 16 bits: 65535 passes, while 65616 would be cut to 80. As
    // WriteList builds elements aside, a refused port leaves the stored port list as it was.
    ZUL_CHECK_AT(kSourceFile, kPortRangeLine, p.port <= 0xffffu) << "Unsupported port value \"" << p.port << "\"";
    out.m_bEnabled = ToWord(p.enabled);
    out.m_nPort = static_cast<std::uint16_t>(p.port);
    AssignText(out.m_strDescription, p.description, out);
}
void BuildElement(cTrafficMonitorInclude& out, const Tm::IncludeSettings& i) {
    out.m_bEnabled = ToWord(i.enabled);
    AssignText(out.m_strImagePath, i.imagePath, out);
    AssignText(out.m_strDescription, i.description, out);
}
void BuildElement(cTrafficMonitorDomainExclusion& out, const Tm::DomainExclusion& e) {
    out.m_bEnabled = ToWord(e.enabled);
    AssignText(out.m_strDomain, e.domain, out);
}
void BuildElement(cTrafficMonitorRootCA& out, const Tm::CustomRootCA& c) {
    AssignText(out.m_strName, c.name, out);
    // An empty certificate is accepted and stored as it comes out; only a certificate with bytes
    // that yields an empty text counts as a failure.
    out.m_strCertificate = ts_zul::ConvertBlobToBase64CStringObj(c.certificate);
    // The conversion traces its failure and gives an empty text: saving that would drop the
    // certificate, so the apply fails instead.
    if (!c.certificate.empty() && out.m_strCertificate.empty()) ThrowIfFailed(tessel::errNOT_ENOUGH_MEMORY);
}

// Converts a whole list and attaches one set of flags to it, not one per element. `list` must be a
// member of `tm`, as the flags are looked up by that member. C appears only in the return type and
// cannot be deduced, so callers name both types.
template <class E, class C>
PolicyValue<zul::types::vector_t<C>> ReadList(const cTrafficMonitorSettings& tm, const cVector<E>& list) {
    zul::types::vector_t<C> out;
    out.reserve(list.size());
    for (const E& element : list) out.push_back(ReadElement(element));
    return ReadFlagged(tm, list, std::move(out));
}

template <class E, class C>
void WriteList(cTrafficMonitorSettings& tm, cVector<E>& target, const PolicyValue<zul::types::vector_t<C>>& in) {
    // The new list is built aside, so an element that fails to convert leaves the stored list and
    // its flags unchanged.
    cVector<E> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (const C& element : in.value) {
        E fresh;
        BuildElement(fresh, element);
        PushBack(built, fresh);
    }
    // The flags go on `target`, the record's own member, and not on the local list, which is no
    // part of `tm`.
    AssignList(target, built);
    SetFlags(tm, target, in);
}

using S = Tm::Settings;
using Ports = Tm::PortsMonitoringSettings;
using Includes = Tm::IncludesSettings;
using Decoding = Tm::TrafficDecodingSettings;
using Record = cTrafficMonitorSettings;

// The one flag of "Product".
constexpr FieldRows kProductRows{
    CompatPartRows{&S::trafficDecoding,
                   FieldRows{SwitchRow{&Decoding::limitTraffic, &ProductSettings::m_bLimitTraffic}}},
};

// The switches of "TrafficMonitor" in four runs, in the order of writing: the lists (of records,
// built element by element), the decoding mode (two switch words make it) and the check on the
// two break switches are code between them.
constexpr FieldRows kAllPortsRows{
    CompatPartRows{&S::portsMonitoring, FieldRows{SwitchRow{&Ports::allPorts, &Record::m_bAllPorts}}},
};
// The two nested CompatPartRows lead through portsMonitoring to includesSettings, while the
// product keeps both switches directly in its record.
constexpr FieldRows kIncludeRows{
    CompatPartRows{&S::portsMonitoring,
                   FieldRows{CompatPartRows{&Ports::includesSettings,
                                            FieldRows{
                                                SwitchRow{&Includes::useTrafmonIncludes, &Record::m_bUseIncludes},
                                                SwitchRow{&Includes::enabled, &Record::m_bIncludesEnabled},
                                            }}}},
};
// Does not cover the whole decoding part: limitTraffic lives in "Product", the mode and the domain
// exclusions are code, and the two later break switches have a run of their own.
constexpr FieldRows kDecodingRows{
    CompatPartRows{
        &S::trafficDecoding,
        FieldRows{
            EnumRow{&Decoding::invalidCertificateAction, &Record::m_nInvalidCertificateAction,
                    kInvalidCertificateActionRules},
            EnumRow{&Decoding::decodingErrorAction, &Record::m_nDecodingErrorAction, kDecodingErrorActionRules},
            SwitchRow{&Decoding::breakSSLv2Connections, &Record::m_bBreakSSLv2},
            SwitchRow{&Decoding::decodeSslWithEvCertificate, &Record::m_bDecodeEvCertificate},
            SwitchRow{&Decoding::embededScript, &Record::m_bEmbeddedScript},
            SwitchRow{&Decoding::checkMozillaProduct, &Record::m_bCheckMozilla},
            EnumRow{&Decoding::certificateStorage, &Record::m_nCertificateStorage, kStorageModeRules},
        }},
};
// Kept apart from the run above so that the check on this pair comes before either switch is
// copied, in both directions.
constexpr FieldRows kBreakRows{
    CompatPartRows{&S::trafficDecoding,
                   FieldRows{
                       SwitchRow{&Decoding::breakSSLv3Connections, &Record::m_breakSSLv3},
                       SwitchRow{&Decoding::breakTLSv1Connections, &Record::m_breakTLSv1},
                   }},
};

}  // namespace

// Requires the "Product" record but treats "TrafficMonitor" as optional. Once that profile exists,
// its record has to be of the expected type as well.
TrafficMonitorSettings::Settings TrafficMonitorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    Settings out = InitialSettings();

    const cTmProfileData& productData = reader[zul::string8_t(kProductProfile)].m_data;
    const ProductSettings* product =
        tessel::RecordCast<ProductSettings>(static_cast<const zul::SerializableObject*>(productData.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadProductLine, product != nullptr);
    ReadRows(kProductRows, RecordFields(*product), out);

    // Without the profile the caller gets the initial values plus the limit switch just read, and
    // no error.
    if (!reader.HasProfile(zul::string8_t(kTrafficMonitorProfile))) return out;
    const cTmProfileData& data = reader[zul::string8_t(kTrafficMonitorProfile)].m_data;
    const auto& tm =
        SettingsRecord<cTrafficMonitorSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadTrafficMonitorLine));

    // One view of the record serves all four runs, so each takes its values and flags from the
    // same `tm`.
    const auto from = RecordFields(tm);
    ReadRows(kAllPortsRows, from, out);
    out.portsMonitoring.ports = ReadList<cTrafficMonitorPort, Tm::PortSettings>(tm, tm.m_vPorts);
    ReadRows(kIncludeRows, from, out);
    out.portsMonitoring.includesSettings.includes =
        ReadList<cTrafficMonitorInclude, Tm::IncludeSettings>(tm, tm.m_vIncludes);

    auto& d = out.trafficDecoding;
    d.domainExclusions = ReadList<cTrafficMonitorDomainExclusion, Tm::DomainExclusion>(tm, tm.m_vDomainExclusions);
    // Both switches count as set only when they are exactly 1.
    const std::uint32_t mode = tm.m_bDecode == 1 ? (tm.m_bDecodeAll == 1 ? 2u : 1u) : 0u;
    // Examples as m_bDecode, m_bDecodeAll: 1, 1 gives mode 2; 1, 0 gives 1; 0, 1 gives 0; and 2, 1
    // also gives 0, since 2 is not exactly 1. The flags are taken from m_bDecode alone, which is
    // enough because ApplySettings writes the same flags to both words.
    d.decodingMode = ReadFlagged(tm, tm.m_bDecode, Tm::DecodingMode{mode});
    ReadRows(kDecodingRows, from, out);
    out.customRootCA.certificates = ReadList<cTrafficMonitorRootCA, Tm::CustomRootCA>(tm, tm.m_vRootCertificates);

    // States that breaking TLSv1 implies breaking SSLv3. Of the four combinations, only TLSv1 set
    // with SSLv3 clear violates it.
    zul::detail::AssertWithGate(ReadBreakFlagsGate(), !tm.m_breakTLSv1 || tm.m_breakSSLv3,
                                "!srcSettings.m_breakTLSv1 || srcSettings.m_breakSSLv3");
    ReadRows(kBreakRows, from, out);
    return out;
}

// Writes in the same order as GetSettings reads. Each step changes the loaded record at once, so a
// failure in a later list leaves the earlier runs and lists already replaced.
void TrafficMonitorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& productData = storage[zul::string8_t(kProductProfile)].m_data;
    ProductSettings* product = tessel::RecordCast<ProductSettings>(productData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyProductLine, product != nullptr);
    // Done before the test for "TrafficMonitor", so the limit switch is stored even when that
    // profile is absent.
    ApplyRows(kProductRows, in, RecordFieldsToWrite(*product));

    // The remaining settings are then dropped without an error, which matches the read side, where
    // an absent profile gives initial values.
    if (!storage.HasProfile(zul::string8_t(kTrafficMonitorProfile))) return;
    cTmProfileData& data = storage[zul::string8_t(kTrafficMonitorProfile)].m_data;
    auto& tm =
        SettingsRecord<cTrafficMonitorSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyTrafficMonitorLine));

    auto to = RecordFieldsToWrite(tm);
    ApplyRows(kAllPortsRows, in, to);
    WriteList(tm, tm.m_vPorts, in.portsMonitoring.ports);
    ApplyRows(kIncludeRows, in, to);
    WriteList(tm, tm.m_vIncludes, in.portsMonitoring.includesSettings.includes);
    const auto& d = in.trafficDecoding;
    WriteList(tm, tm.m_vDomainExclusions, d.domainExclusions);
    const auto mode = static_cast<std::uint32_t>(d.decodingMode.value);
    // Splits the mode into its two words: 0 gives 0, 0; 1 gives 1, 0; 2 gives 1, 1. GetSettings
    // accepts only exactly 1 as set, so both words must be written in that form for modes 0 to 2
    // to survive a round trip.
    WriteField(tm, tm.m_bDecode, ToWord(mode != 0), d.decodingMode);
    WriteField(tm, tm.m_bDecodeAll, ToWord(mode == 2), d.decodingMode);
    ApplyRows(kDecodingRows, in, to);
    WriteList(tm, tm.m_vRootCertificates, in.customRootCA.certificates);

    // The same rule as on reading, tested here on the incoming values before they reach the
    // record. The lists and the other switches have been written by this point.
    zul::detail::AssertWithGate(ApplyBreakFlagsGate(), !d.breakTLSv1Connections.value || d.breakSSLv3Connections.value,
                                "!settings.trafficDecoding.breakTLSv1Connections.value || "
                                "settings.trafficDecoding.breakSSLv3Connections.value");
    ApplyRows(kBreakRows, in, to);
}

}  // namespace pex_settings_compatibility
