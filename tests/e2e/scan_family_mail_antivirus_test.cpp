// Mail anti-virus through the loaded module: the "Mail_Monitoring" policy read, changed, applied.
#include "host/tessel/tessel_text.h"
#include "scan_family_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace {

using namespace e2e;
using threat_test::Text16;
using threat_test::U;
using threat_test::V;
using Settings = pex::MailAv::Settings;
// Covers the mail anti-virus kind: a filled cMailScanSettings record is stored as the "mc" policy,
// read as a Settings structure, changed, and applied back through the facade. The long test
// follows structure fields to their stored members, where several fields may share one member and
// its flags. The remaining tests check that an unchanged apply is stable and that a value with no
// stored counterpart stops the apply before the policy changes.
constexpr std::uint32_t kMailAv = 0x265f2c1du;

class MailAntivirusE2e : public ScanFamilyTest {
protected:
    MailAntivirusE2e() {
        cMailScanSettings mc;
        threat_test::FillMailScanSettings(mc);
        // No fill function is passed, so the profile data keeps its initial values; the reading
        // test therefore expects enabled to be false.
        AddScanProfile("Mail_Monitoring", "mc", mc.object());
    }
    const cMailScanSettings& Stored() { return PolicySettings<cMailScanSettings>("mc"); }
};

TEST_F(MailAntivirusE2e, ReadsEveryFieldOfTheFilledPolicy) {
    const Settings s = Read<Settings>(kMailAv);
    EXPECT_FALSE(s.enabled.value);
    threat_test::ExpectFilledMailAvSettings(s);
}

