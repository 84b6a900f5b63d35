// Read, apply, read over the detection kinds whose fields are rows, with every field away from
// what the stored default profile reads.
#include "converters/detection/exploit_prevention_settings_converter.h"
#include "converters/detection/keyboard_authorization_settings_converter.h"
#include "converters/detection/mdr_settings_converter.h"
#include "converters/detection/remediation_engine_settings_converter.h"
#include "field_rows_round_trip.h"
#include "product/detection/detection_switch_records.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace threat_test {
namespace {

TEST_F(FieldRowsRoundTripTest, RemediationEngine) {
    // No settings record is passed for this kind, so the switch and its two flags have to survive
    // the round trip without one being supplied.
    AddScanProfile("RemediationEngine", "remediation_engine", nullptr);
    pex::RemediationEngine::Settings s{};
    s.enabled = {true, false, true};
    ExpectRoundTrip<pex::RemediationEngineSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, Mdr) {
    ProductMdrSettings record;
    AddScanProfile("MDR", "mdr", record.object());
    pex::MDR::Settings s{};
    s.configuration = {{}, true, false};
    // A zero in the middle and a 0xff test that the configuration is carried as raw bytes.
    // Handling it as zero-terminated text would keep just the first of the four.
    for (const std::uint8_t byte : {0x7bu, 0x00u, 0xffu, 0x7du}) s.configuration.value.push_back(byte);
    s.enabled = {true, false, true};
    ExpectRoundTrip<pex::MDRSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, KeyboardAuthorization) {
    ProductKeyboardAuthorizationSettings record;
    AddScanProfile("KeyboardAuthorization", "keyboard_authorization", record.object());
    pex::KeyboardAuthorization::Settings s{};
    s.enabled = {true, true, false};
    s.enableVirtualKeyboard = {true, false, true};
    s.usbDeviceAuthorizationMaxAttempts = {7u, true, true};
    // 0xfffffffe is 4294967294, one below the unsigned 32-bit maximum, so the timeout must not
    // pass through a narrower or clamped signed type.
    s.usbDeviceAuthorizationTimeout = {0xfffffffeu, false, true};
    s.enableBarcodeAuthorization = {true, true, false};
    ExpectRoundTrip<pex::KeyboardAuthorizationSettingsConverter>(s);
}

TEST_F(FieldRowsRoundTripTest, ExploitPrevention) {
    ProductExploitPreventionSettings record;
    record.m_action = 4;  // the product's default action, compatible 0
    AddScanProfile("ExploitPrevention", "exploit_prevention", record.object());
    pex::ExploitPrevention::Settings s{};
    s.enabled = {true, false, true};
    // This 1 is in the settings' numbering, not the product's, where the stored 4 reads as 0.
    // Applying it therefore has to change the record.
    s.action = {pex::ExploitPrevention::Action{1}, true, false};
    s.enableSystemProcessesMemoryProtection = {true, true, true};
    // Without a set of exempt members the whole structure is compared, so a field added to this
    // kind needs a row and a value above.
    ExpectRoundTrip<pex::ExploitPreventionSettingsConverter>(s);
}

}  // namespace
}  // namespace threat_test
