// The log inspector ("LogInspector"): the built-in detections and the custom rules between the
// profile's records and the compatible structure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/detection/log_inspector_settings_converter.h"
#include "product/detection/log_inspector_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace threat_test {
namespace {

using Converter = pex::LogInspectorSettingsConverter;
using Settings = pex::LogInspector::Settings;

// The log name and source are the same for each rule, so only name, ids and switch tell rules
// apart. The ids are appended one by one in the order given, and repeated ids are kept.
ProductLogInspectorCustomRule Rule(const char* name, std::vector<std::uint32_t> ids, bool enable) {
    ProductLogInspectorCustomRule r;
    r.m_enable = enable ? 1 : 0;
    r.m_ruleName = Text16(name);
    r.m_logName = Text16("Security");
    r.m_source = Text16("src");
    for (const std::uint32_t id : ids) r.m_eventIds.push_back(id);
    return r;
}

// The text is converted into a local string first and then appended to the list. A failed
// conversion is recorded as a test failure but does not stop the helper, so the list still grows
// by one.
void PushText(cVector<cStringObj>& list, const char* text) {
    cStringObj s;
    EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(s, Text16(text))));
    list.push_back(s);
}

class LogInspectorTest : public ThreatScanTest {
protected:
    // Fills a local record, hands its object to AddScanProfile and returns Stored(), so the caller
    // gets the record found through the profile and not the local one. The flags are set before
    // the profile is added, while the marked fields are still those of the local record.
    ProductLogInspectorSettings& AddLogInspector(bool withRules) {
        ProductLogInspectorSettings s;
        ProductLogInspectorPredefinedRules& p = s.m_predefinedRules;
        p.m_bruteForce.m_countFailure = 7;
        p.m_bruteForce.m_periodSecond = 60;
        p.m_newServiceInstalled.m_enable = 0;
        p.m_networkLogonSession.m_startTime = 900;
        p.m_networkLogonSession.m_endTime = 100;  // before the start: passes as it is
        // The same user is added twice on purpose: the read test expects two entries, so a
        // converter that dropped duplicates would fail.
        PushText(p.m_networkLogonSession.m_trustedUsers, "alice");
        PushText(p.m_networkLogonSession.m_trustedUsers, "alice");
        PushText(p.m_networkLogonSession.m_trustedIps, "10.0.0.1");
        // The last two arguments of Mark are mandatory and then locked: true, false reads back as
        // kMandatory, false, true as kLocked, and true, true as kBoth. The first argument is the
        // embedded record that directly holds the field, because the flags live there.
        Mark(p.m_bruteForce, p.m_bruteForce.m_periodSecond, true, false);
        Mark(p.m_possibleKerberosForged, p.m_possibleKerberosForged.m_enable, false, true);
        Mark(p.m_networkLogonSession, p.m_networkLogonSession.m_trustedIps, true, true);
        if (withRules) {
            // The first and third rules are identical and the middle one has no ids, so merging
            // equal rules, dropping empty ones or sorting them would all show up in the read test.
            s.m_customRules.m_rules.push_back(Rule("second", {4625, 4625, 1}, true));
            s.m_customRules.m_rules.push_back(Rule("empty", {}, false));
            s.m_customRules.m_rules.push_back(Rule("second", {4625, 4625, 1}, true));
            Mark(s.m_customRules, s.m_customRules.m_rules, false, true);
        }
        cTmProfileData& data = AddScanProfile("LogInspector", "log_inspector", s.object());
        // The enabled state sits in the profile data and not in the settings record, so it is set
        // after the profile exists.
        data.m_enabled = 1;
        return Stored();
    }
    // Looks the record up at each call and dereferences the result unchecked, so a profile with
    // this record type must have been added first. Call it again after an apply instead of relying
    // on an older reference.
    ProductLogInspectorSettings& Stored() { return *SettingsOf<ProductLogInspectorSettings>("LogInspector"); }
};

TEST_F(LogInspectorTest, WithoutCustomRulesTheReadyMadeRulesNeverAppear) {
    AddLogInspector(false);
    // Nothing was put into the custom rules, so an empty list here shows that the conversion adds
    // no rules of its own.
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.customRules.rules.value.empty());
    EXPECT_TRUE(s.enabled.value);
}

