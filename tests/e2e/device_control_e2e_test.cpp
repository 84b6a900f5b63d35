// The device-control kind through the loaded module's facade, over its one profile
// "DeviceControl": a filled profile is read, a changed structure applied, read-apply-read gives
// the same text with its flags, and the cases where the product and the compatible forms meet:
// the bus check, actions and verdicts, wireless expansion, file operations, schedule data, the
// rule and trusted-device lists by type, and principals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ts_zul_conversion.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/control/device_control_records.h"
#include "schema/gen/schema/device_control.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace dc = pex::DeviceControl;
using pex::SettingsType;

// The id of the kind: GetSettings takes it to choose what to read, and Fresh takes it to find the
// descriptor it builds from, so both give the structure that Of casts to.
constexpr std::uint32_t kDeviceControl = 0x0aea3307u;
// Searched for as part of a level-300 trace line. The function name and the message run together
// with no separator between them, so the text has to stay exactly as it is.
constexpr char kBusCheck[] =
    "pex_settings_compatibility::`anonymous-namespace'::TryConvertBusRules Incorrect buses configuration";

// Both overloads copy by length and not up to a terminator, so a stray zero inside a text would
// show as a difference. The result is a plain std::u16string, which compares directly with a u""
// literal.
std::u16string U(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }
std::u16string U(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
zul::string16_t W(const char16_t* text) { return zul::string16_t(text); }

// Tests move between two forms of the same settings. Store puts a product record into the profile,
// Read and Apply go through the facade in the compatible form, and Stored looks at the product
// record again, so each direction of the conversion can be checked by itself.
class DeviceControlE2eTest : public e2e::FacadeHostTest {
protected:
    // A failed ASSERT leaves only this helper: the test is marked as failed, but the caller goes
    // on with the target as it is.
    static void SetW(cStringObj& target, const char16_t* text) {
        ASSERT_EQ(target.assign(text, tessel::cCP_UNICODE), 0u);
    }
    // Uses EXPECT because an ASSERT cannot return from a function that has a result. Be done with
    // the returned reference before appending to the same list again, since growth may move the
    // elements; Fill keeps to this order.
    template <class T>
    static T& Append(cVector<T>& list) {
        EXPECT_EQ(list.emplace_back(), 0u);
        return list[list.size() - 1];
    }
    // Kind 0 makes a bus rule and kind 1 a device rule, and both live in the one product list. The
    // type is read together with the kind: type 4 of kind 0 is a bus, type 4 of kind 1 is a
    // device.
    static cDcRule& AddRule(cDcSettings& s, std::uint32_t kind, std::uint32_t type, std::uint32_t action) {
        cDcRule& r = Append(s.m_vecRules);
        r.m_nKind = kind;
        r.m_nType = type;
        r.m_eAction = action;
        return r;
    }
    // Bus rules for the types given, with actions 0 to 5 in turn.
    static void AddBusRules(cDcSettings& s, const std::vector<std::uint32_t>& types) {
        // The action follows the position and not the type. With {0, 1, 2, 3, 4, 5, 3} the first
        // rule of type 3 gets action 3, and the second, at index 6, gets 6 % 6 = 0.
        for (std::size_t i = 0; i < types.size(); ++i) AddRule(s, 0, types[i], static_cast<std::uint32_t>(i % 6));
    }
    // The product keeps all trusted devices in one list with kind 1; the device type alone decides
    // which compatible list a device is read into.
    static cDcTrustedDevice& AddTrusted(cDcSettings& s, std::uint32_t type, const char16_t* name) {
        cDcTrustedDevice& d = Append(s.m_vecTrustedDevices);
        d.m_nKind = 1;
        d.m_nDeviceType = type;
        SetW(d.m_strFriendlyName, name);
        return d;
    }
    // The sid is text on the product side and bytes in the compatible form. Either sid or login
    // may be empty, and the tests use both cases.
    static void AddPrincipal(cVector<cDcPrincipal>& list, const char16_t* sid, std::uint32_t type,
                             const char16_t* login) {
        cDcPrincipal& p = Append(list);
        SetW(p.m_strSid, sid);
        p.m_eType = type;
        SetW(p.m_strLogin, login);
    }
    // The flags are found by the address of the field inside the record, so the argument must be
    // the member of s itself. A copy would have another address, and the flags would not belong to
    // the record.
    template <class F>
    static void Mark(cDcSettings& s, const F& field, bool mandatory, bool locked) {
        ts_zul::SetFieldMandatory(s.object(), &field, mandatory);
        ts_zul::SetFieldLocked(s.object(), &field, locked);
    }

    // A filled profile: every bus type (type 3 twice), a device rule with an attribute, a network
    // printer rule and a HID rule, trusted devices of the three lists, a schedule, a wireless
    // network, file-operation monitoring, anti-bridging, messages and switches; some flags set.
    static void Fill(cDcSettings& s) {
        // Seven rules, because a repeated bus type is allowed while a missing one makes the read
        // fail. With the three device rules below the list holds ten, the number later tests count
        // on.
        AddBusRules(s, {0, 1, 2, 3, 4, 5, 3});
        // Type 4 is neither a printer nor a HID type, so this rule reads back among the ordinary
        // device rules; its action 4 becomes verdict 2.
        cDcRule& rule = AddRule(s, 1, 4, 4);
        rule.m_bAudit = 0;
        cDcRuleAttribute& attribute = Append(rule.m_vecAttributes);
        attribute.m_nPriority = 2;
        cDcAllowedOperations& operations = Append(attribute.m_vecOperations);
        // 0x15 is binary 10101, so bits 0, 2 and 4 are set. The read test expects delete to be
        // allowed and read not to be.
        operations.m_nOperations = 0x15;
        // Refers to the schedule added below with id 1.
        operations.m_nScheduleId = 1;
        // One principal known only by sid and one known only by login, so the read has to carry
        // each field without the other.
        AddPrincipal(attribute.m_vecPrincipals, u"S-1-5-32-544", 2, u"");
        AddPrincipal(attribute.m_vecPrincipals, u"", 1, u"alice");
        // Types 20 and 21 have the same kind as the rule above, but are read into the network
        // printer list and the HID list.
        AddRule(s, 1, 20, 1);
        AddRule(s, 1, 21, 2);
        // The flags belong to the whole product list, so every compatible list made from it takes
        // them over: the read test finds mandatory on the bus rules and on the HID rules.
        Mark(s, s.m_vecRules, true, false);

        // Types 2, 20 and 22 give one entry to each of the three compatible lists: ordinary
        // devices, network printers and HIDs.
        AddPrincipal(AddTrusted(s, 2, u"stick").m_vecPrincipals, u"S-1-5-32-545", 2, u"");
        AddTrusted(s, 20, u"printer");
        AddTrusted(s, 22, u"keyboard");
        Mark(s, s.m_vecTrustedDevices, false, true);

        cDcSchedule& schedule = Append(s.m_vecSchedules);
        schedule.m_nId = 1;
        SetW(schedule.m_strName, u"office hours");
        schedule.m_hours.m_bEnabled = 1;
        // The array has 21 bytes, which is 168 bits, one for each hour of a week. It is cleared
        // first so that byte 1, bits 8 to 15, is the only part set.
        schedule.m_hours.m_abyHours.fill(0);
        schedule.m_hours.m_abyHours[1] = 0xff;

        cDcWirelessNetwork& network = Append(s.m_Wireless.m_vecNetworks);
        SetW(network.m_strSsid, u"office");
        network.m_eEncryption = 3;
        network.m_eAuthentication = 4;
        SetW(network.m_strComment, u"main floor");
        // Marks the wireless record as a whole; the network lists read from it take over the
        // flags.
        Mark(s, s.m_Wireless, true, true);

        auto& m = s.m_FileOperationsMonitoring;
        m.m_bEnable = 1;
        m.m_qwMinimumFileSize = 1024;
        // Operation word 2 stands for write and remove together, so both flags read as true.
        m.m_eOperations = 2;
        m.m_bUseFileFormatFilter = 1;
        m.m_FileFormatFilter.m_bOffice = 1;
        AddPrincipal(m.m_vecPrincipals, u"", 0, u"auditor");
        // Marking the whole monitoring record also marks what is nested in it: the office switch
        // of the format filter reads as mandatory.
        Mark(s, s.m_FileOperationsMonitoring, true, false);

        s.m_AntiBridging.m_bEnabled = 1;
        cDcAntiBridgingRule& bridge = Append(s.m_AntiBridging.m_vecRules);
        bridge.m_eConnectionType = 2;
        s.m_Bluetooth.m_bAllowHid = 1;
        SetW(s.m_strBlockMessage, u"Access to the device is blocked");
        SetW(s.m_strComplaintAddress, u"admin@example.test");
        s.m_bAllowRequestAccess = 1;
        Mark(s, s.m_strBlockMessage, false, true);
        // Only the flags are set here, not the value, which shows that a switch left at its
        // default still carries them.
        Mark(s, s.m_bNotifyOnly, true, true);
    }

    // The first call adds the profile and later calls replace its settings, so a test may store
    // again to get back to a known state.
    void Store(const cDcSettings& s) {
        if (!tm.Find("DeviceControl")) {
            ASSERT_NE(tm.AddProfile("DeviceControl", "devctl"), nullptr);
        }
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings("DeviceControl", *s.object())));
        // The enabled state lives in the profile data and not in the settings record, so
        // SetSettings does not cover it. It is set again on each call because an apply may have
        // cleared it.
        tm.Find("DeviceControl")->m_profile.m_data.m_enabled = 1;
    }
    // Also used in the middle of a test, to undo what a successful apply has written.
    void StoreFilled() {
        cDcSettings s;
        Fill(s);
        Store(s);
    }
    // The profile must exist, as Find is not checked for null. Tests take this reference after the
    // apply they want to check, since an apply or a new Store may replace the record.
    const cDcSettings& Stored() {
        return *tessel::RecordCast<cDcSettings>(tm.Find("DeviceControl")->m_profile.m_data.settings());
    }

    // A failed read is recorded but does not stop the test, so the caller checks for an empty
    // pointer before using Of.
    zul::anydescrptr_t Read() {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(kDeviceControl, out, SettingsType::WebApi), 0u) << Failures();
        return out;
    }
    // An unchecked cast, right only for structures of kDeviceControl. A const pointer still gives
    // a structure that can be changed, which the tests use to edit what they have read.
    static dc::Settings& Of(const zul::anydescrptr_t& p) { return *static_cast<dc::Settings*>(p.get()); }
    // A structure of the kind made by the host's meta-information, as a caller builds one.
    zul::anydescrptr_t Fresh() { return zul::anydescrptr_t(meta->Peek(kDeviceControl), allocator.get()); }
    // Hands the result back unjudged, because some tests expect the apply to fail.
    zul::result_t Apply(const zul::anydescrptr_t& settings) {
        return Facade().ApplySettings(settings, SettingsType::WebApi);
    }
    // Whether a level-300 line after the first `from` ones holds text.
    bool TracedAfter(std::size_t from, const std::string& text) const {
        // Skipping the first lines matters in loops: without it, a failing case would be satisfied
        // by the trace line of an earlier case.
        const std::vector<std::string> lines = tracer->Texts(300);
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(DeviceControlE2eTest, ReadsAFilledProfile) {
    StoreFilled();
    const zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    const dc::Settings& s = Of(read);
    EXPECT_TRUE(s.enabled.value);
    // The ten product rules are split by kind and type: seven bus rules, one ordinary device rule,
    // one network printer rule and one HID rule.
    ASSERT_EQ(s.busAccessRules.value.size(), 7u);
    EXPECT_TRUE(s.busAccessRules.mandatory);
    ASSERT_EQ(s.deviceAccessRules.value.size(), 1u);
    const dc::DeviceAccessRule& rule = s.deviceAccessRules.value[0];
    EXPECT_EQ(rule.verdict, 2u);
    EXPECT_FALSE(rule.audit);
    ASSERT_EQ(rule.attributes.size(), 1u);
    ASSERT_EQ(rule.attributes[0].principals.size(), 2u);
    // S-1-5-32-544 in binary form has 8 bytes of header and authority and two sub-authorities of 4
    // bytes, which makes 16.
    EXPECT_EQ(rule.attributes[0].principals[0].sid.size(), 16u);
    EXPECT_EQ(U(rule.attributes[0].principals[1].login), u"alice");
    EXPECT_TRUE(rule.attributes[0].allowedOperations[0].allowDelete);
    EXPECT_FALSE(rule.attributes[0].allowedOperations[0].allowRead);
    EXPECT_EQ(s.printerAdvancedSettings.networkPrinterAccessRules.value.size(), 1u);
    EXPECT_EQ(s.hidSettings.hidAccessRules.value.size(), 1u);
    EXPECT_TRUE(s.hidSettings.hidAccessRules.mandatory);
    ASSERT_EQ(s.trustedDevices.value.size(), 1u);
    EXPECT_EQ(U(s.trustedDevices.value[0].friendlyName), u"stick");
    EXPECT_TRUE(s.trustedDevices.locked);
    EXPECT_EQ(s.printerAdvancedSettings.trustedNetworkPrinters.value.size(), 1u);
    EXPECT_EQ(s.hidSettings.trustedHids.value.size(), 1u);
    ASSERT_EQ(s.schedules.value.size(), 1u);
    // The full array is given out, including the zero bytes.
    EXPECT_EQ(s.schedules.value[0].data.size(), 21u);
    ASSERT_EQ(s.wirelessSettings.trustedNetworksV3.value.size(), 1u);
    EXPECT_EQ(U(s.wirelessSettings.trustedNetworksV3.value[0].comment), u"main floor");
    EXPECT_TRUE(s.wirelessSettings.trustedNetworks.locked);
    const auto& m = s.fileOperationsMonitoringSettings;
    EXPECT_TRUE(m.enable.value && m.fileOperations.write.value && m.fileOperations.remove.value);
    EXPECT_TRUE(m.fileFormatFilter.office.value && m.fileFormatFilter.office.mandatory);
    EXPECT_EQ(m.minimumFileSize.value, 1024u);
    ASSERT_EQ(s.antiBridgingSettings.rules.value.size(), 1u);
    EXPECT_EQ(s.antiBridgingSettings.rules.value[0].connectionType, 2u);
    EXPECT_TRUE(s.extendedBluetoothSettings.allowHid.value);
    EXPECT_EQ(U(s.blockMsg.value), u"Access to the device is blocked");
    EXPECT_TRUE(s.blockMsg.locked);
    EXPECT_TRUE(s.notifyOnly.mandatory && s.notifyOnly.locked);
    EXPECT_TRUE(s.allowRequestAccess.value);
}

TEST_F(DeviceControlE2eTest, AppliesAChangedStructure) {
    StoreFilled();
    zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    dc::Settings& s = Of(read);
    s.busAccessRules.value[2].verdict = 5;
    s.busAccessRules.locked = true;
    dc::TrustedDevice added{};
    added.deviceType = 7;
    added.friendlyName = W(u"camera");
    s.trustedDevices.value.push_back(added);
    s.complaintSubject.value = W(u"Device access");
    // Clears both flags that Fill had set while turning the value on, so the test sees that flags
    // can be taken away and not only added.
    s.notifyOnly = {true, false, false};
    s.enabled.value = false;
    ASSERT_EQ(Apply(read), 0u) << Failures();

    const cDcSettings& p = Stored();
    ASSERT_EQ(p.m_vecRules.size(), 10u);
    EXPECT_EQ(p.m_vecRules[2].m_eAction, 2u);
    // Locking the bus rules alone is enough to lock the product list, because all rule lists share
    // it.
    EXPECT_TRUE(ts_zul::IsFieldLocked(p.object(), &p.m_vecRules));
    // Three devices from Fill and the added one. In product order they are stick, camera, printer
    // and keyboard.
    ASSERT_EQ(p.m_vecTrustedDevices.size(), 4u);
    EXPECT_EQ(U(p.m_vecTrustedDevices[1].m_strFriendlyName), u"camera");  // the ordinary devices come first
    EXPECT_EQ(U(p.m_strComplaintSubject), u"Device access");
    EXPECT_EQ(p.m_bNotifyOnly, 1u);
    EXPECT_FALSE(ts_zul::IsFieldMandatory(p.object(), &p.m_bNotifyOnly));
    // The enabled switch of the structure ends up in the profile data, outside the settings
    // record.
    EXPECT_EQ(tm.Find("DeviceControl")->m_profile.m_data.m_enabled, 0u);

    const zul::anydescrptr_t back = Read();
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(Of(back).busAccessRules.value[2].verdict, 5u);
    // Only stick and camera; the printer and the keyboard are read into their own lists.
    EXPECT_EQ(Of(back).trustedDevices.value.size(), 2u);
    EXPECT_FALSE(Of(back).enabled.value);
}

TEST_F(DeviceControlE2eTest, ReadApplyReadGivesTheSameStructureWithItsFlags) {
    StoreFilled();
    const zul::anydescrptr_t first = Read();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(Apply(first), 0u) << Failures();
    const zul::anydescrptr_t second = Read();
    ASSERT_FALSE(second.empty());
    const std::string json = Json(first);
    // Makes sure the text has real content, since two empty texts would also be equal.
    EXPECT_NE(json.find("office hours"), std::string::npos) << json;
    EXPECT_EQ(json, Json(second));
}

TEST_F(DeviceControlE2eTest, BusRulesMustCoverEveryBusTypeOnReadAndApply) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> types;
        std::size_t rules;  // 0: the read fails
    };
    const std::vector<Case> cases = {
        {"types 0 to 5", {0, 1, 2, 3, 4, 5}, 6},
        {"type 3 twice", {0, 1, 2, 3, 4, 5, 3}, 7},
        {"five types", {0, 1, 2, 4, 5}, 0},
        {"none", {}, 0},
    };
    // Coverage is what counts, not the number of rules: {0, 1, 2, 3, 4, 5, 3} passes with seven,
    // while {0, 1, 2, 4, 5} fails because type 3 is missing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = tracer->Texts(300).size();
        cDcSettings s;
        AddBusRules(s, c.types);
        Store(s);
        zul::anydescrptr_t out;
        // Calls the facade directly, because Read would record the expected failure as a failed
        // test.
        const zul::result_t rc = Facade().GetSettings(kDeviceControl, out, SettingsType::WebApi);
        if (c.rules != 0) {
            ASSERT_EQ(rc, 0u) << Failures();
            EXPECT_EQ(Of(out).busAccessRules.value.size(), c.rules);
        } else {
            EXPECT_NE(rc, 0u);
            EXPECT_TRUE(out.empty());
            EXPECT_TRUE(TracedAfter(before, kBusCheck)) << Failures();
        }
    }

    // The same bus sets written: the incomplete ones fail and the profile keeps its rules.
    StoreFilled();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = tracer->Texts(300).size();
        const zul::anydescrptr_t settings = Fresh();
        // The new structure holds bus rules and nothing else, so a successful apply leaves exactly
        // these rules and removes the three device rules.
        for (const std::uint32_t t : c.types) Of(settings).busAccessRules.value.push_back({t, 0});
        const zul::result_t rc = Apply(settings);
        if (c.rules != 0) {
            ASSERT_EQ(rc, 0u) << Failures();
            EXPECT_EQ(Stored().m_vecRules.size(), c.rules);
            // The failing cases that follow expect the ten rules of Fill, so the profile is filled
            // again.
            StoreFilled();
        } else {
            EXPECT_NE(rc, 0u);
            EXPECT_TRUE(TracedAfter(before, kBusCheck)) << Failures();
            EXPECT_EQ(Stored().m_vecRules.size(), 10u);
        }
    }
}

