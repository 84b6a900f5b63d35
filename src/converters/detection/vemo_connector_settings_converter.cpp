/*
 * Converts between one settings structure and two profiles: the connector's record and the
 * telemetry record. The connector holds a single set of connection fields, and its mode word says
 * whether they describe the platform or the on-premises connection; reading fills both shapes from
 * them, applying writes them from one. Telemetry servers, event types and exclusion rules live in
 * the telemetry record and are applied in either mode. Row tables carry the plain platform fields,
 * helpers the lists, secrets and on-premises values. Both records must pass their type checks
 * before anything is converted.
 */
#include "converters/detection/vemo_connector_settings_converter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/detection/edr_exclusion_rules_json.h"
#include "product/detection/connector_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"
#include "zul/text/string_conversions.h"

namespace pex_settings_compatibility {

namespace {

using zul::types::vector_t;

// Source name, profile names and line numbers for the checks below. The numbers are constants that
// tell the five checks apart and do not follow edits of this file.
constexpr char kSourceFile[] = "vemo_connector_settings_converter";
constexpr char kConnectorProfile[] = "VemoConnector";
constexpr char kTelemetryProfile[] = "EdrTelemetry";
constexpr std::int32_t kReadConnectorLine = 121;
constexpr std::int32_t kReadTelemetryLine = 124;
constexpr std::int32_t kApplyConnectorLine = 287;
constexpr std::int32_t kApplyTelemetryLine = 290;
constexpr std::int32_t kOnPremConsistencyLine = 231;

// Values of the connector's mode word. The same numbers serve as the settings' mode, which
// ApplySettings compares with kOnPremMode.
constexpr std::uint32_t kPlatformMode = 0;
constexpr std::uint32_t kOnPremMode = 1;

// A value copied whole (a blob, a text: one with a zero character is refused), then the flags
// of its bytes.
template <class R, class F, class T>
void WriteWhole(R& record, F& field, const F& value, const PolicyValue<T>& flagsFrom) {
    // Checked before the assignment, so a refused text leaves the old value and its flags in
    // place. Blobs skip the check, since a zero byte is ordinary data there. The flags come from a
    // separate argument because on-premises values have none of their own and borrow those of the
    // list that holds them.
    if constexpr (std::is_same_v<F, zul::string16_t> || std::is_same_v<F, zul::string8_t>)
        RequireWholeText(value, TextField(record, &field));
    field = value;
    SetFlags(record, field, flagsFrom);
}

std::u16string_view View(const zul::string16_t& text) { return {text.data(), text.size()}; }

// ---- Lists -------------------------------------------------------------------------------

vector_t<VemoConnector::VemoServer> ReadServers(const cVector<ProductServerAddress>& list) {
    // Serves both connection shapes, which read the same stored list. Flags are left to the
    // caller: the platform list takes the stored field's flags, the on-premises element has no
    // place for them.
    vector_t<VemoConnector::VemoServer> out;
    out.reserve(list.size());
    for (const ProductServerAddress& address : list) {
        VemoConnector::VemoServer element{};
        element.address = address.m_address;
        element.port = static_cast<std::int32_t>(address.m_port);
        out.push_back(std::move(element));
    }
    return out;
}

template <class T>
void WriteServers(ProductConnectorSettings& s, const vector_t<VemoConnector::VemoServer>& in,
                  const PolicyValue<T>& flagsFrom) {
    // The new list is built aside and handed over only when complete, so a failed allocation or a
    // refused address leaves the stored servers as they were. The order of the input is kept and
    // duplicates are not removed.
    cVector<ProductServerAddress> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.size())));
    for (const VemoConnector::VemoServer& element : in) {
        ProductServerAddress address;
        AssignText(address.m_address, element.address, address);
        address.m_port = static_cast<std::uint32_t>(element.port);
        PushBack(built, address);
    }
    AssignList(s.m_servers, built);
    // The flags go on the list field as a whole and come from its own policy value on the
    // platform, from the on-premises list otherwise.
    SetFlags(s, s.m_servers, flagsFrom);
}

