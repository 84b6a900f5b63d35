// The EDR kind over the "Edr" profile and, with the "EdrCalivar" edition, the "Killchain" task.
#include <gtest/gtest.h>

#include "converters/detection/edr_settings_converter.h"
#include "product/detection/connector_records.h"
#include "product/detection/edr_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/edr.h"

namespace threat_test {
namespace {

using Converter = pex::EdrSettingsConverter;
using Settings = pex::Edr::Settings;

// Starts each test with the "Edr" profile alone; the edition and the killchain task are added by
// the tests that need them, since the edition decides whether the task is looked at.
class EdrTest : public ThreatScanTest {
protected:
    EdrTest() {
        ProductEdrSettings edr;
        edr.m_cloudSandbox.m_enabled = 1;
        edr.m_extendedIocScan = 1;
        // The two switches get different flags, one mandatory and one locked, and are marked on
        // the record that directly holds the field. Flags taken from the wrong record or swapped
        // would therefore show.
        Mark(edr.m_cloudSandbox, edr.m_cloudSandbox.m_enabled, true, false);
        Mark(edr, edr.m_extendedIocScan, false, true);
        AddScanProfile("Edr", "edr", edr.object()).m_enabled = 1;
    }
    // With rightType false the profile keeps its name and task type but holds a cloud sandbox
    // record, so finding it works and getting killchain settings from it fails.
    void AddKillchain(bool rightType = true) {
        ProductKillchainSettings killchain;
        ProductCloudSandboxSettings other;
        AddScanProfile("Killchain", "antimalware.killchain.killchain_task",
                       rightType ? killchain.object() : other.object())
            .m_enabled = 1;
    }
    // The tests need just the presence of this profile, so the type of its record is arbitrary.
    void AddCalivar() {
        ProductKillchainSettings any;
        AddScanProfile("EdrCalivar", "edr_calivar", any.object());
    }
    ProductEdrSettings& Stored() { return *SettingsOf<ProductEdrSettings>("Edr"); }
};

TEST_F(EdrTest, ReadsTheSwitchesWithTheFlagsOfTheRecordThatHoldsThem) {
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_TRUE(s.cloudSandboxSettings.enabled.value);
    EXPECT_EQ(FlagsOf(s.cloudSandboxSettings.enabled), kMandatory);
    EXPECT_TRUE(s.enabledExtendedIocScan.value);
    EXPECT_EQ(FlagsOf(s.enabledExtendedIocScan), kLocked);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(EdrTest, WithoutTheEditionKillchainIsNeitherReadNorWritten) {
    AddKillchain(false);  // of another type: it would fail if it were looked at
    Settings s = Read<Converter>();
    // The order is value, mandatory, locked. The two settings get different flag pairs so that a
    // mix-up between the profile's state and the sandbox switch is caught.
    s.enabled = {false, true, true};
    s.cloudSandboxSettings.enabled = {false, false, true};
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("Edr").m_enabled, 0u);
    EXPECT_EQ(FlagsOf(DataOf("Edr"), DataOf("Edr").m_enabled), kBoth);
    EXPECT_EQ(Stored().m_cloudSandbox.m_enabled, 0u);
    EXPECT_EQ(FlagsOf(Stored().m_cloudSandbox, Stored().m_cloudSandbox.m_enabled), kLocked);
    // Still 1 although the applied state was off: without the edition the write must pass this
    // profile by.
    EXPECT_EQ(DataOf("Killchain").m_enabled, 1u);
}

TEST_F(EdrTest, WithTheEditionKillchainFollowsTheEnabledStateAndItsFlags) {
    AddCalivar();
    AddKillchain();
    Settings s = Read<Converter>();
    s.enabled = {false, true, false};
    Apply<Converter>(s);
    // The same value and flags must land in both profiles, as one setting drives the two.
    for (const char* name : {"Edr", "Killchain"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DataOf(name).m_enabled, 0u);
        EXPECT_EQ(FlagsOf(DataOf(name), DataOf(name).m_enabled), kMandatory);
    }
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(Read<Converter>()));
}

TEST_F(EdrTest, WithTheEditionAKillchainOfAnotherTypeFailsBothWays) {
    AddCalivar();
    AddKillchain(false);
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_EQ(read.file, "edr_settings_converter");
    EXPECT_EQ(read.message, "Failed to get Killchain task settings");
    Settings s{};
    s.enabledExtendedIocScan.value = false;
    auto store = StoreFor<Converter>();
    // Calls ApplySettings directly on a prepared store, so that the failure caught is the
    // converter's own.
    const CheckFailure apply = CheckFailureOf([&] { Converter().ApplySettings(s, *store); });
    EXPECT_EQ(apply.message, "Failed to get Killchain task settings");
    // The messages are equal, so the differing line is what shows that reading and applying each
    // have their own check.
    EXPECT_NE(apply.line, read.line);
    // One report from the read and one from the apply.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

// Covers the setup without the edition; the comparison as JSON takes in the whole structure, not
// chosen fields.
TEST_F(EdrTest, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

}  // namespace
}  // namespace threat_test