TEST_F(DeviceControlE2eTest, ProductActionsAndVerdictsMeetInBothDirections) {
    struct Row {
        std::uint32_t action, verdict;
    };
    const std::vector<Row> rows = {{2, 5}, {4, 2}, {5, 4}};
    cDcSettings s;
    AddBusRules(s, {0, 1, 2, 3, 4, 5});
    // Three rules for the same device type: they must stay separate and in order, or the
    // comparison by index would not hold.
    for (const Row& r : rows) AddRule(s, 1, 3, r.action);
    Store(s);
    const zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    ASSERT_EQ(Of(read).deviceAccessRules.value.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Of(read).deviceAccessRules.value[i].verdict, rows[i].verdict);

    // Written back from verdicts in the other order.
    auto& rules = Of(read).deviceAccessRules.value;
    // The verdicts 5, 2, 4 become 4, 2, 5, so the actions written must be 5, 4, 2.
    for (std::size_t i = 0; i < rows.size(); ++i) rules[i].verdict = rows[rows.size() - 1 - i].verdict;
    ASSERT_EQ(Apply(read), 0u) << Failures();
    const cDcSettings& p = Stored();
    ASSERT_EQ(p.m_vecRules.size(), 9u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The six bus rules come first in the product list, so the device rules start at index 6.
        EXPECT_EQ(p.m_vecRules[static_cast<std::uint32_t>(6 + i)].m_eAction, rows[rows.size() - 1 - i].action);
    }
}

