// The behaviour detection kind over its two optional profiles, "BehaviorDetection" and
// "AntiCryptor": whatever part is present and valid is converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converters/threat/behaviour_detection_settings_converter.h"
#include "threat_protection_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::BehaviourDetectionSettingsConverter;
using Settings = pex::BehaviourDetection::Settings;

// Unchecked casts, needed because the two profiles accept different action numbers and the tests
// must also form values that one of them refuses.
pex::BehaviourDetection::Action Action(std::uint32_t v) { return static_cast<pex::BehaviourDetection::Action>(v); }
std::uint32_t U(pex::BehaviourDetection::Action a) { return static_cast<std::uint32_t>(a); }

// The trace checks compare whole strings, so the tab, the method name and the closing colon and
// space must match the converter's output exactly.
constexpr char kGetPrefix[] =
    "compatibility_layer\tpex_settings_compatibility::BehaviourDetectionSettingsConverter::GetSettings: ";
constexpr char kApplyPrefix[] =
    "compatibility_layer\tpex_settings_compatibility::BehaviourDetectionSettingsConverter::ApplySettings: ";

void AddFolder(cVector<cAntiCryptorFolder>& list, std::uint32_t enabled, const char* path) {
    cAntiCryptorFolder folder;
    folder.m_bEnabled = enabled;
    // A null path leaves the text unset, which differs from storing an empty string. The converter
    // has to turn such an entry into an empty path.
    if (path) SetText(folder.m_strPath, path);
    list.push_back(folder);
}

class BehaviourDetection : public ThreatScanTest {
protected:
    void AddBd() {
        cBehaviorDetectionSettings bd;
        // Product action 32 corresponds to compatible action 0, and the round trip test expects
        // that 0 to be written back as 32.
        bd.m_nAction = 32;
        Mark(bd, bd.m_nAction, true, false);
        AddScanProfile("BehaviorDetection", "behavior_detection", bd.object()).m_enabled = 0;
    }
    // The shared folder profile uses its own action numbers: stored 1 reads as 3, and a compatible
    // 2 is written as 4. The timeout of 30 is chosen apart from the default of 60, so the two can
    // be told apart.
    void AddAc() {
        cAntiCryptorSettings ac;
        ac.m_nAction = 1;
        ac.m_nBlockTimeout = 30;
        for (const char* text : {"C:\\share\\*.tmp", "\\\\server\\pub"}) {
            cStringObj s;
            SetText(s, text);
            ac.m_vExclusions.push_back(s);
        }
        ac.m_nProtectionScope = 1;
        AddFolder(ac.m_vSpecificFolders, 1, "C:\\share");
        AddFolder(ac.m_vSpecificFolders, 0, nullptr);
        // The enabled word 2 is neither of the usual values and must read as on, like any 1.
        AddFolder(ac.m_vExcludedFolders, 2, "C:\\share\\tmp");
        Mark(ac, ac.m_vExclusions, false, true);
        Mark(ac, ac.m_nBlockTimeout, true, true);
        cTmProfileData& data = AddScanProfile("AntiCryptor", "anti_cryptor", ac.object());
        data.m_enabled = 1;
        Mark(data, data.m_enabled, true, false);
    }
    cBehaviorDetectionSettings& Bd() { return *SettingsOf<cBehaviorDetectionSettings>("BehaviorDetection"); }
    cAntiCryptorSettings& Ac() { return *SettingsOf<cAntiCryptorSettings>("AntiCryptor"); }

    Converter Make() { return Converter(locator.get()); }
    // The converter is called directly here, while Read<Converter> goes through the functors. A
    // new store is loaded for each call, so every read sees what the last save left behind.
    Settings ReadDirect() {
        auto store = StoreFor<Converter>();
        return Make().GetSettings(*store);
    }
    // SaveChanges is reached only when ApplySettings returns, so an exception leaves the profiles
    // as they were.
    void ApplyDirect(const Settings& s) {
        auto store = StoreFor<Converter>();
        Make().ApplySettings(s, *store);
        store->SaveChanges();
    }
};

