// Device control, product to compatible ("Task -> CompLayer").
#include <cstdint>
#include <set>
#include <string_view>
#include <tuple>

#include "bridge/sid_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/control/device_control_rows.h"
#include "converters/control/device_control_rules.h"
#include "converters/control/device_control_settings_converter.h"
#include "converters/control/device_control_trace.h"
#include "product/control/device_control_records.h"
#include "schema/gen/schema/device_control.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace pex_settings_compatibility {

namespace {

namespace dc = DeviceControl;
using device_control::Tracer;

// Turns the product's stored device control record into the compatible settings. GetSettings
// obtains the tracer, finds the record and hands its parts to the list converters, which translate
// enum numbers through shared tables and leave out, with a trace, an element that has no row. The
// product keeps one rule list and one trusted-device list; each is walked several times with a
// different selection to fill separate compatible lists. Missing bus types are not skipped but
// fail the whole read. Values taken from one product field share that field's lock and mandatory
// state.
constexpr char kSourceFile[] = "device_control_settings_converter";
constexpr char kTrustedDevicesSource[] = "trusted_devices_converter";
// The key of the profile in the storage. The apply side writes under the same text, so the two
// must stay equal.
constexpr char kProfile[] = "DeviceControl";
// Bus and device rules share one product list, and m_nKind tells how m_nType is to be read: as a
// bus type for 0, as a device type for 1. The kind therefore has to be tested before the type is
// looked up.
constexpr std::uint32_t kRuleKindBus = 0;
constexpr std::uint32_t kRuleKindDevice = 1;
// Compared with the number of distinct bus types, not of rules. The apply side takes its count
// from the size of kBusTypeRules, so a change to that table has to be matched here.
constexpr std::uint32_t kRequiredBusTypes = 6;

// ---- Principals and trusted devices --------------------------------------------------------

std::optional<dc::Principal> TryConvertPrincipal(const cDcPrincipal& p, const Tracer& tracer) {
    // The type of the argument picks the direction of the table: the product's enum here, the
    // compatible one on the apply side.
    const auto type = TryConvertEnum(device_control::kPrincipalTypeRules, tDcPrincipalType{p.m_eType}, tracer);
    if (!type) {
        device_control::Trace(tracer, zul::trace_level::kException, "", device_control::kTryConvert,
                              "Unknown principal type: ", p.m_eType);
        return std::nullopt;
    }
    dc::Principal out{};
    out.type = static_cast<std::uint32_t>(*type);
    // A principal without a SID keeps an empty blob, and the conversion is not called on empty
    // text. The apply side skips an empty SID in the same way.
    if (p.m_strSid.length() != 0) out.sid = compatibility_layer::StringSidToBlob(p.m_strSid);
    out.login = ToString16(p.m_strLogin);
    return out;
}

// Keeps the order of the list but may return fewer principals than it was given. The rule or
// device that owns them is still kept, even when none of its principals converts.
zul::types::vector_t<dc::Principal> TryConvertPrincipals(const cVector<cDcPrincipal>& list, const Tracer& tracer) {
    device_control::RequireTracer(tracer, kTrustedDevicesSource, 40);
    zul::types::vector_t<dc::Principal> out;
    out.reserve(list.size());
    for (const cDcPrincipal& p : list) {
        device_control::RequireTracer(tracer, kTrustedDevicesSource, 44);
        // A failure leaves two trace lines: the one inside the call gives the unknown number, the
        // one below says that the principal was skipped.
        if (auto value = TryConvertPrincipal(p, tracer)) {
            out.push_back(std::move(*value));
        } else {
            device_control::Trace(tracer, zul::trace_level::kException, "", device_control::kTryConvert,
                                  "Skip principal as convertion is failed.");
        }
    }
    return out;
}

// Decides on the device type before any text is converted, so a failure returns nothing half
// filled. m_nKind is not looked at here, since the caller's selection deals with it, and it is not
// handed on: the apply side writes it as a constant.
std::optional<dc::TrustedDevice> TryConvertTrustedDevice(const cDcTrustedDevice& d, const Tracer& tracer) {
    device_control::RequireTracer(tracer, kTrustedDevicesSource, 20);
    const auto type = TryConvertEnum(device_control::kDeviceTypeRules, d.m_nDeviceType, tracer);
    if (!type) {
        device_control::Trace(tracer, zul::trace_level::kException, "", device_control::kTryConvert,
                              "Unknown device type: ", d.m_nDeviceType);
        return std::nullopt;
    }
    dc::TrustedDevice out{};
    out.deviceType = static_cast<std::uint32_t>(*type);
    out.friendlyName = ToString16(d.m_strFriendlyName);
    out.hardwareId = ToString16(d.m_strHardwareId);
    out.vidPid = ToString16(d.m_strVidPid);
    out.parentHardwareId = ToString16(d.m_strParentHardwareId);
    out.comment = ToString16(d.m_strComment);
    out.principals = TryConvertPrincipals(d.m_vecPrincipals, tracer);
    return out;
}

// The trusted devices the selection admits, each converted; a failed one is traced and skipped.
template <class Select>
zul::types::vector_t<dc::TrustedDevice> TryConvertTrustedList(const cVector<cDcTrustedDevice>& list,
                                                              const Tracer& tracer, Select admit,
                                                              const char* function, const char* skipText) {
    device_control::RequireTracer(tracer, kSourceFile, 60);
    zul::types::vector_t<dc::TrustedDevice> out;
    std::size_t admitted = 0;
    // Counting first lets the reserve fit the selection instead of the whole list. The selection
    // thus runs twice for each device and must give the same answer both times. With 10 devices of
    // which 3 are admitted, room for 3 is made; if one of them fails, 2 are returned.
    for (const cDcTrustedDevice& d : list) admitted += admit(d) ? 1 : 0;
    out.reserve(admitted);
    for (const cDcTrustedDevice& d : list) {
        if (!admit(d)) continue;
        if (auto value = TryConvertTrustedDevice(d, tracer)) {
            out.push_back(std::move(*value));
        } else {
            // The function name and text come from the caller, so the trace shows which of the
            // compatible lists lost the device.
            device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, function, skipText);
        }
    }
    return out;
}