template <class T>
void WriteTelemetryServers(ProductTelemetrySettings& s, const vector_t<VemoConnector::EdrTelemetryServer>& in,
                           const PolicyValue<T>& flagsFrom) {
    cVector<ProductTelemetryServer> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.size())));
    for (const VemoConnector::EdrTelemetryServer& element : in) {
        // Each server starts as a new record, so what the settings do not carry gets the record's
        // default instead of the value the old list held.
        ProductTelemetryServer server;  // transport 2
        AssignText(server.m_address, element.address, server);
        server.m_port = static_cast<std::uint32_t>(element.port);
        PushBack(built, server);
    }
    // Reached only when every element was converted; until then the stored list is unchanged.
    AssignList(s.m_servers, built);
    SetFlags(s, s.m_servers, flagsFrom);
}

void WriteEventTypes(ProductTelemetrySettings& s, const PolicyValue<vector_t<VemoConnector::CollectEventType>>& in) {
    // Replaces the whole list instead of merging by type: a type absent from the input is gone
    // afterwards, and one with collect off is kept with a zero byte.
    cVector<ProductTelemetryEventType> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    for (const VemoConnector::CollectEventType& element : in.value) {
        ProductTelemetryEventType type;
        AssignText(type.m_type, element.type, type);
        type.m_collect = ToByte(element.collect);
        PushBack(built, type);
    }
    AssignList(s.m_eventTypes, built);
    SetFlags(s, s.m_eventTypes, in);
}

// ---- Exclusion rules ---------------------------------------------------------------------

PolicyValue<vector_t<VemoConnector::EdrTelemetryExclusions>> ReadExclusions(const ProductTelemetrySettings& s) {
    // The record has one include and one exclude text, so the result has exactly one element, even
    // when both texts are empty.
    PolicyValue<vector_t<VemoConnector::EdrTelemetryExclusions>> out{};
    VemoConnector::EdrTelemetryExclusions element{};
    element.includeRules = s.m_includeRules;
    element.excludeRules = s.m_excludeRules;
    out.value.push_back(std::move(element));
    // The flags are read from the exclude rules alone. WriteExclusions puts the same flags on both
    // fields, so after an apply either field would give the same answer.
    TakeFlags(out, s, s.m_excludeRules);
    return out;
}

// The merged document of every element's texts; text that does not merge fails the apply as a
// conversion failure, before the field is written.
zul::string16_t MergedRules(const std::vector<std::u16string_view>& texts, const char* key) {
    // The key names which rule list of the documents is merged, so include and exclude texts go
    // through separate calls. A failed merge throws before a result exists.
    std::u16string merged;
    if (zul::Failed(edr_exclusion_rules::Merge(texts, key, merged))) throw zul::ResultCodeException();
    return zul::text::Cast<zul::string16_t>(merged.data(), merged.size());
}

void WriteExclusions(ProductTelemetrySettings& s,
                     const PolicyValue<vector_t<VemoConnector::EdrTelemetryExclusions>>& in) {
    // Many elements collapse into one stored pair: three elements give three include texts and
    // three exclude texts, merged into one text each, and the next read returns a single element.
    // The views point into the input's strings and copy nothing, so the input must outlive the
    // merges below.
    std::vector<std::u16string_view> include;
    std::vector<std::u16string_view> exclude;
    include.reserve(in.value.size());
    exclude.reserve(in.value.size());
    for (const VemoConnector::EdrTelemetryExclusions& element : in.value) {
        // Named before the merge, which would only say that the text is no document.
        RequireWholeText(element.includeRules, TextField(s, &s.m_includeRules));
        RequireWholeText(element.excludeRules, TextField(s, &s.m_excludeRules));
        include.push_back(View(element.includeRules));
        exclude.push_back(View(element.excludeRules));
    }
    // Every text has been checked by now, but the merges run one after the other: if the exclude
    // texts do not merge, the new include rules are already in the record.
    WriteWhole(s, s.m_includeRules, MergedRules(include, edr_exclusion_rules::kIncludeRulesKey), in);
    WriteWhole(s, s.m_excludeRules, MergedRules(exclude, edr_exclusion_rules::kExcludeRulesKey), in);
}

// ---- The platform connection's plain fields -----------------------------------------------

using Vemo = VemoConnector::Settings;
using Transfer = VemoConnector::EventTransferSettings;

