// Device control read from the "DeviceControl" task profile of the host's task manager, through
// the reading functor: bus rules, the splitting of the rule and trusted-device lists, wireless
// networks by settings version, file-operation monitoring and the flags of each product list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/control/device_control_settings_converter.h"
#include "product/control/device_control_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/device_control.h"

namespace device_control_test {
namespace {

namespace pex = pex_settings_compatibility;
using Converter = pex::DeviceControlSettingsConverter;
using Settings = pex::DeviceControl::Settings;
using threat_test::CheckFailureOf;
using threat_test::Mark;

// The check is an EXPECT because ASSERT needs a function returning void. If the assignment fails,
// the test is marked failed but goes on with whatever text the string then holds.
cStringObj ProductText(const char16_t* text) {
    cStringObj out;
    EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(out, zul::string16_t(text))));
    return out;
}
// Copies by pointer and length, so the comparison with a u"" literal covers the whole text and
// doesn't stop at an embedded null.
std::u16string U16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }

// The kind decides which list a rule is read into: the tests below use 0 for bus rules, 1 for
// device rules and 2 as a value that belongs nowhere. Fields not set here keep the record's
// defaults.
cDcRule Rule(std::uint32_t kind, std::uint32_t type, std::uint32_t action) {
    cDcRule r;
    r.m_nKind = kind;
    r.m_nType = type;
    r.m_eAction = action;
    return r;
}
// Starts with no principals; a test that needs them adds them to the returned record. The fixed
// friendly name lets a test see that the text survives the read.
cDcTrustedDevice Trusted(std::uint32_t kind, std::uint32_t type) {
    cDcTrustedDevice d;
    d.m_nKind = kind;
    d.m_nDeviceType = type;
    d.m_strFriendlyName = ProductText(u"stick");
    return d;
}
// The SSID is the same for every network, so two of them can differ only in encryption and
// authentication. The duplicate test relies on this: once those two values map to the same result,
// the entries are equal.
cDcWirelessNetwork Network(std::uint32_t encryption, std::uint32_t authentication) {
    cDcWirelessNetwork n;
    n.m_strSsid = ProductText(u"office");
    n.m_eEncryption = encryption;
    n.m_eAuthentication = authentication;
    return n;
}

// A test fills a cDcSettings, hands it to Store, then reads it back with Read or ReadFailure.
// Settings meant to be read successfully must include the six bus rules, even when the test is
// about something else, because the read fails without them.
class DeviceControlReadTest : public threat_test::ThreatScanTest {
protected:
    // Six bus rules of types 0 to 5, their actions 0 to 5 in that order.
    static void AddBusRules(cDcSettings& s) {
        // Type and action are the same number, so the rule at index t also has action t, and a
        // verdict can be checked by index alone.
        for (std::uint32_t t = 0; t < 6; ++t) s.m_vecRules.push_back(Rule(0, t, t));
    }
    // The profile's settings, replaced when the profile is there.
    void Store(const cDcSettings& s) {
        // The first call in a test adds the profile; later calls, from a loop or a second settings
        // object, assign into the existing one, so the next read sees the new settings.
        if (tessel.Find("DeviceControl") == nullptr) {
            AddScanProfile("DeviceControl", "devctl", s.object());
            return;
        }
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on to
        // read the settings stored before.
        ASSERT_EQ(SettingsOf<cDcSettings>("DeviceControl")->Assign(s), tessel::errOK);
    }
    // Only GetSettings runs inside the checked lambda. The store and the converter are built
    // before it, so a failure while setting them up isn't taken for a failure of the read.
    threat_test::CheckFailure ReadFailure() {
        auto store = StoreFor<Converter>();
        Converter converter(locator.get());
        return CheckFailureOf([&] { converter.GetSettings(*store); });
    }
};

TEST_F(DeviceControlReadTest, BusRulesNeedAllSixBusTypesAndKeepARepeatedOne) {
    cDcSettings s;
    AddBusRules(s);
    // Bus type 3 now occurs twice, with actions 3 and 2. The read accepts seven rules as long as
    // each of the six types is there.
    s.m_vecRules.push_back(Rule(0, 3, 2));
    Mark(s, s.m_vecRules, true, false);
    Store(s);
    const Settings out = Read<Converter>();
    // An ASSERT, since the lines below index up to element 6.
    ASSERT_EQ(out.busAccessRules.value.size(), 7u);
    // Actions 2, 4, 5 read as verdicts 5, 2, 4.
    EXPECT_EQ(out.busAccessRules.value[2].verdict, 5u);
    EXPECT_EQ(out.busAccessRules.value[4].verdict, 2u);
    EXPECT_EQ(out.busAccessRules.value[5].verdict, 4u);
    // The repeated rule stays last, so the stored order is kept and nothing is merged by type.
    EXPECT_EQ(out.busAccessRules.value[6].busType, 3u);
    EXPECT_TRUE(out.busAccessRules.mandatory);
    EXPECT_FALSE(out.busAccessRules.locked);
    // The bus, device and HID rule lists are all filled from m_vecRules, so its flags appear on
    // each of them, even on lists that get no rule here.
    EXPECT_TRUE(out.deviceAccessRules.mandatory);
    EXPECT_TRUE(out.hidSettings.hidAccessRules.mandatory);
}