// Both conditions count. A record of another kind is not special whatever its device type, so it
// goes to the general trusted list, which takes everything this function rejects.
bool IsSpecialTrusted(const cDcTrustedDevice& d) {
    return d.m_nKind == 1 && device_control::IsSpecialDeviceType(d.m_nDeviceType);
}

// ---- Access rules ---------------------------------------------------------------------------

dc::AllowedOperations ConvertOperations(const cDcAllowedOperations& o) {
    // Unpacks the operation mask with the same bits the apply side packs from kOperationBits; a
    // change to one side needs the other. A mask of 19 is 16 + 2 + 1, so it gives delete, read and
    // connect, while write and disconnect stay false. Bits above 16 are not carried over.
    dc::AllowedOperations out{};
    out.enabled = o.m_bEnabled != 0;
    out.scheduleId = o.m_nScheduleId;
    out.allowConnect = (o.m_nOperations & 1u) != 0;
    out.allowRead = (o.m_nOperations & 2u) != 0;
    out.allowWrite = (o.m_nOperations & 4u) != 0;
    out.allowDisconnect = (o.m_nOperations & 8u) != 0;
    out.allowDelete = (o.m_nOperations & 16u) != 0;
    out.allowAdbAccess = o.m_bAllowAdbAccess != 0;
    return out;
}