// Read always, written when the connection is to the platform (on premises the connector's
// fields come from the on-premises settings instead), in the order of writing. They stand in four
// runs: the key password (a secret), the server list and the connector's mode are written between
// them and stay code. Both time-outs are written, the second one is read. The transfer limits take
// their flags from the embedded record's own bitmaps.
constexpr FieldRows kServerCertificateRows{
    CopyRow{&Vemo::serverCertificate, &ProductConnectorSettings::m_serverCertificate},
};
// Follows the key password in the writing order, so a refused password stops the apply before the
// pinned certificate and its switch change.
constexpr FieldRows kPinnedCertificateRows{
    CopyRow{&Vemo::clientPinnedCertificate, &ProductConnectorSettings::m_clientPinnedCertificate},
    SwitchRow{&Vemo::useClientPinnedCertificate, &ProductConnectorSettings::m_useClientPinnedCertificate},
};
// The time-out is read back from m_timeoutCopy, the same word GetSettings uses for the on-premises
// time-out, so both shapes show one value.
constexpr FieldRows kConnectionRows{
    NumberRow{&Vemo::synchonizationPeriod, &ProductConnectorSettings::m_synchronizationPeriod},
    TwinCopyRow{&Vemo::timeout, &ProductConnectorSettings::m_timeoutCopy, &ProductConnectorSettings::m_timeout},
    SwitchRow{&Vemo::useProxy, &ProductConnectorSettings::m_useProxy},
};
// Steps into eventTransferSettings on the settings side and m_transfer on the record side.
// ApplyOnPrem has no counterpart for these limits, so an on-premises apply leaves them as they
// were.
constexpr FieldRows kTransferRows{
    CompatPartRows{&Vemo::eventTransferSettings, FieldRows{
        EmbeddedRecordRows{&ProductConnectorSettings::m_transfer, FieldRows{
            NumberRow{&Transfer::maximumDataTransferTime, &ProductConnectorTransfer::m_maxDataTransferTime},
            SwitchRow{&Transfer::useRequestCountLimits, &ProductConnectorTransfer::m_useRequestCountLimits},
            NumberRow{&Transfer::maximumNumberOfEventsInHour, &ProductConnectorTransfer::m_maxEventsInHour},
            NumberRow{&Transfer::eventLimitExceededPercentage,
                      &ProductConnectorTransfer::m_eventLimitExceededPercentage},
            SwitchRow{&Transfer::collectTelemetry, &ProductConnectorTransfer::m_collectTelemetry},
            CopyRow{&Transfer::maxPacketsInFallbackSendIteration,
                    &ProductConnectorTransfer::m_maxPacketsInFallbackIteration},
        }},
    }},
};

// ---- Reading -----------------------------------------------------------------------------

VemoConnector::EdrTelemetrySettings ReadTelemetry(const cTmProfileData& data, const ProductTelemetrySettings& s) {
    // Gathers plain values only; the structure has no flags of its own, and the caller puts the
    // profile's flags on the list around it. The enabled state comes from the profile data, the
    // rest from the record.
    VemoConnector::EdrTelemetrySettings out{};
    out.enabled = data.m_enabled != 0;
    out.edrTelemetryServers.reserve(s.m_servers.size());
    for (const ProductTelemetryServer& server : s.m_servers) {
        VemoConnector::EdrTelemetryServer element{};
        element.address = server.m_address;
        element.port = static_cast<std::int32_t>(server.m_port);
        out.edrTelemetryServers.push_back(std::move(element));
    }
    out.serverCertificate = s.m_serverCertificate;
    out.clientPKSPassword = s.m_clientCertificatePassword;
    out.clientPinnedCertificate = s.m_clientPinnedCertificate;
    out.useClientPinnedCertificate = s.m_useClientPinnedCertificate != 0;
    out.persistentDataPath = s.m_persistentDataPath;
    // The time-out is stored twice, and this is the word that is read; ApplyTelemetry writes both
    // so that they agree.
    out.timeout = s.m_timeoutCopy;
    out.useProxy = s.m_useProxy != 0;
    out.maximumDataTransferTime = static_cast<std::int32_t>(s.m_transfer.m_maxDataTransferTime);
    out.maximumNumberOfEventsInPackage = static_cast<std::int32_t>(s.m_transfer.m_maxEventsInPackage);
    // The request limits stand in m_limits and the packet settings in m_transfer, two embedded
    // records, although the settings show them as one flat structure.
    out.useRequestCountLimits = s.m_limits.m_useRequestCountLimits != 0;
    out.onlyTaggedEvents = s.m_transfer.m_onlyTaggedEvents != 0;
    out.maximumNumberOfEventsInHour = static_cast<std::int32_t>(s.m_limits.m_maxEventsInHour);
    out.eventLimitExceededPercentage = static_cast<std::int32_t>(s.m_limits.m_eventLimitExceededPercentage);
    out.minPacketsInFallbackSendIteration = s.m_transfer.m_minPacketsInFallbackIteration;
    out.maxPacketsInFallbackSendIteration = s.m_transfer.m_maxPacketsInFallbackIteration;
    // There is no stored word for this switch, so it repeats the enabled state. Settings applied
    // with enabled on and collectTelemetry off disable the profile, and both switches then read
    // back as off.
    out.collectTelemetry = out.enabled;
    return out;
}

