// Device control written into the "DeviceControl" task profile through the apply functor: the
// one rule list and its bus check, the one trusted-device list, principals, schedules, wireless
// networks, file-operation monitoring, anti-bridging, and whose flags each product field takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "converters/control/device_control_settings_converter.h"
#include "product/control/device_control_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/device_control.h"

namespace device_control_test {
namespace {

namespace pex = pex_settings_compatibility;
namespace dc = pex::DeviceControl;
using Converter = pex::DeviceControlSettingsConverter;
using Settings = dc::Settings;
using threat_test::CheckFailureOf;

// Takes the text with its length, so no terminator is relied on.
std::u16string U16(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }
zul::string16_t W(const char16_t* text) { return zul::string16_t(text); }
// Moves a standard vector into the vector type the settings structures use, so that lists can be
// written inline in the tests.
template <class T>
zul::types::vector_t<T> Vec(std::vector<T> items) {
    return zul::types::vector_t<T>(std::move(items));
}

// Value-initialises the rule and sets the two numbers the tests vary. The other members keep their
// defaults, which some tests check in the product record.
dc::DeviceAccessRule DeviceRule(std::uint32_t type, std::uint32_t verdict) {
    dc::DeviceAccessRule r{};
    r.deviceType = type;
    r.verdict = verdict;
    return r;
}
// Builds a trusted device whose friendly name serves as a label, so that a test can see which
// entries of several joined lists were kept and in what order.
dc::TrustedDevice Device(std::uint32_t type, const char16_t* name) {
    dc::TrustedDevice d{};
    d.deviceType = type;
    d.friendlyName = W(name);
    return d;
}
// The initialiser relies on the member order: name, encryption, authentication, comment. Each
// network gets the same comment, "note".
dc::TrustedWirelessNetwork Network(const char16_t* ssid, std::uint32_t encryption, std::uint32_t authentication) {
    return dc::TrustedWirelessNetwork{W(ssid), encryption, authentication, W(u"note")};
}
// Byte i holds the value i, so a byte that was lost or moved shows up by its value. A week of
// hours at one bit each takes 7 * 24 / 8 = 21 bytes, and the tests choose lengths around that.
dc::Schedule ScheduleOf(std::uint32_t id, std::size_t bytes) {
    dc::Schedule s{};
    s.enabled = true;
    s.id = id;
    s.name = W(u"work");
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i);
    s.data = Vec(std::move(data));
    return s;
}

// Base for the apply tests. It keeps two views of the product apart: Product gives the stored
// profile, Unsaved the copy loaded into a store that was never saved after a failed apply.
class DeviceControlApplyTest : public threat_test::ThreatScanTest {
protected:
    // The profile starts with an empty record, so whatever a test finds in it afterwards was put
    // there by an apply or by the test itself.
    DeviceControlApplyTest() {
        cDcSettings empty;
        AddScanProfile("DeviceControl", "devctl", empty.object());
    }
    // Six bus rules, one per bus type, verdict = bus type.
    static Settings WithBusRules() {
        // An apply fails unless every bus type from 0 to 5 has a valid rule, so tests that expect
        // success start from these settings.
        Settings s{};
        std::vector<dc::BusAccessRule> rules;
        for (std::uint32_t t = 0; t < 6; ++t) rules.push_back({t, t});
        s.busAccessRules.value = Vec(std::move(rules));
        return s;
    }
    // A reference into the stored profile, which must hold a cDcSettings record. Tests use it both
    // to check results and to plant product values.
    cDcSettings& Product() { return *SettingsOf<cDcSettings>("DeviceControl"); }
    // The flags are looked up by the address of the field, so the argument must be a member of the
    // record that Product returns. A copy of the field has another address.
    template <class F>
    bool Mandatory(const F& field) {
        return ts_zul::IsFieldMandatory(Product().object(), &field);
    }
    template <class F>
    bool Locked(const F& field) {
        return ts_zul::IsFieldLocked(Product().object(), &field);
    }
    // The converter called directly, over a store as the functor builds it; the store is kept
    // unsaved, as the facade leaves it after a failure.
    threat_test::CheckFailure ApplyFailure(const Settings& settings) {
        // Held in a member so that Unsaved can still look at the loaded profile after this call
        // has returned. A later call replaces the store.
        unsaved = StoreFor<Converter>();
        Converter converter(locator.get());
        return CheckFailureOf([&] { converter.ApplySettings(settings, *unsaved); });
    }
    // The record of the unsaved store's loaded profile.
    const cDcSettings& Unsaved() {
        // Reads through a const reference to the storage interface, so looking at the profile goes
        // through the const access. ApplyFailure must have run before, since the pointer is null
        // until then.
        const pex::ISettingsStorage& reader = *unsaved;
        return *tessel::RecordCast<cDcSettings>(
            static_cast<const zul::SerializableObject*>(reader[zul::string8_t("DeviceControl")].m_data.settings()));
    }
    std::unique_ptr<pex::LegacySettingsFacade> unsaved;
};

// The product has one rule list for what the settings keep in four: bus rules, then device rules,
// network printer rules and HID rules. The flags of the bus rules decide for the whole list.
TEST_F(DeviceControlApplyTest, OneRuleListBusRulesFirstWithTheBusRulesFlags) {
    Settings s = WithBusRules();
    s.busAccessRules.value.push_back({2, 5});  // a second rule for bus type 2 is kept
    s.busAccessRules.mandatory = true;
    s.deviceAccessRules.locked = true;  // not the list's flags
    // Type 20 is accepted here in the general device list, as well as in the printer list below.
    s.deviceAccessRules.value = Vec<dc::DeviceAccessRule>({DeviceRule(3, 5), DeviceRule(20, 1)});
    s.printerAdvancedSettings.networkPrinterAccessRules.value =
        Vec<dc::DeviceAccessRule>({DeviceRule(5, 1), DeviceRule(20, 2)});  // type 5: passed over
    // Type 20 doesn't belong in the HID list and is left out, so type 22 is the one rule this list
    // adds.
    s.hidSettings.hidAccessRules.value = Vec<dc::DeviceAccessRule>({DeviceRule(20, 1), DeviceRule(22, 4)});
    Apply<Converter>(s);

    const cVector<cDcRule>& rules = Product().m_vecRules;
    // Kind 0 marks a bus rule and kind 1 a device rule. The seventh row, {0, 2, 2}, is the second
    // rule for bus type 2, and {1, 20, 1} and {1, 20, 4} come from the device list and the printer
    // list.
    struct Row {
        std::uint32_t kind, type, action;
    };
    // Verdicts 5, 2 and 4 write the actions 2, 4 and 5.
    const std::vector<Row> expected = {{0, 0, 0}, {0, 1, 1}, {0, 2, 4}, {0, 3, 3}, {0, 4, 5}, {0, 5, 2},
                                       {0, 2, 2}, {1, 3, 2}, {1, 20, 1}, {1, 20, 4}, {1, 22, 5}};
    // The loop below uses the same index for both lists, so the test stops here if their sizes
    // differ.
    ASSERT_EQ(rules.size(), expected.size());
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rules[i].m_nKind, expected[i].kind);
        EXPECT_EQ(rules[i].m_nType, expected[i].type);
        EXPECT_EQ(rules[i].m_eAction, expected[i].action);
    }
    // Bus rules have no audit or iTunes setting in this test, yet both product words are written
    // as 1.
    EXPECT_EQ(rules[0].m_bAudit, 1u);
    EXPECT_EQ(rules[0].m_bAllowITunesAccess, 1u);
    EXPECT_TRUE(rules[0].m_vecAttributes.empty());
    EXPECT_TRUE(Mandatory(Product().m_vecRules));
    EXPECT_FALSE(Locked(Product().m_vecRules));
    // Rules that don't fit their list are dropped without a trace line, unlike trusted devices in
    // the same position.
    EXPECT_FALSE(TraceMentions("Skip network printers rule"));
    EXPECT_FALSE(TraceMentions("Skip HID access rule"));
}

