// The mail anti-virus kind over a "Mail_Monitoring" profile of the host's task manager.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "converters/threat/mail_antivirus_settings_converter.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace threat_test {
namespace {

using Converter = pex::MailAntivirusSettingsConverter;
using Settings = pex::MailAv::Settings;

// The masks every preset expects; the enabled ones are those of executable content.
std::vector<pex::MailAv::FilterWildcard> DefaultMasks() {
    // Keep this order and the 62 entries: the preset test counts them, and it relies on index 0
    // being "*.asp", which starts switched off.
    const char* masks[] = {"*.asp",  "*.bat",  "*.bin", "*.chm", "*.cla", "*.cmd", "*.com", "*.cpl",  "*.dll",
                           "*.doc",  "*.docx", "*.dot", "*.dpl", "*.drv", "*.dwg", "*.emf", "*.eml",  "*.exe",
                           "*.fpm",  "*.hlp",  "*.hta", "*.htm", "*.htt", "*.ico", "*.ini", "*.jpeg", "*.jpg",
                           "*.js",   "*.jse",  "*.lnk", "*.mbx", "*.md*", "*.msg", "*.msi", "*.nws",  "*.ocx",
                           "*.otm",  "*.ov?",  "*.pdf", "*.php", "*.pht", "*.pif", "*.plg", "*.png",  "*.pp*",
                           "*.pptx", "*.prg",  "*.reg", "*.rtf", "*.scr", "*.shs", "*.swf", "*.sys",  "*.the",
                           "*.tsp",  "*.vbe",  "*.vbs", "*.vxd", "*.wsf", "*.wsh", "*.xl*", "*.xlsx"};
    // A name here takes effect by matching an entry of masks exactly, so one that is misspelled or
    // absent above would be ignored without an error. All ten names occur above.
    const std::set<std::string> enabled = {"*.bat", "*.cmd", "*.com", "*.exe", "*.js",
                                           "*.jse", "*.msi", "*.scr", "*.vbe", "*.vbs"};
    std::vector<pex::MailAv::FilterWildcard> list;
    // The lookup turns the char pointer into a std::string, so masks are matched by their text and
    // not by their address. "*.bat" gives {true, "*.bat"} and "*.asp" gives {false, "*.asp"}.
    for (const char* mask : masks) list.push_back({enabled.count(mask) > 0, Text16(mask)});
    return list;
}

// Each test starts with one filled "Mail_Monitoring" profile in the host. The tests go through the
// converter with Read and Apply, and use Stored() and DataOf() to look at, or disturb, what the
// product holds behind the converter's back.
class MailAntivirus : public ThreatScanTest {
protected:
    // The profile's own enabled word is not set here, so it keeps the 0 that the first test reads
    // as disabled. FillMailScanSettings supplies the values that ExpectFilledMailAvSettings
    // checks, so the two have to change together.
    MailAntivirus() {
        cMailScanSettings mc;
        FillMailScanSettings(mc);
        AddScanProfile("Mail_Monitoring", "mc", mc.object());
    }
    // Returns a reference to the product's record, so a test can plant a raw word that the
    // settings structure has no way to express. The tests ask for it again after an apply instead
    // of holding on to it.
    cMailScanSettings& Stored() { return *SettingsOf<cMailScanSettings>("Mail_Monitoring"); }

