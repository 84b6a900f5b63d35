// The general areas, syslog reporting, storage limits and support information of the
// application settings: the value rules, the enumeration rules and whose flags each leaf takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app_settings_fixture.h"
#include "threat_check_failure.h"
#include "schema/gen/schema/application.h"

namespace threat_test {
namespace {

// Each test edits the record behind the "Product" profile, marks some members, reads the whole
// settings and compares values and flags leaf by leaf. The constructor puts a default record in
// place and Product() looks up the stored one, so an edit made after one ReadSettings call shows
// in the next. Of the two bools given to Mark, the first comes back as kMandatory, the second as
// kLocked and both together as kBoth, while an unmarked member reads kNone. No trusted-zone
// profile is added, so these reads run on the product alone.
class AppSettingsAreasTest : public AppSettingsTest {
protected:
    AppSettingsAreasTest() { AddProduct(ProductSettings{}); }
    ProductSettings& Product() { return *SettingsOf<ProductSettings>("Product"); }
};

// m_localInterface stays unset, so the value can only come from the fourth switch. The two members
// carry different marks to tell the flag source apart: kMandatory belongs to the first, while
// kLocked would be the fourth's and kBoth a mix.
TEST_F(AppSettingsAreasTest, TheFourthInterfaceSwitchAloneTurnsTheLocalInterfaceOnWithTheFirstOnesFlags) {
    Product().m_localInterface4 = 1;
    Mark(Product(), Product().m_localInterface, true, false);
    Mark(Product(), Product().m_localInterface4, false, true);
    Settings s = ReadSettings();
    EXPECT_TRUE(s.userInteraction.enableLocalInterface.value);
    EXPECT_EQ(FlagsOf(s.userInteraction.enableLocalInterface), kMandatory);
    // With the fourth switch back at 0 the same record reads as off, which pins the earlier true
    // on that switch alone.
    Product().m_localInterface4 = 0;
    s = ReadSettings();
    EXPECT_FALSE(s.userInteraction.enableLocalInterface.value);
}

TEST_F(AppSettingsAreasTest, TheRemainingSwitchesAndNumbersComeWithTheirOwnFlags) {
    ProductSettings& p = Product();
    p.m_undefendSystemProcesses = 1;
    // The 2 has to read as on, so a conversion that compares with 1 fails here. The upper limit is
    // a number and passes as it is.
    p.m_cpuLimit = 2;
    p.m_cpuUpperLimit = 40;
    p.m_dumpWriting = 1;
    p.m_simplifiedInterface = 1;
    p.m_allowGroupTasksControl = 1;
    p.m_upgradeWithoutReboot = 1;
    p.m_compatibleWithRemoteAdminTool = 1;
    Mark(p, p.m_cpuUpperLimit, false, true);
    Mark(p, p.m_allowGroupTasksControl, true, true);
    // Marked but never set: flags travel with a value that is off, so this leaf must read false
    // with kMandatory.
    Mark(p, p.m_hideActivityMonitor, true, false);
    const Settings s = ReadSettings();
    EXPECT_TRUE(s.selfDefense.undefendSystemProcesses.value);
    EXPECT_TRUE(s.performance.useCpuLimitForScanningThreads.value);
    EXPECT_EQ(s.performance.cpuUpperLimit.value, 40u);
    EXPECT_EQ(FlagsOf(s.performance.cpuUpperLimit), kLocked);
    EXPECT_TRUE(s.debugInformation.enableDumpWriting.value);
    EXPECT_FALSE(s.debugInformation.enableSensitiveFilesProtection.value);
    EXPECT_TRUE(s.userInteraction.useSimplifiedInterface.value);
    EXPECT_FALSE(s.userInteraction.hideActivityMonitor.value);
    EXPECT_EQ(FlagsOf(s.userInteraction.hideActivityMonitor), kMandatory);
    EXPECT_FALSE(s.taskControl.allowLocalTasks.value);
    EXPECT_TRUE(s.taskControl.allowGroupTasksControl.value);
    EXPECT_EQ(FlagsOf(s.taskControl.allowGroupTasksControl), kBoth);
    EXPECT_TRUE(s.additional.upgradeWithoutReboot.value);
    EXPECT_TRUE(s.compatibility.compatibleWithRemoteAdminTool.value);
    // The performance switches the product does not carry stay off and unflagged.
    EXPECT_FALSE(s.performance.enableDndMode.value);
    EXPECT_EQ(FlagsOf(s.performance.enableDndMode), kNone);
}

TEST_F(AppSettingsAreasTest, WarningsTakeTheFlagsOfTheWholeFlagRecord) {
    ProductWarnings& w = Product().m_warnings;
    w.m_flags.m_threatsUntreated = 1;
    w.m_flags.m_protectionProblems = 5;
    // m_value36 is on as well, yet the three warnings left unset must still read false, so it may
    // not leak into them.
    w.m_flags.m_value36 = 1;
    Mark(w, w.m_flags, true, true);
    const Settings s = ReadSettings();
    EXPECT_TRUE(s.warnings.threatsUntreated.value);
    EXPECT_FALSE(s.warnings.rebootRequired.value);
    EXPECT_FALSE(s.warnings.basesProblems.value);
    EXPECT_TRUE(s.warnings.protectionProblems.value);
    EXPECT_FALSE(s.warnings.updatesAvailable.value);
    // The warnings that are off are checked too, since the one mark on m_flags applies whatever
    // the single values are.
    for (const auto* v : {&s.warnings.threatsUntreated, &s.warnings.rebootRequired, &s.warnings.basesProblems,
                          &s.warnings.protectionProblems, &s.warnings.updatesAvailable})
        EXPECT_EQ(FlagsOf(*v), kBoth);
}

TEST_F(AppSettingsAreasTest, RemovableDrivesMapTheirScanModeAndTakeTheFlagsOfTheWholeMember) {
    ProductRemovableDrivesScan& r = Product().m_removableDrivesScan;
    r.m_sizeLimitEnabled = 1;
    r.m_sizeLimit = 4096;
    r.m_disableStopping = 1;
    // The owner given here is the product and the member is the whole scan record, so a single
    // mark has to reach the leaves checked below.
    Mark(Product(), r, false, true);
    // The mapping closes a gap: 0 stays 0, product 2 becomes 1 and product 3 becomes 2. Product 1
    // has no counterpart and is one of the failing rows in the next test. Only the first pair
    // needs its type spelled out, as the other braces convert to it.
    for (const auto& [product, compatible] : {std::pair{0u, 0u}, {2u, 1u}, {3u, 2u}}) {
        SCOPED_TRACE(product);
        Product().m_removableDrivesScan.m_scanMode = product;
        const Settings s = ReadSettings();
        const auto& d = s.removableDrivesScan;
        EXPECT_EQ(static_cast<std::uint32_t>(d.onConnectScanAction.value), compatible);
        EXPECT_TRUE(d.driveMaxSizeLimit.enabled.value);
        EXPECT_EQ(d.driveMaxSizeLimit.size.value, 4096u);
        EXPECT_FALSE(d.showProgressBar.value);
        EXPECT_TRUE(d.disableScanStopping.value);
        EXPECT_EQ(FlagsOf(d.onConnectScanAction), kLocked);
        EXPECT_EQ(FlagsOf(d.driveMaxSizeLimit.size), kLocked);
        EXPECT_EQ(FlagsOf(d.showProgressBar), kLocked);
    }
}

TEST_F(AppSettingsAreasTest, AValueWithoutACompatibleCounterpartEndsTheRead) {
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything and work
        // only on the product handed to them.
        void (*spoil)(ProductSettings&);
        const char* message;
    };
    // Each message quotes the raw product number, then the source and the target type. The status
    // is held as a plain number, so its source reads "unsigned int" where the other rows name an
    // enum.
    const Row rows[] = {
        {"drive scan mode 1", [](ProductSettings& p) { p.m_removableDrivesScan.m_scanMode = 1; },
         "Unsupported value \"1\" for conversion[enum enDriveScanMode -> enum "
         "pex_settings_compatibility::ApplicationSettings::DriveScanMode]"},
        {"status 3", [](ProductSettings& p) { p.m_taskCompatibilityStatus = 3; },
         "Unsupported value \"3\" for conversion[unsigned int -> enum "
         "pex_settings_compatibility::ApplicationSettings::VraxStatus]"},
        {"syslog format 2", [](ProductSettings& p) { p.m_syslog.m_format = 2; },
         "Unsupported value \"2\" for conversion[enum enSyslogFormatType -> enum "
         "pex_settings_compatibility::ApplicationSettings::SyslogFormat]"},
        {"syslog protocol 2", [](ProductSettings& p) { p.m_syslog.m_protocol = 2; },
         "Unsupported value \"2\" for conversion[enum enSyslogProtocolType -> enum "
         "pex_settings_compatibility::ApplicationSettings::SyslogProtocol]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProductSettings& product = Product();
        // All four fields go back to 0 before one is spoiled, because the record outlives the
        // pass. Otherwise the status row would still carry drive scan mode 1 and could end at that
        // value with the wrong message.
        product.m_removableDrivesScan.m_scanMode = 0;
        product.m_taskCompatibilityStatus = 0;
        product.m_syslog.m_format = 0;
        product.m_syslog.m_protocol = 0;
        row.spoil(product);
        const CheckFailure failure = CheckFailureOf([&] { ReadSettings(); });
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(failure.message, row.message);
    }
}

TEST_F(AppSettingsAreasTest, SyslogPortsReadAsDecimalTextAndAnEmptyServerStaysEmpty) {
    ProductSyslogReportingSettings& y = Product().m_syslog;
    y.m_enabled = 1;
    y.m_format = 0;
    y.m_protocol = 1;
    // The largest 16-bit number and, below, 0. Ports become text on the compatible side, so these
    // must read "65535" and "0"; the 0 may not turn into an empty string.
    y.m_primaryPort = 65535;
    y.m_secondaryPort = 0;
    SetText(y.m_secondaryServer, "10.0.0.7");
    y.m_useSecondary = 1;
    y.m_connectionLifetime = 600;
    y.m_reconnectDelay = 15;
    // These marks are set inside the syslog record, member by member, so each leaf has flags of
    // its own, unlike the removable drives, whose leaves share one mark.
    Mark(y, y.m_primaryPort, true, false);
    Mark(y, y.m_secondaryServer, false, true);
    const Settings s = ReadSettings();
    const auto& r = s.syslogReports;
    EXPECT_TRUE(r.enabled.value);
    EXPECT_FALSE(r.removeLocalCopies.value);
    EXPECT_EQ(static_cast<std::uint32_t>(r.format.value), 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(r.protocol.value), 1u);
    EXPECT_TRUE(r.primaryServer.value.empty());
    EXPECT_EQ(Utf8(r.primaryPort.value), "65535");
    EXPECT_EQ(FlagsOf(r.primaryPort), kMandatory);
    EXPECT_EQ(Utf8(r.secondaryServer.value), "10.0.0.7");
    EXPECT_EQ(FlagsOf(r.secondaryServer), kLocked);
    EXPECT_EQ(Utf8(r.secondaryPort.value), "0");
    EXPECT_TRUE(r.useSecondary.value);
    EXPECT_EQ(r.connectionLifetime.value, 600u);
    EXPECT_EQ(r.reconnectAttemptDelay.value, 15u);
    EXPECT_EQ(FlagsOf(r.reconnectAttemptDelay), kNone);
}

TEST_F(AppSettingsAreasTest, LimitPairsReadBothHalvesWithThePairsFlags) {
    ProductSettings& p = Product();
    // A pair is the switch followed by its number: {0, 30} is off with 30 kept, and {3, 14}
    // further down is on, since the switch half only has to be non-zero.
    p.m_reportLimits.m_storePeriodLimit = {0, 30};
    p.m_reportLimits.m_fileSizeLimit = {1, 1024};
    Mark(p.m_reportLimits, p.m_reportLimits.m_fileSizeLimit, true, false);
    p.m_backupStorePeriod = {3, 14};
    p.m_backupSizeLimit = {1, 500};
    Mark(p, p.m_backupSizeLimit, false, true);
    const Settings s = ReadSettings();
    // The number is read although the limit is off.
    EXPECT_FALSE(s.reports.limitMaxStorePeriod.enabled.value);
    EXPECT_EQ(s.reports.limitMaxStorePeriod.period.value, 30u);
    EXPECT_TRUE(s.reports.limitMaxFileSize.enabled.value);
    EXPECT_EQ(s.reports.limitMaxFileSize.size.value, 1024u);
    EXPECT_EQ(FlagsOf(s.reports.limitMaxFileSize.enabled), kMandatory);
    EXPECT_EQ(FlagsOf(s.reports.limitMaxFileSize.size), kMandatory);
    // The store period lies in the same record as the marked file size limit but has no mark
    // itself, so the flags may not spread from one pair to the other.
    EXPECT_EQ(FlagsOf(s.reports.limitMaxStorePeriod.period), kNone);
    EXPECT_TRUE(s.backupStorage.limitMaxStorePeriod.enabled.value);
    EXPECT_EQ(s.backupStorage.limitMaxStorePeriod.period.value, 14u);
    EXPECT_EQ(FlagsOf(s.backupStorage.limitMaxStorageSize.enabled), kLocked);
    EXPECT_EQ(FlagsOf(s.backupStorage.limitMaxStorageSize.size), kLocked);
    EXPECT_EQ(s.backupStorage.limitMaxStorageSize.size.value, 500u);
}

TEST_F(AppSettingsAreasTest, QuarantineLimitsReplaceTheDefaultsUnchanged) {
    // Pins the structure's own defaults first. Without the 90 known here, the 0 read at the end
    // would not prove that the product's value replaced it.
    EXPECT_EQ(Settings{}.quarantineStorage.quarantineLimitMB.value, 200u);
    EXPECT_EQ(Settings{}.quarantineStorage.quarantineWarningThresholdPercent.value, 90u);
    ProductQuarantineLimits& q = Product().m_quarantineLimits;
    q.m_useLimit = 1;
    // This is 4294967301 and needs more than 32 bits. Cut to 32 bits it would read as 5, so the
    // comparison below catches a narrowing on the way.
    q.m_limitMb = 0x1'0000'0005ull;
    q.m_warningThresholdPercent = 0;
    Mark(q, q.m_limitMb, true, true);
    const Settings s = ReadSettings();
    EXPECT_TRUE(s.quarantineStorage.quarantineUseLimit.value);
    EXPECT_EQ(s.quarantineStorage.quarantineLimitMB.value, 0x1'0000'0005ull);
    EXPECT_EQ(FlagsOf(s.quarantineStorage.quarantineLimitMB), kBoth);
    EXPECT_EQ(s.quarantineStorage.quarantineWarningThresholdPercent.value, 0u);
    EXPECT_EQ(FlagsOf(s.quarantineStorage.quarantineWarningThresholdPercent), kNone);
}

TEST_F(AppSettingsAreasTest, SupportLinksKeepTheirOrderAndEmptyTexts) {
    ProductSupportInfo& info = Product().m_supportInfo;
    SetText(info.m_description, "Call the help desk");
    // One full link, one without an address and one without a tip text. Incomplete links may be
    // neither dropped nor moved, so the positions checked below follow this order.
    for (const auto& [url, tip] : {std::pair{"https://help.example/a", "first"}, {"", "no address"},
                                   {"https://help.example/c", ""}}) {
        ProductSupportLink link;
        SetText(link.m_url, url);
        SetText(link.m_tipText, tip);
        ASSERT_EQ(info.m_links.push_back(link), tessel::errOK);
    }
    // The mark covers the list as one member. The single links carry plain texts without flags,
    // and the description beside the list stays unmarked.
    Mark(info, info.m_links, false, true);
    const Settings s = ReadSettings();
    EXPECT_EQ(Utf8(s.support.description.value), "Call the help desk");
    EXPECT_EQ(FlagsOf(s.support.description), kNone);
    EXPECT_EQ(FlagsOf(s.support.links), kLocked);
    const auto& links = s.support.links.value;
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(Utf8(links[0].url), "https://help.example/a");
    EXPECT_EQ(Utf8(links[0].tipText), "first");
    EXPECT_TRUE(links[1].url.empty());
    EXPECT_EQ(Utf8(links[1].tipText), "no address");
    EXPECT_EQ(Utf8(links[2].url), "https://help.example/c");
    EXPECT_TRUE(links[2].description.empty());
}

}  // namespace
}  // namespace threat_test