// An incomplete set of bus types fails the apply, and the rule list stays empty. An unknown type
// or verdict is traced and its rule dropped, which then leaves a type missing.
TEST_F(DeviceControlApplyTest, BusRulesThatMissABusTypeFailAndLeaveTheRuleList) {
    struct Case {
        const char* name;
        std::vector<dc::BusAccessRule> rules;
        const char* trace;
    };
    // The last two cases have six rules each and still fail: type 6 doesn't stand in for type 5,
    // and the rule for type 5 with verdict 6 is not counted.
    const std::vector<Case> cases = {
        {"none", {}, nullptr},
        {"five types", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, nullptr},
        {"bus type 6", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}}, "TryConvertBusRulesUnknown bus type: 6"},
        {"verdict 6", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 6}}, "TryConvertBusRulesUnknown action type: 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s{};
        s.busAccessRules.value = Vec(c.rules);
        // Set so that a write made after the failed bus check would be visible in the loaded
        // record.
        s.notifyOnly.value = true;
        const auto failure = ApplyFailure(s);
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(failure.message,
                  "pex_settings_compatibility::`anonymous-namespace'::TryConvertBusRules Incorrect buses configuration");
        if (c.trace) {
            EXPECT_TRUE(TraceMentions(c.trace));
        }
        EXPECT_TRUE(Unsaved().m_vecRules.empty());
        EXPECT_EQ(Unsaved().m_bNotifyOnly, 0u);
        // The same settings must also fail through the apply functor, the path the other tests
        // use.
        EXPECT_TRUE(ApplyFails<Converter>(s));
    }
}