    // Builds settings that the converter rates as level 0. Only the value members are set, because
    // the flags take no part in what the tests expect of the level. Changing a value here would
    // make the comparison with the preset fail and turn the expected 0 into another level.
    static Settings Level0Preset() {
        Settings s{};
        s.scanDirection.value = V<pex::MailAv::ScanDirection>(0);
        s.scanMailTraffic.value = true;
        s.outlookPluginSettings.enabled.value = true;
        s.outlookPluginSettings.scanOnReceive.value = true;
        s.outlookPluginSettings.scanOnRead.value = false;
        s.outlookPluginSettings.scanOnSend.value = true;
        auto& c = s.compoundFilesSettings;
        c.scanOrdinaryArchives.value = c.scanOfficeArchives.value = true;
        c.sizeLimits.enabled.value = false;
        c.sizeLimits.maxFileSize.value = 8;
        c.timeLimits.enabled.value = false;
        c.timeLimits.maxTime.value = 5;
        s.attachmentsFilterSettings.attachmentsFilterAction.value = V<pex::MailAv::AttachmentsFilterAction>(1);
        for (const auto& mask : DefaultMasks()) s.attachmentsFilterSettings.filterWildcards.value.push_back(mask);
        // Both heuristic levels move together: 2 and 2 belong to level 0, while 3 and 3, with all
        // else equal, give level 3 in the preset test.
        s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<pex::MailAv::HeuristicLevel>(2);
        s.detectBehavior.value = V<pex::MailAv::DetectBehavior>(4);
        return s;
    }
};

// The report count shows that an ordinary filled profile is read without a complaint, which gives
// meaning to the single report expected in the scan action test.
TEST_F(MailAntivirus, ReadsEveryFieldOfTheFilledProfileWithItsFlags) {
    const Settings s = Read<Converter>();
    EXPECT_FALSE(s.enabled.value);
    ExpectFilledMailAvSettings(s);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(MailAntivirus, AppliesEveryFieldWithItsFlagsKeepingTheOtherBitsOfTheWords) {
    Settings s = Read<Converter>();
    // The triples are value, mandatory, locked: {true, true, false} must arrive as 1 with
    // kMandatory. The flag pairs vary from field to field so that flags written to the wrong word
    // show up.
    s.enabled = {true, true, false};
    // One action spreads over three stored switches: 2 clears m_bTryDelete, m_bTryDeleteContainer
    // and m_bTryDisinfect, and its flags are checked on m_bTryDisinfect.
    s.scanAction = {V<pex::MailAv::ScanAction>(2), false, true};
    s.scanDirection = {V<pex::MailAv::ScanDirection>(1), true, true};
    s.scanMailTraffic = {false, true, false};
    auto& plugin = s.outlookPluginSettings;
    // The plugin switches share words with bits that no switch controls. With enabled off,
    // m_nPluginFlags still ends as 0x100, so an apply has to change single bits and must not
    // assign the whole word.
    plugin.enabled = {false, true, true};
    plugin.scanOnReceive = {false, true, false};
    plugin.scanOnRead = {true, false, false};
    plugin.scanOnSend = {false, false, true};
    auto& c = s.compoundFilesSettings;
    c.scanOrdinaryArchives = {false, true, false};
    c.scanOfficeArchives = {true, false, true};
    // A limit's switch and its maximum share one stored pair, {1, 12} here, and so have room for
    // one set of flags. The switch's flags win: sizeLimits gets kBoth although maxFileSize has
    // none, and timeLimits gets kLocked although maxTime is mandatory.
    c.sizeLimits.enabled = {true, true, true};
    c.sizeLimits.maxFileSize = {12, false, false};
    c.timeLimits.enabled = {false, false, true};
    c.timeLimits.maxTime = {33, true, false};
    auto& filter = s.attachmentsFilterSettings;
    filter.attachmentsFilterAction = {V<pex::MailAv::AttachmentsFilterAction>(2), true, false};
    // The filled list has three masks. Changing the second and appending "*.zip" covers both an
    // update in place and growth to four.
    filter.filterWildcards.value[1].enabled = true;
    filter.filterWildcards.value.push_back({false, Text16("*.zip")});
    filter.filterWildcards.mandatory = false;
    filter.filterWildcards.locked = true;
    s.heuristicLevel = {V<pex::MailAv::HeuristicLevel>(1), false, true};
    s.heuristicOnlyLevel = {V<pex::MailAv::HeuristicLevel>(3), true, true};
    s.detectBehavior = {V<pex::MailAv::DetectBehavior>(7), true, false};
    Apply<Converter>(s);

    const cTmProfileData& data = DataOf("Mail_Monitoring");
    EXPECT_EQ(data.m_enabled, 1u);
    EXPECT_EQ(FlagsOf(data, data.m_enabled), kMandatory);
    // The level is worked out from the settings during the apply. These values match no preset,
    // which gives 1.
    EXPECT_EQ(data.m_level, 1u);
    EXPECT_EQ(FlagsOf(data, data.m_level), kBoth);  // scanDirection's
    const cMailScanSettings& mc = Stored();
    EXPECT_EQ(mc.m_bTryDelete, 0u);
    EXPECT_EQ(mc.m_bTryDeleteContainer, 0u);
    EXPECT_EQ(mc.m_bTryDisinfect, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bTryDisinfect), kLocked);
    EXPECT_EQ(mc.m_nDirection, 1u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nDirection), kBoth);
    EXPECT_EQ(mc.m_bTrafficScan, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bTrafficScan), kMandatory);
    EXPECT_EQ(mc.m_nPluginFlags, 0x100u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nPluginFlags), kBoth);
    EXPECT_EQ(mc.m_nPluginScanFlags, 0x2u | 0x80u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nPluginScanFlags), kLocked);  // scanOnSend's, written last
    EXPECT_EQ(mc.m_bScanArchives, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bScanArchives), kMandatory);
    EXPECT_EQ(mc.m_bScanOffice, 1u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bScanOffice), kLocked);
    EXPECT_EQ(mc.m_sizeLimit, (product::limit_pair{1, 12}));
    EXPECT_EQ(FlagsOf(mc, mc.m_sizeLimit), kBoth);
    EXPECT_EQ(mc.m_timeLimit, (product::limit_pair{0, 33}));
    EXPECT_EQ(FlagsOf(mc, mc.m_timeLimit), kLocked);
    EXPECT_EQ(mc.m_nAttachFilterAction, 4u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nAttachFilterAction), kMandatory);
    ASSERT_EQ(mc.m_vAttachMasks.size(), 4u);
    EXPECT_EQ(mc.m_vAttachMasks[1].m_bEnabled, 1u);
    EXPECT_EQ(Text(mc.m_vAttachMasks[3].m_strMask), "*.zip");
    EXPECT_EQ(mc.m_vAttachMasks[3].m_bEnabled, 0u);
    EXPECT_EQ(FlagsOf(mc, mc.m_vAttachMasks), kLocked);
    EXPECT_EQ(mc.m_bEmulEnable, 1u);
    EXPECT_EQ(mc.m_bEmulScriptEnable, 1u);
    EXPECT_EQ(FlagsOf(mc, mc.m_bEmulEnable), kLocked);
    EXPECT_EQ(mc.m_nEmulValue, 10u);
    EXPECT_EQ(mc.m_nEmulScriptValue, 5u);
    EXPECT_EQ(FlagsOf(mc, mc.m_nEmulScriptValue), kBoth);
    EXPECT_EQ(mc.m_nScanAction, 3u);  // detectBehavior 7
    EXPECT_EQ(FlagsOf(mc, mc.m_nScanAction), kMandatory);
    // Behaviours 7 and 3 share the stored value 3, so 7 does not survive a round trip and comes
    // back as 3.
    EXPECT_EQ(U(Read<Converter>().detectBehavior), 3u);
}