TEST_F(MailAntivirusE2e, AppliesAChangedStructureIntoThePolicyWithItsFlags) {
    Settings s = Read<Settings>(kMailAv);
    // Switches the profile on, against the initial false, so the stored 1 can come from this apply
    // alone.
    s.enabled = {true, true, false};
    s.scanAction = {V<pex::MailAv::ScanAction>(2), false, true};
    s.scanDirection = {V<pex::MailAv::ScanDirection>(1), true, true};
    s.scanMailTraffic = {false, true, false};
    auto& plugin = s.outlookPluginSettings;
    plugin.enabled = {false, true, true};
    plugin.scanOnReceive = {false, true, false};
    plugin.scanOnRead = {true, false, false};
    plugin.scanOnSend = {false, false, true};
    auto& c = s.compoundFilesSettings;
    c.scanOrdinaryArchives = {false, true, false};
    c.scanOfficeArchives = {true, false, true};
    c.sizeLimits.enabled = {true, true, true};
    c.sizeLimits.maxFileSize = {12, false, false};
    c.timeLimits.enabled = {false, false, true};
    c.timeLimits.maxTime = {33, true, false};
    auto& filter = s.attachmentsFilterSettings;
    filter.attachmentsFilterAction = {V<pex::MailAv::AttachmentsFilterAction>(2), true, false};
    filter.filterWildcards.value[1].enabled = true;
    // Appended behind the filled masks, so it is found at index 3 and the stored list has four
    // entries. The new mask is disabled while entry 1 is enabled, which shows that switches stay
    // with their own masks.
    filter.filterWildcards.value.push_back({false, Text16("*.zip")});
    filter.filterWildcards.mandatory = false;
    filter.filterWildcards.locked = true;
    s.heuristicLevel = {V<pex::MailAv::HeuristicLevel>(1), false, true};
    s.heuristicOnlyLevel = {V<pex::MailAv::HeuristicLevel>(3), true, true};
    s.detectBehavior = {V<pex::MailAv::DetectBehavior>(7), true, false};
    ASSERT_EQ(Apply(kMailAv, s), 0u) << Failures();

    const cTmProfileData& data = PolicyData("mc");
    EXPECT_EQ(data.m_enabled, 1u);
    EXPECT_EQ(FlagsOf(data, data.m_enabled), kMandatory);
    EXPECT_EQ(data.m_level, 1u);
    EXPECT_EQ(FlagsOf(data, data.m_level), kBoth);  // scanDirection's
    const cMailScanSettings& mc = Stored();
    // Action 2 clears all three switches. The flags are checked on m_bTryDisinfect, which carries
    // the action's locked flag.
    EXPECT_EQ(mc.m_bTryDelete, 0u);
    EXPECT_EQ(mc.m_bTryDeleteContainer, 0u);
    EXPECT_EQ(mc.m_bTryDisinfect, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bTryDisinfect), kLocked);
    EXPECT_EQ(mc.m_nDirection, 1u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nDirection), kBoth);
    EXPECT_EQ(mc.m_bTrafficScan, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bTrafficScan), kMandatory);
    // The whole word is compared: with the plug-in switched off it is 0x100, not zero.
    EXPECT_EQ(mc.m_nPluginFlags, 0x100u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nPluginFlags), kBoth);
    // Three switches share this word. With scanOnRead on and the other two off it must be 0x82,
    // and it can hold just one set of flags.
    EXPECT_EQ(mc.m_nPluginScanFlags, 0x2u | 0x80u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nPluginScanFlags), kLocked);  // scanOnSend's, written last
    EXPECT_EQ(mc.m_bScanArchives, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bScanArchives), kMandatory);
    EXPECT_EQ(mc.m_bScanOffice, 1u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bScanOffice), kLocked);
    // The pair joins the switch and the number: {1, 12} comes from enabled and maxFileSize, with
    // the flags of enabled.
    EXPECT_EQ(mc.m_sizeLimit, (product::limit_pair{1, 12}));
    EXPECT_EQ(FlagsOf(mc, mc.m_sizeLimit), kBoth);
    // The number is kept although the limit is off, giving {0, 33}. The mandatory flag given to
    // maxTime is lost, because the pair takes the locked flag of enabled.
    EXPECT_EQ(mc.m_timeLimit, (product::limit_pair{0, 33}));
    EXPECT_EQ(FlagsOf(mc, mc.m_timeLimit), kLocked);
    // The action is converted, not copied: compatible 2 is stored as 4.
    EXPECT_EQ(mc.m_nAttachFilterAction, 4u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nAttachFilterAction), kMandatory);
    ASSERT_EQ(mc.m_vAttachMasks.size(), 4u);
    EXPECT_EQ(mc.m_vAttachMasks[1].m_bEnabled, 1u);
    EXPECT_EQ(host::tessel_text::ToUtf8(mc.m_vAttachMasks[3].m_strMask), "*.zip");
    EXPECT_EQ(mc.m_vAttachMasks[3].m_bEnabled, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_vAttachMasks), kLocked);
    // heuristicLevel 1 turns on both emulation switches, and its locked flag goes with them. The
    // numbers below come from heuristicOnlyLevel: 3 gives 10 for the first and 5 for the script
    // value, with kBoth.
    EXPECT_EQ(mc.m_bEmulEnable, 1u);
    EXPECT_EQ(mc.m_bEmulScriptEnable, 1u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bEmulEnable), kLocked);
    EXPECT_EQ(mc.m_nEmulValue, 10u);
    EXPECT_EQ(mc.m_nEmulScriptValue, 5u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nEmulScriptValue), kBoth);
    EXPECT_EQ(mc.m_nScanAction, 3u);  // detectBehavior 7
    EXPECT_EQ(FlagsOf(mc, mc.m_nScanAction), kMandatory);
    // This value does not survive the round trip: 7 is stored as 3 and is then read as 3.
    EXPECT_EQ(U(Read<Settings>(kMailAv).detectBehavior), 3u);
}

TEST_F(MailAntivirusE2e, ReadApplyReadGivesTheSameStructure) {
    ExpectReadApplyReadGivesTheSameStructure<Settings>(kMailAv);
}

TEST_F(MailAntivirusE2e, ADirectionWithoutAProductValueFailsAndLeavesThePolicyUnchanged) {
    Settings s = Read<Settings>(kMailAv);
    // A valid change from false to true, made beside the failing one, so that a partly written
    // policy would differ from the text saved below.
    s.enabled.value = true;
    // Direction 1 converts, as the test above shows, but 2 has no stored counterpart and the whole
    // apply must fail.
    s.scanDirection.value = V<pex::MailAv::ScanDirection>(2);
    const std::string before = PolicyText("mc");
    const std::uint32_t writes = policies.PolicyWrites();
    EXPECT_EQ(Apply(kMailAv, s), 0xa07f0001u);
    EXPECT_EQ(policies.PolicyWrites(), writes);
    EXPECT_EQ(PolicyText("mc"), before);
}

}  // namespace