TEST_F(DeviceControlReadTest, FiveBusTypesOrNoneFailTheRead) {
    for (const std::uint32_t count : {5u, 0u}) {
        SCOPED_TRACE(count);
        cDcSettings s;
        for (std::uint32_t t = 0; t < count; ++t) s.m_vecRules.push_back(Rule(0, t, 0));
        // With count 5 the list holds types 0 to 4 and 6, six rules in all. A check of the list's
        // length alone would accept that, so this case shows that the types themselves are
        // checked.
        s.m_vecRules.push_back(Rule(0, 6, 0));  // no such bus type
        Store(s);
        const auto failure = ReadFailure();
        EXPECT_TRUE(failure.thrown);
        EXPECT_NE(failure.message.find(" Incorrect buses configuration"), std::string::npos) << failure.message;
    }
}

TEST_F(DeviceControlReadTest, RulesAndTrustedDevicesLandInOneListByKindAndType) {
    cDcSettings s;
    AddBusRules(s);
    // Among kind 1 rules the type picks the list: 3 goes to the device rules, 20 to the network
    // printers and 21 to the HID rules.
    s.m_vecRules.push_back(Rule(1, 3, 1));
    s.m_vecRules.push_back(Rule(1, 20, 1));
    s.m_vecRules.push_back(Rule(1, 21, 1));
    // Type 22 is a HID type for the trusted devices below, so it is action 6 that drops this rule;
    // otherwise the HID list would have two entries.
    s.m_vecRules.push_back(Rule(1, 22, 6));  // no verdict: skipped
    s.m_vecRules.push_back(Rule(2, 3, 1));   // no kind: nowhere
    s.m_vecTrustedDevices.push_back(Trusted(1, 5));
    s.m_vecTrustedDevices.push_back(Trusted(1, 20));
    s.m_vecTrustedDevices.push_back(Trusted(1, 22));
    // A kind 1 rule of type 21 goes to the HID list, but kind 0 keeps this device in the ordinary
    // list, at index 1 after the one of type 5.
    s.m_vecTrustedDevices.push_back(Trusted(0, 21));  // an ordinary trusted device
    s.m_vecTrustedDevices.push_back(Trusted(1, 23));  // no device type: skipped
    Store(s);
    const Settings out = Read<Converter>();
    // One entry shows two things: the bus rules don't leak in, though their types overlap, and the
    // kind 2 rule of type 3 is left out.
    ASSERT_EQ(out.deviceAccessRules.value.size(), 1u);
    EXPECT_EQ(out.deviceAccessRules.value[0].deviceType, 3u);
    ASSERT_EQ(out.printerAdvancedSettings.networkPrinterAccessRules.value.size(), 1u);
    ASSERT_EQ(out.hidSettings.hidAccessRules.value.size(), 1u);
    EXPECT_EQ(out.hidSettings.hidAccessRules.value[0].deviceType, 21u);
    ASSERT_EQ(out.trustedDevices.value.size(), 2u);
    EXPECT_EQ(out.trustedDevices.value[1].deviceType, 21u);
    EXPECT_EQ(U16(out.trustedDevices.value[0].friendlyName), u"stick");
    EXPECT_EQ(out.printerAdvancedSettings.trustedNetworkPrinters.value.size(), 1u);
    ASSERT_EQ(out.hidSettings.trustedHids.value.size(), 1u);
    EXPECT_EQ(out.hidSettings.trustedHids.value[0].deviceType, 22u);
}

