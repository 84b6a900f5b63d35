// The reading frame of the application settings over the "Product" and "TrustedZoneTask"
// profiles of the host's task manager: the profile checks, the trusted-zone switches and the
// general switches and numbers.
#include <gtest/gtest.h>

#include <string>

#include "app_settings_fixture.h"
#include "threat_check_failure.h"
#include "zul/exceptions.h"

namespace threat_test {
namespace {

constexpr char kSource[] = "compatibility_layer/sources/lib/converters/application_settings_converter";
constexpr std::int32_t kTrustedZoneLine = 49;

using AppSettingsFrameTest = AppSettingsTest;

TEST_F(AppSettingsFrameTest, WithoutTheTrustedZoneProfileItsTwoSwitchesKeepTheirDefaults) {
    ProductSettings product;
    AddProduct(product);
    const Settings s = ReadSettings();
    EXPECT_FALSE(s.operatingMode.enableAdvancedDisinfection.value);
    EXPECT_EQ(FlagsOf(s.operatingMode.enableAdvancedDisinfection), kNone);
    EXPECT_FALSE(s.performance.concedeResources.value);
    EXPECT_EQ(FlagsOf(s.performance.concedeResources), kNone);
    // Fields the read never fills keep the structure's defaults; read ones take the product's,
    // also where that is 0 or empty.
    EXPECT_TRUE(s.passwordProtection.areas.remoteConnection.value);
    EXPECT_FALSE(s.limitNotificationsInChildSession.value);
    EXPECT_EQ(FlagsOf(s.limitNotificationsInChildSession), kNone);
    EXPECT_EQ(s.performance.cpuUpperLimit.value, 0u);
    EXPECT_TRUE(s.syslogReports.primaryServer.value.empty());
    EXPECT_EQ(s.quarantineStorage.quarantineLimitMB.value, 0u);
}

TEST_F(AppSettingsFrameTest, TheTrustedZoneSwitchesComeWithTheFlagsOfTheirOwnBytes) {
    ProductSettings product;
    AddProduct(product);
    TrustedZoneSettings zone;
    zone.m_advancedDisinfection = 2;
    zone.m_concedeResources = 1;
    zone.m_flag129 = 1;
    Mark(zone, zone.m_advancedDisinfection, true, false);
    Mark(zone, zone.m_concedeResources, false, true);
    Mark(zone, zone.m_flag129, true, true);
    AddTrustedZone(zone);
    const Settings s = ReadSettings();
    EXPECT_TRUE(s.operatingMode.enableAdvancedDisinfection.value);
    EXPECT_EQ(FlagsOf(s.operatingMode.enableAdvancedDisinfection), kMandatory);
    EXPECT_TRUE(s.performance.concedeResources.value);
    EXPECT_EQ(FlagsOf(s.performance.concedeResources), kLocked);
}

TEST_F(AppSettingsFrameTest, TheGeneralSwitchesAndNumbersComeWithTheirOwnFlags) {
    ProductSettings product;
    product.m_runAtStartup = 2;
    product.m_selfDefence = 1;
    product.m_remoteAdminToolsAccess = 1;
    product.m_externalManagement = 0;
    product.m_batterySafeMode = {0, 5};
    product.m_veryOldBasesPeriod = 14;
    product.m_oldBasesPeriod = 7;
    product.m_idleScan = 1;
    Mark(product, product.m_runAtStartup, true, false);
    Mark(product, product.m_remoteAdminToolsAccess, false, true);
    Mark(product, product.m_externalManagement, true, true);
    Mark(product, product.m_batterySafeMode, true, false);
    Mark(product, product.m_oldBasesPeriod, false, true);
    AddProduct(product);
    const Settings s = ReadSettings();
    EXPECT_TRUE(s.operatingMode.runAtSystemStartup.value);
    EXPECT_EQ(FlagsOf(s.operatingMode.runAtSystemStartup), kMandatory);
    EXPECT_TRUE(s.selfDefense.enableSelfDefence.value);
    EXPECT_EQ(FlagsOf(s.selfDefense.enableSelfDefence), kNone);
    // A granted access still reads as not granted; only its flags travel.
    EXPECT_FALSE(s.selfDefense.allowAccessForRemoteAdminTools.value);
    EXPECT_EQ(FlagsOf(s.selfDefense.allowAccessForRemoteAdminTools), kLocked);
    EXPECT_FALSE(s.selfDefense.enableExternalManagement.value);
    EXPECT_EQ(FlagsOf(s.selfDefense.enableExternalManagement), kBoth);
    // The pair's number alone does not switch the mode on.
    EXPECT_FALSE(s.performance.enableBatterySafeMode.value);
    EXPECT_EQ(FlagsOf(s.performance.enableBatterySafeMode), kMandatory);
    EXPECT_EQ(s.basesValidity.veryOldBasesPeriod.value, 14u);
    EXPECT_EQ(s.basesValidity.oldBasesPeriod.value, 7u);
    EXPECT_EQ(FlagsOf(s.basesValidity.oldBasesPeriod), kLocked);
    EXPECT_TRUE(s.backgroundScan.enableIdleScan.value);
    // The performance switches the product does not carry stay off and unflagged.
    EXPECT_FALSE(s.performance.enableGamingMode.value);
    EXPECT_EQ(FlagsOf(s.performance.enableGamingMode), kNone);

    SettingsOf<ProductSettings>("Product")->m_batterySafeMode = {1, 0};
    EXPECT_TRUE(ReadSettings().performance.enableBatterySafeMode.value);
}

TEST_F(AppSettingsFrameTest, ReadingTwiceGivesEqualStructures) {
    ProductSettings product;
    product.m_selfDefence = 1;
    product.m_veryOldBasesPeriod = 3;
    Mark(product, product.m_selfDefence, true, true);
    AddProduct(product);
    TrustedZoneSettings zone;
    zone.m_concedeResources = 1;
    AddTrustedZone(zone);
    EXPECT_EQ(Json<Converter>(ReadSettings()), Json<Converter>(ReadSettings()));
}

TEST_F(AppSettingsFrameTest, AProductProfileOfAnotherRecordFailsBeforeTheTrustedZoneIsLookedAt) {
    TrustedZoneSettings zone;
    AddScanProfile("Product", "Product", zone.object());
    ProductSettings wrong;
    AddScanProfile("TrustedZoneTask", "trusted_zone_task", wrong.object());
    // The store itself refuses a record of another type for the profile; the trusted zone's
    // check is never reached.
    const CheckFailure failure = CheckFailureOf([&] { ReadSettings(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.line, kTrustedZoneLine);
}

TEST_F(AppSettingsFrameTest, AWrongTrustedZoneRecordFailsAtItsOwnSiteThoughTheProductIsRight) {
    ProductSettings product;
    AddProduct(product);
    ProductSettings wrong;
    AddScanProfile("TrustedZoneTask", "trusted_zone_task", wrong.object());
    const CheckFailure failure = CheckFailureOf([&] { ReadSettings(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, kSource);
    EXPECT_EQ(failure.line, kTrustedZoneLine);
}

TEST_F(AppSettingsFrameTest, AProductProfileWithoutSettingsEndsTheRead) {
    AddScanProfile("Product", "Product", nullptr);
    TrustedZoneSettings zone;
    AddTrustedZone(zone);
    const CheckFailure failure = CheckFailureOf([&] { ReadSettings(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.line, kTrustedZoneLine);
}

// The read functor, as the settings manager drives it, answers with the reading; applying is
// not built and leaves the product as it was.
TEST_F(AppSettingsFrameTest, TheFunctorReadsWhileApplyingStillFailsNotImplemented) {
    ProductSettings product;
    product.m_selfDefence = 1;
    AddProduct(product);
    EXPECT_TRUE(Read<Converter>().selfDefense.enableSelfDefence.value);
    EXPECT_EQ(Json<Converter>(Read<Converter>()), Json<Converter>(ReadSettings()));
    try {
        auto store = StoreFor<Converter>();
        Converter(locator.get()).ApplySettings(Settings{}, *store);
        ADD_FAILURE() << "applying answered";
    } catch (const zul::RuntimeError& e) {
        EXPECT_EQ(e.GetMessage().compare(u"Not implemented"), 0);
    }
    EXPECT_EQ(SettingsOf<ProductSettings>("Product")->m_selfDefence, 1u);
}

}  // namespace
}  // namespace threat_test
