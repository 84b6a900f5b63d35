// The web anti-virus kind over the "httpscan" and "Web_Monitoring" profiles of the host's task
// manager.
#include <gtest/gtest.h>

#include <vector>

#include "converters/threat/web_antivirus_settings_converter.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace threat_test {
namespace {

using Converter = pex::WebAntivirusSettingsConverter;
using Settings = pex::WebAv::Settings;

// Both profiles are filled by shared helpers, and the expected values of the full read sit beside
// them in ExpectFilledWebAvSettings. The enabled switch and the level are kept in the profile data
// of both profiles, while the remaining values checked here are in the "httpscan" record that
// Stored() returns.
class WebAntivirus : public ThreatScanTest {
protected:
    WebAntivirus() {
        // No settings object is passed for this profile; the helper fills the profile data that
        // AddScanProfile returns.
        FillWebMonitoringData(AddScanProfile("Web_Monitoring", "wm", nullptr));
        cHttpScanSettings http;
        FillHttpScanSettings(http);
        AddScanProfile("httpscan", "httpscan", http.object());
    }
    cHttpScanSettings& Stored() { return *SettingsOf<cHttpScanSettings>("httpscan"); }
    std::uint32_t LevelOf(const char* profile) { return DataOf(profile).m_level; }
};

TEST_F(WebAntivirus, ReadsEveryFieldOfTheFilledProfilesWithTheirFlags) {
    const Settings s = Read<Converter>();
    ExpectFilledWebAvSettings(s);
    EXPECT_EQ(reports.Count(), 0u);
}

// The changed values carry different flag pairs, so the checks can tell which setting a stored
// field took its flags from. Several numbers differ between the two sides, and the stored ones are
// checked against the tables: action 2 is stored as 5, for example.
TEST_F(WebAntivirus, AppliesBothProfilesAndTheLinkRecordInTwoPasses) {
    Settings s = Read<Converter>();
    s.enabled = {false, true, false};
    s.scanAction = {V<pex::WebAv::ScanAction>(2), true, false};
    s.webCheckerMode = {V<pex::WebAv::WebCheckerMode>(0), false, true};
    s.heuristicLevel = {V<pex::WebAv::HeuristicLevel>(2), false, true};
    s.heuristicOnlyLevel = {V<pex::WebAv::HeuristicLevel>(2), true, false};
    s.checkLinksWithSuspiciousUrlDatabase = {true, true, true};
    s.checkLinksWithAdwareDatabase = {true, false, false};
    s.checkLinksWithRiskwareDatabase = {false, false, false};
    s.antiphishingSettings.checkLinksWithPhishingUrlDatabase = {true, false, false};
    s.antiphishingSettings.heuristicEnabled = {true, false, false};
    s.trustedUrlSettings.skipTrafficFromTrustedUrlList = {true, false, true};
    // The new rule goes behind the existing one, which is left as it was read. That lets the
    // checks below see both a kept rule and a newly written one.
    s.trustedUrlSettings.urlList.value.push_back({false, Text16("https://second.example")});
    // Just the mandatory flag is cleared; the list keeps the locked flag it was read with.
    s.trustedUrlSettings.urlList.mandatory = false;
    auto& t = s.tamveloSettings;
    t.enabled = {false, false, true};
    t.checkUrls = {false, true, true};
    t.urlCheckScope = {V<pex::WebAv::UrlCheckScope>(0), false, false};
    t.sitesWhiteList.value.clear();
    t.sitesBlackList.value.push_back({true, Text16("https://third.example")});
    t.urlCheckWebPagesMode = {V<pex::WebAv::UrlCheckWebPagesMode>(0), false, false};
    t.showContentCategoryInfo = {false, false, false};
    t.contentCategories.value.clear();
    // The two categories are added in descending order, and the stored list must keep that order:
    // 27 becomes 100 and 23 becomes 2.
    t.contentCategories.value.push_back(V<pex::WebAv::ContentCategory>(27));
    t.contentCategories.value.push_back(V<pex::WebAv::ContentCategory>(23));
    s.useFakeShops = {true, true, true};  // not written
    Apply<Converter>(s);

    for (const char* profile : {"Web_Monitoring", "httpscan"}) {
        SCOPED_TRACE(profile);
        const cTmProfileData& data = DataOf(profile);
        EXPECT_EQ(data.m_enabled, 0u);
        EXPECT_EQ(FlagsOf(data, data.m_enabled), kMandatory);
        EXPECT_EQ(data.m_level, 0u);  // checks on, both heuristic levels 2
        EXPECT_EQ(FlagsOf(data, data.m_level), kBoth);
    }
    const cHttpScanSettings& http = Stored();
    EXPECT_EQ(http.m_nAction, 5u);
    EXPECT_EQ(FlagsOf(http, http.m_nAction), kMandatory);
    EXPECT_EQ(http.m_nCheckerMode, 0u);
    EXPECT_EQ(FlagsOf(http, http.m_nCheckerMode), kLocked);
    EXPECT_EQ(http.m_bEmulEnable, 1u);
    // heuristicLevel lends its flags to the emulation switch, while the script value below has
    // those of heuristicOnlyLevel.
    EXPECT_EQ(FlagsOf(http, http.m_bEmulEnable), kLocked);
    // Both heuristic levels were set to 2, but each has its own table: one is stored as 5 and the
    // other as 3.
    EXPECT_EQ(http.m_nEmulValue, 5u);
    EXPECT_EQ(http.m_nEmulScriptValue, 3u);
    EXPECT_EQ(FlagsOf(http, http.m_nEmulScriptValue), kMandatory);
    EXPECT_EQ(http.m_bSkipTrusted, 1u);
    EXPECT_EQ(FlagsOf(http, http.m_bSkipTrusted), kLocked);
    ASSERT_EQ(http.m_vTrustedUrls.size(), 2u);
    EXPECT_EQ(http.m_vTrustedUrls[0].m_bEnabled, 2u);  // the unchanged first rule keeps its stored word
    EXPECT_EQ(Text(http.m_vTrustedUrls[1].m_strUrl), "https://second.example");
    EXPECT_EQ(FlagsOf(http, http.m_vTrustedUrls), kLocked);

    const cHttpScanLinkSettings& link = http.m_link;
    EXPECT_EQ(link.m_bSuspiciousDb, 1u);
    EXPECT_EQ(link.m_bPhishingDb, 1u);
    EXPECT_EQ(link.m_bPhishingHeuristic, 1u);
    EXPECT_EQ(link.m_bAdwareDb, 1u);
    EXPECT_EQ(link.m_bRiskwareDb, 0u);
    EXPECT_EQ(link.m_bTamvelo, 0u);
    EXPECT_EQ(link.m_bCheckUrls, 0u);
    // The scope was applied as 0 and is stored as 1, as is the web pages mode below, so neither
    // may be copied over as a plain number.
    EXPECT_EQ(link.m_nCheckScope, 1u);
    EXPECT_EQ(link.m_vAllowedSites.size(), 0u);
    // Two sites were there from the filled record, and the added one comes last.
    ASSERT_EQ(link.m_vBlockedSites.size(), 3u);
    EXPECT_EQ(Text(link.m_vBlockedSites[2].m_strUrl), "https://third.example");
    EXPECT_EQ(link.m_nWebPagesMode, 1u);
    EXPECT_EQ(link.m_bShowCategory, 0u);
    ASSERT_EQ(link.m_vCategories.size(), 2u);
    EXPECT_EQ(link.m_vCategories[0], 100u);
    EXPECT_EQ(link.m_vCategories[1], 2u);
    // The second pass leaves the whole record with tamveloSettings.enabled's flags.
    EXPECT_EQ(FlagsOf(http, http.m_link), kLocked);

    const Settings back = Read<Converter>();
    // The value was applied as true with both flags, so reading false without flags shows that it
    // left no mark.
    EXPECT_FALSE(back.useFakeShops.value);
    EXPECT_EQ(FlagsOf(back.useFakeShops), kNone);
    EXPECT_EQ(U(back.scanAction), 2u);
}

TEST_F(WebAntivirus, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

// One row of the level table: the three link checks, the trusted list switch, the two heuristic
// levels and the profile level they must lead to.
struct WebLevelCase {
    bool suspicious, phishing, heuristic, skipTrusted;
    std::uint32_t level, onlyLevel;
    std::uint32_t expected;
};

// A trusted URL's stored word that reads as on but is not 1 survives an unchanged apply; a
// switch turned off, or another address in its place, writes the switch's own word.
TEST_F(WebAntivirus, AnUnchangedApplyKeepsATrustedUrlsEnabledWordAsStored) {
    ASSERT_FALSE(Stored().m_vTrustedUrls.empty());
    Stored().m_vTrustedUrls[0].m_bEnabled = 2;
    Settings s = Read<Converter>();
    // The stored 2 reads as on, and the settings can't show that it was not 1. The apply has to
    // look at the stored rule to keep it.
    ASSERT_TRUE(s.trustedUrlSettings.urlList.value[0].enabled);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vTrustedUrls[0].m_bEnabled, 2u);

    // With another address this is no longer the same rule, so the old word must not be carried
    // over to it.
    s.trustedUrlSettings.urlList.value[0].address = Text16("https://other.example");
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vTrustedUrls[0].m_bEnabled, 1u);
    Stored().m_vTrustedUrls[0].m_bEnabled = 2;
    // Reading again makes the address match the stored one, so the switch is the one difference
    // and 0 must be written.
    s = Read<Converter>();
    s.trustedUrlSettings.urlList.value[0].enabled = false;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vTrustedUrls[0].m_bEnabled, 0u);
}

