// The row kinds of the converter toolkit over a real product record (the AMSI settings record),
// with a compatible side of the test's own: what each kind reads and writes, and which flags a
// shared product field ends with.
#include <gtest/gtest.h>

#include <cstdint>

#include "converters/common/field_rows.h"
#include "product/threat/protection_records.h"
#include "threat_scan_fixture.h"

namespace threat_test {
namespace {

using pex::bool_t;
using pex::PolicyValue;

struct Limits {
    PolicyValue<bool_t> on;
    PolicyValue<std::int32_t> megabytes;
};
struct Compat {
    PolicyValue<bool_t> archives;
    PolicyValue<bool_t> office;
    Limits limits;
    PolicyValue<std::int64_t> packages;
    PolicyValue<bool_t> modeBit;
    PolicyValue<bool_t> modeOtherBit;
};

constexpr pex::FieldRows kRows{
    pex::StoredByteRow{&Compat::archives, &cAmsiSettings::m_bScanArchives},
    pex::SwitchRow{&Compat::office, &cAmsiSettings::m_bScanOffice},
    pex::CompatPartRows{&Compat::limits,
                        pex::FieldRows{pex::LimitRow{&Limits::on, &Limits::megabytes, &cAmsiSettings::m_sizeLimit}}},
    pex::NumberRow{&Compat::packages, &cAmsiSettings::m_bScanInstallPackages},
    // Two bits of one word: the word ends with the last row's flags.
    pex::BitRow{&Compat::modeBit, &cAmsiSettings::m_nWorkMode, 0x4u},
    pex::BitRow{&Compat::modeOtherBit, &cAmsiSettings::m_nWorkMode, 0x1u},
};

using FieldRowsTest = ThreatScanTest;

TEST_F(FieldRowsTest, EachKindReadsItsFieldWithTheFieldsFlags) {
    cAmsiSettings record;
    record.m_bScanArchives = 2;
    record.m_bScanOffice = 5;
    record.m_sizeLimit = {1u, 300u};
    record.m_bScanInstallPackages = 0xfffffffeu;
    record.m_nWorkMode = 0x4u | 0x10u;
    MarkField(record, record.m_sizeLimit, kMandatory);
    MarkField(record, record.m_nWorkMode, kLocked);
    Compat out{};
    pex::ReadRows(kRows, pex::RecordFields(record), out);
    EXPECT_EQ(out.archives.value.Byte(), 2u);
    EXPECT_TRUE(out.office.value);
    EXPECT_EQ(out.office.value.Byte(), 1u);
    EXPECT_TRUE(out.limits.on.value);
    EXPECT_EQ(out.limits.megabytes.value, 300);
    EXPECT_EQ(FlagsOf(out.limits.on), kMandatory);
    EXPECT_EQ(FlagsOf(out.limits.megabytes), kMandatory);
    EXPECT_EQ(out.packages.value, 0xfffffffe);
    EXPECT_TRUE(out.modeBit.value);
    EXPECT_FALSE(out.modeOtherBit.value);
    EXPECT_EQ(FlagsOf(out.modeOtherBit), kLocked);
}

TEST_F(FieldRowsTest, TheApplyWritesInRowOrderAndKeepsTheWordsOtherBits) {
    cAmsiSettings record;
    record.m_nWorkMode = 0x10u | 0x4u;
    Compat in{};
    in.archives = {bool_t::FromByte(2), true, true};
    in.office = {true, false, false};
    in.limits = {{false, false, true}, {7, true, false}};
    in.packages = {9, false, false};
    in.modeBit = {false, true, false};
    in.modeOtherBit = {true, false, true};
    pex::ApplyRows(kRows, in, pex::RecordFieldsToWrite(record));
    EXPECT_EQ(record.m_bScanArchives, 2u);
    EXPECT_EQ(FlagsOf(record, record.m_bScanArchives), kBoth);
    EXPECT_EQ(record.m_bScanOffice, 1u);
    EXPECT_EQ(record.m_sizeLimit[0], 0u);
    EXPECT_EQ(record.m_sizeLimit[1], 7u);
    // The pair is one field: the switch gives its flags.
    EXPECT_EQ(FlagsOf(record, record.m_sizeLimit), kLocked);
    EXPECT_EQ(record.m_bScanInstallPackages, 9u);
    EXPECT_EQ(record.m_nWorkMode, 0x10u | 0x1u);
    EXPECT_EQ(FlagsOf(record, record.m_nWorkMode), kLocked);

    Compat back{};
    pex::ReadRows(kRows, pex::RecordFields(record), back);
    EXPECT_EQ(back.archives.value.Byte(), 2u);
    EXPECT_EQ(back.limits.megabytes.value, 7);
    EXPECT_FALSE(back.modeBit.value);
    EXPECT_TRUE(back.modeOtherBit.value);
    // The first bit's own flags did not survive: its word took the last row's.
    EXPECT_EQ(FlagsOf(back.modeBit), kLocked);
}

}  // namespace
}  // namespace threat_test
