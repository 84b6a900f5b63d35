// The disk protection task over "BitlockerProtection": mode, restarts and the time until which
// the protection stays off.
#include <gtest/gtest.h>

#include "converters/control/bitlocker_protection_settings_converter.h"
#include "encryption_fixture.h"
#include "schema/gen/schema/encryption.h"

namespace encryption_test {
namespace {

using Converter = pex::BitlockerProtectionSettingsConverter;
using Settings = pex::BitlockerProtection::Settings;
namespace bp = pex::BitlockerProtection;
// A compatible time is moved by this much and then multiplied by ten to give the product time: 1
// becomes 504911232000000001 and then 5049112320000000010, which still fits 64 bits.
constexpr std::uint64_t kShift = 504911232000000000ull;

class ProtectionTaskTest : public EncryptionTest {
protected:
    ProtectionTaskTest() {
        cBitlockerProtectionTask t;
        FillProtectionTask(t);
        AddScanProfile("BitlockerProtection", "bitlocker_protection", t.object());
    }
    // Refers to the stored record itself, so a change made through it is what the next Read sees.
    // The profile must hold this record type, since the pointer is dereferenced at once.
    cBitlockerProtectionTask& Stored() { return *SettingsOf<cBitlockerProtectionTask>("BitlockerProtection"); }
};

TEST_F(ProtectionTaskTest, ReadsTheFourRowsWithTheirFlags) {
    const Settings s = Read<Converter>();
    EXPECT_EQ(U(s.mode), 1u);
    EXPECT_EQ(FlagsOf(s.mode), kLocked);
    EXPECT_EQ(s.rebootCount.value, 3u);
    EXPECT_TRUE(s.disableProtectionUntil.value);  // 3
    EXPECT_EQ(s.disableProtectionUntilTime.value.value(), ~std::uint64_t{0});
    EXPECT_EQ(FlagsOf(s.disableProtectionUntilTime), kNone);
}

TEST_F(ProtectionTaskTest, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
    // The filled record holds 3 as its switch, which reads as true. Applying that boolean stores
    // 1, so the record's word changes although the structure read from it stays the same.
    EXPECT_EQ(Stored().m_bDisableUntil, 1u);
}

TEST_F(ProtectionTaskTest, WritesEachRowWithItsOwnFlagsAndConvertsTheTime) {
    // The values 0 and all ones are carried over as they stand, without shift or factor; 1 is the
    // smallest value that goes through the arithmetic.
    const struct {
        std::uint64_t compatible;
        std::uint64_t product;
    } times[] = {{0, 0}, {~std::uint64_t{0}, ~std::uint64_t{0}}, {1, (1 + kShift) * 10}};
    for (const auto& c : times) {
        SCOPED_TRACE(c.compatible);
        Settings s{};
        // After the value come mandatory and then locked, as the flag checks below show.
        // Neighbouring rows get different pairs, so flags taken from the next row would be
        // noticed.
        s.mode = {bp::ProtectionSwitchMode{0}, true, false};
        s.rebootCount = {7, false, true};
        s.disableProtectionUntil = {false, true, true};
        s.disableProtectionUntilTime = {zul::datetime_t::FromValue(c.compatible), true, false};
        Apply<Converter>(s);
        const cBitlockerProtectionTask& t = Stored();
        EXPECT_EQ(t.m_nMode, 0u);
        EXPECT_EQ(FlagsOf(t, t.m_nMode), kMandatory);
        EXPECT_EQ(t.m_nRebootCount, 7u);
        EXPECT_EQ(FlagsOf(t, t.m_nRebootCount), kLocked);
        EXPECT_EQ(t.m_bDisableUntil, 0u);
        EXPECT_EQ(FlagsOf(t, t.m_bDisableUntil), kBoth);
        EXPECT_EQ(product::DisableUntilTimeOf(t), c.product);
        EXPECT_EQ(FlagsOf(t, t.m_abyDisableUntilTime), kMandatory);
        EXPECT_EQ(Read<Converter>().disableProtectionUntilTime.value.value(), c.compatible);
    }
}

TEST_F(ProtectionTaskTest, AModeOutsideTheTableFailsAndApplyingWritesNothing) {
    Stored().m_nMode = 2;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
    // The record must be valid again before the next Read, or that Read would throw for the stored
    // 2 and the apply would never be tried.
    Stored().m_nMode = 1;
    Settings s = Read<Converter>();
    s.mode.value = bp::ProtectionSwitchMode{2};
    s.rebootCount.value = 9;
    auto store = StoreFor<Converter>();
    EXPECT_THROW(Converter::ApplySettings(s, *store), zul::CheckFailedException);
    EXPECT_EQ(Stored().m_nRebootCount, 3u);
}

TEST_F(ProtectionTaskTest, AMissingOrForeignRecordFailsInBothDirections) {
    cFdeAccountsTaskSettings other;
    ASSERT_EQ(tessel.SetSettings("BitlockerProtection", *other.object()), 0u);
    const auto read = threat_test::CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_EQ(read.file, "bitlocker_protection_settings_converter");
    auto store = StoreFor<Converter>();
    const auto apply = threat_test::CheckFailureOf([&] { Converter::ApplySettings(Settings{}, *store); });
    EXPECT_TRUE(apply.thrown);
    // Different lines show that reading and applying each make their own check of the record. Each
    // also files a report, hence the count of two.
    EXPECT_NE(read.line, apply.line);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace encryption_test