// With all four switches on, levels 2 and 2 give 0, levels 3 and 3 give 3, and levels 1 and 1 give
// 2. Whatever fits none of these gives 1: unequal levels, or a switch that is off. With levels 3
// and 3 and the suspicious address check off, the result is 1 and not 3.
TEST_F(WebAntivirus, TheLevelFollowsTheLinkChecksAndBothHeuristicLevels) {
    const WebLevelCase cases[] = {
        {true, true, true, true, 2, 2, 0},  {true, true, true, true, 3, 3, 3},  {true, true, true, true, 1, 1, 2},
        {true, true, true, true, 2, 3, 1},  {false, true, true, true, 3, 3, 1}, {true, false, true, true, 3, 3, 1},
        {true, true, false, true, 1, 1, 1}, {true, true, true, false, 2, 2, 1},
    };
    for (const WebLevelCase& c : cases) {
        // The record keeps what the previous row applied. That does no harm, since all six inputs
        // are set again for each row.
        Settings s = Read<Converter>();
        s.checkLinksWithSuspiciousUrlDatabase.value = c.suspicious;
        s.antiphishingSettings.checkLinksWithPhishingUrlDatabase.value = c.phishing;
        s.antiphishingSettings.heuristicEnabled.value = c.heuristic;
        s.trustedUrlSettings.skipTrafficFromTrustedUrlList.value = c.skipTrusted;
        s.heuristicLevel.value = V<pex::WebAv::HeuristicLevel>(c.level);
        s.heuristicOnlyLevel.value = V<pex::WebAv::HeuristicLevel>(c.onlyLevel);
        Apply<Converter>(s);
        EXPECT_EQ(LevelOf("Web_Monitoring"), c.expected) << c.level << "/" << c.onlyLevel << " " << c.suspicious;
        EXPECT_EQ(LevelOf("httpscan"), c.expected);
    }
}

