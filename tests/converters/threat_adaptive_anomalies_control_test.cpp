// The adaptive anomalies control kind: the tree of groups, heuristics and exclusions, with SIDs
// as text on the product side and as bytes on the compatible side.
#include <gtest/gtest.h>

#include <vector>

#include "converters/threat/adaptive_anomalies_control_settings_converter.h"
#include "threat_protection_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::AdaptiveAnomaliesControlSettingsConverter;
using Settings = pex::AdaptiveAnomaliesControl::Settings;

// S-1-5-21-1-2-3-500 in the system's binary layout.
const std::vector<std::uint8_t> kSidBytes = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,    0, 1, 0,
                                             0, 0, 2, 0, 0, 0, 3, 0, 0,  0, 0xf4, 1, 0, 0};

// The target process path is left unset, and the read test relies on that to see an empty path.
// Each exclusion shares the same source path and hash, so they differ only by the three arguments.
cAacExclusion Exclusion(const char* sid, const char* user, const char* description) {
    cAacExclusion e;
    SetText(e.m_strUserSid, sid);
    SetText(e.m_strUserName, user);
    SetText(e.m_strSourceProcessPath, "C:\\src.exe");
    SetText(e.m_strTargetObjectSha256, "ab12");
    SetText(e.m_strDescription, description);
    return e;
}

class AdaptiveAnomalies : public ThreatScanTest {
protected:
    // The record is built once per test. Only the group list, the complaint body and the complaint
    // subject get flags, each a different combination, so a template that picked up the flags of
    // its neighbour would be noticed.
    AdaptiveAnomalies() {
        cAdaptiveAnomaliesControlSettings r;
        cAacHeuristicGroup first;
        first.m_nId = 10;
        cAacHeuristic h1;
        h1.m_nId = 101;
        h1.m_nMode = 1;
        h1.m_nAction = 2;
        h1.m_vExclusions.push_back(Exclusion("S-1-5-21-1-2-3-500", "admin", "first"));
        // An empty SID text is valid input meaning no user. It must read as an empty byte list and
        // not fail as a malformed SID does.
        h1.m_vExclusions.push_back(Exclusion("", "", "no user"));
        first.m_vHeuristics.push_back(h1);
        cAacHeuristic h2;
        h2.m_nId = 102;
        h2.m_nMode = 5;  // unknown: reads as 0
        h2.m_nAction = 1;
        first.m_vHeuristics.push_back(h2);
        r.m_vHeuristicGroups.push_back(first);
        // This group has no heuristics, so the conversion also meets an empty inner list, and the
        // group must still appear in the result.
        cAacHeuristicGroup second;
        second.m_nId = 20;
        r.m_vHeuristicGroups.push_back(second);
        SetText(r.m_strMessageDeny, "denied");
        SetText(r.m_strComplainBody, "body");
        SetText(r.m_strComplainRecipient, "admin@example.test");
        SetText(r.m_strComplainSubject, "subject");
        Mark(r, r.m_vHeuristicGroups, true, false);
        Mark(r, r.m_strComplainBody, false, true);
        Mark(r, r.m_strComplainSubject, true, true);
        // The on/off switch lives in the profile data and not in the settings record, which is why
        // the tests look at DataOf for it and at Stored() for the rest.
        AddScanProfile("AdaptiveAnomaliesControl", "adaptive_anomalies_control", r.object()).m_enabled = 1;
    }
    // The record must be of the adaptive anomalies type, as the pointer is dereferenced unchecked.
    // The test that stores an AMSI record therefore does not call this method.
    cAdaptiveAnomaliesControlSettings& Stored() {
        return *SettingsOf<cAdaptiveAnomaliesControlSettings>("AdaptiveAnomaliesControl");
    }
};

