// Read, apply, read over the scan kinds whose one-to-one fields are rows, with every row-mapped
// field away from what the filled profile reads, in its value and in its two flags. The fields
// that stay code (scan actions, heuristic levels, lists, the level) keep their first reading.
#include "converters/threat/context_scan_settings_converter.h"
#include "converters/threat/file_antivirus_settings_converter.h"
#include "converters/threat/mail_antivirus_settings_converter.h"
#include "converters/threat/web_antivirus_settings_converter.h"
#include "field_rows_round_trip.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace threat_test {
namespace {

// The members outside the rows, by path in the structure's text.
const std::set<std::string> kContextScanCode = {"scanAction", "heuristicLevel", "heuristicOnlyLevel"};

TEST_F(FieldRowsRoundTripTest, ContextScan) {
    cScanSettings record;
    FillContextScanSettings(record);
    AddScanProfile("Scan_ContextScan", "context_scan", record.object());
    using Mode = pex::ContextScan::CompoundFilesScanMode;

    pex::ContextScan::Settings s = Read<pex::ContextScanSettingsConverter>();
    s.forceAdvancedDisinfection = {false, true, false};
    s.scanFilter = {V<pex::ContextScan::ScanFilter>(2), false, true};
    // With the unchanged-objects switch off no mode reads as 2.
    s.scanUnchangedObjects = {false, false, false};
    auto& c = s.compoundFilesSettings;
    c.installationPackagesScanMode = {V<Mode>(1), true, false};
    c.officeArchivesScanMode = {V<Mode>(1), true, true};
    c.ordinaryArchivesScanMode = {V<Mode>(0), true, false};
    c.scanEmailFormats = {false, false, true};
    c.scanPasswordProtectedFiles = {false, true, true};
    // A limit pair is one field: its value reads with its switch's flags.
    c.sizeLimits.enabled = {true, true, false};
    c.sizeLimits.maxFileSize = {77, true, false};
    s.timeLimits.enabled = {false, false, true};
    s.timeLimits.maxTime = {15, false, true};
    s.useMorravel = {false, true, true};
    s.useZenvik = {true, true, false};
    ExpectRoundTrip<pex::ContextScanSettingsConverter>(s, kContextScanCode);

    // The plain-mail word follows the mail-bases word, value and flags.
    const cScanSettings& stored = *SettingsOf<cScanSettings>("Scan_ContextScan");
    EXPECT_EQ(stored.m_bScanPlainMail, 0u);
    EXPECT_FALSE(ts_zul::IsFieldMandatory(stored.object(), &stored.m_bScanPlainMail));
    EXPECT_TRUE(ts_zul::IsFieldLocked(stored.object(), &stored.m_bScanPlainMail));
    EXPECT_EQ(reports.Count(), 0u);
}

const std::set<std::string> kMailAvCode = {"scanAction", "scanDirection", "attachmentsFilterSettings.filterWildcards",
                                           "heuristicLevel", "heuristicOnlyLevel"};

TEST_F(FieldRowsRoundTripTest, MailAntivirus) {
    cMailScanSettings record;
    FillMailScanSettings(record);
    AddScanProfile("Mail_Monitoring", "mc", record.object());

    pex::MailAv::Settings s = Read<pex::MailAntivirusSettingsConverter>();
    s.enabled = {!s.enabled.value, !s.enabled.mandatory, s.enabled.locked};
    s.scanMailTraffic = {false, true, true};
    auto& plugin = s.outlookPluginSettings;
    plugin.enabled = {false, false, true};
    // The three scan bits share one word, whose flags are the last bit's.
    plugin.scanOnReceive = {false, true, false};
    plugin.scanOnRead = {true, true, false};
    plugin.scanOnSend = {false, true, false};
    auto& c = s.compoundFilesSettings;
    c.scanOrdinaryArchives = {false, true, false};
    c.scanOfficeArchives = {true, true, true};
    c.sizeLimits.enabled = {true, true, false};
    c.sizeLimits.maxFileSize = {9, true, false};
    c.timeLimits.enabled = {false, false, true};
    c.timeLimits.maxTime = {7, false, true};
    s.attachmentsFilterSettings.attachmentsFilterAction = {V<pex::MailAv::AttachmentsFilterAction>(2), false, true};
    s.detectBehavior = {V<pex::MailAv::DetectBehavior>(8), true, true};
    ExpectRoundTrip<pex::MailAntivirusSettingsConverter>(s, kMailAvCode);

    // The bits the switches do not own stay in both words.
    const cMailScanSettings& stored = *SettingsOf<cMailScanSettings>("Mail_Monitoring");
    EXPECT_EQ(stored.m_nPluginFlags, 0x100u);
    EXPECT_EQ(stored.m_nPluginScanFlags, 0x80u | 0x2u);
}

const std::set<std::string> kFileAvCode = {"scanAction",         "scanScope",      "heuristicLevel",
                                           "heuristicOnlyLevel", "detectBehavior", "sleepMode.apps.apps"};

TEST_F(FieldRowsRoundTripTest, FileAntivirus) {
    cOasSettings record;
    FillOasSettings(record);
    FillFileMonitoringData(AddScanProfile("File_Monitoring", "oas", record.object()));
    using Mode = pex::FileAv::CompoundFilesScanMode;

    pex::FileAv::Settings s = Read<pex::FileAntivirusSettingsConverter>();
    s.enabled = {false, false, true};
    s.sleepMode.schedule.enabled = {false, true, false};
    s.sleepMode.schedule.from = {30, true, true};
    s.sleepMode.schedule.to = {90, false, true};
    s.sleepMode.apps.enabled = {true, true, false};
    s.scanFilter = {V<pex::FileAv::ScanFilter>(2), false, true};
    s.scanMode = {V<pex::FileAv::ScanMode>(5), true, false};
    // The modes read with the unchanged-objects switch's flags, and with it off none reads as 2.
    s.scanUnchangedObjects = {false, false, true};
    auto& c = s.compoundFilesSettings;
    c.installationPackagesScanMode = {V<Mode>(1), false, true};
    c.ordinaryArchivesScanMode = {V<Mode>(0), false, true};
    c.officeArchivesScanMode = {V<Mode>(0), false, true};
    c.scanEmailFormats = {false, true, false};
    c.backgroundCheck.enabled = {false, false, true};
    c.backgroundCheck.minFileSize = {4096, false, true};
    c.sizeLimits.enabled = {true, true, true};
    c.sizeLimits.maxFileSize = {9, true, true};
    s.useMorravel = {false, true, false};
    s.useZenvik = {true, true, true};
    s.enableShutdownProtection = {false, true, false};
    // Both container bits lie in one word, which ends with the last bit's flags.
    s.terminateContainerForUncurableObjects = {false, false, true};
    s.excludeOpenFromContainerTrustedLayer = {true, false, true};
    ExpectRoundTrip<pex::FileAntivirusSettingsConverter>(s, kFileAvCode);

    const cOasSettings& stored = *SettingsOf<cOasSettings>("File_Monitoring");
    EXPECT_EQ(stored.m_nContainerFlags, 0x10u | 0x2u);
    EXPECT_EQ(stored.m_bScanPlainMail, 0u);
    EXPECT_TRUE(ts_zul::IsFieldMandatory(stored.object(), &stored.m_bScanPlainMail));
    EXPECT_FALSE(ts_zul::IsFieldLocked(stored.object(), &stored.m_bScanPlainMail));
}

// The web kind's rows are few: its link record and its two profiles' enabled state are code.
const std::set<std::string> kWebAvCode = {"enabled",
                                          "heuristicLevel",
                                          "heuristicOnlyLevel",
                                          "checkLinksWithSuspiciousUrlDatabase",
                                          "checkLinksWithAdwareDatabase",
                                          "checkLinksWithRiskwareDatabase",
                                          "antiphishingSettings",
                                          "trustedUrlSettings.urlList",
                                          "tamveloSettings",
                                          "useFakeShops"};

TEST_F(FieldRowsRoundTripTest, WebAntivirus) {
    FillWebMonitoringData(AddScanProfile("Web_Monitoring", "wm", nullptr));
    cHttpScanSettings record;
    FillHttpScanSettings(record);
    AddScanProfile("httpscan", "httpscan", record.object());

    pex::WebAv::Settings s = Read<pex::WebAntivirusSettingsConverter>();
    s.scanAction = {V<pex::WebAv::ScanAction>(2), true, false};
    s.webCheckerMode = {V<pex::WebAv::WebCheckerMode>(0), true, true};
    s.trustedUrlSettings.skipTrafficFromTrustedUrlList = {false, false, true};
    ExpectRoundTrip<pex::WebAntivirusSettingsConverter>(s, kWebAvCode);
}

}  // namespace
}  // namespace threat_test
