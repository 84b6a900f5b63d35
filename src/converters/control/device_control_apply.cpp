// Device control, compatible to product ("CompLayer -> Task").
//
// Every product list is built apart and then replaces the profile's list whole (moved in, not
// copied); each step writes its field and then the field's lock and mandatory bits from the one
// compatible value that stands for it. Elements without a table row are traced and left out;
// incomplete bus rules, an oversized schedule or a missing tracer stop the apply where they are met.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <unordered_map>
#include <vector>

#include "bridge/enum_conversion.h"
#include "bridge/sid_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/control/device_control_lists.h"
#include "converters/control/device_control_rows.h"
#include "converters/control/device_control_rules.h"
#include "converters/control/device_control_settings_converter.h"
#include "converters/control/device_control_trace.h"
#include "product/control/device_control_records.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace pex_settings_compatibility {

namespace {

namespace dc = DeviceControl;
using device_control::Tracer;

template <class T>
using List = zul::types::vector_t<T>;

constexpr char kSourceFile[] = "device_control_settings_converter";
constexpr char kTrustedDevicesSource[] = "trusted_devices_converter";
constexpr char kProfile[] = "DeviceControl";
constexpr std::uint32_t kRuleKindBus = 0;
constexpr std::uint32_t kRuleKindDevice = 1;
constexpr std::uint32_t kTrustedKind = 1;
constexpr std::size_t kScheduleBytes = 21;
constexpr std::uint8_t kNoHourSet = 0xff;
constexpr std::uint32_t kException = zul::trace_level::kException;

// The unsupported-value line of a wireless lookup names the compatible and the product type.
constexpr char kTryConvertEnums[] = "pex_settings_compatibility::TryConvertEnums";
constexpr const char* kEncryptionTypeName = zul::type_name<dc::WirelessEncryptionType>::value;
constexpr const char* kProductEncryptionTypeName = zul::type_name<tDcWirelessEncryptionType>::value;
constexpr const char* kAuthenticationModeName = zul::type_name<dc::WirelessAuthenticationMode>::value;
constexpr const char* kProductAuthenticationModeName = zul::type_name<tDcWirelessAuthenticationMode>::value;

// ---- Principals and trusted devices --------------------------------------------------------

// Principals in order; one whose type has no row is traced and left out. A SID that is not one
// fails the apply.
void TryConvertPrincipals(const List<dc::Principal>& principals, cVector<cDcPrincipal>& out, Tracer tracer) {
    device_control::RequireTracer(tracer, kTrustedDevicesSource, 140);
    device_control::ReserveRecords(out, out.size() + principals.size());
    for (const dc::Principal& p : principals) {
        const auto type = TryConvertEnum(device_control::kPrincipalTypeRules, dc::PrincipalType{p.type}, tracer);
        if (!type) {
            device_control::Trace(tracer, kException, "", device_control::kTryConvert,
                                  "Unknown principal type: ", p.type);
            device_control::Trace(tracer, kException, "", device_control::kTryConvert,
                                  "Skip principal as convertion is failed.");
            continue;
        }
        cDcPrincipal& record = device_control::AppendRecord(out);
        if (!p.sid.empty()) record.m_strSid = compatibility_layer::BlobSidToString(p.sid);
        record.m_eType = *type;
        AssignText(record.m_strLogin, p.login, record);
        record.m_nReserved56 = 0;
    }
}

// One trusted device into a fresh record; false (traced) when its device type has no row.
bool TryConvertTrustedDevice(const dc::TrustedDevice& device, cDcTrustedDevice& out, Tracer tracer) {
    device_control::RequireTracer(tracer, kTrustedDevicesSource, 120);
    const auto type = TryConvertEnum(device_control::kDeviceTypeRules, dc::DeviceType{device.deviceType}, tracer);
    if (!type) {
        device_control::Trace(tracer, kException, "", device_control::kTryConvert,
                              "Unknown device type: ", device.deviceType);
        return false;
    }
    out.m_nKind = kTrustedKind;
    out.m_nDeviceType = *type;
    AssignText(out.m_strFriendlyName, device.friendlyName, out);
    AssignText(out.m_strHardwareId, device.hardwareId, out);
    AssignText(out.m_strVidPid, device.vidPid, out);
    AssignText(out.m_strParentHardwareId, device.parentHardwareId, out);
    AssignText(out.m_strComment, device.comment, out);
    TryConvertPrincipals(device.principals, out.m_vecPrincipals, tracer);
    out.m_nValue120 = 1;
    out.m_nValue124 = 0;
    out.m_nValue128 = 0;
    out.m_strValue136 = cStringObj();
    out.m_nValue152 = 0;
    out.m_strValue160 = cStringObj();
    return true;
}

bool AnyDeviceType(std::uint32_t) { return true; }
bool IsNetworkPrinterType(std::uint32_t type) { return type == device_control::kNetworkPrinterType; }

// A compatible list and the device types it may hold; the others are traced with refusedText.
struct TrustedPass {
    const List<dc::TrustedDevice>* devices;
    bool (*admits)(std::uint32_t);
    const char* refusedText;
};

// The three trusted lists into the product's one list: devices, network printers, HIDs.
void TryConvertTrustedDevices(const List<dc::TrustedDevice>& devices, const List<dc::TrustedDevice>& printers,
                              const List<dc::TrustedDevice>& hids, cVector<cDcTrustedDevice>& out, Tracer tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 300);
    constexpr char kName[] = "TryConvertTrustedDevices";
    const TrustedPass passes[] = {
        {&devices, AnyDeviceType, ""},
        {&printers, IsNetworkPrinterType, "Skip rule for trusted network printer due to unexpected device type: "},
        {&hids, device_control::IsHidType, "Skip rule for HID due to unexpected device type: "},
    };
    std::size_t count = out.size();
    for (const TrustedPass& pass : passes) count += pass.devices->size();
    device_control::ReserveRecords(out, count);
    for (const TrustedPass& pass : passes) {
        for (const dc::TrustedDevice& device : *pass.devices) {
            if (!pass.admits(device.deviceType)) {
                device_control::Trace(tracer, kException, device_control::kNs, kName, pass.refusedText,
                                      device.deviceType);
                continue;
            }
            // Built where it stays; one whose type has no row is taken back.
            if (!TryConvertTrustedDevice(device, device_control::AppendRecord(out), tracer)) {
                device_control::DropLastRecord(out);
                device_control::Trace(tracer, kException, device_control::kNs, kName,
                                      "Skip rule as its conversion failed.");
                continue;
            }
        }
    }
}