// ---- Applying ----------------------------------------------------------------------------

void ApplyPlatform(const VemoConnector::Settings& in, cTmProfileData& data, ProductConnectorSettings& s) {
    // The profile's state is written first and the mode word late, so a failure in between, such
    // as a refused key password, leaves the earlier writes beside the old mode.
    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    ApplyRows(kServerCertificateRows, in, RecordFieldsToWrite(s));
    WriteWhole(s, s.m_clientCertificatePassword, in.clientPKSPassword.value, in.clientPKSPassword);
    ApplyRows(kPinnedCertificateRows, in, RecordFieldsToWrite(s));
    WriteServers(s, in.vemoServers.value, in.vemoServers);
    ApplyRows(kConnectionRows, in, RecordFieldsToWrite(s));
    // The mode takes the flags of the enabled switch, since the settings' own mode value is used
    // only to choose the branch and its flags are not stored.
    WriteField(s, s.m_connectorMode, kPlatformMode, in.enabled);
    ApplyRows(kTransferRows, in, RecordFieldsToWrite(s));
}

// Writes the connection fields that ApplyPlatform also uses, so the values of the other connection
// are overwritten, not kept beside these. Fields without an on-premises counterpart, such as the
// proxy switch, stay untouched. All flags come from f, the list that held the element.
void ApplyOnPrem(const VemoConnector::EdrOnPremSettings& e,
                 const PolicyValue<vector_t<VemoConnector::EdrOnPremSettings>>& f, cTmProfileData& data,
                 ProductConnectorSettings& s) {
    WriteProfileEnabled(data, e.enabled, f.mandatory, f.locked);
    WriteServers(s, e.vemoServers, f);
    WriteWhole(s, s.m_serverCertificate, e.serverCertificate, f);
    WriteWhole(s, s.m_clientCertificatePassword, e.clientPKSPassword, f);
    WriteWhole(s, s.m_clientPinnedCertificate, e.clientPinnedCertificate, f);
    WriteSwitchByte(s, s.m_useClientPinnedCertificate, e.useClientPinnedCertificate, f);
    // Both time-out words are written, because reading looks at m_timeoutCopy alone.
    WriteField(s, s.m_timeout, e.timeout, f);
    WriteField(s, s.m_timeoutCopy, e.timeout, f);
    WriteField(s, s.m_synchronizationPeriod, static_cast<std::uint32_t>(e.synchonizationPeriod), f);
    WriteField(s, s.m_connectorMode, kOnPremMode, f);
}