TEST_F(DeviceControlE2eTest, ANetworkOfAnyEncryptionExpandsBySettingsVersionAndIsWrittenOnce) {
    cDcSettings s;
    AddBusRules(s, {0, 1, 2, 3, 4, 5});
    cDcWirelessNetwork& n = Append(s.m_Wireless.m_vecNetworks);
    SetW(n.m_strSsid, u"guest");
    // This pair is what makes the two older lists grow: one stored network is read as 21 entries
    // in the first and 30 in the extended one, while the third list keeps it as one.
    n.m_eEncryption = 5;
    n.m_eAuthentication = 12;
    Store(s);
    const zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    const auto& w = Of(read).wirelessSettings;
    EXPECT_EQ(w.trustedNetworks.value.size(), 21u);
    EXPECT_EQ(w.trustedNetworksExtended.value.size(), 30u);
    ASSERT_EQ(w.trustedNetworksV3.value.size(), 1u);
    ASSERT_EQ(Apply(read), 0u) << Failures();
    // The apply was given all three lists, 21, 30 and 1 entries, and must still store a single
    // network with its original pair of values.
    ASSERT_EQ(Stored().m_Wireless.m_vecNetworks.size(), 1u);
    EXPECT_EQ(Stored().m_Wireless.m_vecNetworks[0].m_eEncryption, 5u);
    EXPECT_EQ(Stored().m_Wireless.m_vecNetworks[0].m_eAuthentication, 12u);
}