TEST_F(BehaviourDetection, BothProfilesReadWithTheirFlagsAndTraces) {
    AddBd();
    AddAc();
    const Settings s = ReadDirect();
    EXPECT_FALSE(s.enabled.value);
    // The behaviour profile is stored as disabled, and both enabled and localProtection must
    // follow it. The field bdEnabledBySF instead shows the switch and flags of the AntiCryptor
    // profile.
    EXPECT_FALSE(s.localProtection.value);
    EXPECT_EQ(U(s.action.value), 0u);  // product 32
    EXPECT_EQ(FlagsOf(s.action), kMandatory);
    EXPECT_TRUE(s.bdEnabledBySF.value);
    EXPECT_EQ(FlagsOf(s.bdEnabledBySF), kMandatory);
    const auto& sf = s.sfAntiCryptor;
    EXPECT_TRUE(sf.enabled.value);
    EXPECT_EQ(U(sf.action.value), 3u);
    EXPECT_EQ(sf.blockSessionTimeout.value, 30u);
    EXPECT_EQ(FlagsOf(sf.blockSessionTimeout), kBoth);
    ASSERT_EQ(sf.exclusionsList.value.size(), 2u);
    EXPECT_EQ(Utf8(sf.exclusionsList.value[1]), "\\\\server\\pub");
    EXPECT_EQ(FlagsOf(sf.exclusionsList), kLocked);
    EXPECT_EQ(static_cast<std::uint32_t>(sf.protectionScope.value), 1u);
    ASSERT_EQ(sf.specificFoldersList.value.size(), 2u);
    EXPECT_TRUE(sf.specificFoldersList.value[0].enabled);
    EXPECT_EQ(Utf8(sf.specificFoldersList.value[0].path), "C:\\share");
    EXPECT_FALSE(sf.specificFoldersList.value[1].enabled);
    EXPECT_TRUE(sf.specificFoldersList.value[1].path.empty());  // no path text
    ASSERT_EQ(sf.excludeFoldersList.value.size(), 1u);
    EXPECT_TRUE(sf.excludeFoldersList.value[0].enabled);  // product 2

    const auto calls = tracer->Texts(700);
    // This entry is compared without the method prefix that the two entries after it carry.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "hasBdProfile: 1; hasAcProfile: 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::string(kGetPrefix) + "Convert BehaviourDetection settings"),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::string(kGetPrefix) + "Convert AntiCryptor settings"),
              calls.end());
}

TEST_F(BehaviourDetection, ReadApplyReadThroughTheFunctorsGivesTheSameStructure) {
    AddBd();
    AddAc();
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
    EXPECT_EQ(Bd().m_nAction, 32u);
}

// With no AntiCryptor profile, the shared folder part must show the defaults: off, action 2, a
// timeout of 60 and no flags. The read still succeeds, since one profile is enough.
TEST_F(BehaviourDetection, OnlyTheBehaviourProfileReadsTheSharedFolderDefaults) {
    AddBd();
    const Settings s = ReadDirect();
    EXPECT_FALSE(s.bdEnabledBySF.value);
    EXPECT_FALSE(s.sfAntiCryptor.enabled.value);
    EXPECT_EQ(U(s.sfAntiCryptor.action.value), 2u);
    EXPECT_EQ(s.sfAntiCryptor.blockSessionTimeout.value, 60u);
    EXPECT_EQ(FlagsOf(s.sfAntiCryptor.action), kNone);
    EXPECT_TRUE(TraceMentions("hasBdProfile: 1; hasAcProfile: 0"));
}

TEST_F(BehaviourDetection, OnlyTheSharedFolderProfileIgnoresEnabledAndActionOnApply) {
    AddAc();
    Settings s = ReadDirect();
    // These are the defaults for a missing behaviour profile: on, with action 0 and no flags.
    EXPECT_TRUE(s.enabled.value);
    EXPECT_TRUE(s.localProtection.value);
    EXPECT_EQ(U(s.action.value), 0u);
    EXPECT_EQ(FlagsOf(s.enabled), kNone);
    s.enabled.value = false;
    s.action.value = Action(2);     // would fail on the behaviour profile
    s.bdEnabledBySF.value = false;  // shown only: not applied
    s.sfAntiCryptor.action = {Action(2), true, false};
    s.sfAntiCryptor.specificFoldersList.value.push_back({false, Text16("D:\\new")});
    ApplyDirect(s);
    EXPECT_EQ(Ac().m_nAction, 4u);
    EXPECT_EQ(FlagsOf(Ac(), Ac().m_nAction), kMandatory);
    ASSERT_EQ(Ac().m_vSpecificFolders.size(), 3u);
    EXPECT_EQ(Text(Ac().m_vSpecificFolders[2].m_strPath), "D:\\new");
    EXPECT_EQ(Ac().m_vSpecificFolders[2].m_bEnabled, 0u);
    // The profile stays enabled because its switch comes from sfAntiCryptor.enabled, which was
    // left true. The false in bdEnabledBySF has no effect, although a read fills that field from
    // the same switch.
    EXPECT_EQ(DataOf("AntiCryptor").m_enabled, 1u);
    EXPECT_EQ(tessel.Find("BehaviorDetection"), nullptr);
}