TEST_F(LogInspectorTest, ReadsPredefinedRulesWithTheFlagsOfTheirOwnRecords) {
    AddLogInspector(true);
    const Settings s = Read<Converter>();
    const auto& p = s.predefinedRules;
    // The fixture does not set this switch, so true is the value a newly built record has. Only
    // the new-service rule was turned off by hand.
    EXPECT_TRUE(p.bruteForce.enable.value);
    EXPECT_EQ(p.bruteForce.countFailure.value, 7u);
    EXPECT_EQ(p.bruteForce.periodSecond.value, 60u);
    EXPECT_EQ(FlagsOf(p.bruteForce.periodSecond), kMandatory);
    EXPECT_EQ(FlagsOf(p.bruteForce.countFailure), kNone);
    EXPECT_FALSE(p.newServiceInstalled.enable.value);
    EXPECT_TRUE(p.possibleKerberosForged.enable.value);
    EXPECT_EQ(FlagsOf(p.possibleKerberosForged.enable), kLocked);
    // A start of 900 with an end of 100 comes through unswapped and unclamped.
    EXPECT_EQ(p.networkLogonSession.startTime.value, 900u);
    EXPECT_EQ(p.networkLogonSession.endTime.value, 100u);
    ASSERT_EQ(p.networkLogonSession.trustedUsers.value.size(), 2u);
    EXPECT_EQ(Utf8(p.networkLogonSession.trustedUsers.value[1]), "alice");
    // Trusted users and their logins are two separate lists: the two entries in the first must not
    // leak into the second.
    EXPECT_TRUE(p.networkLogonSession.loginsOfTrustedUsers.value.empty());
    EXPECT_EQ(FlagsOf(p.networkLogonSession.trustedIps), kBoth);

    const auto& rules = s.customRules.rules;
    ASSERT_EQ(rules.value.size(), 3u);
    // The flags belong to the list as a whole and are held by the custom rules record, not by
    // single rules.
    EXPECT_EQ(FlagsOf(rules), kLocked);
    EXPECT_EQ(Utf8(rules.value[0].ruleName), "second");
    EXPECT_EQ(Utf8(rules.value[1].ruleName), "empty");
    EXPECT_TRUE(rules.value[1].eventIds.empty());
    // The ids went in as 4625, 4625, 1, so index 1 is the repeat and index 2 is the last. A list
    // without duplicates would have only two entries.
    ASSERT_EQ(rules.value[2].eventIds.size(), 3u);
    EXPECT_EQ(rules.value[2].eventIds[1], 4625u);
    EXPECT_EQ(rules.value[2].eventIds[2], 1u);
    EXPECT_EQ(Utf8(rules.value[0].source), "src");
}

TEST_F(LogInspectorTest, ApplyWritesExactlyTheGivenFlagsAndKeepsOrder) {
    ProductLogInspectorSettings& before = AddLogInspector(true);
    // A bit with no compatible counterpart on the product's side does not survive an apply.
    Mark(before.m_predefinedRules.m_bruteForce, before.m_predefinedRules.m_bruteForce.m_countFailure, true, true);
    Settings s = Read<Converter>();
    // The braces give value, mandatory, locked. The field was marked with both flags just before
    // the read, so expecting kNone after the apply shows that old flags are cleared and not merged
    // with the new ones.
    s.predefinedRules.bruteForce.countFailure = {3, false, false};
    s.predefinedRules.changesPrivilegedAdmGroup.enable = {false, false, true};
    s.predefinedRules.networkLogonSession.loginsOfTrustedUsers.value.push_back(Text16("DOMAIN\\bob"));
    pex::LogInspector::CustomRule added{};
    added.enable = true;
    added.ruleName = Text16("added");
    added.eventIds.push_back(7);
    s.customRules.rules.value.push_back(added);
    // The fixture had marked the list as locked only, so clearing this one flag must leave it with
    // none.
    s.customRules.rules.locked = false;
    Apply<Converter>(s);

    const ProductLogInspectorPredefinedRules& p = Stored().m_predefinedRules;
    EXPECT_EQ(p.m_bruteForce.m_countFailure, 3u);
    EXPECT_EQ(FlagsOf(p.m_bruteForce, p.m_bruteForce.m_countFailure), kNone);
    EXPECT_EQ(p.m_changesPrivilegedAdmGroup.m_enable, 0u);
    EXPECT_EQ(FlagsOf(p.m_changesPrivilegedAdmGroup, p.m_changesPrivilegedAdmGroup.m_enable), kLocked);
    EXPECT_EQ(p.m_networkLogonSession.m_loginsOfTrustedUsers.size(), 1u);
    const auto& rules = Stored().m_customRules.m_rules;
    // Three rules from the fixture plus the added one make four, and the new rule must be last, at
    // index 3.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(Utf8(rules[3].m_ruleName), "added");
    EXPECT_EQ(rules[3].m_eventIds.size(), 1u);
    EXPECT_EQ(FlagsOf(Stored().m_customRules, Stored().m_customRules.m_rules), kNone);

    // Comparing the JSON of the whole structure also covers the fields that have no check of their
    // own above.
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(Read<Converter>()));
}

TEST_F(LogInspectorTest, ReadApplyReadGivesTheSameStructure) {
    AddLogInspector(true);
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
    EXPECT_EQ(DataOf("LogInspector").m_enabled, 1u);
}

TEST_F(LogInspectorTest, ASettingsRecordOfAnotherTypeFailsBothWays) {
    // This type is the one embedded in the settings record for custom rules. Being a part of the
    // expected record is not enough: the profile's record must be the settings type itself.
    ProductLogInspectorCustomRules other;
    AddScanProfile("LogInspector", "log_inspector", other.object());
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "log_inspector_settings_converter");
    auto store = StoreFor<Converter>();
    // ApplySettings is called directly on a store, so the failure is caught at the conversion
    // itself. Empty settings will do, because the type of the loaded record already decides the
    // result.
    const CheckFailure apply = CheckFailureOf([&] { Converter::ApplySettings(Settings{}, *store); });
    EXPECT_TRUE(apply.thrown);
    // One report comes from the read and one from the apply, which makes two.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