TEST_F(DeviceControlE2eTest, FileOperationWordsAndTheWriteAndRemoveFlags) {
    struct Row {
        std::uint32_t operations;
        bool write, remove;
        std::uint32_t writtenBack;
    };
    // A word outside the table reads as neither operation and comes back as it was.
    for (const Row r : {Row{0, true, false, 0}, Row{1, false, true, 1}, Row{2, true, true, 2}, Row{3, false, false, 3},
                        Row{7, false, false, 7}}) {
        SCOPED_TRACE(r.operations);
        cDcSettings s;
        AddBusRules(s, {0, 1, 2, 3, 4, 5});
        s.m_FileOperationsMonitoring.m_eOperations = r.operations;
        Store(s);
        const zul::anydescrptr_t read = Read();
        ASSERT_FALSE(read.empty());
        const auto& operations = Of(read).fileOperationsMonitoringSettings.fileOperations;
        EXPECT_EQ(operations.write.value, r.write);
        EXPECT_EQ(operations.remove.value, r.remove);
        ASSERT_EQ(Apply(read), 0u) << Failures();
        // Words 3 and 7 both read as false and false, so the flags alone could not tell them
        // apart; an unchanged structure still has to bring back the exact word.
        EXPECT_EQ(Stored().m_FileOperationsMonitoring.m_eOperations, r.writtenBack);
    }
    // Changed, it is written as the table says.
    const zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    // The profile still holds word 7 from the last row. With remove on and write off the word
    // becomes 1.
    Of(read).fileOperationsMonitoringSettings.fileOperations.remove.value = true;
    ASSERT_EQ(Apply(read), 0u) << Failures();
    EXPECT_EQ(Stored().m_FileOperationsMonitoring.m_eOperations, 1u);
}

