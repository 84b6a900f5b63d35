// The four small detection kinds: remediation engine, MDR, keyboard authorization and exploit
// prevention.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "converters/detection/exploit_prevention_settings_converter.h"
#include "converters/detection/keyboard_authorization_settings_converter.h"
#include "converters/detection/mdr_settings_converter.h"
#include "converters/detection/remediation_engine_settings_converter.h"
#include "product/detection/detection_switch_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace threat_test {
namespace {

using Exploit = pex::ExploitPreventionSettingsConverter;
using Keyboard = pex::KeyboardAuthorizationSettingsConverter;
using Mdr = pex::MDRSettingsConverter;
using Remediation = pex::RemediationEngineSettingsConverter;

// Only exploit prevention has helpers here, as two tests share its record; the other kinds build
// their records inside the tests. Read and Apply come from the base fixture and are given the
// converter under test as a template argument.
class DetectionSwitchKindsTest : public ThreatScanTest {
protected:
    // Takes raw product numbers, so a test can store values that the converter would not write
    // itself, such as a protection of 5. The action is marked mandatory, the protection is left
    // unmarked.
    void AddExploit(std::uint32_t action, std::uint32_t protection) {
        ProductExploitPreventionSettings s;
        s.m_action = action;
        s.m_systemProcessesMemoryProtection = protection;
        Mark(s, s.m_action, true, false);
        AddScanProfile("ExploitPrevention", "exploit_prevention", s.object()).m_enabled = 1;
    }
    // Gives the record itself, not a copy, so a test can change a stored value in place between
    // two reads. The profile must have been added before.
    ProductExploitPreventionSettings& StoredExploit() {
        return *SettingsOf<ProductExploitPreventionSettings>("ExploitPrevention");
    }
};

TEST_F(DetectionSwitchKindsTest, ExploitPreventionActionsFollowTheirTable) {
    struct ReadCase {
        std::uint32_t product;
        // An empty value means that the product action has no counterpart and the read must fail.
        std::optional<std::uint32_t> compatible;
    };
    AddExploit(4, 5);
    // Product action 4 reads as 0 and 1 reads as 1; 0, 2 and 3 are refused instead of being mapped
    // to a default.
    for (const ReadCase c : {ReadCase{4, 0}, ReadCase{1, 1}, ReadCase{0, {}}, ReadCase{2, {}}, ReadCase{3, {}}}) {
        StoredExploit().m_action = c.product;
        // The checks inside the lambda run only if the read returns. Should a refused action be
        // read after all, 99 makes the comparison fail as well.
        const CheckFailure failure = CheckFailureOf([&] {
            const auto s = Read<Exploit>();
            EXPECT_EQ(static_cast<std::uint32_t>(s.action.value), c.compatible.value_or(99)) << c.product;
            EXPECT_EQ(FlagsOf(s.action), kMandatory);
            // The stored protection is 5, so any value but zero has to count as on, not just 1.
            EXPECT_TRUE(s.enableSystemProcessesMemoryProtection.value);
        });
        EXPECT_EQ(failure.thrown, !c.compatible.has_value()) << c.product;
    }
}

TEST_F(DetectionSwitchKindsTest, ExploitPreventionWritesActionFourAndProtectionOne) {
    // Starts from action 1 and protection 5, so both numbers must change for the checks after the
    // apply to hold.
    AddExploit(1, 5);
    auto s = Read<Exploit>();
    s.action = {pex::ExploitPrevention::Action{0}, false, true};
    Apply<Exploit>(s);
    EXPECT_EQ(StoredExploit().m_action, 4u);
    // The switch passes through a boolean, so the 5 that was read as true is written back as 1.
    EXPECT_EQ(StoredExploit().m_systemProcessesMemoryProtection, 1u);
    EXPECT_EQ(FlagsOf(StoredExploit(), StoredExploit().m_action), kLocked);
    EXPECT_EQ(Json<Exploit>(s), Json<Exploit>(Read<Exploit>()));

    // Action 2 has no product value: the switch is already written, the record is not.
    s.enabled.value = false;
    s.action.value = pex::ExploitPrevention::Action{2};
    s.enableSystemProcessesMemoryProtection.value = false;
    // The test holds the store itself in order to look at what the failed apply left in it.
    auto store = StoreFor<Exploit>();
    EXPECT_TRUE(CheckFailureOf([&] { Exploit::ApplySettings(s, *store); }).thrown);
    const auto* loaded = tessel::RecordCast<ProductExploitPreventionSettings>(
        (*store)[zul::string8_t("ExploitPrevention")].m_data.settings());
    // The profile switch went from 1 to 0 before the action was converted and the exception was
    // thrown.
    EXPECT_EQ((*store)[zul::string8_t("ExploitPrevention")].m_data.m_enabled, 0u);
    EXPECT_EQ(loaded->m_action, 4u);
    // The settings ask for protection off, yet the 1 of the earlier apply is still there: the
    // action is converted before any field of the record changes.
    EXPECT_EQ(loaded->m_systemProcessesMemoryProtection, 1u);
}

TEST_F(DetectionSwitchKindsTest, MdrKeepsItsSwitchInTheSettingsRecord) {
    ProductMdrSettings s;
    // Both this switch and the profile's are 1 at first, so the read alone cannot tell them apart;
    // only after the apply do they differ.
    s.m_enabled = 1;
    s.m_configuration.push_back(0x7b);
    s.m_configuration.push_back(0x7d);
    Mark(s, s.m_configuration, false, true);
    AddScanProfile("MDR", "mdr", s.object()).m_enabled = 1;
    auto read = Read<Mdr>();
    EXPECT_TRUE(read.enabled.value);
    EXPECT_EQ(read.configuration.value.size(), 2u);
    EXPECT_EQ(FlagsOf(read.configuration), kLocked);

    read.enabled = {false, true, true};
    // An empty configuration has to replace the two stored bytes, not to count as no change.
    read.configuration.value.clear();
    Apply<Mdr>(read);
    const ProductMdrSettings& stored = *SettingsOf<ProductMdrSettings>("MDR");
    EXPECT_EQ(stored.m_enabled, 0u);
    EXPECT_EQ(FlagsOf(stored, stored.m_enabled), kBoth);
    EXPECT_EQ(stored.m_configuration.size(), 0u);
    EXPECT_EQ(DataOf("MDR").m_enabled, 1u);  // the profile's switch is not MDR's
    // With the record's switch at 0 and the profile's at 1, equal structures also prove that the
    // read takes the record's switch.
    EXPECT_EQ(Json<Mdr>(read), Json<Mdr>(Read<Mdr>()));
}

TEST_F(DetectionSwitchKindsTest, KeyboardAuthorizationPassesItsNumbersUnchanged) {
    ProductKeyboardAuthorizationSettings s;
    s.m_enableVirtualKeyboard = 1;
    // Zero and the largest 32-bit value are the ends of the range; either would show a clamp or a
    // special meaning given to it.
    s.m_usbMaxAttempts = 0;
    s.m_usbTimeout = 0xFFFFFFFFu;
    AddScanProfile("KeyboardAuthorization", "keyboard_authorization", s.object());
    auto read = Read<Keyboard>();
    // The profile's switch was not set here, and the virtual keyboard switch being 1 does not turn
    // the kind on.
    EXPECT_FALSE(read.enabled.value);
    EXPECT_TRUE(read.enableVirtualKeyboard.value);
    EXPECT_EQ(read.usbDeviceAuthorizationMaxAttempts.value, 0u);
    EXPECT_EQ(read.usbDeviceAuthorizationTimeout.value, 0xFFFFFFFFu);
    read.enableBarcodeAuthorization = {true, true, false};
    // Moves the attempts from one end of the range to the other, so the write direction is tested
    // for clamping too.
    read.usbDeviceAuthorizationMaxAttempts.value = 0xFFFFFFFFu;
    Apply<Keyboard>(read);
    const auto& stored = *SettingsOf<ProductKeyboardAuthorizationSettings>("KeyboardAuthorization");
    EXPECT_EQ(stored.m_enableBarcodeAuthorization, 1u);
    EXPECT_EQ(FlagsOf(stored, stored.m_enableBarcodeAuthorization), kMandatory);
    EXPECT_EQ(stored.m_usbMaxAttempts, 0xFFFFFFFFu);
    EXPECT_EQ(Json<Keyboard>(read), Json<Keyboard>(Read<Keyboard>()));
}

TEST_F(DetectionSwitchKindsTest, RemediationEngineNeedsNoSettingsRecord) {
    ProductMdrSettings other;  // a record of another type is never looked at
    AddScanProfile("RemediationEngine", "remediation_engine", other.object()).m_enabled = 1;
    auto read = Read<Remediation>();
    EXPECT_TRUE(read.enabled.value);
    read.enabled = {false, false, true};
    // Both the switch and its flags travel through the profile data alone, which is why the
    // foreign record does no harm.
    Apply<Remediation>(read);
    EXPECT_EQ(DataOf("RemediationEngine").m_enabled, 0u);
    EXPECT_EQ(FlagsOf(Read<Remediation>().enabled), kLocked);
    // No report at all shows that the record's type is not even checked, unlike in the other three
    // kinds.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(DetectionSwitchKindsTest, ASettingsRecordOfAnotherTypeFailsBothWays) {
    // The records are crossed over: the MDR record sits under two other kinds, and the exploit
    // prevention record under MDR. Each is a valid record, only of the wrong type.
    ProductMdrSettings mdr;
    AddScanProfile("ExploitPrevention", "exploit_prevention", mdr.object());
    AddScanProfile("KeyboardAuthorization", "keyboard_authorization", mdr.object());
    ProductExploitPreventionSettings exploit;
    AddScanProfile("MDR", "mdr", exploit.object());
    // The file name in the failure tells which converter made the check, so a failure raised
    // elsewhere would not pass for it.
    EXPECT_EQ(CheckFailureOf([&] { Read<Exploit>(); }).file, "exploit_prevention_settings_converter");
    EXPECT_EQ(CheckFailureOf([&] { Read<Keyboard>(); }).file, "keyboard_authorization_settings_converter");
    EXPECT_EQ(CheckFailureOf([&] { Read<Mdr>(); }).file, "mdr_settings_converter");
    auto store = StoreFor<Mdr>();
    EXPECT_TRUE(CheckFailureOf([&] { Mdr::ApplySettings(pex::MDR::Settings{}, *store); }).thrown);
    // Three failed reads and one failed apply give one report each.
    EXPECT_EQ(reports.CountOf("8000004b"), 4u);
}

}  // namespace
}  // namespace threat_test