TEST_F(DeviceControlApplyTest, AccessRuleAttributesOperationsAndPrincipals) {
    Settings s = WithBusRules();
    dc::DeviceAccessRule rule = DeviceRule(4, 3);
    rule.audit = false;
    rule.allowITunesAccess = true;
    dc::Attribute attribute{};
    dc::AllowedOperations some{};
    // Three rights are granted, and the product keeps them as bits of one word: 0x15 is 1 + 4 +
    // 16. The ADB switch and the schedule id have fields of their own.
    some.allowConnect = some.allowWrite = some.allowDelete = true;
    some.allowAdbAccess = false;
    some.scheduleId = 7;
    some.enabled = true;
    attribute.allowedOperations = Vec<dc::AllowedOperations>({some});
    // A binary SID: revision 1, two sub-authorities, authority 5, then 32 and 0x0220 in
    // little-endian order. 0x0220 is 544, which gives "S-1-5-32-544".
    const std::vector<std::uint8_t> administrators = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
    // Types 2 and 1 are kept in their order and the type 3 between them is dropped. A principal
    // without SID bytes is still valid and gets an empty SID text next to its login.
    attribute.principals = Vec<dc::Principal>({
        dc::Principal{Vec(administrators), 2, W(u"")},
        dc::Principal{{}, 3, W(u"nobody")},  // no such principal type
        dc::Principal{{}, 1, W(u"user")},    // no SID: an empty SID text
    });
    attribute.rulePriority = 9;
    rule.attributes = Vec<dc::Attribute>({attribute});
    s.deviceAccessRules.value = Vec<dc::DeviceAccessRule>({rule, DeviceRule(23, 1)});
    Apply<Converter>(s);

    const cVector<cDcRule>& rules = Product().m_vecRules;
    ASSERT_EQ(rules.size(), 7u);  // type 23 is skipped
    // The six bus rules take the indexes 0 to 5, so the first device rule is at 6.
    const cDcRule& r = rules[6];
    EXPECT_EQ(r.m_bAudit, 0u);
    EXPECT_EQ(r.m_bAllowITunesAccess, 1u);
    ASSERT_EQ(r.m_vecAttributes.size(), 1u);
    const cDcRuleAttribute& a = r.m_vecAttributes[0];
    EXPECT_EQ(a.m_nPriority, 9u);
    ASSERT_EQ(a.m_vecOperations.size(), 1u);
    EXPECT_EQ(a.m_vecOperations[0].m_nOperations, 0x15u);
    EXPECT_EQ(a.m_vecOperations[0].m_bAllowAdbAccess, 0u);
    EXPECT_EQ(a.m_vecOperations[0].m_nScheduleId, 7u);
    EXPECT_EQ(a.m_vecOperations[0].m_bEnabled, 1u);
    ASSERT_EQ(a.m_vecPrincipals.size(), 2u);
    EXPECT_EQ(U16(a.m_vecPrincipals[0].m_strSid), u"S-1-5-32-544");
    EXPECT_EQ(a.m_vecPrincipals[0].m_eType, 2u);
    EXPECT_TRUE(a.m_vecPrincipals[1].m_strSid.empty());
    EXPECT_EQ(U16(a.m_vecPrincipals[1].m_strLogin), u"user");
    // The expected texts have the function name directly followed by the message, with no
    // separator. An unknown value gives two lines, one from the conversion that refused it and one
    // from the list that skipped the entry.
    for (const char* text :
         {"pex_settings_compatibility::TryConvertUnknown principal type: 3",
          "pex_settings_compatibility::TryConvertSkip principal as convertion is failed.",
          "pex_settings_compatibility::`anonymous-namespace'::TryConvertDeviceAccessRuleUnknown device type: 23",
          "pex_settings_compatibility::`anonymous-namespace'::TryConvertDeviceAccessRulesSkip device access rule as "
          "its conversion failed"}) {
        EXPECT_TRUE(TraceMentions(text)) << text;
    }
}

// Bytes that form no SID stop the whole apply, whereas an unknown principal type just drops that
// principal. Two bytes are too few, as a SID has a header of 8.
TEST_F(DeviceControlApplyTest, ASidThatIsNoneFailsTheApply) {
    Settings s = WithBusRules();
    dc::TrustedDevice device = Device(1, u"stick");
    device.principals = Vec<dc::Principal>({dc::Principal{Vec<std::uint8_t>({9, 9}), 0, W(u"")}});
    s.trustedDevices.value = Vec<dc::TrustedDevice>({device});
    auto store = StoreFor<Converter>();
    Converter converter(locator.get());
    EXPECT_THROW(converter.ApplySettings(s, *store), zul::CheckResultFailedException);
}