TEST_F(AdaptiveAnomalies, ReadsTheTreeInOrderWithSidBytesAndTheTemplatesWithTheirOwnFlags) {
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.heuristicGroups), kMandatory);
    const auto& groups = s.heuristicGroups.value;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, 10u);
    EXPECT_EQ(groups[1].id, 20u);
    EXPECT_TRUE(groups[1].heuristics.empty());
    ASSERT_EQ(groups[0].heuristics.size(), 2u);
    const auto& h1 = groups[0].heuristics[0];
    EXPECT_EQ(h1.id, 101u);
    EXPECT_EQ(h1.mode, 1u);
    EXPECT_EQ(h1.action, 2u);
    ASSERT_EQ(h1.exclusions.size(), 2u);
    EXPECT_EQ(Std(h1.exclusions[0].userSid), kSidBytes);
    EXPECT_EQ(Utf8(h1.exclusions[0].userName), "admin");
    EXPECT_EQ(Utf8(h1.exclusions[0].sourceProcessPath), "C:\\src.exe");
    EXPECT_EQ(Utf8(h1.exclusions[0].targetObjectHashSha256), "ab12");
    EXPECT_EQ(Utf8(h1.exclusions[0].exclDescription), "first");
    EXPECT_TRUE(h1.exclusions[0].targetProcessPath.empty());
    EXPECT_TRUE(h1.exclusions[1].userSid.empty());  // an empty SID text
    EXPECT_EQ(Utf8(h1.exclusions[1].exclDescription), "no user");
    // An unknown mode degrades to 0 without an exception, and the rest of the heuristic, such as
    // its action 1, is still read.
    EXPECT_EQ(groups[0].heuristics[1].mode, 0u);  // product mode 5
    EXPECT_EQ(groups[0].heuristics[1].action, 1u);
    const auto& t = s.messageTemplates;
    EXPECT_EQ(Utf8(t.messageDeny.value), "denied");
    EXPECT_EQ(FlagsOf(t.messageDeny), kNone);
    EXPECT_EQ(FlagsOf(t.complainBody), kLocked);
    EXPECT_EQ(Utf8(t.complainRecipient.value), "admin@example.test");
    EXPECT_EQ(FlagsOf(t.complainSubject), kBoth);
}

TEST_F(AdaptiveAnomalies, AppliesSidBytesAsTextAndUnknownModesAndActionsAsZero) {
    Settings s = Read<Converter>();
    auto& h1 = s.heuristicGroups.value[0].heuristics[0];
    // Action 3 and mode 9 are unknown values. The stored action goes from 2 to 0 and the mode from
    // 1 to 0, and the apply still succeeds.
    h1.action = 3;
    h1.mode = 9;
    // The SID moves from the first exclusion to the second, so one apply covers both cases: empty
    // bytes must clear an existing text, and bytes must fill a text that was empty.
    h1.exclusions[0].userSid.clear();
    for (const std::uint8_t b : kSidBytes) h1.exclusions[1].userSid.push_back(b);
    s.messageTemplates.messageDeny = {Text16("go away"), true, false};
    s.enabled = {false, true, true};
    Apply<Converter>(s);

    const cAacHeuristic& stored = Stored().m_vHeuristicGroups[0].m_vHeuristics[0];
    EXPECT_EQ(stored.m_nAction, 0u);
    EXPECT_EQ(stored.m_nMode, 0u);
    EXPECT_EQ(Text(stored.m_vExclusions[0].m_strUserSid), "");
    EXPECT_EQ(Text(stored.m_vExclusions[1].m_strUserSid), "S-1-5-21-1-2-3-500");
    EXPECT_EQ(Text(Stored().m_strMessageDeny), "go away");
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_strMessageDeny), kMandatory);
    EXPECT_EQ(DataOf("AdaptiveAnomaliesControl").m_enabled, 0u);
    EXPECT_EQ(Std(Read<Converter>().heuristicGroups.value[0].heuristics[0].exclusions[1].userSid), kSidBytes);
}

// The second heuristic is stored with mode 5 but already reads as 0 in the first structure. The
// comparison therefore covers what the settings can express, not every raw value of the record.
TEST_F(AdaptiveAnomalies, ReadApplyReadGivesTheSameStructureAndKeepsTheSidText) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
    EXPECT_EQ(Text(Stored().m_vHeuristicGroups[0].m_vHeuristics[0].m_vExclusions[0].m_strUserSid),
              "S-1-5-21-1-2-3-500");
}

TEST_F(AdaptiveAnomalies, AnEmptyGroupListEmptiesTheProductTreeWithItsFlags) {
    Settings s = Read<Converter>();
    // The list was stored as mandatory and is applied as locked only. The result must be kLocked
    // and not kBoth, since applied flags replace the old ones instead of adding to them.
    s.heuristicGroups = {{}, false, true};
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vHeuristicGroups.size(), 0u);
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_vHeuristicGroups), kLocked);
}