TEST_F(DeviceControlReadTest, AccessRuleAttributesOperationsAndPrincipals) {
    cDcSettings s;
    AddBusRules(s);
    cDcRule rule = Rule(1, 4, 4);
    cDcRuleAttribute attribute;
    cDcAllowedOperations all;
    // The five low bits are the five operations checked below. 0x20, used for the second entry, is
    // the next bit up and allows none of them.
    all.m_nOperations = 0x1f;
    all.m_nScheduleId = 9;
    // Here 2 reads as true, unlike m_bEnable in the file operations test, where 2 reads as false.
    all.m_bEnabled = 2;
    cDcAllowedOperations none;
    none.m_nOperations = 0x20;
    attribute.m_vecOperations.push_back(all);
    attribute.m_vecOperations.push_back(none);
    // A principal without a SID is kept, with an empty binary SID, while one of type 3 is dropped.
    cDcPrincipal noSid;
    noSid.m_eType = 1;
    noSid.m_strLogin = ProductText(u"user");
    cDcPrincipal badType;
    badType.m_eType = 3;
    attribute.m_vecPrincipals.push_back(noSid);
    attribute.m_vecPrincipals.push_back(badType);
    attribute.m_nPriority = 4;
    rule.m_vecAttributes.push_back(attribute);
    rule.m_bAudit = 1;
    rule.m_bAllowITunesAccess = 0;
    s.m_vecRules.push_back(rule);
    Store(s);
    const Settings out = Read<Converter>();
    ASSERT_EQ(out.deviceAccessRules.value.size(), 1u);
    const auto& r = out.deviceAccessRules.value[0];
    EXPECT_EQ(r.verdict, 2u);
    EXPECT_TRUE(r.audit);
    EXPECT_FALSE(r.allowITunesAccess);
    ASSERT_EQ(r.attributes.size(), 1u);
    const auto& a = r.attributes[0];
    EXPECT_EQ(a.rulePriority, 4u);
    ASSERT_EQ(a.allowedOperations.size(), 2u);
    const auto& on = a.allowedOperations[0];
    EXPECT_TRUE(on.enabled && on.allowConnect && on.allowRead && on.allowWrite && on.allowDisconnect && on.allowDelete);
    EXPECT_EQ(on.scheduleId, 9u);
    const auto& off = a.allowedOperations[1];
    EXPECT_FALSE(off.allowConnect || off.allowRead || off.allowWrite || off.allowDisconnect || off.allowDelete);
    ASSERT_EQ(a.principals.size(), 1u);  // type 3 has no row
    EXPECT_EQ(a.principals[0].sid.size(), 0u);
    EXPECT_EQ(a.principals[0].type, 1u);
    EXPECT_EQ(U16(a.principals[0].login), u"user");
}

TEST_F(DeviceControlReadTest, PrincipalSidTextsBecomeBinarySidsAndTrustedDevicesKeepTheirPrincipals) {
    cDcSettings s;
    AddBusRules(s);
    cDcTrustedDevice device = Trusted(1, 2);
    cDcPrincipal administrators;
    administrators.m_strSid = ProductText(u"S-1-5-32-544");
    administrators.m_eType = 2;
    device.m_vecPrincipals.push_back(administrators);
    // Only the principal of unknown type is dropped; the device stays, with its other principal.
    cDcPrincipal unknown;
    unknown.m_eType = 3;
    device.m_vecPrincipals.push_back(unknown);
    s.m_vecTrustedDevices.push_back(device);
    Mark(s, s.m_vecTrustedDevices, false, true);
    s.m_Wireless.m_vecNetworks.push_back(Network(1, 1));
    // The flags are set on the whole wireless section, not on its network vector, and all three
    // network lists take them over.
    Mark(s, s.m_Wireless, true, true);
    Store(s);
    const Settings out = Read<Converter>();
    ASSERT_EQ(out.trustedDevices.value.size(), 1u);
    EXPECT_TRUE(out.trustedDevices.locked);
    EXPECT_FALSE(out.trustedDevices.mandatory);
    // This list is empty but still carries the lock, because it is filled from the same product
    // list as the ordinary trusted devices.
    EXPECT_TRUE(out.hidSettings.trustedHids.locked);
    ASSERT_EQ(out.trustedDevices.value[0].principals.size(), 1u);
    const zul::blob_t& sid = out.trustedDevices.value[0].principals[0].sid;
    // Binary form of S-1-5-32-544: revision 1, two subauthorities, the authority 5 in six
    // big-endian bytes, then 32 and 544 as little-endian 32-bit numbers. 544 is 0x220, hence the
    // bytes 0x20, 0x02, 0, 0.
    const std::vector<std::uint8_t> expected = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(sid.data(), sid.data() + sid.size()), expected);
    for (const auto* list : {&out.wirelessSettings.trustedNetworks, &out.wirelessSettings.trustedNetworksExtended,
                             &out.wirelessSettings.trustedNetworksV3}) {
        EXPECT_TRUE(list->mandatory && list->locked);
        EXPECT_EQ(list->value.size(), 1u);
    }
    // No product field: always the defaults.
    EXPECT_FALSE(out.antiBridgingSettings.enableTunnelsControl.value);
    EXPECT_TRUE(out.antiBridgingSettings.exclusions.value.empty());
}