TEST_F(WebAntivirus, ABadValueInTheSecondPassFailsTheApplyWithoutASave) {
    Settings s = Read<Converter>();
    // This value and the next are valid and are changed to show that they are not saved when a
    // later value fails.
    s.enabled.value = false;
    s.trustedUrlSettings.skipTrafficFromTrustedUrlList.value = false;
    // 28 has no entry in the category table. The trace names the enum and the type it was being
    // converted to.
    s.tamveloSettings.contentCategories.value.push_back(V<pex::WebAv::ContentCategory>(28));
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_TRUE(TraceMentions("pex_settings_compatibility::WebAv::ContentCategory -> unsigned int"));
    EXPECT_EQ(DataOf("Web_Monitoring").m_enabled, 1u);
    EXPECT_EQ(Stored().m_bSkipTrusted, 1u);

    // A product action outside the table fails the read.
    Stored().m_nAction = 3;
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
}

TEST_F(WebAntivirus, AMissingHttpScanRecordFailsBothDirections) {
    // The profile still exists, but its record has another type, so both directions must fail on
    // the type and not on a missing profile.
    cOasSettings foreign;
    ASSERT_EQ(tessel.SetSettings("httpscan", *foreign.object()), 0u);
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
    EXPECT_TRUE(ApplyFails<Converter>(Settings{}));
    EXPECT_TRUE(TraceMentions("web_antivirus_settings_converter"));
}

}  // namespace
}  // namespace threat_test