// Expects a rule of the device kind but does not check it: the selection passed to
// TryConvertRuleList must have done so, or a bus number would be looked up in the device table.
// Type and verdict are both settled before the result is built, so a rule is converted with both
// or not at all.
std::optional<dc::DeviceAccessRule> TryConvertDeviceAccessRule(const cDcRule& rule, const Tracer& tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 80);
    constexpr char kName[] = "TryConvertDeviceAccessRule";
    const auto type = TryConvertEnum(device_control::kDeviceTypeRules, rule.m_nType, tracer);
    if (!type) {
        device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, kName,
                              "Unknown device type: ", rule.m_nType);
        return std::nullopt;
    }
    const auto verdict = TryConvertEnum(device_control::kActionRules, tDcAction{rule.m_eAction}, tracer);
    if (!verdict) {
        device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, kName,
                              "Unknown action type: ", rule.m_eAction);
        return std::nullopt;
    }
    dc::DeviceAccessRule out{};
    out.deviceType = static_cast<std::uint32_t>(*type);
    out.verdict = static_cast<std::uint32_t>(*verdict);
    out.attributes.reserve(rule.m_vecAttributes.size());
    // Attributes and their operations keep the product's order, and neither is filtered. Only
    // principals can drop out at this level, so an attribute stays even if its principal list ends
    // up shorter.
    for (const cDcRuleAttribute& a : rule.m_vecAttributes) {
        dc::Attribute attribute{};
        attribute.allowedOperations.reserve(a.m_vecOperations.size());
        for (const cDcAllowedOperations& o : a.m_vecOperations) attribute.allowedOperations.push_back(ConvertOperations(o));
        attribute.principals = TryConvertPrincipals(a.m_vecPrincipals, tracer);
        attribute.rulePriority = a.m_nPriority;
        out.attributes.push_back(std::move(attribute));
    }
    // Any nonzero word reads as true here, while the apply side writes the flag back through
    // ToWord.
    out.audit = rule.m_bAudit != 0;
    out.allowITunesAccess = rule.m_bAllowITunesAccess != 0;
    return out;
}

// Picks the rules that the selection admits out of the shared list and converts them in order. A
// rule that is not admitted passes without a trace, because it belongs to another compatible list;
// an admitted one that fails is traced with the caller's text and left out.
template <class Select>
zul::types::vector_t<dc::DeviceAccessRule> TryConvertRuleList(const cVector<cDcRule>& list, const Tracer& tracer,
                                                              Select admit, const char* function,
                                                              const char* skipText) {
    device_control::RequireTracer(tracer, kSourceFile, 100);
    zul::types::vector_t<dc::DeviceAccessRule> out;
    for (const cDcRule& rule : list) {
        if (!admit(rule)) continue;
        if (auto value = TryConvertDeviceAccessRule(rule, tracer)) {
            out.push_back(std::move(*value));
        } else {
            device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, function, skipText);
        }
    }
    return out;
}

// Converts the bus rules and demands that they cover every required bus type. Several rules for
// one bus are all returned but count once towards the total.
zul::types::vector_t<dc::BusAccessRule> TryConvertBusRules(const cVector<cDcRule>& list, const Tracer& tracer) {
    device_control::RequireTracer(tracer, kSourceFile, 120);
    constexpr char kName[] = "TryConvertBusRules";
    zul::types::vector_t<dc::BusAccessRule> out;
    std::set<std::uint32_t> busTypes;
    for (const cDcRule& rule : list) {
        // Device rules are passed over before the lookup, since their m_nType is a device type and
        // could match an unrelated bus row.
        if (rule.m_nKind != kRuleKindBus) continue;
        const auto bus = TryConvertEnum(device_control::kBusTypeRules, rule.m_nType, tracer);
        if (!bus) {
            device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, kName,
                                  "Unknown bus type: ", rule.m_nType);
            continue;
        }
        const auto verdict = TryConvertEnum(device_control::kActionRules, tDcAction{rule.m_eAction}, tracer);
        if (!verdict) {
            device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, kName,
                                  "Unknown action type: ", rule.m_eAction);
            continue;
        }
        out.push_back(dc::BusAccessRule{static_cast<std::uint32_t>(*bus), static_cast<std::uint32_t>(*verdict)});
        // Reached only when both bus and verdict are known, so a skipped rule does not count for
        // its bus. Six rules for six buses, one of them with an unknown action, leave 5 types in
        // the set and the check below fails.
        busTypes.insert(static_cast<std::uint32_t>(*bus));
    }
    // This ends GetSettings as a whole; a partial list of bus rules is not returned.
    ZUL_CHECK_AT(kSourceFile, 140, busTypes.size() == kRequiredBusTypes)
        << device_control::kNs << kName << " Incorrect buses configuration";
    return out;
}

// ---- Wireless networks ----------------------------------------------------------------------

// The list types as the unsupported-value line of a list table names them, on both sides.
constexpr char kEncryptionListName[] =
    "class zul::types::vector_t<enum pex_settings_compatibility::DeviceControl::WirelessEncryptionType,class "
    "zul::abi_v1_allocator>";