// Writes the telemetry profile from the on-premises element, with f supplying the flags. The event
// types are the exception: they are a top-level setting and bring their own flags.
void ApplyTelemetry(const VemoConnector::EdrTelemetrySettings& t,
                    const PolicyValue<vector_t<VemoConnector::EdrOnPremSettings>>& f,
                    const PolicyValue<vector_t<VemoConnector::CollectEventType>>& eventTypes, cTmProfileData& data,
                    ProductTelemetrySettings& s) {
    // Two settings switches share the one profile state, so telemetry runs only when both are on:
    // enabled 1 with collectTelemetry 0 stores 0.
    WriteProfileEnabled(data, t.enabled && t.collectTelemetry, f.mandatory, f.locked);
    WriteTelemetryServers(s, t.edrTelemetryServers, f);
    WriteWhole(s, s.m_serverCertificate, t.serverCertificate, f);
    WriteWhole(s, s.m_clientCertificatePassword, t.clientPKSPassword, f);
    WriteWhole(s, s.m_clientPinnedCertificate, t.clientPinnedCertificate, f);
    WriteSwitchByte(s, s.m_useClientPinnedCertificate, t.useClientPinnedCertificate, f);
    WriteWhole(s, s.m_persistentDataPath, t.persistentDataPath, f);
    WriteField(s, s.m_timeout, t.timeout, f);
    WriteField(s, s.m_timeoutCopy, t.timeout, f);
    WriteSwitchByte(s, s.m_useProxy, t.useProxy, f);
    WriteEventTypes(s, eventTypes);
    // The embedded limits are passed as the record of their fields, so the flags land in that
    // part's own bits and not in those of the telemetry record. The same holds for the transfer
    // part below.
    ProductTelemetryLimits& l = s.m_limits;
    WriteSwitchByte(l, l.m_useRequestCountLimits, t.useRequestCountLimits, f);
    WriteField(l, l.m_maxEventsInHour, static_cast<std::uint32_t>(t.maximumNumberOfEventsInHour), f);
    WriteField(l, l.m_eventLimitExceededPercentage, static_cast<std::uint32_t>(t.eventLimitExceededPercentage), f);
    ProductTelemetryTransfer& x = s.m_transfer;
    WriteField(x, x.m_maxDataTransferTime, static_cast<std::uint32_t>(t.maximumDataTransferTime), f);
    WriteField(x, x.m_maxEventsInPackage, static_cast<std::uint32_t>(t.maximumNumberOfEventsInPackage), f);
    WriteField(x, x.m_minPacketsInFallbackIteration, t.minPacketsInFallbackSendIteration, f);
    WriteField(x, x.m_maxPacketsInFallbackIteration, t.maxPacketsInFallbackSendIteration, f);
    WriteSwitchByte(x, x.m_onlyTaggedEvents, t.onlyTaggedEvents, f);
}

}  // namespace

VemoConnector::Settings VemoConnectorSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the const lookup for both profiles, keeping the read apart from
    // the modifying access in ApplySettings.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& connectorData = reader[zul::string8_t(kConnectorProfile)].m_data;
    const ProductConnectorSettings* connector = tessel::RecordCast<ProductConnectorSettings>(
        static_cast<const zul::SerializableObject*>(connectorData.settings()));
    // The cast gives null for a record of another type, so the check has to stand before the
    // pointer is dereferenced.
    ZUL_CHECK_AT(kSourceFile, kReadConnectorLine, connector != nullptr);
    const cTmProfileData& telemetryData = reader[zul::string8_t(kTelemetryProfile)].m_data;
    const ProductTelemetrySettings* telemetry = tessel::RecordCast<ProductTelemetrySettings>(
        static_cast<const zul::SerializableObject*>(telemetryData.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadTelemetryLine, telemetry != nullptr);
    const ProductConnectorSettings& c = *connector;
    const ProductTelemetrySettings& t = *telemetry;

    const PolicyValue<bool_t> profileEnabled = ReadProfileEnabled(connectorData);
    const bool on = profileEnabled.value;
    Settings out{};
    // The stored state is split by mode. With the profile on and mode 1, the platform switch reads
    // off and the on-premises switch on; with the profile off, both read off and only the mode
    // tells which connection is configured.
    out.enabled = {static_cast<bool_t>(on && c.m_connectorMode == kPlatformMode), profileEnabled.mandatory,
                   profileEnabled.locked};
    ReadRows(kServerCertificateRows, RecordFields(c), out);
    // The field is passed twice: once to find its flags, once as the value to return.
    out.clientPKSPassword = ReadFlagged(c, c.m_clientCertificatePassword, c.m_clientCertificatePassword);
    ReadRows(kPinnedCertificateRows, RecordFields(c), out);
    out.vemoServers.value = ReadServers(c.m_servers);
    TakeFlags(out.vemoServers, c, c.m_servers);
    ReadRows(kConnectionRows, RecordFields(c), out);
    ReadRows(kTransferRows, RecordFields(c), out);
    // Anything but 1 reads as mode 0. A stored mode of 2 would therefore show mode 0 with both
    // enabled switches off, as neither comparison matches.
    out.mode = {VemoConnector::Mode{c.m_connectorMode == kOnPremMode ? 1u : 0u}, profileEnabled.mandatory,
                profileEnabled.locked};
    for (const ProductTelemetryEventType& type : t.m_eventTypes) {
        VemoConnector::CollectEventType element{};
        element.type = type.m_type;
        element.collect = type.m_collect != 0;
        out.eventTypes.value.push_back(std::move(element));
    }
    TakeFlags(out.eventTypes, t, t.m_eventTypes);

    // Filled in both modes from the same connector fields as the platform settings, so these
    // values are not proof that the on-premises connection is in use; its enabled switch and the
    // mode are.
    VemoConnector::EdrOnPremSettings onPrem{};
    onPrem.enabled = on && c.m_connectorMode == kOnPremMode;
    onPrem.serverCertificate = c.m_serverCertificate;
    onPrem.clientPKSPassword = c.m_clientCertificatePassword;
    onPrem.useClientPinnedCertificate = c.m_useClientPinnedCertificate != 0;
    onPrem.clientPinnedCertificate = c.m_clientPinnedCertificate;
    onPrem.vemoServers = ReadServers(c.m_servers);
    onPrem.synchonizationPeriod = static_cast<std::int32_t>(c.m_synchronizationPeriod);
    onPrem.timeout = c.m_timeoutCopy;
    onPrem.edrTelemetrySettings = ReadTelemetry(telemetryData, t);
    // The list carries the flags of the profile's enabled state, so different flags on single
    // fields do not show here. An apply puts the list's flags on every field it writes from the
    // element.
    out.edrOnPremSettings = {{}, profileEnabled.mandatory, profileEnabled.locked};
    out.edrOnPremSettings.value.push_back(std::move(onPrem));
    out.edrTelemetryExclusions = ReadExclusions(t);
    return out;
}