// The three trusted lists are joined as devices, printers, HIDs. The general list takes type 20 as
// well, the printer list takes 20 but not 21, and the HID list takes 21 and 22 but not 20.
TEST_F(DeviceControlApplyTest, TrustedListsJoinInOrderAndRefuseOtherDeviceTypes) {
    Settings s = WithBusRules();
    s.trustedDevices.value = Vec<dc::TrustedDevice>({Device(20, u"printer as device"), Device(23, u"unknown"),
                                                     Device(2, u"stick")});
    // The flags of the general device list are the ones that count for the joined list, even
    // though the printer list has flags too.
    s.trustedDevices.locked = true;
    s.printerAdvancedSettings.trustedNetworkPrinters.value =
        Vec<dc::TrustedDevice>({Device(21, u"hid as printer"), Device(20, u"printer")});
    s.printerAdvancedSettings.trustedNetworkPrinters.mandatory = true;  // not the list's flags
    s.hidSettings.trustedHids.value =
        Vec<dc::TrustedDevice>({Device(20, u"printer as hid"), Device(21, u"mouse"), Device(22, u"keyboard")});
    Apply<Converter>(s);

    const cVector<cDcTrustedDevice>& devices = Product().m_vecTrustedDevices;
    // Three of the eight entries are missing here: the unknown type 23, the HID in the printer
    // list and the printer in the HID list.
    const std::vector<std::u16string> names = {u"printer as device", u"stick", u"printer", u"mouse", u"keyboard"};
    ASSERT_EQ(devices.size(), names.size());
    for (std::uint32_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(U16(devices[i].m_strFriendlyName), names[i]);
        EXPECT_EQ(devices[i].m_nKind, 1u);
        EXPECT_EQ(devices[i].m_nValue120, 1u);
        EXPECT_EQ(devices[i].m_nValue124 + devices[i].m_nValue128 + devices[i].m_nValue152, 0u);
    }
    EXPECT_TRUE(Locked(Product().m_vecTrustedDevices));
    EXPECT_FALSE(Mandatory(Product().m_vecTrustedDevices));
    constexpr char kPrefix[] = "pex_settings_compatibility::`anonymous-namespace'::TryConvertTrustedDevices";
    for (const std::string& text : {std::string(kPrefix) + "Skip rule for trusted network printer due to unexpected "
                                                          "device type: 21",
                                   std::string(kPrefix) + "Skip rule for HID due to unexpected device type: 20",
                                   std::string("pex_settings_compatibility::TryConvertUnknown device type: 23"),
                                   std::string(kPrefix) + "Skip rule as its conversion failed."}) {
        // Each refusal must be traced exactly once. Type 23 accounts for two of the texts, the
        // unknown type and the skipped rule.
        EXPECT_EQ(TraceCount(text), 1u) << text;
    }
}

// The product's week is filled with 0xff before the schedule's bytes are copied over its start, so
// hours that the data doesn't reach stay at 0xff.
TEST_F(DeviceControlApplyTest, ScheduleDataFillsTheWeekOverUnsetHours) {
    Settings s = WithBusRules();
    s.schedules.value = Vec<dc::Schedule>({ScheduleOf(1, 0), ScheduleOf(2, 21), ScheduleOf(3, 5)});
    s.schedules.locked = true;
    Apply<Converter>(s);
    const cVector<cDcSchedule>& schedules = Product().m_vecSchedules;
    ASSERT_EQ(schedules.size(), 3u);
    // With no bytes at all the whole week keeps the fill value.
    for (const std::uint8_t hour : schedules[0].m_hours.m_abyHours) EXPECT_EQ(hour, 0xffu);
    for (std::size_t i = 0; i < 21; ++i) EXPECT_EQ(schedules[1].m_hours.m_abyHours[i], i);
    // Five bytes fill the indexes 0 to 4, and index 5 is the first to keep 0xff.
    EXPECT_EQ(schedules[2].m_hours.m_abyHours[4], 4u);
    EXPECT_EQ(schedules[2].m_hours.m_abyHours[5], 0xffu);
    EXPECT_EQ(schedules[1].m_nId, 2u);
    EXPECT_EQ(schedules[1].m_hours.m_bEnabled, 1u);
    EXPECT_EQ(U16(schedules[1].m_strName), u"work");
    EXPECT_TRUE(Locked(Product().m_vecSchedules));
}

TEST_F(DeviceControlApplyTest, ScheduleDataOverADayWeekFailsBeforeTheLaterSteps) {
    Settings s = WithBusRules();
    // 22 bytes are one more than the product's 21-byte week holds. The converter fails here and
    // doesn't cut the data short.
    s.schedules.value = Vec<dc::Schedule>({ScheduleOf(1, 22)});
    // This setting and the three after it belong to steps that come later than the schedules, so
    // each one would show if the apply had gone on.
    s.wirelessSettings.trustedNetworksV3.value = Vec<dc::TrustedWirelessNetwork>({Network(u"office", 1, 1)});
    s.blockMsg.value = W(u"blocked");
    s.notifyOnly.value = true;
    s.extendedBluetoothSettings.allowHid.value = true;
    const auto failure = ApplyFailure(s);
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, "device_control_settings_converter");
    // In the loaded profile the rules were written before; nothing after the schedules was.
    const cDcSettings& loaded = Unsaved();
    EXPECT_EQ(loaded.m_vecRules.size(), 6u);
    EXPECT_TRUE(loaded.m_vecSchedules.empty());
    EXPECT_TRUE(loaded.m_Wireless.m_vecNetworks.empty());
    EXPECT_TRUE(loaded.m_strBlockMessage.empty());
    EXPECT_EQ(loaded.m_bNotifyOnly, 0u);
    EXPECT_EQ(loaded.m_Bluetooth.m_bAllowHid, 0u);
    // The functor's caller saves nothing after a failure.
    EXPECT_TRUE(ApplyFails<Converter>(s));
    // The loaded copy had six rules, but the stored profile has none: a partial write doesn't get
    // past the unsaved store.
    EXPECT_TRUE(Product().m_vecRules.empty());
}