TEST_F(DeviceControlE2eTest, ScheduleDataUpToAWeekIsWrittenAndLongerDataFailsTheApply) {
    StoreFilled();
    struct Row {
        std::size_t bytes;
        bool applies;
    };
    // 21 bytes are 168 hours, exactly a week; 22 is the first length that does not fit.
    for (const Row r : {Row{0, true}, Row{21, true}, Row{22, false}}) {
        SCOPED_TRACE(r.bytes);
        zul::anydescrptr_t read = Read();
        ASSERT_FALSE(read.empty());
        dc::Schedule& schedule = Of(read).schedules.value[0];
        schedule.data = zul::blob_t(std::vector<std::uint8_t>(r.bytes, 0x0f));
        // The id and the block message change together with the data, so a failed apply that had
        // written a part of the structure would be noticed.
        schedule.id = static_cast<std::uint32_t>(100 + r.bytes);
        Of(read).blockMsg.value = W(u"changed");
        const zul::result_t rc = Apply(read);
        const cDcSchedule& stored = Stored().m_vecSchedules[0];
        if (r.applies) {
            ASSERT_EQ(rc, 0u) << Failures();
            EXPECT_EQ(stored.m_nId, 100 + r.bytes);
            // Bytes beyond the given data become 0xff and do not keep their old value: with no
            // data at all, the 21 bytes are all 0xff although Fill had left most of them zero.
            for (std::size_t i = 0; i < 21; ++i) EXPECT_EQ(stored.m_hours.m_abyHours[i], i < r.bytes ? 0x0fu : 0xffu);
            StoreFilled();
        } else {
            EXPECT_NE(rc, 0u);
            EXPECT_EQ(stored.m_nId, 1u);
            EXPECT_EQ(U(Stored().m_strBlockMessage), u"Access to the device is blocked");
        }
    }
}