constexpr char kAuthenticationListName[] =
    "class zul::types::vector_t<enum pex_settings_compatibility::DeviceControl::WirelessAuthenticationMode,class "
    "zul::abi_v1_allocator>";

// FindList takes no tracer, so the unsupported-value line of a miss is written here, ahead of the
// caller's own line. An empty tracer is passed on as null.
void TraceListMiss(const Tracer& tracer, std::uint32_t value, const char* listName) {
    enum_conversion_detail::TraceUnsupported(tracer.empty() ? nullptr : tracer.get(),
                                             "pex_settings_compatibility::TryConvertEnums", value, listName, listName);
}

// The order of duplicate removal: ssid, encryption type, authentication mode, comment; texts
// by unsigned code unit, the enum values as signed numbers.
struct NetworkOrder {
    bool operator()(const dc::TrustedWirelessNetwork& a, const dc::TrustedWirelessNetwork& b) const {
        // The key holds views into the two networks and copies no text, so it must not outlive the
        // comparison. Tuples compare field by field, and two networks count as equal only if all
        // four fields match: the same ssid with another comment is a different network. As a
        // signed number, 0xffffffff sorts before 0.
        const auto key = [](const dc::TrustedWirelessNetwork& n) {
            return std::make_tuple(std::u16string_view(n.ssid.data(), n.ssid.size()),
                                   static_cast<std::int32_t>(n.encryptionType),
                                   static_cast<std::int32_t>(n.authenticationMode),
                                   std::u16string_view(n.comment.data(), n.comment.size()));
        };
        return key(a) < key(b);
    }
};

// Converts the same stored networks for one of three compatible lists, chosen by settingsVersion.
// One product value may stand for several compatible values, so one stored network can become
// several elements, or none if either of its values is unknown.
zul::types::vector_t<dc::TrustedWirelessNetwork> TryConvertWirelessSettings(const cDcWirelessSettings& wireless,
                                                                            const Tracer& tracer,
                                                                            std::int32_t settingsVersion) {
    device_control::RequireTracer(tracer, kSourceFile, 160);
    constexpr char kName[] = "TryConvertWirelessSettings";
    const std::uint32_t count = wireless.m_vecNetworks.size();
    // The trace line is built under a catch-all so that a failure while writing it cannot fail the
    // conversion. Nothing is formatted unless BeginTraceRecord returns a record.
    try {
        zul::TraceRecord record;
        if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer.get(), zul::trace_level::kCall)) {
            zul::trace_stream_t stream(open);
            // The sign is written apart from the magnitude, which is widened to 64 bits before it
            // is negated, so even the lowest 32-bit value does not overflow. A version of -1 comes
            // out as "-" followed by 1.
            stream << device_control::kNs << kName
                   << "Conversion of DeviceControl wireless authentication mode (Task -> CompLayer): "
                   << "settingsVersion = " << (settingsVersion < 0 ? "-" : "")
                   << static_cast<std::uint64_t>(settingsVersion < 0 ? -static_cast<std::int64_t>(settingsVersion)
                                                                     : settingsVersion)
                   << ", source.size = " << static_cast<std::uint64_t>(count);
        }
    } catch (...) {
    }
    // Versions 0 and 1 share the older encryption table, and so does any value other than 2. The
    // explicit spans give both branches one type that still knows the length of its table.
    const std::span<const device_control::ListRule> encryption =
        settingsVersion == 2 ? std::span<const device_control::ListRule>(device_control::kEncryptionTypeRulesV3)
                             : std::span<const device_control::ListRule>(device_control::kEncryptionTypeRules);
    // Authentication has a table for each version, with the version 0 table as the fallback for
    // other values.
    const std::span<const device_control::ListRule> authentication =
        settingsVersion == 2 ? std::span<const device_control::ListRule>(device_control::kAuthenticationModeRulesV3)
        : settingsVersion == 1
            ? std::span<const device_control::ListRule>(device_control::kAuthenticationModeRulesExtended)
            : std::span<const device_control::ListRule>(device_control::kAuthenticationModeRules);

    zul::types::vector_t<dc::TrustedWirelessNetwork> result;
    for (const cDcWirelessNetwork& n : wireless.m_vecNetworks) {
        const auto encryptions = device_control::FindList(encryption, n.m_eEncryption);
        if (!encryptions) {
            TraceListMiss(tracer, n.m_eEncryption, kEncryptionListName);
            device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, kName,
                                  "Unknown encryption type: ", n.m_eEncryption);
            continue;
        }
        const auto modes = device_control::FindList(authentication, n.m_eAuthentication);
        if (!modes) {
            TraceListMiss(tracer, n.m_eAuthentication, kAuthenticationListName);
            device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs, kName,
                                  "Unknown authentication mode: ", n.m_eAuthentication);
            continue;
        }
        // Both texts are converted once, after the two lookups have succeeded, and then copied
        // into every element made from this network.
        const zul::string16_t ssid = ToString16(n.m_strSsid);
        const zul::string16_t comment = ToString16(n.m_strComment);
        // Every encryption value is paired with every mode, with the encryption in the outer loop.
        // Two encryption values and three modes give six elements, the first three sharing the
        // first encryption value.
        for (const std::uint32_t e : *encryptions) {
            for (const std::uint32_t a : *modes) result.push_back(dc::TrustedWirelessNetwork{ssid, e, a, comment});
        }
    }
    // Stored networks whose expansions overlap can yield the same element twice. The version 2
    // list is left as converted, repeated entries included; it is also the one that the apply side
    // writes back.
    if (settingsVersion != 2) {
        device_control::Trace(tracer, zul::trace_level::kCall, device_control::kNs, kName,
                              "Before removing duplicates: result.size = ", static_cast<std::int64_t>(result.size()));
        // The first of equal elements stays, in order; the set keeps the work n log n.
        std::set<dc::TrustedWirelessNetwork, NetworkOrder> kept;
        zul::types::vector_t<dc::TrustedWirelessNetwork> unique;
        for (auto& n : result) {
            // The set takes its own copy before the element is moved on. With the move first, it
            // would compare an emptied network, and later duplicates would no longer be
            // recognised.
            if (kept.insert(n).second) {
                unique.push_back(std::move(n));
            }
        }
        result = std::move(unique);
    }
    device_control::Trace(tracer, zul::trace_level::kCall, device_control::kNs, kName,
                          "Conversion finished: result.size = ", static_cast<std::int64_t>(result.size()));
    return result;
}