// ---- Access rules ---------------------------------------------------------------------------

// The operation bits of an allowed-operations entry.
struct OperationBit {
    std::uint32_t bit;
    bool_t dc::AllowedOperations::*allowed;
};
constexpr OperationBit kOperationBits[] = {
    {0x1, &dc::AllowedOperations::allowConnect},    {0x2, &dc::AllowedOperations::allowRead},
    {0x4, &dc::AllowedOperations::allowWrite},      {0x8, &dc::AllowedOperations::allowDisconnect},
    {0x10, &dc::AllowedOperations::allowDelete},
};

cDcAllowedOperations ConvertOperations(const dc::AllowedOperations& operations) {
    cDcAllowedOperations out;
    std::uint32_t mask = 0;
    for (const OperationBit& row : kOperationBits) mask = WithBit(mask, row.bit, operations.*row.allowed);
    out.m_nOperations = mask;
    out.m_bAllowAdbAccess = ToWord(operations.allowAdbAccess);
    out.m_nScheduleId = operations.scheduleId;
    out.m_bEnabled = ToWord(operations.enabled);
    return out;
}

// Every bus rule with a row is appended; the rules must govern all six bus types.
void TryConvertBusRules(const List<dc::BusAccessRule>& rules, cVector<cDcRule>& out, Tracer tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 320);
    constexpr char kName[] = "TryConvertBusRules";
    std::set<std::uint32_t> busTypes;
    for (const dc::BusAccessRule& rule : rules) {
        const auto bus = TryConvertEnum(device_control::kBusTypeRules, dc::BusType{rule.busType}, tracer);
        if (!bus) {
            device_control::Trace(tracer, kException, device_control::kNs, kName, "Unknown bus type: ", rule.busType);
            continue;
        }
        const auto action = TryConvertEnum(device_control::kActionRules, dc::Verdict{rule.verdict}, tracer);
        if (!action) {
            device_control::Trace(tracer, kException, device_control::kNs, kName,
                                  "Unknown action type: ", rule.verdict);
            continue;
        }
        cDcRule record;
        record.m_nKind = kRuleKindBus;
        record.m_nType = *bus;
        record.m_eAction = *action;
        record.m_bAudit = 1;
        record.m_bAllowITunesAccess = 1;
        PushBack(out, record);
        busTypes.insert(*bus);
    }
    ZUL_CHECK_AT(kSourceFile, 345, busTypes.size() == std::size(device_control::kBusTypeRules))
        << device_control::kNs << kName << " Incorrect buses configuration";
}