// This can't reveal a word that the read itself flattens, since both sides would lose the same
// detail. The next test covers that case on the raw words.
TEST_F(MailAntivirus, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

// A direction of 2 and an attachment mask's enabled word of 2 (both read as 0) survive an
// unchanged apply; a changed direction or switch writes its own value.
TEST_F(MailAntivirus, AnUnchangedApplyKeepsWordsTheCompatibleValuesCannotShow) {
    ASSERT_GE(Stored().m_vAttachMasks.size(), 2u);
    Stored().m_nDirection = 2;
    Stored().m_vAttachMasks[1].m_bEnabled = 2;
    Settings s = Read<Converter>();
    ASSERT_EQ(U(s.scanDirection), 0u);
    ASSERT_FALSE(s.attachmentsFilterSettings.filterWildcards.value[1].enabled);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_nDirection, 2u);
    EXPECT_EQ(Stored().m_vAttachMasks[1].m_bEnabled, 2u);

    // The same structure is applied again with real changes, so the rule has two halves: 2 stays
    // while the settings still say what a read of it gives, and is replaced by 1 once they differ.
    s.scanDirection.value = V<pex::MailAv::ScanDirection>(1);
    s.attachmentsFilterSettings.filterWildcards.value[1].enabled = true;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_nDirection, 1u);
    EXPECT_EQ(Stored().m_vAttachMasks[1].m_bEnabled, 1u);
}