TEST_F(DeviceControlE2eTest, RulesAndTrustedDevicesOfPrinterAndHidTypesReadBackInTheirOwnLists) {
    // The profile only has to exist as a target. It has no bus rules, so reading it would fail,
    // and the structure therefore comes from Fresh.
    Store(cDcSettings());
    const zul::anydescrptr_t settings = Fresh();
    dc::Settings& s = Of(settings);
    // All six bus types are needed, or the apply would be refused before the device rules matter.
    for (std::uint32_t t = 0; t < 6; ++t) s.busAccessRules.value.push_back({t, 1});
    // All three types are put into the ordinary lists on purpose; the type and not the list
    // decides where each is read back.
    for (const std::uint32_t type : {20u, 21u, 5u}) {
        dc::DeviceAccessRule rule{};
        rule.deviceType = type;
        s.deviceAccessRules.value.push_back(rule);
        dc::TrustedDevice device{};
        device.deviceType = type;
        s.trustedDevices.value.push_back(device);
    }
    dc::DeviceAccessRule printerAsHid{};
    printerAsHid.deviceType = 20;
    s.hidSettings.hidAccessRules.value.push_back(printerAsHid);  // not a HID: left out
    ASSERT_EQ(Apply(settings), 0u) << Failures();
    // Six bus rules and three device rules; the printer rule from the HID list is not among them.
    EXPECT_EQ(Stored().m_vecRules.size(), 9u);

    const zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    const dc::Settings& back = Of(read);
    ASSERT_EQ(back.deviceAccessRules.value.size(), 1u);
    EXPECT_EQ(back.deviceAccessRules.value[0].deviceType, 5u);
    ASSERT_EQ(back.printerAdvancedSettings.networkPrinterAccessRules.value.size(), 1u);
    ASSERT_EQ(back.hidSettings.hidAccessRules.value.size(), 1u);
    EXPECT_EQ(back.hidSettings.hidAccessRules.value[0].deviceType, 21u);
    ASSERT_EQ(back.trustedDevices.value.size(), 1u);
    EXPECT_EQ(back.printerAdvancedSettings.trustedNetworkPrinters.value.size(), 1u);
    EXPECT_EQ(back.hidSettings.trustedHids.value.size(), 1u);
}