// ---- Monitoring and anti-bridging -----------------------------------------------------------

void ReadFileOperations(const cDcSettings& s, const Tracer& tracer, dc::FileOperationsMonitoringSettings& out) {
    const cDcFileOperationsMonitoring& m = s.m_FileOperationsMonitoring;
    // The product has one set of lock and mandatory bits for the whole monitoring record, so each
    // value below gets the same ones. The apply side sets them from enable alone.
    const auto flagged = [&](auto value) { return ReadFlagged(s, s.m_FileOperationsMonitoring, value); };
    // The test has to be the one the apply side passes to FlagWord for the same field. There it
    // decides whether the stored word still reads as the value given and may stay as it is.
    out.enable = flagged(bool_t{device_control::FlagIsOne(m.m_bEnable)});
    out.minimumFileSize = flagged(m.m_qwMinimumFileSize);
    // One operation number is split into two flags: 0 gives write only, 1 gives remove only, 2
    // gives both, and a number outside the table gives neither. FileOperationsOf uses the same two
    // functions to see whether the stored number can stay.
    out.fileOperations.write = flagged(bool_t{device_control::MonitorsWrites(m.m_eOperations)});
    out.fileOperations.remove = flagged(bool_t{device_control::MonitorsRemovals(m.m_eOperations)});
    out.useFileFormatFilter = flagged(bool_t{device_control::FlagIsOne(m.m_bUseFileFormatFilter)});
    const cDcFileFormatFilter& f = m.m_FileFormatFilter;
    // These reads pair with the kFormatFlags rows of the apply side; a new format needs an entry
    // in both places to survive a read followed by an apply.
    auto& filter = out.fileFormatFilter;
    filter.text = flagged(bool_t{device_control::FlagIsOne(f.m_bText)});
    filter.video = flagged(bool_t{device_control::FlagIsOne(f.m_bVideo)});
    filter.audio = flagged(bool_t{device_control::FlagIsOne(f.m_bAudio)});
    filter.images = flagged(bool_t{device_control::FlagIsOne(f.m_bImages)});
    filter.executable = flagged(bool_t{device_control::FlagIsOne(f.m_bExecutable)});
    filter.office = flagged(bool_t{device_control::FlagIsOne(f.m_bOffice)});
    filter.databases = flagged(bool_t{device_control::FlagIsOne(f.m_bDatabases)});
    filter.archives = flagged(bool_t{device_control::FlagIsOne(f.m_bArchives)});
    out.principals = flagged(TryConvertPrincipals(m.m_vecPrincipals, tracer));
}