// There are three generations of the network list in the settings. Just trustedNetworksV3 reaches
// the product, and the two older ones are ignored even when they have entries.
TEST_F(DeviceControlApplyTest, OnlyTheNewestNetworkListIsWrittenAndUnknownValuesAreLeftOut) {
    Settings s = WithBusRules();
    auto& w = s.wirelessSettings;
    w.trustedNetworks.value = Vec<dc::TrustedWirelessNetwork>({Network(u"old", 1, 1)});
    w.trustedNetworksExtended.value = Vec<dc::TrustedWirelessNetwork>({Network(u"older", 1, 1)});
    // "bad" fails on encryption 6 and "odd" on authentication 13. The two equal "office" entries
    // both pass, since duplicates aren't removed.
    w.trustedNetworksV3.value = Vec<dc::TrustedWirelessNetwork>(
        {Network(u"office", 5, 12), Network(u"bad", 6, 13), Network(u"odd", 5, 13), Network(u"office", 5, 12)});
    // The flag set on this list ends up on the product's whole wireless record.
    w.trustedNetworksV3.mandatory = true;
    Apply<Converter>(s);
    const cVector<cDcWirelessNetwork>& networks = Product().m_Wireless.m_vecNetworks;
    ASSERT_EQ(networks.size(), 2u);  // two equal networks both stay
    EXPECT_EQ(U16(networks[0].m_strSsid), u"office");
    EXPECT_EQ(networks[0].m_eEncryption, 5u);
    EXPECT_EQ(networks[0].m_eAuthentication, 12u);
    EXPECT_EQ(U16(networks[1].m_strComment), u"note");
    EXPECT_TRUE(Mandatory(Product().m_Wireless));
    constexpr char kPrefix[] = "pex_settings_compatibility::`anonymous-namespace'::TryConvertWirelessSettings";
    // The first size is counted before the conversion, so it includes the two networks that are
    // then dropped; the second one is the result.
    EXPECT_TRUE(TraceMentions(std::string(kPrefix) +
                              "Conversion of DeviceControl wireless authentication mode (CompLayer -> Task): "
                              "actualTrustedNetworks.size = 4"));
    EXPECT_TRUE(TraceMentions(std::string(kPrefix) + "Conversion finished: result.size = 2"));
    EXPECT_EQ(TraceCount(std::string(kPrefix) + "Unknown encryption type: 6"), 1u);
    // The network with encryption 6 is not asked about its authentication mode.
    EXPECT_EQ(TraceCount(std::string(kPrefix) + "Unknown authentication mode: 13"), 1u);
    EXPECT_TRUE(TraceMentions("pex_settings_compatibility::TryConvertEnumsUnsupported value \"6\" for conversion[enum "
                              "pex_settings_compatibility::DeviceControl::WirelessEncryptionType -> enum "
                              "tDcWirelessEncryptionType]"));

    Settings none = WithBusRules();
    // With only the oldest list filled, the converter sees no networks. The apply also has to
    // clear the two that the first half of the test stored.
    none.wirelessSettings.trustedNetworks.value = w.trustedNetworks.value;
    Apply<Converter>(none);
    EXPECT_TRUE(Product().m_Wireless.m_vecNetworks.empty());
    EXPECT_TRUE(TraceMentions("actualTrustedNetworks.size = 0"));
}

// Write and remove share one product word: remove alone gives 1 and both give 2. Write alone and
// neither give the same 0.
TEST_F(DeviceControlApplyTest, FileOperationsGiveOneOperationWordUnderTheEnableFlags) {
    struct Case {
        bool write, remove;
        std::uint32_t operations;
    };
    for (const Case c : {Case{true, false, 0}, Case{false, false, 0}, Case{false, true, 1}, Case{true, true, 2}}) {
        SCOPED_TRACE(c.operations);
        Settings s = WithBusRules();
        auto& m = s.fileOperationsMonitoringSettings;
        // The flags of enable go to the whole monitoring record, so the lock given to the minimum
        // size is not stored.
        m.enable = {true, true, false};
        m.minimumFileSize = {4096, false, true};  // not the record's flags
        m.fileOperations.write.value = c.write;
        m.fileOperations.remove.value = c.remove;
        m.useFileFormatFilter.value = true;
        m.fileFormatFilter.video.value = true;
        m.fileFormatFilter.archives.value = true;
        m.principals.value = Vec<dc::Principal>({dc::Principal{{}, 0, W(u"auditor")}});
        Apply<Converter>(s);
        const cDcFileOperationsMonitoring& p = Product().m_FileOperationsMonitoring;
        EXPECT_EQ(p.m_eOperations, c.operations);
        EXPECT_EQ(p.m_bEnable, 1u);
        EXPECT_EQ(p.m_qwMinimumFileSize, 4096u);
        EXPECT_EQ(p.m_bUseFileFormatFilter, 1u);
        const cDcFileFormatFilter& f = p.m_FileFormatFilter;
        // Compares all eight format words in one go, so that a format stored in its neighbour's
        // field is found. Video and archives are the two that were set.
        EXPECT_EQ(std::vector<std::uint32_t>({f.m_bText, f.m_bVideo, f.m_bAudio, f.m_bImages, f.m_bExecutable,
                                              f.m_bOffice, f.m_bDatabases, f.m_bArchives}),
                  std::vector<std::uint32_t>({0, 1, 0, 0, 0, 0, 0, 1}));
        ASSERT_EQ(p.m_vecPrincipals.size(), 1u);
        EXPECT_EQ(U16(p.m_vecPrincipals[0].m_strLogin), u"auditor");
        EXPECT_TRUE(Mandatory(Product().m_FileOperationsMonitoring));
        EXPECT_FALSE(Locked(Product().m_FileOperationsMonitoring));
    }
}

