// Read, apply, read over the application-settings and control kinds whose plain fields are rows,
// with every row-mapped field away from what the stored default profile reads. The members that
// stay code (lists, bit words, whole-member flags, secrets) keep their defaults here; their own
// tests cover them.
#include "converters/control/bitlocker_protection_settings_converter.h"
#include "field_rows_round_trip.h"
#include "product/control/encryption_records.h"
#include "schema/gen/schema/encryption.h"

namespace threat_test {
namespace {

TEST_F(FieldRowsRoundTripTest, BitlockerProtection) {
    cBitlockerProtectionTask record;
    AddScanProfile("BitlockerProtection", "bitlocker_protection", record.object());
    pex::BitlockerProtection::Settings s{};
    s.mode = {pex::BitlockerProtection::ProtectionSwitchMode{1}, true, false};
    s.rebootCount = {7u, false, true};
    s.disableProtectionUntil = {true, true, true};
    s.disableProtectionUntilTime = {zul::datetime_t::FromValue(0x0123456789abull), true, false};
    ExpectRoundTrip<pex::BitlockerProtectionSettingsConverter>(s);
}

}  // namespace
}  // namespace threat_test