TEST_F(MailAntivirus, ReadsTryDisinfectOffWithTryDeleteOnAsReportOnlyWithOneReport) {
    Stored().m_bTryDisinfect = 0;
    Stored().m_bTryDelete = Stored().m_bTryDeleteContainer = 1;
    EXPECT_EQ(U(Read<Converter>().scanAction), 2u);
    // The second read is deliberate: the list below holds the text once, so the same finding is
    // not reported again.
    EXPECT_EQ(U(Read<Converter>().scanAction), 2u);
    EXPECT_EQ(reports.Texts(), std::vector<std::string>{"tryDisinfect || !tryDelete"});

    Settings s = Read<Converter>();
    // Action 0 stands for all three switches on. Two of them were 1 already, so the apply has to
    // repair m_bTryDisinfect, after which the read is consistent again.
    s.scanAction.value = V<pex::MailAv::ScanAction>(0);
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_bTryDisinfect, 1u);
    EXPECT_EQ(Stored().m_bTryDelete, 1u);
    EXPECT_EQ(Stored().m_bTryDeleteContainer, 1u);
    EXPECT_EQ(U(Read<Converter>().scanAction), 0u);
}

TEST_F(MailAntivirus, ADirectionOtherThanZeroOrOneFailsTheApplyWithoutASave) {
    Settings s = Read<Converter>();
    // Enabled is changed as a marker: had anything been saved before the direction was refused,
    // m_enabled would be 1 below.
    s.enabled.value = true;
    s.scanDirection.value = V<pex::MailAv::ScanDirection>(2);
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_TRUE(TraceMentions("Unsupported enum pex_settings_compatibility::MailAv::ScanDirection value \"2\""));
    EXPECT_EQ(DataOf("Mail_Monitoring").m_enabled, 0u);
    EXPECT_EQ(Stored().m_nDirection, 2u);
}

TEST_F(MailAntivirus, TheDefaultMaskListMatchesThePresetsAndOneChangedEntryMakesTheLevelOne) {
    Settings s = Level0Preset();
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Mail_Monitoring").m_level, 0u);
    // The list serves the comparison only: the product receives what the structure holds.
    EXPECT_EQ(Stored().m_vAttachMasks.size(), 62u);

    s.heuristicLevel.value = s.heuristicOnlyLevel.value = V<pex::MailAv::HeuristicLevel>(3);
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Mail_Monitoring").m_level, 3u);

    // The comparison covers a mask's switch as well as its text, so turning on one entry out of 62
    // is enough to drop from level 3 to 1.
    s.attachmentsFilterSettings.filterWildcards.value[0].enabled = true;  // "*.asp"
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Mail_Monitoring").m_level, 1u);
}

TEST_F(MailAntivirus, AProductLevelOfFiveReadsAsTwoAndAnUnknownLevelFailsTheRead) {
    EXPECT_EQ(U(Read<Converter>().heuristicOnlyLevel), 2u);
    Stored().m_nEmulValue = 1;  // a level of the file scale only
    // A stored level with no counterpart makes the whole read throw; it is not replaced by a
    // default.
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
}

TEST_F(MailAntivirus, TheArchiveBytesAreCopiedAsStored) {
    for (const std::uint8_t byte : {0, 1, 2, 0xff}) {
        SCOPED_TRACE(byte);
        Stored().m_bScanArchives = byte;
        // The two bytes differ in every round (0 and 1, 1 and 0, 2 and 3, 0xff and 0xfe), so
        // swapping the fields would be noticed. A bool shows no more than zero or non-zero, yet 2
        // must still be 2 after the apply.
        Stored().m_bScanOffice = static_cast<std::uint8_t>(byte ^ 1);
        const Settings s = Read<Converter>();
        EXPECT_EQ(static_cast<bool>(s.compoundFilesSettings.scanOrdinaryArchives.value), byte != 0);
        Apply<Converter>(s);
        EXPECT_EQ(Stored().m_bScanArchives, byte);
        EXPECT_EQ(Stored().m_bScanOffice, byte ^ 1);
    }
}

}  // namespace
}  // namespace threat_test