TEST_F(DeviceControlE2eTest, PrincipalsWithoutSidAreKeptAndAnUnknownTypeIsLeftOut) {
    Store(cDcSettings());
    const zul::anydescrptr_t settings = Fresh();
    dc::Settings& s = Of(settings);
    for (std::uint32_t t = 0; t < 6; ++t) s.busAccessRules.value.push_back({t, 1});
    dc::TrustedDevice device{};
    device.deviceType = 2;
    // An empty sid is accepted when there is a login.
    device.principals.push_back(dc::Principal{{}, 1, W(u"bob")});
    // Type 3 is unknown. The principal is dropped with two trace lines, while the device and the
    // rest of the apply go through.
    device.principals.push_back(dc::Principal{{}, 3, W(u"nobody")});
    s.trustedDevices.value.push_back(device);
    ASSERT_EQ(Apply(settings), 0u) << Failures();
    EXPECT_TRUE(Traced(300, "pex_settings_compatibility::TryConvertUnknown principal type: 3"));
    EXPECT_TRUE(Traced(300, "pex_settings_compatibility::TryConvertSkip principal as convertion is failed."));
    ASSERT_EQ(Stored().m_vecTrustedDevices.size(), 1u);
    const cVector<cDcPrincipal>& principals = Stored().m_vecTrustedDevices[0].m_vecPrincipals;
    ASSERT_EQ(principals.size(), 1u);
    EXPECT_TRUE(principals[0].m_strSid.empty());
    EXPECT_EQ(U(principals[0].m_strLogin), u"bob");

    const zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    ASSERT_EQ(Of(read).trustedDevices.value[0].principals.size(), 1u);
    // The missing sid stays missing after the round trip and does not turn into an empty but
    // present one with header bytes.
    EXPECT_EQ(Of(read).trustedDevices.value[0].principals[0].sid.size(), 0u);
    EXPECT_EQ(U(Of(read).trustedDevices.value[0].principals[0].login), u"bob");
}

}  // namespace