// One device access rule into record; false (traced, record untouched) without a row for its
// device type or verdict.
bool TryConvertDeviceAccessRule(const dc::DeviceAccessRule& rule, cDcRule& record, Tracer tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 360);
    constexpr char kName[] = "TryConvertDeviceAccessRule";
    const auto type = TryConvertEnum(device_control::kDeviceTypeRules, dc::DeviceType{rule.deviceType}, tracer);
    if (!type) {
        device_control::Trace(tracer, kException, device_control::kNs, kName, "Unknown device type: ", rule.deviceType);
        return false;
    }
    const auto action = TryConvertEnum(device_control::kActionRules, dc::Verdict{rule.verdict}, tracer);
    if (!action) {
        device_control::Trace(tracer, kException, device_control::kNs, kName, "Unknown action type: ", rule.verdict);
        return false;
    }
    record.m_nKind = kRuleKindDevice;
    record.m_nType = *type;
    record.m_eAction = *action;
    record.m_bAudit = ToWord(rule.audit);
    record.m_bAllowITunesAccess = ToWord(rule.allowITunesAccess);

    cVector<cDcRuleAttribute> attributes;
    ThrowIfFailed(attributes.reserve(static_cast<std::uint32_t>(rule.attributes.size())));
    for (const dc::Attribute& attribute : rule.attributes) {
        cDcRuleAttribute built;
        for (const dc::AllowedOperations& operations : attribute.allowedOperations) {
            PushBack(built.m_vecOperations, ConvertOperations(operations));
        }
        TryConvertPrincipals(attribute.principals, built.m_vecPrincipals, tracer);
        built.m_nPriority = attribute.rulePriority;
        PushBack(attributes, built);
    }
    AssignList(record.m_vecAttributes, attributes);
    return true;
}

// A compatible rule list, the device types it may hold (others pass without a trace) and the
// trace of a rule that fails.
struct RulePass {
    const List<dc::DeviceAccessRule>* rules;
    bool (*admits)(std::uint32_t);
    const char* failedText;
};

void TryConvertDeviceAccessRules(const List<dc::DeviceAccessRule>& devices,
                                 const List<dc::DeviceAccessRule>& printers, const List<dc::DeviceAccessRule>& hids,
                                 cVector<cDcRule>& out, Tracer tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 380);
    constexpr char kName[] = "TryConvertDeviceAccessRules";
    const RulePass passes[] = {
        {&devices, AnyDeviceType, "Skip device access rule as its conversion failed"},
        {&printers, IsNetworkPrinterType, "Skip network printers rule as its conversion failed"},
        {&hids, device_control::IsHidType, "Skip HID access rule as its conversion failed"},
    };
    for (const RulePass& pass : passes) {
        for (const dc::DeviceAccessRule& rule : *pass.rules) {
            if (!pass.admits(rule.deviceType)) continue;
            cDcRule record;
            if (!TryConvertDeviceAccessRule(rule, record, tracer)) {
                device_control::Trace(tracer, kException, device_control::kNs, kName, pass.failedText);
                continue;
            }
            PushBack(out, record);
        }
    }
}