// The two tables differ: 2 is valid for shared folders but not for the behaviour profile, and 0
// the other way round. Each half of the test uses a value that the other profile would accept.
TEST_F(BehaviourDetection, ActionsOutsideTheirTablesFailTheApply) {
    AddBd();
    AddAc();
    Settings s = ReadDirect();
    s.action.value = Action(2);
    EXPECT_TRUE(ApplyFails<Converter>(s));
    // Reading again drops the bad behaviour action, so the second failure can only come from the
    // shared folder action.
    s = ReadDirect();
    s.sfAntiCryptor.action.value = Action(0);
    s.enabled.value = true;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(DataOf("BehaviorDetection").m_enabled, 0u);  // nothing saved
}

TEST_F(BehaviourDetection, NoProfileFailsAtItsLinesWithTheMessage) {
    EXPECT_EQ(FailedCheckOf([&] { ReadDirect(); }), "behaviour_detection_settings_converter:57");
    EXPECT_EQ(FailedCheckOf([&] { ApplyDirect(Settings{}); }), "behaviour_detection_settings_converter:137");
    EXPECT_TRUE(TraceMentions("hasBdProfile: 0; hasAcProfile: 0"));
    try {
        ReadDirect();
        // Reached only if the read did not throw. ADD_FAILURE records the problem without
        // throwing, so the handler below does not swallow it.
        ADD_FAILURE() << "no failure";
    } catch (const zul::CheckFailedException& e) {
        EXPECT_NE(Utf8(e.GetMessage()).find("No BD profiles installed: 'BehaviorDetection' or 'AntiCryptor'"),
                  std::string::npos);
    }
}

// Both profiles exist, so the check for missing profiles passes. Each wrong record is traced and
// skipped, and only a later check fails because neither part was converted, hence places other
// than in the test above.
TEST_F(BehaviourDetection, TwoMistypedRecordsAreTracedAndFailAtTheNothingConvertedLines) {
    cAmsiSettings other;
    AddScanProfile("BehaviorDetection", "behavior_detection", other.object());
    AddScanProfile("AntiCryptor", "anti_cryptor", other.object());
    EXPECT_EQ(FailedCheckOf([&] { ReadDirect(); }), "behaviour_detection_settings_converter:125");
    EXPECT_EQ(FailedCheckOf([&] { ApplyDirect(Settings{}); }), "behaviour_detection_settings_converter:202");
    const auto failures = tracer->Texts(300);
    // Two methods times two profiles give four texts, and each of them must be traced in full.
    for (const char* prefix : {kGetPrefix, kApplyPrefix}) {
        for (const char* part :
             {"got invalid BehaviourDetection profile settings", "got invalid AntiCryptor profile settings"}) {
            EXPECT_NE(std::find(failures.begin(), failures.end(), std::string(prefix) + part), failures.end()) << part;
        }
    }
}

// The profile says disabled, yet enabled reads as true: a wrong record puts the whole behaviour
// part at its defaults, including the switch held outside the record. The shared folder part is
// converted as usual, with stored action 1 read as 3.
TEST_F(BehaviourDetection, AMistypedBehaviourRecordLeavesItsPartAtTheDefaults) {
    cAmsiSettings other;
    AddScanProfile("BehaviorDetection", "behavior_detection", other.object()).m_enabled = 0;
    AddAc();
    const Settings s = ReadDirect();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(U(s.sfAntiCryptor.action.value), 3u);
}

}  // namespace
}  // namespace threat_test