// The rule with connection type 3 is dropped from the middle of the list, and the rules with types
// 2 and 0 stay in that order. One unknown connection doesn't fail the apply.
TEST_F(DeviceControlApplyTest, AntiBridgingRulesKeepTheirOrderAndDropUnknownConnections) {
    Settings s = WithBusRules();
    auto& b = s.antiBridgingSettings;
    // As with the monitoring record, the flags of this switch go to the whole anti-bridging
    // record.
    b.enabled = {true, false, true};
    b.enableTunnelsControl.value = true;  // no product field
    b.rules.value = Vec<dc::AntiBridgingRule>({{false, 2}, {true, 3}, {true, 0}});
    Apply<Converter>(s);
    const cDcAntiBridgingSettings& p = Product().m_AntiBridging;
    EXPECT_EQ(p.m_bEnabled, 1u);
    ASSERT_EQ(p.m_vecRules.size(), 2u);
    EXPECT_EQ(p.m_vecRules[0].m_bEnabled, 0u);
    EXPECT_EQ(p.m_vecRules[0].m_eConnectionType, 2u);
    EXPECT_EQ(p.m_vecRules[1].m_bEnabled, 1u);
    EXPECT_EQ(p.m_vecRules[1].m_eConnectionType, 0u);
    EXPECT_TRUE(Locked(Product().m_AntiBridging));
    EXPECT_TRUE(TraceMentions(
        "pex_settings_compatibility::`anonymous-namespace'::TryConvertAntiBridgingRulesUnknown connection type: 3"));

    // An empty rule list is valid. It replaces the two rules stored just before, and the feature
    // can still be switched on.
    Settings empty = WithBusRules();
    empty.antiBridgingSettings.enabled.value = true;
    Apply<Converter>(empty);
    EXPECT_EQ(Product().m_AntiBridging.m_bEnabled, 1u);
    EXPECT_TRUE(Product().m_AntiBridging.m_vecRules.empty());
}

// The combinations of mandatory and locked vary between neighbouring fields, so a field that took
// the flags of the one next to it would fail.
TEST_F(DeviceControlApplyTest, MessagesSwitchesAndTheProfileStateEachTakeTheirOwnFlags) {
    Settings s = WithBusRules();
    s.enabled = {false, true, true};
    // An empty text still carries its flags, so the field is marked although there is no text to
    // store.
    s.blockMsg = {W(u""), true, false};
    s.complaintAddress = {W(u"admin@example.test"), false, true};
    s.complaintSubject = {W(u"access"), false, false};
    s.complaintMsg = {W(u""), true, true};
    s.allowRequestAccess = {true, false, true};
    s.notifyOnly = {true, true, false};
    // These flags are expected on the Bluetooth record as a whole and not on its single field.
    s.extendedBluetoothSettings.allowHid = {true, true, true};
    Apply<Converter>(s);
    const cDcSettings& p = Product();
    EXPECT_TRUE(p.m_strBlockMessage.empty());
    EXPECT_EQ(U16(p.m_strComplaintAddress), u"admin@example.test");
    EXPECT_EQ(U16(p.m_strComplaintSubject), u"access");
    EXPECT_EQ(p.m_bAllowRequestAccess, 1u);
    EXPECT_EQ(p.m_bNotifyOnly, 1u);
    EXPECT_EQ(p.m_Bluetooth.m_bAllowHid, 1u);
    struct Flags {
        bool mandatory, locked;
    };
    // Each pair has the actual flags first and the expected ones second. The lookups work because
    // p refers to the stored record and isn't a copy of it.
    const std::vector<std::pair<Flags, Flags>> fields = {
        {{Mandatory(p.m_strBlockMessage), Locked(p.m_strBlockMessage)}, {true, false}},
        {{Mandatory(p.m_strComplaintAddress), Locked(p.m_strComplaintAddress)}, {false, true}},
        {{Mandatory(p.m_strComplaintSubject), Locked(p.m_strComplaintSubject)}, {false, false}},
        {{Mandatory(p.m_strComplaintMessage), Locked(p.m_strComplaintMessage)}, {true, true}},
        {{Mandatory(p.m_bAllowRequestAccess), Locked(p.m_bAllowRequestAccess)}, {false, true}},
        {{Mandatory(p.m_bNotifyOnly), Locked(p.m_bNotifyOnly)}, {true, false}},
        {{Mandatory(p.m_Bluetooth), Locked(p.m_Bluetooth)}, {true, true}},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fields[i].first.mandatory, fields[i].second.mandatory);
        EXPECT_EQ(fields[i].first.locked, fields[i].second.locked);
    }
    // The main switch lives in the profile's data and not in the record, so its value and flags
    // are read from there.
    const auto state = pex::ReadProfileEnabled(DataOf("DeviceControl"));
    EXPECT_FALSE(state.value);
    EXPECT_TRUE(state.mandatory && state.locked);
}