// ---- Wireless networks and anti-bridging ---------------------------------------------------

// The product value of a compatible wireless value, or the unsupported-value line and nothing.
std::optional<std::uint32_t> TryConvertWirelessValue(std::span<const device_control::ListRule> rules,
                                                     std::uint32_t value, const char* compatibleName,
                                                     const char* productName, const Tracer& tracer) {
    if (const auto product = FindSingleProduct(rules, value)) return product;
    enum_conversion_detail::TraceUnsupported(tracer.empty() ? nullptr : tracer.get(), kTryConvertEnums, value,
                                             compatibleName, productName);
    return std::nullopt;
}

void TryConvertWirelessSettings(const List<dc::TrustedWirelessNetwork>& networks, cVector<cDcWirelessNetwork>& out,
                                Tracer tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 400);
    constexpr char kName[] = "TryConvertWirelessSettings";
    device_control::Trace(tracer, zul::trace_level::kCall, device_control::kNs, kName,
                          "Conversion of DeviceControl wireless authentication mode (CompLayer -> Task): "
                          "actualTrustedNetworks.size = ",
                          static_cast<std::int64_t>(networks.size()));
    for (const dc::TrustedWirelessNetwork& network : networks) {
        const auto encryption = TryConvertWirelessValue(device_control::kEncryptionTypeRulesV3, network.encryptionType,
                                                        kEncryptionTypeName, kProductEncryptionTypeName, tracer);
        if (!encryption) {
            device_control::Trace(tracer, kException, device_control::kNs, kName,
                                  "Unknown encryption type: ", network.encryptionType);
            continue;
        }
        const auto authentication =
            TryConvertWirelessValue(device_control::kAuthenticationModeRulesV3, network.authenticationMode,
                                    kAuthenticationModeName, kProductAuthenticationModeName, tracer);
        if (!authentication) {
            device_control::Trace(tracer, kException, device_control::kNs, kName,
                                  "Unknown authentication mode: ", network.authenticationMode);
            continue;
        }
        cDcWirelessNetwork record;
        AssignText(record.m_strSsid, network.ssid, record);
        record.m_eEncryption = *encryption;
        record.m_eAuthentication = *authentication;
        AssignText(record.m_strComment, network.comment, record);
        PushBack(out, record);
    }
    device_control::Trace(tracer, zul::trace_level::kCall, device_control::kNs, kName,
                          "Conversion finished: result.size = ", static_cast<std::int64_t>(out.size()));
}

void TryConvertAntiBridgingRules(const List<dc::AntiBridgingRule>& rules, cVector<cDcAntiBridgingRule>& out,
                                 Tracer tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 420);
    for (const dc::AntiBridgingRule& rule : rules) {
        const auto type = TryConvertEnum(device_control::kConnectionTypeRules,
                                         dc::NetworkConnectionType{rule.connectionType}, tracer);
        if (!type) {
            device_control::Trace(tracer, kException, device_control::kNs, "TryConvertAntiBridgingRules",
                                  "Unknown connection type: ", rule.connectionType);
            continue;
        }
        cDcAntiBridgingRule record;
        record.m_bEnabled = ToWord(rule.enabled);
        record.m_eConnectionType = *type;
        PushBack(out, record);
    }
}

// ---- Schedules and file-operation monitoring -----------------------------------------------

// The enabled words of the stored schedules by id, each id's in order, taken one by one by the
// compatible schedules of that id.
class StoredScheduleWords {
public:
    explicit StoredScheduleWords(const cVector<cDcSchedule>& stored) {
        m_byId.reserve(stored.size());
        for (const cDcSchedule& schedule : stored) m_byId[schedule.m_nId].words.push_back(schedule.m_hours.m_bEnabled);
    }
    // The enabled word to store for a schedule of id: a stored word that reads as enabled stays.
    std::uint32_t EnabledWord(std::uint32_t id, bool enabled) {
        const auto found = m_byId.find(id);
        if (found == m_byId.end() || found->second.taken == found->second.words.size()) return ToWord(enabled);
        return device_control::FlagWord(found->second.words[found->second.taken++], device_control::FlagIsSet, enabled);
    }

private:
    struct Words {
        std::vector<std::uint32_t> words;
        std::size_t taken = 0;
    };
    std::unordered_map<std::uint32_t, Words> m_byId;
};

