/*
 * Converts a local record type to octet-based addresses and back, and checks both directions and
 * the failure paths. An accessor specialization tells the conversion templates how to read, clear
 * and fill the record, and it has to be declared before the first test that converts one. In each
 * direction the version picks which part counts: 0 is no address, 4 the 32-bit value, 6 the two
 * halves with the zone.
 */
#include "bridge/address_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "tessel_fixture.h"

namespace {

// A record shaped like the product's address record with a mask: both parts independent, the
// version choosing between them.
struct TestIpRecord {
    std::uint32_t version = 0;
    std::uint32_t v4 = 0;
    ts_zul::IpV6Halves v6;
    std::uint32_t scopeId = 0;
    cStringObj zone;
    std::uint8_t mask = 0;
};

}  // namespace

template <>
struct pex_settings_compatibility::IpAddressRecordAccess<TestIpRecord> {
    static std::uint32_t Version(const TestIpRecord& r) { return r.version; }
    static std::uint32_t IpV4(const TestIpRecord& r) { return r.v4; }
    static ts_zul::IpV6Halves IpV6(const TestIpRecord& r) { return r.v6; }
    static const cStringObj& Zone(const TestIpRecord& r) { return r.zone; }
    // Neither address setter touches scopeId, so a stale value goes away only here. The mask is
    // left as it is, because it has its own setter.
    static void Reset(TestIpRecord& r) {
        r.version = 0;
        r.v4 = 0;
        r.v6 = {};
        r.scopeId = 0;
        r.zone.assign(nullptr, tessel::cCP_UNICODE);
    }
    // Writes only the fields of version 4; leftovers of an earlier version 6 address disappear
    // only if Reset ran first.
    static void SetIpV4(TestIpRecord& r, std::uint32_t a) {
        r.version = 4;
        r.v4 = a;
    }
    static tERROR SetIpV6(TestIpRecord& r, const ts_zul::IpV6Halves& a, const zul::string16_t& zone) {
        r.version = 6;
        r.v6 = a;
        tessel::FromString16(r.zone, zone);
        return 0;
    }
    static std::uint8_t Mask(const TestIpRecord& r) { return r.mask; }
    static void SetMask(TestIpRecord& r, std::uint8_t m) { r.mask = m; }
};

namespace {

namespace pex = pex_settings_compatibility;

class AddressRecords : public tessel_test::TesselTest {
protected:
    static std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.begin(), b.end()}; }
    static std::u16string Zone(const pex::IpAddress& a) { return std::u16string(a.zoneIPv6.data(), a.zoneIPv6.size()); }
};

TEST_F(AddressRecords, IpV6WithZoneRoundTrips) {
    // This is fe80::1 with the most significant octet first. The first eight octets become the
    // high half 0xFE80000000000000 and the last eight the low half 1; IpV6Halves lists the low
    // half first.
    const std::vector<std::uint8_t> octets{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    pex::IpAddressWithMask compatible;
    compatible.octets = zul::blob_t(octets);
    compatible.zoneIPv6 = zul::string16_t(u"eth0");
    compatible.mask = 64;
    TestIpRecord record;
    record.scopeId = 9;  // reset before the conversion
    pex::ConvertFromPexIpAddressWithMask(compatible, record);
    EXPECT_EQ(record.version, 6u);
    EXPECT_EQ(record.v6, (ts_zul::IpV6Halves{1, 0xFE80000000000000ull}));
    EXPECT_EQ(Text(record.zone), "eth0");
    EXPECT_EQ(record.scopeId, 0u);
    EXPECT_EQ(record.mask, 64);

    pex::IpAddressWithMask back;
    pex::ConvertToPexIpAddressWithMask(record, back);
    EXPECT_EQ(Bytes(back.octets), octets);
    EXPECT_EQ(Zone(back), u"eth0");
    EXPECT_EQ(back.mask, 64);
}

TEST_F(AddressRecords, VersionsZeroAndFour) {
    TestIpRecord record;
    record.version = 4;
    record.v4 = 0xC0A80001u;
    // The halves and the zone are filled although the version is 4, to show that they do not leak
    // into the result.
    record.v6 = {5, 6};
    Set(record.zone, "ignored");
    const pex::IpAddress v4 = pex::ConvertToPexIpAddress(record);
    EXPECT_EQ(Bytes(v4.octets), (std::vector<std::uint8_t>{192, 168, 0, 1}));
    EXPECT_TRUE(v4.zoneIPv6.empty());

    // v4 still holds 0xC0A80001, so the empty result follows from the version alone.
    record.version = 0;
    const pex::IpAddress none = pex::ConvertToPexIpAddress(record);
    EXPECT_TRUE(none.octets.empty());
    EXPECT_TRUE(none.zoneIPv6.empty());

    // The record still carries the halves {5, 6} and the zone from above; the conversion must
    // clear them as well as set the address.
    pex::ConvertFromPexIpAddress(v4, record);
    EXPECT_EQ(record.version, 4u);
    EXPECT_EQ(record.v4, 0xC0A80001u);
    EXPECT_EQ(record.v6, ts_zul::IpV6Halves{});
    EXPECT_TRUE(record.zone.empty());
    pex::ConvertFromPexIpAddress(pex::IpAddress{}, record);
    EXPECT_EQ(record.version, 0u);
    EXPECT_EQ(record.v4, 0u);
}

TEST_F(AddressRecords, FailuresCarryTheirLinesAndMessages) {
    TestIpRecord record;
    record.version = 5;
    try {
        pex::ConvertToPexIpAddress(record);
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        // The line and the exact message, leading space included, are both part of the expected
        // behaviour.
        EXPECT_EQ(e.GetLine(), 67);
        EXPECT_EQ(std::u16string(e.GetMessage().data(), e.GetMessage().size()), u" - 5!");
    }
    pex::IpAddress odd;
    // Six octets match none of the accepted counts 0, 4 and 16.
    odd.octets = zul::blob_t(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
    try {
        pex::ConvertFromPexIpAddress(odd, record);
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 93);
        EXPECT_EQ(std::u16string(e.GetMessage().data(), e.GetMessage().size()), u" Unexpected number of octets : 6!");
    }
    // Two different places failed, and each gave one report.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
