// Web anti-virus through the loaded module: the "Web_Monitoring" and "httpscan" policies read,
// changed, applied.
#include "host/tessel/tessel_text.h"
#include "scan_family_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace {

using namespace e2e;
using threat_test::Text16;
using threat_test::U;
using threat_test::V;
using Settings = pex::WebAv::Settings;
// Covers the web anti-virus kind, whose single Settings structure is spread over two policies:
// "wm" supplies profile data and "httpscan" supplies a cHttpScanSettings record with a nested link
// record. Reading joins the two, and applying must write both or neither. The tests change the
// structure through the facade and look at each policy in the task manager. The nested link record
// has one set of flags for all of its fields, so flags given to separate link fields cannot all be
// kept.
constexpr std::uint32_t kWebAv = 0xda3d6211u;

class WebAntivirusE2e : public ScanFamilyTest {
protected:
    WebAntivirusE2e() {
        // This profile gets filled data and no settings record, while "httpscan" below gets a
        // record and untouched data. PolicySettings would throw for "wm", so its checks go through
        // PolicyData.
        AddScanProfile("Web_Monitoring", "wm", nullptr, threat_test::FillWebMonitoringData);
        cHttpScanSettings http;
        threat_test::FillHttpScanSettings(http);
        AddScanProfile("httpscan", "httpscan", http.object());
    }
    const cHttpScanSettings& Stored() { return PolicySettings<cHttpScanSettings>("httpscan"); }
};

TEST_F(WebAntivirusE2e, ReadsEveryFieldOfTheFilledPolicies) {
    threat_test::ExpectFilledWebAvSettings(Read<Settings>(kWebAv));
}