// The week's hours: the data over 21 bytes of 0xff; longer data fails the apply.
void ConvertSchedules(const List<dc::Schedule>& schedules, const cVector<cDcSchedule>& stored,
                      cVector<cDcSchedule>& out) {
    StoredScheduleWords storedWords(stored);
    ThrowIfFailed(out.reserve(static_cast<std::uint32_t>(schedules.size())));
    for (const dc::Schedule& schedule : schedules) {
        ZUL_CHECK_AT(kSourceFile, 440, schedule.data.size() <= kScheduleBytes);
        cDcSchedule record;
        record.m_nId = schedule.id;
        AssignText(record.m_strName, schedule.name, record);
        record.m_hours.m_bEnabled = storedWords.EnabledWord(schedule.id, schedule.enabled);
        record.m_hours.m_abyHours.fill(kNoHourSet);
        for (std::size_t i = 0; i < schedule.data.size(); ++i) record.m_hours.m_abyHours[i] = schedule.data[i];
        PushBack(out, record);
    }
}

// The format filter's flags in the product's order.
struct FormatFlag {
    PolicyValue<bool_t> dc::FileFormatFilter::*compatible;
    std::uint32_t cDcFileFormatFilter::*product;
};
constexpr FormatFlag kFormatFlags[] = {
    {&dc::FileFormatFilter::text, &cDcFileFormatFilter::m_bText},
    {&dc::FileFormatFilter::video, &cDcFileFormatFilter::m_bVideo},
    {&dc::FileFormatFilter::audio, &cDcFileFormatFilter::m_bAudio},
    {&dc::FileFormatFilter::images, &cDcFileFormatFilter::m_bImages},
    {&dc::FileFormatFilter::executable, &cDcFileFormatFilter::m_bExecutable},
    {&dc::FileFormatFilter::office, &cDcFileFormatFilter::m_bOffice},
    {&dc::FileFormatFilter::databases, &cDcFileFormatFilter::m_bDatabases},
    {&dc::FileFormatFilter::archives, &cDcFileFormatFilter::m_bArchives},
};

// m_eOperations: 0 writes, 1 removals, 2 both; with neither the product's writes. A stored word
// that reads as the two flags given (one outside the table reads as neither) stays as it is.
std::uint32_t FileOperationsOf(const dc::FileOperations& operations, std::uint32_t stored) {
    if (device_control::MonitorsWrites(stored) == operations.write.value &&
        device_control::MonitorsRemovals(stored) == operations.remove.value) {
        return stored;
    }
    if (!operations.remove.value) return 0;
    return operations.write.value ? 2 : 1;
}

void ConvertFileOperationsMonitoring(const dc::FileOperationsMonitoringSettings& in,
                                     const cDcFileOperationsMonitoring& stored, cDcFileOperationsMonitoring& out,
                                     const Tracer& tracer) {
    out.m_bEnable = device_control::FlagWord(stored.m_bEnable, device_control::FlagIsOne, in.enable.value);
    out.m_qwMinimumFileSize = in.minimumFileSize.value;
    out.m_eOperations = FileOperationsOf(in.fileOperations, stored.m_eOperations);
    out.m_bUseFileFormatFilter = device_control::FlagWord(stored.m_bUseFileFormatFilter, device_control::FlagIsOne,
                                                          in.useFileFormatFilter.value);
    for (const FormatFlag& flag : kFormatFlags) {
        out.m_FileFormatFilter.*flag.product =
            device_control::FlagWord(stored.m_FileFormatFilter.*flag.product, device_control::FlagIsOne,
                                     (in.fileFormatFilter.*flag.compatible).value);
    }
    TryConvertPrincipals(in.principals.value, out.m_vecPrincipals, tracer);
}

// An embedded record's fields replaced by those of built; its header stays.
template <class R>
void StoreEmbedded(R& target, const R& built) {
    ThrowIfFailed(target.Assign(built));
}

}  // namespace

void DeviceControlSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    ZUL_CHECK_AT(kSourceFile, 500, !m_serviceLocator.empty()) << "m_serviceLocator";
    Tracer tracer;
    if (ZUL_FAILED(m_serviceLocator->GetInterface(zul::ITracer::kIid, 0, tracer.put()))) tracer.reset();
    device_control::RequireTracer(tracer, kSourceFile, 503);

    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    auto& s = SettingsRecord<cDcSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, 508));

    // Words that the compatible side cannot show (a 2 where 1 or 0 is written, an operation word
    // outside its table) are kept while the values they read as come back unchanged.
    const std::uint32_t storedEnabled = data.m_enabled;
    WriteProfileEnabled(data, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    data.m_enabled = device_control::FlagWord(storedEnabled, device_control::FlagIsSet, in.enabled.value);

    // One rule list: the bus rules first, then the device, network-printer and HID rules; its
    // bits follow the bus rules alone.
    cVector<cDcRule> rules;
    TryConvertBusRules(in.busAccessRules.value, rules, tracer);
    TryConvertDeviceAccessRules(in.deviceAccessRules.value, in.printerAdvancedSettings.networkPrinterAccessRules.value,
                                in.hidSettings.hidAccessRules.value, rules, tracer);
    device_control::MoveListInto(s.m_vecRules, rules);
    SetFlags(s, s.m_vecRules, in.busAccessRules);

    cVector<cDcTrustedDevice> trusted;
    TryConvertTrustedDevices(in.trustedDevices.value, in.printerAdvancedSettings.trustedNetworkPrinters.value,
                             in.hidSettings.trustedHids.value, trusted, tracer);
    device_control::MoveListInto(s.m_vecTrustedDevices, trusted);
    SetFlags(s, s.m_vecTrustedDevices, in.trustedDevices);

    cVector<cDcSchedule> schedules;
    ConvertSchedules(in.schedules.value, s.m_vecSchedules, schedules);
    device_control::MoveListInto(s.m_vecSchedules, schedules);
    SetFlags(s, s.m_vecSchedules, in.schedules);

    // Only the newest of the three network lists reaches the product.
    cDcWirelessSettings wireless;
    TryConvertWirelessSettings(in.wirelessSettings.trustedNetworksV3.value, wireless.m_vecNetworks, tracer);
    StoreEmbedded(s.m_Wireless, wireless);
    SetFlags(s, s.m_Wireless, in.wirelessSettings.trustedNetworksV3);

    const auto& monitoring = in.fileOperationsMonitoringSettings;
    cDcFileOperationsMonitoring fileOperations;
    ConvertFileOperationsMonitoring(monitoring, s.m_FileOperationsMonitoring, fileOperations, tracer);
    StoreEmbedded(s.m_FileOperationsMonitoring, fileOperations);
    SetFlags(s, s.m_FileOperationsMonitoring, monitoring.enable);

    // Tunnel control and the exclusions have no product field.
    const auto& antiBridging = in.antiBridgingSettings;
    cDcAntiBridgingSettings bridging;
    bridging.m_bEnabled =
        device_control::FlagWord(s.m_AntiBridging.m_bEnabled, device_control::FlagIsOne, antiBridging.enabled.value);
    TryConvertAntiBridgingRules(antiBridging.rules.value, bridging.m_vecRules, tracer);
    StoreEmbedded(s.m_AntiBridging, bridging);
    SetFlags(s, s.m_AntiBridging, antiBridging.enabled);

    ApplyRows(device_control::kMessageAndRequestRows, in, RecordFieldsToWrite(s));

    cDcBluetoothSettings bluetooth;
    bluetooth.m_bAllowHid = device_control::FlagWord(s.m_Bluetooth.m_bAllowHid, device_control::FlagIsOne,
                                                     in.extendedBluetoothSettings.allowHid.value);
    StoreEmbedded(s.m_Bluetooth, bluetooth);
    SetFlags(s, s.m_Bluetooth, in.extendedBluetoothSettings.allowHid);
}

}  // namespace pex_settings_compatibility