// The comparison starts with the first read and not with the settings built here, because settings
// without a product field wouldn't come back.
TEST_F(DeviceControlApplyTest, ReadApplyReadGivesTheSameStructure) {
    Settings s = WithBusRules();
    s.enabled.value = true;
    s.deviceAccessRules.value = Vec<dc::DeviceAccessRule>({DeviceRule(3, 2)});
    s.trustedDevices = {Vec<dc::TrustedDevice>({Device(2, u"stick")}), true, false};
    s.schedules.value = Vec<dc::Schedule>({ScheduleOf(1, 21)});
    s.wirelessSettings.trustedNetworksV3 = {Vec<dc::TrustedWirelessNetwork>({Network(u"office", 2, 3)}), false, true};
    s.antiBridgingSettings.rules.value = Vec<dc::AntiBridgingRule>({{true, 1}});
    s.blockMsg.value = W(u"blocked");
    Apply<Converter>(s);
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    const Settings second = Read<Converter>();
    const std::string json = Json<Converter>(first);
    // Makes sure that the JSON text contains the settings at all. Otherwise two texts without
    // content would count as equal.
    EXPECT_NE(json.find("office"), std::string::npos) << json;
    EXPECT_EQ(json, Json<Converter>(second));
}

// The product's words that read as something the compatible side writes otherwise: an operation
// word outside its table (read as neither operation) and flags of 2 (read as true where a
// non-zero word counts, as false where only 1 does).
class DeviceControlOddWordsTest : public DeviceControlApplyTest {
protected:
    // Applies ordinary settings first so that the record is complete, then overwrites words in the
    // stored record directly, since the converter itself writes switches as 0 or 1.
    DeviceControlOddWordsTest() {
        Settings s = WithBusRules();
        // Two schedules share id 7 on purpose, to test how stored words are matched when the id
        // alone isn't enough.
        s.schedules.value = Vec<dc::Schedule>({ScheduleOf(7, 21), ScheduleOf(7, 21), ScheduleOf(9, 21)});
        Apply<Converter>(s);
        cDcSettings& p = Product();
        cDcFileOperationsMonitoring& m = p.m_FileOperationsMonitoring;
        m.m_eOperations = 3;
        m.m_bEnable = 2;
        m.m_bUseFileFormatFilter = 2;
        m.m_FileFormatFilter.m_bText = 2;
        m.m_FileFormatFilter.m_bVideo = 1;
        p.m_AntiBridging.m_bEnabled = 2;
        p.m_Bluetooth.m_bAllowHid = 2;
        p.m_bAllowRequestAccess = 2;
        p.m_bNotifyOnly = 2;
        // The three schedules get the different words 2, 3 and 4, so a test can see which stored
        // schedule a written word came from.
        p.m_vecSchedules[0].m_hours.m_bEnabled = 2;
        p.m_vecSchedules[1].m_hours.m_bEnabled = 3;
        p.m_vecSchedules[2].m_hours.m_bEnabled = 4;
        DataOf("DeviceControl").m_enabled = 2;
    }
    // Collects the words in a fixed order that the expected lists in the tests depend on. A word
    // added here needs a value at the same place in each of those lists.
    std::vector<std::uint32_t> Words() {
        const cDcSettings& p = Product();
        const cDcFileOperationsMonitoring& m = p.m_FileOperationsMonitoring;
        return {m.m_eOperations,
                m.m_bEnable,
                m.m_bUseFileFormatFilter,
                m.m_FileFormatFilter.m_bText,
                m.m_FileFormatFilter.m_bVideo,
                m.m_FileFormatFilter.m_bAudio,
                p.m_AntiBridging.m_bEnabled,
                p.m_Bluetooth.m_bAllowHid,
                p.m_bAllowRequestAccess,
                p.m_bNotifyOnly,
                p.m_vecSchedules[0].m_hours.m_bEnabled,
                p.m_vecSchedules[1].m_hours.m_bEnabled,
                p.m_vecSchedules[2].m_hours.m_bEnabled,
                DataOf("DeviceControl").m_enabled};
    }
};