// Both policies are written, the link record in two passes.
TEST_F(WebAntivirusE2e, AppliesAChangedStructureIntoBothPoliciesWithTheirFlags) {
    Settings s = Read<Settings>(kWebAv);
    // enabled is stored twice, once in each policy's profile data, and the loop after the apply
    // checks both copies.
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
    // Added behind the single filled rule, so the stored list must hold two entries with the first
    // one unchanged.
    s.trustedUrlSettings.urlList.value.push_back({false, Text16("https://second.example")});
    // Clears just the mandatory flag; the locked flag that came with the filled list stays, which
    // gives the kLocked checked later.
    s.trustedUrlSettings.urlList.mandatory = false;
    auto& t = s.tamveloSettings;
    t.enabled = {false, false, true};
    t.checkUrls = {false, true, true};
    t.urlCheckScope = {V<pex::WebAv::UrlCheckScope>(0), false, false};
    // Empties one list while the next line extends the other, so a mix-up between allowed and
    // blocked sites would show in their sizes: 0 and 3.
    t.sitesWhiteList.value.clear();
    t.sitesBlackList.value.push_back({true, Text16("https://third.example")});
    t.urlCheckWebPagesMode = {V<pex::WebAv::UrlCheckWebPagesMode>(0), false, false};
    t.showContentCategoryInfo = {false, false, false};
    t.contentCategories.value.clear();
    // 27 goes in before 23 on purpose: they are stored as 100 and 2, so the result shows that the
    // list keeps its order and is not sorted.
    t.contentCategories.value.push_back(V<pex::WebAv::ContentCategory>(27));
    t.contentCategories.value.push_back(V<pex::WebAv::ContentCategory>(23));
    s.useFakeShops = {true, true, true};  // not written
    ASSERT_EQ(Apply(kWebAv, s), 0u) << Failures();

    // Level and switch must agree in both policies. The level's kBoth matches neither heuristic
    // field, as those were given kLocked and kMandatory.
    for (const char* profile : {"wm", "httpscan"}) {
        SCOPED_TRACE(profile);
        const cTmProfileData& data = PolicyData(profile);
        EXPECT_EQ(data.m_enabled, 0u);
        EXPECT_EQ(FlagsOf(data, data.m_enabled), kMandatory);
        EXPECT_EQ(data.m_level, 0u);  // checks on, both heuristic levels 2
        EXPECT_EQ(FlagsOf(data, data.m_level), kBoth);
    }
    const cHttpScanSettings& http = Stored();
    // Converted on the way in: action 2 is stored as 5, and the read at the end of the test turns
    // it back into 2.
    EXPECT_EQ(http.m_nAction, 5u);
    EXPECT_EQ(FlagsOf(http, http.m_nAction), kMandatory);
    EXPECT_EQ(http.m_nCheckerMode, 0u);
    EXPECT_EQ(FlagsOf(http, http.m_nCheckerMode), kLocked);
    EXPECT_EQ(http.m_bEmulEnable, 1u);
    EXPECT_EQ(FlagsOf(http, http.m_bEmulEnable), kLocked);
    // heuristicOnlyLevel 2 gives two numbers, 5 and 3, with its mandatory flag, whereas the switch
    // above takes the locked flag of heuristicLevel.
    EXPECT_EQ(http.m_nEmulValue, 5u);
    EXPECT_EQ(http.m_nEmulScriptValue, 3u);
    EXPECT_EQ(FlagsOf(http, http.m_nEmulScriptValue), kMandatory);
    EXPECT_EQ(http.m_bSkipTrusted, 1u);
    EXPECT_EQ(FlagsOf(http, http.m_bSkipTrusted), kLocked);
    ASSERT_EQ(http.m_vTrustedUrls.size(), 2u);
    EXPECT_EQ(http.m_vTrustedUrls[0].m_bEnabled, 2u);  // the unchanged first rule keeps its stored word
    EXPECT_EQ(host::tessel_text::ToUtf8(http.m_vTrustedUrls[1].m_strUrl), "https://second.example");
    EXPECT_EQ(FlagsOf(http, http.m_vTrustedUrls), kLocked);

    const cHttpScanLinkSettings& link = http.m_link;
    EXPECT_EQ(link.m_bSuspiciousDb, 1u);
    EXPECT_EQ(link.m_bPhishingDb, 1u);
    EXPECT_EQ(link.m_bPhishingHeuristic, 1u);
    EXPECT_EQ(link.m_bAdwareDb, 1u);
    EXPECT_EQ(link.m_bRiskwareDb, 0u);
    EXPECT_EQ(link.m_bTamvelo, 0u);
    EXPECT_EQ(link.m_bCheckUrls, 0u);
    // Scope 0 is stored as 1, and so is web pages mode 0 further down, so a zero in either member
    // would mean that the value was copied without conversion.
    EXPECT_EQ(link.m_nCheckScope, 1u);
    EXPECT_EQ(link.m_vAllowedSites.size(), 0u);
    ASSERT_EQ(link.m_vBlockedSites.size(), 3u);
    EXPECT_EQ(host::tessel_text::ToUtf8(link.m_vBlockedSites[2].m_strUrl), "https://third.example");
    EXPECT_EQ(link.m_nWebPagesMode, 1u);
    EXPECT_EQ(link.m_bShowCategory, 0u);
    ASSERT_EQ(link.m_vCategories.size(), 2u);
    EXPECT_EQ(link.m_vCategories[0], 100u);
    EXPECT_EQ(link.m_vCategories[1], 2u);
    // The second pass leaves the whole record with tamveloSettings.enabled's flags.
    EXPECT_EQ(FlagsOf(http, http.m_link), kLocked);

    // useFakeShops went in as true with both flags. It reads back as false with none, although the
    // apply succeeded.
    const Settings back = Read<Settings>(kWebAv);
    EXPECT_FALSE(back.useFakeShops.value);
    EXPECT_EQ(FlagsOf(back.useFakeShops), kNone);
    EXPECT_EQ(U(back.scanAction), 2u);
}

TEST_F(WebAntivirusE2e, ReadApplyReadGivesTheSameStructure) {
    ExpectReadApplyReadGivesTheSameStructure<Settings>(kWebAv);
}

// The categories 99 and 100 have compatible values; one without a product value fails the second
// pass after the first wrote the monitoring profile: neither policy is saved.
TEST_F(WebAntivirusE2e, ACategoryWithoutAProductValueFailsAndLeavesBothPoliciesUnchanged) {
    Settings s = Read<Settings>(kWebAv);
    // Valid changes for both policies: this one reaches the profile data of each, the next one the
    // "httpscan" record. If either policy were saved early, its text would differ.
    s.enabled.value = false;
    s.trustedUrlSettings.skipTrafficFromTrustedUrlList.value = false;
    s.tamveloSettings.contentCategories.value.push_back(V<pex::WebAv::ContentCategory>(28));
    // Both texts and the write count are taken before the apply; the count also catches a save
    // that happens to write the same content.
    const std::string monitoring = PolicyText("wm");
    const std::string http = PolicyText("httpscan");
    const std::uint32_t writes = policies.PolicyWrites();
    EXPECT_EQ(Apply(kWebAv, s), 0xa07f0001u);
    EXPECT_EQ(policies.PolicyWrites(), writes);
    EXPECT_EQ(PolicyText("wm"), monitoring);
    EXPECT_EQ(PolicyText("httpscan"), http);
}

}  // namespace