TEST_F(AdaptiveAnomalies, BadSidsFailTheCallAndAFailedApplyLeavesTheStoreAsItWas) {
    Settings s = Read<Converter>();
    // Switching the kind off acts as a probe: if a failed apply saved any of its work, the stored
    // enabled word could show 0 instead of the 1 set by the fixture.
    s.enabled.value = false;
    auto& sid = s.heuristicGroups.value[0].heuristics[0].exclusions[0].userSid;
    sid.clear();
    // Three bytes are shorter than the fixed eight-byte start of a binary SID, so they cannot be
    // turned into text.
    for (const std::uint8_t b : {9, 9, 9}) sid.push_back(b);
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(DataOf("AdaptiveAnomaliesControl").m_enabled, 1u);
    EXPECT_EQ(Text(Stored().m_vHeuristicGroups[0].m_vHeuristics[0].m_vExclusions[0].m_strUserSid),
              "S-1-5-21-1-2-3-500");

    // The bad text is planted directly in the stored record, after the check that the failed apply
    // left the original SID there. This covers the other direction, from text to bytes.
    SetText(Stored().m_vHeuristicGroups[0].m_vHeuristics[0].m_vExclusions[0].m_strUserSid, "not a sid");
    EXPECT_THROW(Read<Converter>(), zul::CheckResultFailedException);
}

TEST_F(AdaptiveAnomalies, ASettingsRecordOfAnotherTypeFailsBeforeAnythingIsWritten) {
    cAmsiSettings other;
    ASSERT_EQ(tessel.SetSettings("AdaptiveAnomaliesControl", *other.object()), 0u);
    // The expected string names the converter source and the place of the check in it, so code
    // added or removed above that check means adjusting the text here.
    EXPECT_EQ(FailedCheckOf([&] { Read<Converter>(); }), "adaptive_anomalies_control_settings_converter:197");
    Settings s{};
    s.enabled.value = false;
    // The apply and the save run in the same lambda, so an exception from ApplySettings skips
    // SaveChanges and reaches FailedCheckOf.
    EXPECT_EQ(FailedCheckOf([&] {
                  auto store = StoreFor<Converter>();
                  Converter().ApplySettings(s, *store);
                  store->SaveChanges();
              }),
              "adaptive_anomalies_control_settings_converter:228");
    EXPECT_EQ(DataOf("AdaptiveAnomaliesControl").m_enabled, 1u);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

// Each round makes a later allocation fail, starting with the first, until an apply gets through.
// Every failed round must leave the old user name and the enabled word in place, wherever in the
// tree the memory ran out.
TEST_F(AdaptiveAnomalies, ExhaustedMemoryWhileBuildingTheTreeLeavesTheStoreAsItWas) {
    Settings s = Read<Converter>();
    s.heuristicGroups.value[0].heuristics[0].exclusions[0].userName = Text16("someone else");
    s.enabled.value = false;
    int failures = 0;
    for (std::uint64_t k = 1; k < 400; ++k) {
        auto store = StoreFor<Converter>();
        // The object behind this id must be a Settings, because the next statement assigns to it
        // through an unchecked cast. The store and the object are both prepared before the failure
        // is armed, so that it strikes during the apply.
        const zul::anydescrptr_t object = compatibility_layer::CreateSettingsObject(locator.get(), 0xa9084f82);
        *static_cast<Settings*>(object.get()) = s;
        root.FailAllocationNumber(k);
        bool failed = false;
        try {
            pex::ApplySettingsFunctor<pex::ConverterTraits<Converter>>::Call(locator.get(), object, *store);
        } catch (...) {
            failed = true;
        }
        // The failure is disarmed before anything else runs. Otherwise it could hit the checks
        // below, or the next round's setup, when the apply used fewer than k allocations.
        root.FailAllocationNumber(0);
        if (!failed) break;
        ++failures;
        EXPECT_EQ(DataOf("AdaptiveAnomaliesControl").m_enabled, 1u) << k;
        EXPECT_EQ(Text(Stored().m_vHeuristicGroups[0].m_vHeuristics[0].m_vExclusions[0].m_strUserName), "admin") << k;
    }
    // Without this check the test could pass emptily: if the first round already succeeded, the
    // loop would end before any of its expectations ran.
    EXPECT_GT(failures, 3);
    Apply<Converter>(s);
    EXPECT_EQ(Text(Stored().m_vHeuristicGroups[0].m_vHeuristics[0].m_vExclusions[0].m_strUserName), "someone else");
}

}  // namespace
}  // namespace threat_test