// Order is kept, and a rule with an unknown connection type is traced and left out without
// affecting the others.
zul::types::vector_t<dc::AntiBridgingRule> TryConvertAntiBridgingRules(const cVector<cDcAntiBridgingRule>& list,
                                                                       const Tracer& tracer) {
    zul::types::vector_t<dc::AntiBridgingRule> out;
    for (const cDcAntiBridgingRule& rule : list) {
        const auto type = TryConvertEnum(device_control::kConnectionTypeRules,
                                         tDcNetworkConnectionType{rule.m_eConnectionType}, tracer);
        if (!type) {
            device_control::Trace(tracer, zul::trace_level::kException, device_control::kNs,
                                  "TryConvertAntiBridgingRules", "Unknown connection type: ", rule.m_eConnectionType);
            continue;
        }
        out.push_back(dc::AntiBridgingRule{rule.m_bEnabled != 0, static_cast<std::uint32_t>(*type)});
    }
    return out;
}

}  // namespace

DeviceControl::Settings DeviceControlSettingsConverter::GetSettings(ISettingsStorage& storage) {
    ZUL_CHECK_AT(kSourceFile, 200, !m_serviceLocator.empty()) << "m_serviceLocator";
    Tracer tracer;
    // On failure the pointer is reset, so that the check below sees a plainly empty tracer
    // whatever the call left behind.
    if (ZUL_FAILED(m_serviceLocator->GetInterface(zul::ITracer::kIid, 0, tracer.put()))) tracer.reset();
    device_control::RequireTracer(tracer, kSourceFile, 203);

    // Binding the storage as const picks its const access, so the record cannot be changed through
    // what is read here. The apply side uses the non-const access.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const auto& s = SettingsRecord<cDcSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, 208));

    // Value-initialised, so settings without a product field, such as tunnel control and the
    // exclusions, are returned with their defaults.
    Settings out{};
    out.enabled = ReadProfileEnabled(data);
    // Four compatible lists come out of m_vecRules and therefore report the same lock and
    // mandatory bits. The apply side sets these from the bus rules alone.
    const auto rules = [&](auto value) { return ReadFlagged(s, s.m_vecRules, std::move(value)); };
    // The three trusted lists likewise share the bits of m_vecTrustedDevices, which the apply side
    // takes from trustedDevices.
    const auto trusted = [&](auto value) { return ReadFlagged(s, s.m_vecTrustedDevices, std::move(value)); };
    out.busAccessRules = rules(TryConvertBusRules(s.m_vecRules, tracer));
    out.deviceAccessRules = rules(TryConvertRuleList(
        s.m_vecRules, tracer,
        [](const cDcRule& r) {
            // Special device types are left to the printer and HID selections. The apply side
            // joins the lists without removing duplicates, so a rule admitted by two selections
            // would be stored twice.
            return r.m_nKind == kRuleKindDevice && !device_control::IsSpecialDeviceType(r.m_nType);
        },
        "TryConvertDeviceRules", "Skip device access rule as its conversion failed"));
    out.printerAdvancedSettings.networkPrinterAccessRules = rules(TryConvertRuleList(
        s.m_vecRules, tracer,
        [](const cDcRule& r) {
            return r.m_nKind == kRuleKindDevice && r.m_nType == device_control::kNetworkPrinterType;
        },
        "TryConvertNetworkPrinterAccessRule", "Skip device access rule as its convertion failed"));
    // The general list is the exact complement of IsSpecialTrusted, so a record of an unexpected
    // kind is still offered for conversion here instead of vanishing without a trace.
    out.trustedDevices = trusted(TryConvertTrustedList(
        s.m_vecTrustedDevices, tracer, [](const cDcTrustedDevice& d) { return !IsSpecialTrusted(d); },
        "TryConvertTrustedDevices", "Skip rule as conversion is failed."));
    out.printerAdvancedSettings.trustedNetworkPrinters = trusted(TryConvertTrustedList(
        s.m_vecTrustedDevices, tracer,
        [](const cDcTrustedDevice& d) {
            // 1 is the kind that the apply side writes into every trusted device.
            return d.m_nKind == 1 && d.m_nDeviceType == device_control::kNetworkPrinterType;
        },
        "TryConvertTrustedNetworkPrinters", "Skip rule as its conversion failed."));

    zul::types::vector_t<dc::Schedule> schedules;
    schedules.reserve(s.m_vecSchedules.size());
    for (const cDcSchedule& schedule : s.m_vecSchedules) {
        dc::Schedule element{};
        // Read with FlagIsSet, not FlagIsOne as in the monitoring flags, because the apply side
        // tests the stored schedule word in that way.
        element.enabled = device_control::FlagIsSet(schedule.m_hours.m_bEnabled);
        element.id = schedule.m_nId;
        element.name = ToString16(schedule.m_strName);
        element.data.reserve(schedule.m_hours.m_abyHours.size());
        // The whole array is copied, including the 0xff bytes with which the apply side fills up
        // short data. A schedule applied with 3 bytes comes back as those 3 followed by 18 bytes
        // of 0xff.
        for (const std::uint8_t hour : schedule.m_hours.m_abyHours) element.data.push_back(hour);
        schedules.push_back(std::move(element));
    }
    out.schedules = ReadFlagged(s, s.m_vecSchedules, std::move(schedules));

    auto& wireless = out.wirelessSettings;
    // The same stored networks are read three times, once for each table version, and all three
    // lists carry the bits of m_Wireless. Only the last is used when settings are applied.
    wireless.trustedNetworks = ReadFlagged(s, s.m_Wireless, TryConvertWirelessSettings(s.m_Wireless, tracer, 0));
    wireless.trustedNetworksExtended = ReadFlagged(s, s.m_Wireless, TryConvertWirelessSettings(s.m_Wireless, tracer, 1));
    wireless.trustedNetworksV3 = ReadFlagged(s, s.m_Wireless, TryConvertWirelessSettings(s.m_Wireless, tracer, 2));

    ReadFileOperations(s, tracer, out.fileOperationsMonitoringSettings);
    out.antiBridgingSettings.enabled =
        ReadFlagged(s, s.m_AntiBridging, bool_t{device_control::FlagIsOne(s.m_AntiBridging.m_bEnabled)});
    // The rules share the bits of the whole anti-bridging record with the enabled flag, from which
    // the apply side sets them.
    out.antiBridgingSettings.rules =
        ReadFlagged(s, s.m_AntiBridging, TryConvertAntiBridgingRules(s.m_AntiBridging.m_vecRules, tracer));
    out.extendedBluetoothSettings.allowHid =
        ReadFlagged(s, s.m_Bluetooth, bool_t{device_control::FlagIsOne(s.m_Bluetooth.m_bAllowHid)});

    // The row table also drives ApplyRows, so a row added there is both read and written.
    ReadRows(device_control::kMessageAndRequestRows, RecordFields(s), out);

    // Selected from the shared rule list by device type, so these rules carry the same bits as the
    // bus rules.
    out.hidSettings.hidAccessRules = rules(TryConvertRuleList(
        s.m_vecRules, tracer,
        [](const cDcRule& r) { return r.m_nKind == kRuleKindDevice && device_control::IsHidType(r.m_nType); },
        "TryConvertHidAccessRule", "Skip device access rule as its conversion failed"));
    out.hidSettings.trustedHids = trusted(TryConvertTrustedList(
        s.m_vecTrustedDevices, tracer,
        [](const cDcTrustedDevice& d) { return d.m_nKind == 1 && device_control::IsHidType(d.m_nDeviceType); },
        "TryConvertTrustedHids", "Skip rule as its conversion failed."));
    return out;
}

}  // namespace pex_settings_compatibility
