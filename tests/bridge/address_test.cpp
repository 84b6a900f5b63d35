/*
 * Checks address conversion between numbers, octets, text and serialized bytes, for plain version
 * 4 and 6 values and for the variant that holds either or none. Most cases run a value out and
 * back, so writer and reader are held to the same form. Octets put the most significant byte
 * first, while the serialized bytes put the least significant first. The tests also fix what a
 * refused input does: which code or exception it gives, and whether the output keeps its old
 * value.
 */
#include "bridge/address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/address_serialization.h"
#include "host/report_recorder.h"
#include "zul/exceptions.h"

namespace {

using ts_zul::IpV6Halves;
using ts_zul::octets_t;
using zul::types::IpAddressVariant;
using zul::types::IpV4Address;
using zul::types::IpV6Address;

octets_t Octets(std::vector<std::uint8_t> bytes) { return octets_t(bytes); }
std::vector<std::uint8_t> Bytes(const octets_t& octets) { return {octets.begin(), octets.end()}; }
std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

std::u16string Message(const zul::Exception& e) { return std::u16string(e.GetMessage().data(), e.GetMessage().size()); }

TEST(AddressOctets, IpV4BothWays) {
    EXPECT_EQ(Bytes(ts_zul::IpV4ToOctets(0xC0A80001u)), (std::vector<std::uint8_t>{192, 168, 0, 1}));
    EXPECT_EQ(ts_zul::OctetsToIpV4(Octets({192, 168, 0, 1})), 0xC0A80001u);
    EXPECT_EQ(ts_zul::OctetsToIpV4(ts_zul::IpV4ToOctets(0xFFFFFFFFu)), 0xFFFFFFFFu);
}

TEST(AddressOctets, IpV6BothWays) {
    const std::vector<std::uint8_t> expected{32, 1, 13, 184, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The low half is the first argument, yet the octets begin with the high half: 0x20010DB8...
    // gives 32, 1, 13, 184.
    EXPECT_EQ(Bytes(ts_zul::IpV6ToOctets(1, 0x20010DB800000000ull)), expected);
    EXPECT_EQ(ts_zul::OctetsToIpV6(Octets(expected)), (IpV6Halves{1, 0x20010DB800000000ull}));
    // All sixteen bytes differ, so swapped halves or a wrong byte order cannot pass unnoticed.
    const IpV6Halves mixed{0x0102030405060708ull, 0x1112131415161718ull};
    EXPECT_EQ(ts_zul::OctetsToIpV6(ts_zul::IpV6ToOctets(mixed.low, mixed.high)), mixed);
}

// Four places fail in each of two rounds. Every call throws, eight times in all, but a place
// reports only the first time, which leaves four reports.
TEST(AddressOctets, WrongCountsThrowAtTheirLinesAndReportOncePerPlace) {
    host::ReportRecorder reports;
    for (int round = 0; round < 2; ++round) {
        try {
            ts_zul::OctetsToIpV4(Octets({1, 2, 3}));
            FAIL();
        } catch (const zul::CheckFailedException& e) {
            EXPECT_EQ(e.GetLine(), 26);
            EXPECT_STREQ(e.GetFile(), "include/components/compatibility_layer/converter_helpers");
            EXPECT_TRUE(Message(e).empty());
        }
        try {
            ts_zul::OctetsToIpV6(Octets({1, 2, 3, 4}));
            FAIL();
        } catch (const zul::CheckFailedException& e) {
            EXPECT_EQ(e.GetLine(), 45);
        }
        try {
            ts_zul::OctetsToIpAddress(Octets({1, 2, 3, 4, 5}));
            FAIL();
        } catch (const zul::CheckFailedException& e) {
            EXPECT_EQ(e.GetLine(), 106);
            EXPECT_EQ(Message(e), u"Unexpected number of octets: 5!");
        }
        // SetRaw stores a type that is neither 0, 4 nor 6, which is how the unknown-type branch is
        // reached.
        IpAddressVariant odd;
        const std::uint8_t raw[4] = {1, 2, 3, 4};
        odd.SetRaw(5, raw, 4);
        try {
            ts_zul::IpAddressToOctets(odd);
            FAIL();
        } catch (const zul::CheckFailedException& e) {
            EXPECT_EQ(e.GetLine(), 91);
            EXPECT_EQ(Message(e), u"Unknown ip type = 5");
        }
    }
    // One report of 0x8000004b per place, however often it fails.
    EXPECT_EQ(reports.CountOf("8000004b"), 4u);
}

TEST(AddressOctets, VariantsThroughOctets) {
    // No octets and a variant of type 0 stand for each other; this is not treated as a wrong
    // count.
    EXPECT_EQ(ts_zul::OctetsToIpAddress(octets_t()).type(), 0u);
    EXPECT_TRUE(ts_zul::IpAddressToOctets(IpAddressVariant()).empty());
    const IpAddressVariant v4 = ts_zul::OctetsToIpAddress(Octets({10, 0, 0, 1}));
    EXPECT_EQ(v4.type(), 4u);
    EXPECT_EQ(v4.AsIpV4().address, 0x0A000001u);
    EXPECT_EQ(Bytes(ts_zul::IpAddressToOctets(v4)), (std::vector<std::uint8_t>{10, 0, 0, 1}));
    const std::vector<std::uint8_t> six{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const IpAddressVariant v6 = ts_zul::OctetsToIpAddress(Octets(six));
    EXPECT_EQ(v6.type(), 6u);
    EXPECT_EQ(Bytes(ts_zul::IpAddressToOctets(v6)), six);
}

// A mismatched read does not throw. It returns a zero address, and the two wrong reads here,
// version 4 as 6 and none as 4, add up to a single report.
TEST(AddressOctets, ReadingAVariantAsTheOtherVersionIsReportedAndGivesZero) {
    host::ReportRecorder reports;
    const IpAddressVariant v4(IpV4Address{0x0A000001u});
    EXPECT_EQ(v4.AsIpV6().address, IpV6Halves{});
    EXPECT_EQ(IpAddressVariant().AsIpV4().address, 0u);
    EXPECT_EQ(reports.CountOf("T::version == type()"), 1u);
}

TEST(AddressText, IpV6Writer) {
    struct Case {
        IpV6Halves address;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0}, "::"},
        {{1, 0}, "::1"},
        {{1, 0xFE80000000000000ull}, "fe80::1"},
        {{0x0000000000000001ull, 0x20010DB800000000ull}, "2001:db8::1"},
        {{0x0000000100000000ull, 0x20010DB800000000ull}, "2001:db8::1:0:0"},
        // The first of two equally long runs; a single zero group stays.
        {{0x0001000000000001ull, 0x2001000000000001ull}, "2001::1:1:0:0:1"},
        {{0x0000000000000000ull, 0x0001000200030004ull}, "1:2:3:4::"},
        {{0x0005000600070008ull, 0x0001000000030004ull}, "1:0:3:4:5:6:7:8"},
        {{0x0000FFFF0A000001ull, 0}, "::ffff:10.0.0.1"},
        {{0xFFFF00000A000001ull, 0}, "::ffff:0:10.0.0.1"},
        {{0x0A000001ull, 0}, "::10.0.0.1"},
        {{0xFFFFull, 0}, "::ffff"},
        {{0x00005EFE0A000001ull, 0xFE80000000000000ull}, "fe80::5efe:10.0.0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(ts_zul::IpV6ToText(c.address)), c.text);
        IpV6Halves back;
        // The written text must parse back to the same halves, so the dotted tails are tested in
        // the parser too.
        ASSERT_EQ(ts_zul::ParseIpV6Text(c.text, std::char_traits<char>::length(c.text), back), zul::sOk) << c.text;
        EXPECT_EQ(back, c.address) << c.text;
    }
}

// Besides malformed groups, the parser refuses a zone suffix such as %eth0 and a bare version 4
// address; a caller has to handle those itself.
TEST(AddressText, IpV6ParserRefusesWhatIsNoAddress) {
    for (const char* text :
         {"", ":", ":::", "1:2:3:4:5:6:7:8:9", "12345::", "fe80::1%eth0", "g::1", "1.2.3.4", "::1::2"}) {
        // The halves {7, 7} are a marker: a refused text must leave the output untouched.
        IpV6Halves out{7, 7};
        EXPECT_EQ(ts_zul::ParseIpV6Text(text, std::char_traits<char>::length(text), out), zul::eInvalidArgument)
            << text;
        EXPECT_EQ(out, (IpV6Halves{7, 7}));
    }
}

TEST(AddressText, IpV4ParserForms) {
    struct Case {
        const char* text;
        std::size_t length;  // 0: the whole text
        zul::result_t rc;
        std::uint32_t address;
    };
    const Case cases[] = {
        {"10.0.0.1", 0, zul::sOk, 0x0A000001u},
        {"10.0.0.1:8080", 0, zul::sOk, 0x0A000001u},
        {"0x0A.010.0.1", 0, zul::sOk, 0x0A080001u},
        {"0XfF.0.0.0", 0, zul::sOk, 0xFF000000u},
        {"255.255.255.255:65535", 0, zul::sOk, 0xFFFFFFFFu},
        {"1.2.3.4\0garbage", 15, zul::sOk, 0x01020304u},
        {"1.2.3", 0, zul::eUnspecified, 0},
        {"1.2.3.4.5", 0, zul::eUnspecified, 0},
        {"256.0.0.1", 0, zul::eUnspecified, 0},
        {"08.0.0.1", 0, zul::eUnspecified, 0},
        {"0x.0.0.1", 0, zul::eUnspecified, 0},
        {"1..2.3", 0, zul::eUnspecified, 0},
        {"1.2.3.4:", 0, zul::eUnspecified, 0},
        {"1.2.3.4:65536", 0, zul::eUnspecified, 0},
        {"1.2.3.4 ", 0, zul::eUnspecified, 0},
        {"-1.2.3.4", 0, zul::eUnspecified, 0},
    };
    for (const Case& c : cases) {
        // A marker value, to show that a failed parse does not write a partly read address.
        std::uint32_t address = 0x5A5A5A5Au;
        const std::size_t length = c.length ? c.length : std::char_traits<char>::length(c.text);
        EXPECT_EQ(ts_zul::ParseIpV4Text(c.text, length, address), c.rc) << c.text;
        if (c.rc == zul::sOk)
            EXPECT_EQ(address, c.address) << c.text;
        else
            EXPECT_EQ(address, 0x5A5A5A5Au) << c.text;
    }
    // The writer uses plain decimal, whatever form the address was read from.
    EXPECT_EQ(Str(ts_zul::IpV4ToText(0x0A080001u)), "10.8.0.1");
}

TEST(AddressSerialization, ByteForms) {
    zul::blob_t bytes;
    // The blob starts longer than needed, so the write has to set the size to 5 and not append or
    // leave a tail.
    bytes.resize(40);
    ASSERT_EQ(ts_zul::WriteAddressBytes(IpAddressVariant(IpV4Address{0x0A000001u}), bytes), zul::sOk);
    // The version byte comes first, then the address from its lowest byte: 0x0A000001 becomes 1,
    // 0, 0, 10, the reverse of the octet order.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), (std::vector<std::uint8_t>{4, 1, 0, 0, 10}));
    IpAddressVariant back;
    ASSERT_EQ(ts_zul::ReadAddressBytes(bytes.data(), bytes.size(), back), zul::sOk);
    EXPECT_EQ(back, IpAddressVariant(IpV4Address{0x0A000001u}));

    // Without an address the variant still takes its version byte; with version 6 it takes 1 + 16
    // = 17 bytes.
    ASSERT_EQ(ts_zul::WriteAddressBytes(IpAddressVariant(), bytes), zul::sOk);
    EXPECT_EQ(bytes.size(), 1u);
    const IpV6Address v6{IpV6Halves{1, 0xFE80000000000000ull}};
    ASSERT_EQ(ts_zul::WriteAddressBytes(IpAddressVariant(v6), bytes), zul::sOk);
    EXPECT_EQ(bytes.size(), 17u);
    ASSERT_EQ(ts_zul::ReadAddressBytes(bytes.data(), bytes.size(), back), zul::sOk);
    EXPECT_EQ(back.AsIpV6(), v6);

    // A plain address has no version byte, so its form is 4 or 16 bytes and the reader must
    // already know the type.
    ASSERT_EQ(ts_zul::WriteAddressBytes(IpV4Address{0x01020304u}, bytes), zul::sOk);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    IpV4Address v4;
    EXPECT_EQ(ts_zul::ReadAddressBytes(bytes.data(), 3, v4), zul::eInvalidSize);
    ASSERT_EQ(ts_zul::ReadAddressBytes(bytes.data(), 4, v4), zul::sOk);
    EXPECT_EQ(v4.address, 0x01020304u);
    ASSERT_EQ(ts_zul::WriteAddressBytes(v6, bytes), zul::sOk);
    IpV6Address v6back;
    EXPECT_EQ(ts_zul::ReadAddressBytes(bytes.data(), 15, v6back), zul::eInvalidSize);
    ASSERT_EQ(ts_zul::ReadAddressBytes(bytes.data(), 16, v6back), zul::sOk);
    EXPECT_EQ(v6back, v6);
}

// The two truncated inputs are each one byte short: a version byte with 3 of 4, and with 15 of 16
// address bytes. An unknown version gives eNotSupported instead, although enough bytes for a
// version 4 address follow it.
TEST(AddressSerialization, ByteFormFailures) {
    const std::uint8_t truncatedV4[] = {4, 1, 0, 0};
    const std::uint8_t truncatedV6[] = {6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::uint8_t unknown[] = {5, 1, 2, 3, 4};
    IpAddressVariant value(IpV4Address{7});
    // With size 0 not even the version byte may be read.
    EXPECT_EQ(ts_zul::ReadAddressBytes(truncatedV4, 0, value), zul::eInvalidSize);
    EXPECT_EQ(ts_zul::ReadAddressBytes(truncatedV4, sizeof truncatedV4, value), zul::eInvalidSize);
    EXPECT_EQ(ts_zul::ReadAddressBytes(truncatedV6, sizeof truncatedV6, value), zul::eInvalidSize);
    EXPECT_EQ(ts_zul::ReadAddressBytes(unknown, sizeof unknown, value), zul::eNotSupported);
    IpAddressVariant odd;
    odd.SetRaw(5, unknown, 4);
    zul::blob_t bytes;
    EXPECT_EQ(ts_zul::WriteAddressBytes(odd, bytes), zul::eNotSupported);
}

TEST(AddressSerialization, TextForms) {
    // The old content shows that writing an empty variant replaces the text and does not just
    // leave it alone.
    zul::string8_t text("junk");
    ASSERT_EQ(ts_zul::WriteAddressText(IpAddressVariant(), text), zul::sOk);
    EXPECT_EQ(Str(text), "");

    struct Case {
        const char* text;
        zul::result_t rc;
        std::uint32_t version;
        const char* written;  // what the value writes back
    };
    // The last column is the normal form, so a port and the hexadecimal or octal spelling are lost
    // on the way back. The variant gives eUnspecified for text that fits neither version.
    const Case cases[] = {
        {"", zul::sOk, 0, ""},
        {"fe80::1", zul::sOk, 6, "fe80::1"},
        {"::", zul::sOk, 6, "::"},
        {"10.0.0.1:8080", zul::sOk, 4, "10.0.0.1"},
        {"0x0A.010.0.1", zul::sOk, 4, "10.8.0.1"},
        {"1.2.3", zul::eUnspecified, 0, nullptr},
        {"fe80::1::2", zul::eUnspecified, 0, nullptr},
        {"host.example", zul::eUnspecified, 0, nullptr},
    };
    for (const Case& c : cases) {
        IpAddressVariant value;
        EXPECT_EQ(ts_zul::ReadAddressText(c.text, std::char_traits<char>::length(c.text), value), c.rc) << c.text;
        // Refused rows have a null written text, which must not reach the string comparison below.
        if (c.rc != zul::sOk) continue;
        EXPECT_EQ(value.type(), c.version) << c.text;
        ASSERT_EQ(ts_zul::WriteAddressText(value, text), zul::sOk);
        EXPECT_EQ(Str(text), c.written);
    }
    // The literal is split because "\010" in one piece would be read as a single octal escape. The
    // array holds a zero byte and then the address.
    const char leadingZero[] =
        "\0"
        "10.0.0.1";
    // Starting from a version 4 value shows that text beginning with a zero byte counts as empty
    // and resets the variant to type 0.
    IpAddressVariant value(IpV4Address{1});
    EXPECT_EQ(ts_zul::ReadAddressText(leadingZero, sizeof leadingZero - 1, value), zul::sOk);
    EXPECT_EQ(value.type(), 0u);

    IpV6Address v6;
    EXPECT_EQ(ts_zul::ReadAddressText("fe80::1", 7, v6), zul::sOk);
    // The plain version 6 reader answers eInvalidArgument, unlike the variant, which answers
    // eUnspecified for bad text.
    EXPECT_EQ(ts_zul::ReadAddressText("nonsense", 8, v6), zul::eInvalidArgument);
    IpV4Address v4;
    EXPECT_EQ(ts_zul::ReadAddressText("1.2.3.4", 7, v4), zul::sOk);
    ASSERT_EQ(ts_zul::WriteAddressText(v4, text), zul::sOk);
    EXPECT_EQ(Str(text), "1.2.3.4");
}

}  // namespace
