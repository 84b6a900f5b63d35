// Read, apply, read over the scan kinds whose one-to-one fields are rows, with every row-mapped
// field away from what the filled profile reads, in its value and in its two flags. The fields
// that stay code (scan actions, heuristic levels, lists, the level) keep their first reading.
#include "converters/threat/context_scan_settings_converter.h"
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

}  // namespace
}  // namespace threat_test