// Fetches and checks both records before the first write, so a wrong record type in either profile
// stops the apply with neither record changed. Later failures do not undo what was already
// written.
void VemoConnectorSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& connectorData = storage[zul::string8_t(kConnectorProfile)].m_data;
    ProductConnectorSettings* connector = tessel::RecordCast<ProductConnectorSettings>(connectorData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyConnectorLine, connector != nullptr);
    cTmProfileData& telemetryData = storage[zul::string8_t(kTelemetryProfile)].m_data;
    ProductTelemetrySettings* telemetry = tessel::RecordCast<ProductTelemetrySettings>(telemetryData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyTelemetryLine, telemetry != nullptr);

    const auto& onPrem = in.edrOnPremSettings;
    // Only the last element counts: of two, the one at index 1 is applied and the first ignored.
    // The pointer refers into the input and is null for an empty list.
    const VemoConnector::EdrOnPremSettings* last =
        onPrem.value.empty() ? nullptr : &onPrem.value[onPrem.value.size() - 1];
    // Every mode value except 1 takes the platform branch. The consistency check runs before any
    // write, so refused settings change nothing.
    if (static_cast<std::uint32_t>(in.mode.value) == kOnPremMode) {
        // On premises the platform connection is off: its telemetry cannot run beside it.
        ZUL_CHECK_AT(kSourceFile, kOnPremConsistencyLine,
                     !(last && last->edrTelemetrySettings.enabled && in.enabled.value));
        // With an empty list there is nothing to take the connection from, and the connector keeps
        // all its fields, the old mode included.
        if (last) ApplyOnPrem(*last, onPrem, connectorData, *connector);
    } else {
        ApplyPlatform(in, connectorData, *connector);
    }
    // Not tied to the mode: an element in the list updates the telemetry profile beside a platform
    // connection too.
    if (last) ApplyTelemetry(last->edrTelemetrySettings, onPrem, in.eventTypes, telemetryData, *telemetry);
    // Needed when the on-premises list is empty and ApplyTelemetry did not run; otherwise it
    // stores the same event types again.
    WriteEventTypes(*telemetry, in.eventTypes);
    WriteExclusions(*telemetry, in.edrTelemetryExclusions);
}

}  // namespace pex_settings_compatibility