TEST_F(DeviceControlReadTest, WirelessNetworksExpandBySettingsVersionAndLoseDuplicatesBeforeVersionTwo) {
    cDcSettings s;
    AddBusRules(s);
    // The pair 5 and 12 stands for several concrete pairs in the two older lists, while the V3
    // list carries it unchanged as one entry.
    s.m_Wireless.m_vecNetworks.push_back(Network(5, 12));
    Store(s);
    const Settings out = Read<Converter>();
    EXPECT_EQ(out.wirelessSettings.trustedNetworks.value.size(), 21u);
    EXPECT_EQ(out.wirelessSettings.trustedNetworksExtended.value.size(), 30u);
    ASSERT_EQ(out.wirelessSettings.trustedNetworksV3.value.size(), 1u);
    EXPECT_EQ(out.wirelessSettings.trustedNetworksV3.value[0].encryptionType, 5u);
    EXPECT_EQ(out.wirelessSettings.trustedNetworksV3.value[0].authenticationMode, 12u);
    EXPECT_EQ(out.wirelessSettings.trustedNetworks.value[0].encryptionType, 2u);
    EXPECT_EQ(out.wirelessSettings.trustedNetworks.value[20].authenticationMode, 8u);

    cDcSettings twins;
    AddBusRules(twins);
    // Authentication 9 and 10 both end up as 7 in the oldest list, which makes the two entries
    // equal and leaves one. The V3 list keeps both.
    twins.m_Wireless.m_vecNetworks.push_back(Network(1, 9));
    twins.m_Wireless.m_vecNetworks.push_back(Network(1, 10));
    twins.m_Wireless.m_vecNetworks.push_back(Network(6, 1));  // no encryption row: skipped
    Store(twins);
    const Settings again = Read<Converter>();
    ASSERT_EQ(again.wirelessSettings.trustedNetworks.value.size(), 1u);
    EXPECT_EQ(again.wirelessSettings.trustedNetworks.value[0].authenticationMode, 7u);
    EXPECT_EQ(again.wirelessSettings.trustedNetworksV3.value.size(), 2u);
    // Each of the three reads traces the table's miss, then its own line.
    const std::string list =
        "class zul::types::vector_t<enum pex_settings_compatibility::DeviceControl::WirelessEncryptionType,class "
        "zul::abi_v1_allocator>";
    // The counts take in the whole test, but the first read had no network with encryption 6 and
    // adds nothing. The texts must match exactly, including the missing space between function
    // name and message.
    EXPECT_EQ(TraceCount("pex_settings_compatibility::TryConvertEnumsUnsupported value \"6\" for conversion[" + list +
                         " -> " + list + "]"),
              3u);
    EXPECT_EQ(TraceCount("pex_settings_compatibility::`anonymous-namespace'::TryConvertWirelessSettingsUnknown "
                         "encryption type: 6"),
              3u);
}

TEST_F(DeviceControlReadTest, FileOperationsAndTheTwoBooleanTests) {
    struct Case {
        std::uint32_t operations;
        bool write;
        bool remove;
    };
    // The values are choices, not bits: 0 is write only, 1 remove only, 2 both, and 3 neither.
    // Read as bits, 0 and 3 would give the opposite results.
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}, Case{3, false, false}}) {
        SCOPED_TRACE(c.operations);
        cDcSettings s;
        AddBusRules(s);
        s.m_FileOperationsMonitoring.m_eOperations = c.operations;
        // The value 2 tells the two boolean tests apart: this field reads it as false,
        // m_bAllowRequestAccess as true. The fields set to 1 read as true.
        s.m_FileOperationsMonitoring.m_bEnable = 2;
        s.m_FileOperationsMonitoring.m_FileFormatFilter.m_bArchives = 1;
        s.m_bAllowRequestAccess = 2;
        s.m_Bluetooth.m_bAllowHid = 1;
        Store(s);
        const Settings out = Read<Converter>();
        const auto& m = out.fileOperationsMonitoringSettings;
        EXPECT_EQ(m.fileOperations.write.value, c.write);
        EXPECT_EQ(m.fileOperations.remove.value, c.remove);
        EXPECT_FALSE(m.enable.value);
        EXPECT_TRUE(m.fileFormatFilter.archives.value);
        EXPECT_TRUE(out.allowRequestAccess.value);
        EXPECT_TRUE(out.extendedBluetoothSettings.allowHid.value);
    }
}

}  // namespace
}  // namespace device_control_test