// Reading turns the odd words into plain booleans and so loses them. The apply must compare with
// what the stored word reads as and keep the word if the value is the same.
TEST_F(DeviceControlOddWordsTest, AnUnchangedApplyKeepsEveryWordAsItWas) {
    const std::vector<std::uint32_t> before = Words();
    // Checks the planted words first, as the comparison after the apply would mean little if the
    // setup had not taken effect.
    ASSERT_EQ(before, (std::vector<std::uint32_t>{3, 2, 2, 2, 1, 0, 2, 2, 2, 2, 2, 3, 4, 2}));
    const Settings read = Read<Converter>();
    // Operation word 3 reads as neither write nor remove. Writing that pair by the table would
    // give 0, so the 3 can only survive by being kept.
    EXPECT_FALSE(read.fileOperationsMonitoringSettings.fileOperations.write.value);
    EXPECT_FALSE(read.fileOperationsMonitoringSettings.fileOperations.remove.value);
    Apply<Converter>(read);
    EXPECT_EQ(Words(), before);
    EXPECT_EQ(Json<Converter>(Read<Converter>()), Json<Converter>(read));
}

TEST_F(DeviceControlOddWordsTest, AChangedValueIsWrittenAsTheTableSays) {
    struct Case {
        bool write, remove;
        std::uint32_t operations;
    };
    // The pair with both values false is left out because word 3 already reads that way and would
    // count as unchanged.
    for (const Case c : {Case{true, false, 0}, Case{false, true, 1}, Case{true, true, 2}}) {
        SCOPED_TRACE(c.operations);
        // Each pass has to start from 3 again, as the pass before replaced it with a word from the
        // table.
        Product().m_FileOperationsMonitoring.m_eOperations = 3;
        Settings s = Read<Converter>();
        s.fileOperationsMonitoringSettings.fileOperations.write.value = c.write;
        s.fileOperationsMonitoringSettings.fileOperations.remove.value = c.remove;
        Apply<Converter>(s);
        EXPECT_EQ(Product().m_FileOperationsMonitoring.m_eOperations, c.operations);
    }

    Product().m_FileOperationsMonitoring.m_eOperations = 3;
    Settings s = Read<Converter>();
    // The file operations aren't touched in this part, so their word must stay 3 although other
    // fields of the same record change.
    auto& m = s.fileOperationsMonitoringSettings;
    m.enable.value = true;  // each read as false
    m.useFileFormatFilter.value = true;
    m.fileFormatFilter.text.value = true;
    m.fileFormatFilter.video.value = false;
    s.antiBridgingSettings.enabled.value = true;
    s.extendedBluetoothSettings.allowHid.value = true;
    s.allowRequestAccess.value = false;  // each read as true
    s.notifyOnly.value = false;
    // Index 0 is the first schedule of id 7, whose stored word is 2. It reads as enabled, so
    // setting it to false is a real change and writes 0.
    s.schedules.value[0].enabled = false;
    s.enabled.value = false;
    Apply<Converter>(s);
    // The schedule of id 7 that was not changed and that of id 9 keep their words.
    EXPECT_EQ(Words(), (std::vector<std::uint32_t>{3, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 3, 4, 0}));
}

// A schedule takes the word of the stored schedule of its id (those sharing an id in order),
// wherever it stands in the list; a schedule without one is written as 1 or 0.
TEST_F(DeviceControlOddWordsTest, ScheduleWordsFollowTheirIds) {
    // All three schedules read as enabled, whichever word they have, so the results below differ
    // through the match by id alone.
    Settings s = Read<Converter>();
    const dc::Schedule first = s.schedules.value[0];
    const dc::Schedule second = s.schedules.value[1];
    const dc::Schedule other = s.schedules.value[2];
    dc::Schedule fresh = other;
    fresh.id = 11;
    // The list is reordered and extended. Id 9 takes its word 4, the first two entries of id 7
    // take 2 and 3 in order, id 11 has no stored schedule and gets 1, and the third entry of id 7
    // finds no word left and gets 1 too.
    s.schedules.value = Vec<dc::Schedule>({other, first, fresh, second, first});
    Apply<Converter>(s);
    std::vector<std::uint32_t> words;
    for (const cDcSchedule& schedule : Product().m_vecSchedules) words.push_back(schedule.m_hours.m_bEnabled);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{4, 2, 1, 3, 1}));
}

// Two preconditions are tested in turn: a registered tracer and a record of the expected type in
// the profile.
TEST_F(DeviceControlApplyTest, NoTracerOrAWrongRecordFailsBeforeAnythingIsWritten) {
    Settings s = WithBusRules();
    s.notifyOnly.value = true;
    locator->Unregister(zul::ITracer::kIid);
    EXPECT_TRUE(ApplyFailure(s).thrown);
    EXPECT_EQ(Unsaved().m_bNotifyOnly, 0u);
    // The tracer is registered again so that the second half fails because of the record and not
    // because of the tracer.
    locator->Register<zul::ITracer>(tracer.get());

    cDcBluetoothSettings other;
    // Puts the record of a part where the whole device control record is expected. The profile
    // itself is still there, so it is the check of the type that must fail.
    ASSERT_EQ(tessel.SetSettings("DeviceControl", *other.object()), tessel::errOK);
    const auto failure = ApplyFailure(s);
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, "device_control_settings_converter");
    // This is the line of the check in the converter's source. Adding or removing lines above that
    // check means changing the number here as well.
    EXPECT_EQ(failure.line, 508);
}

}  // namespace
}  // namespace device_control_test
