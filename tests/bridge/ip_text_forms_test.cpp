/*
 * Checks reading and writing IPv4 and IPv6 addresses as text, from single parts and groups up to
 * the variant that picks a family and the 16-bit host text built on it. The narrow readers accept
 * a port, and for IPv6 a scope, check its range and then drop it, so writing an address back does
 * not restore them. The IPv6 parser merges groups into its destination, which is why the tests
 * hand it fresh halves. Refused texts are tested as closely as accepted ones.
 */
#include "bridge/ip_text_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/report_recorder.h"

namespace {

using namespace ts_zul::ip_text;
using ts_zul::IpV6Halves;
using zul::types::IpAddressVariant;
using zul::types::IpV4Address;
using zul::types::IpV6Address;

template <std::size_t N>
std::string Str(const FixedText<N>& text) {
    return std::string(text.data(), text.size());
}

// Packs up to eight groups, the first four into high and the rest into low, with the earliest in
// the top 16 bits. Index 0 and index 4 are both shifted by 48, index 3 and index 7 by 0, so a
// final group of 1 gives low = 1. Missing groups stay zero.
IpV6Halves Groups(std::initializer_list<std::uint16_t> groups) {
    IpV6Halves halves;
    int index = 0;
    for (std::uint16_t group : groups) {
        std::uint64_t& half = index < 4 ? halves.high : halves.low;
        half |= static_cast<std::uint64_t>(group) << (48 - 16 * (index % 4));
        ++index;
    }
    return halves;
}

std::string FormatV6(const IpV6Halves& halves) {
    FixedText<kAddressTextCapacity> text;
    FormatIpV6Text(halves.high, halves.low, text);
    return Str(text);
}

// A part starting with 0x or 0X is hexadecimal, one with another leading zero is octal, and the
// rest are decimal: 010 is 8 and 0377 is 255. The value is limited, not the digit count, so
// 0x0000ff passes.
TEST(IpV4Text, AcceptsDecimalOctalAndHexadecimalParts) {
    struct Case {
        const char* text;
        std::uint32_t address;
    } cases[] = {
        {"1.2.3.4", 0x01020304u},       {"0x7f.0.0.01", 0x7f000001u},     {"010.0.0.1", 0x08000001u},
        {"0X7F.0xff.0.0", 0x7fff0000u}, {"255.255.255.255", 0xffffffffu}, {"0.0.0.0", 0u},
        {"0377.0.0.00", 0xff000000u},   {"0x0000ff.1.1.1", 0xff010101u},
    };
    for (const Case& c : cases) {
        IpV4Address v4;
        EXPECT_EQ(ReadIpV4AddressText(c.text, std::strlen(c.text), v4), zul::sOk) << c.text;
        EXPECT_EQ(v4.address, c.address) << c.text;
    }
}

// The base is chosen before the range is checked: 08 has a digit that octal lacks, while 0400 and
// 0x100 both come to 256, one past the limit. A colon needs a port of at most 65535 behind it, and
// a scope is no part of IPv4.
TEST(IpV4Text, RefusesBadPartsCountsAndTrailers) {
    for (const char* text :
         {"08.1.1.1", "256.0.0.1", "1.2.3.4.5", "1.2.3", "0x.1.1.1", "0x100.1.1.1", "0400.1.1.1", "1..2.3", ".1.2.3",
          "a.b.c.d", "1.2.3.4 ", "1.2.3.4:", "1.2.3.4:65536", "1.2.3.4:x", "-1.2.3.4", "1.2.3.4%1"}) {
        IpV4Address v4{0x55u};
        EXPECT_EQ(ReadIpV4AddressText(text, std::strlen(text), v4), zul::eUnspecified) << text;
        EXPECT_EQ(v4.address, 0x55u) << text;  // a refused text leaves nothing behind
    }
}

TEST(IpV4Text, CursorStopsAfterTheFourthPart) {
    const std::string text = "1.2.3.4.5";
    const char* cursor = text.data();
    std::uint32_t address = 0;
    ASSERT_TRUE(ParseIpV4Text(cursor, text.data() + text.size(), address));
    EXPECT_EQ(address, 0x01020304u);
    // Seven characters make up 1.2.3.4. The parser leaves the rest to its caller, which is how
    // ReadIpV4AddressText comes to refuse this same text.
    EXPECT_EQ(cursor - text.data(), 7);
}

TEST(IpV4Text, PortIsCheckedAndDroppedAndTextEndsAtAZero) {
    // The subtraction drops the literal's terminator, so the end is found from the length alone.
    // The second text carries a zero inside the given length instead, and what follows that zero
    // is ignored.
    const char withPort[] = "1.2.3.4:80";
    IpV4Address v4;
    ASSERT_EQ(ReadIpV4AddressText(withPort, sizeof withPort - 1, v4), zul::sOk);
    EXPECT_EQ(v4.address, 0x01020304u);
    const char withZero[] = "1.2.3.4:65535\0garbage";
    ASSERT_EQ(ReadIpV4AddressText(withZero, sizeof withZero - 1, v4), zul::sOk);
    EXPECT_EQ(v4.address, 0x01020304u);
}

// Six digits are fine while the value fits in 16 bits: 000001 is 1 and consumes all six. 10000 is
// 0x10000, one past the largest group. A colon ends the group and is not consumed.
TEST(IpV6Group, LeadingZerosNeverOverflowButAFifthSignificantDigitDoes) {
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t group;
        std::ptrdiff_t consumed;
    } cases[] = {{"000001", true, 1, 6}, {"ffff", true, 0xffff, 4}, {"FfFf:", true, 0xffff, 4},
                 {"10000", false, 0, 0}, {"g", false, 0, 0},        {"", false, 0, 0}};
    for (const Case& c : cases) {
        const char* cursor = c.text;
        std::uint16_t group = 0;
        EXPECT_EQ(ParseIpV6Group(cursor, c.text + std::strlen(c.text), &group), c.ok) << c.text;
        // After a refusal the group and the cursor are not checked, so callers should not rely on
        // them.
        if (c.ok) {
            EXPECT_EQ(group, c.group) << c.text;
            EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
        }
    }
}

TEST(IpV6Text, AcceptsBracketsPortsScopesAndZeroRuns) {
    struct Case {
        const char* text;
        IpV6Halves address;
    } cases[] = {
        {"[::1]:8080", Groups({0, 0, 0, 0, 0, 0, 0, 1})},
        {"[::1]", Groups({0, 0, 0, 0, 0, 0, 0, 1})},
        {"fe80::1%12", Groups({0xfe80, 0, 0, 0, 0, 0, 0, 1})},
        {"1::", Groups({1, 0, 0, 0, 0, 0, 0, 0})},
        {"::", Groups({})},
        {"::1", Groups({0, 0, 0, 0, 0, 0, 0, 1})},
        {"1::2", Groups({1, 0, 0, 0, 0, 0, 0, 2})},
        {"1:2:3:4:5:6:7:8", Groups({1, 2, 3, 4, 5, 6, 7, 8})},
        {"1:2:3:4:5:6::", Groups({1, 2, 3, 4, 5, 6, 0, 0})},
        {"1::3:4:5:6:7:8", Groups({1, 0, 3, 4, 5, 6, 7, 8})},
        {"::ffff:1.2.3.4", Groups({0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304})},
        {"::1.2.3.4", Groups({0, 0, 0, 0, 0, 0, 0x0102, 0x0304})},
        {"1:2:3:4:5:6:1.2.3.4", Groups({1, 2, 3, 4, 5, 6, 0x0102, 0x0304})},
        {"[fe80::a%4294967295]:0", Groups({0xfe80, 0, 0, 0, 0, 0, 0, 0xa})},
    };
    for (const Case& c : cases) {
        IpV6Halves halves;
        EXPECT_EQ(ParseIpV6Text(c.text, c.text + std::strlen(c.text), halves), zul::sOk) << c.text;
        EXPECT_EQ(halves, c.address) << c.text;
    }
}

// The address needs exactly eight groups or one double colon, not two. Seven groups and a dotted
// tail would make nine. Brackets must pair up, and the scope has to fit in 32 bits, so 4294967295
// is accepted above and 4294967296 refused here.
TEST(IpV6Text, RefusesBadFormsCountsAndTrailers) {
    for (const char* text : {":1::2",
                             "1::2::3",
                             "1:2",
                             "::1]",
                             "1:2:3:4:5:6:7:8:9",
                             "1:2:3:4:5:6:7:1.2.3.4",
                             "",
                             ":",
                             ":::",
                             "1:::2",
                             "[::1",
                             "[::1]:",
                             "[::1]:65536",
                             "[::1]x",
                             "fe80::1%",
                             "fe80::1%4294967296",
                             "12345::",
                             "1.2.3.4",
                             "::g",
                             "1:2:3:4:5:6:7:",
                             "::1 "}) {
        IpV6Halves halves;
        EXPECT_EQ(ParseIpV6Text(text, text + std::strlen(text), halves), zul::eUnspecified) << text;
    }
}

TEST(IpV6Text, GroupsAreOredIntoTheDestination) {
    // The first member is low, unlike the high-first order of FormatIpV6Text. The preset 0xf0 ORed
    // with the parsed 1 gives 0xf1, so a caller who wants just the parsed address must start from
    // zero.
    IpV6Halves halves{0xf0, 0};
    const char text[] = "::1";
    ASSERT_EQ(ParseIpV6Text(text, text + 3, halves), zul::sOk);
    EXPECT_EQ(halves.low, 0xf1u);
}

// The run that is shortened is the first one of two or more zero groups, even if a longer one
// follows: 1,0,0,2,0,0,0,3 keeps its three later zeros. A lone zero is written as 0.
TEST(IpV6Format, FirstZeroRunIsCompressedAndEmbeddedFormsAreDottedQuads) {
    struct Case {
        IpV6Halves address;
        const char* text;
    } cases[] = {
        {Groups({1, 0, 0, 2, 0, 0, 0, 3}), "1::2:0:0:0:3"},
        {Groups({1, 0, 2, 3, 4, 5, 6, 7}), "1:0:2:3:4:5:6:7"},
        {Groups({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
        {Groups({1, 0, 0, 0, 0, 0, 0, 0}), "1::"},
        {Groups({1, 2, 3, 4, 5, 6, 7, 0}), "1:2:3:4:5:6:7:0"},
        {Groups({0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}), "::ffff:1.2.3.4"},
        {Groups({0, 0, 0, 0, 0xffff, 0, 0x0102, 0x0304}), "::ffff:0:1.2.3.4"},
        {Groups({0, 0, 0, 0, 0, 0, 0x0102, 0x0304}), "::1.2.3.4"},
        {Groups({0, 0, 0, 0, 0, 0x5efe, 0x0a00, 0x0001}), "::5efe:10.0.0.1"},
        {Groups({0x2001, 0, 0, 0, 0, 0x5efe, 0x0a00, 0x0001}), "2001::5efe:10.0.0.1"},
        {Groups({0xABCD, 0x0ef0, 0, 0, 0, 0, 0, 0x00ff}), "abcd:ef0::ff"},
        {Groups({0, 0, 0, 0, 0, 0, 0, 0xffff}), "::ffff"},
        {Groups({}), "::"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatV6(c.address), c.text);
}

TEST(IpV4Format, DecimalsWithoutLeadingZeros) {
    EXPECT_EQ(Str(FormatDecimal(0)), "0");
    EXPECT_EQ(Str(FormatDecimal(4294967295u)), "4294967295");
    EXPECT_EQ(Str(WriteIpV4AddressText(IpV4Address{0x0a000001u})), "10.0.0.1");
    EXPECT_EQ(Str(WriteIpV4AddressText(IpV4Address{0xffffffffu})), "255.255.255.255");
}

TEST(FixedTextCapacity, AnAppendThatDoesNotFitIsReportedAndWritesNothing) {
    host::ReportRecorder recorder;
    FixedText<4> text;
    EXPECT_TRUE(text.Append("abc", 3));
    // Three characters are held and two more would make five, over the capacity of four. The
    // append is refused whole, not cut short.
    EXPECT_FALSE(text.Append("de", 2));
    EXPECT_FALSE(text.Append("fg", 2));
    EXPECT_EQ(Str(text), "abc");
    // Two refused appends produce one report.
    EXPECT_EQ(recorder.CountOf("expressionResult"), 1u);
}

TEST(IpAddressText, VariantChoosesTheFamilyByTheFirstSixCharacters) {
    IpAddressVariant variant;
    // The earliest colon in a valid IPv4 text is its eighth character, as here, so six characters
    // are too few to reach a port. A bracketed IPv6 text with a four-digit group, such as [fe80:,
    // has its colon at the sixth.
    ASSERT_EQ(ReadIpAddressText("1.2.3.4:80", 10, variant), zul::sOk);
    EXPECT_EQ(variant, IpAddressVariant(IpV4Address{0x01020304u}));
    // A colon among the first six characters reads IPv6 only, and is not retried as IPv4.
    EXPECT_EQ(ReadIpAddressText("abcd:1.2.3.4", 12, variant), zul::eUnspecified);
    ASSERT_EQ(ReadIpAddressText("[::1]:8080", 10, variant), zul::sOk);
    EXPECT_EQ(variant.type(), 6u);
    // Empty text succeeds and gives the empty variant, type 0, whereas ParseIpV6Text refuses it.
    ASSERT_EQ(ReadIpAddressText("", 0, variant), zul::sOk);
    EXPECT_EQ(variant.type(), 0u);
    // A filled variant goes in, so type 0 afterwards proves that the leading zero byte emptied it.
    variant = IpAddressVariant(IpV4Address{1});
    ASSERT_EQ(ReadIpAddressText("\0x", 2, variant), zul::sOk);
    EXPECT_EQ(variant.type(), 0u);
    for (const char* refused : {"1.2.3.4:65536", "1.2.3.4:", "256.0.0.1", "::1]"}) {
        EXPECT_EQ(ReadIpAddressText(refused, std::strlen(refused), variant), zul::eUnspecified) << refused;
    }
}

TEST(IpAddressText, WritesEachVersion) {
    EXPECT_EQ(Str(WriteIpAddressText(IpAddressVariant())), "");
    EXPECT_EQ(Str(WriteIpAddressText(IpAddressVariant(IpV4Address{0x7f000001u}))), "127.0.0.1");
    EXPECT_EQ(Str(WriteIpAddressText(IpAddressVariant(IpV6Address{Groups({0xfe80, 0, 0, 0, 0, 0, 0, 1})}))), "fe80::1");
    IpAddressVariant odd;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // A version that is neither 4 nor 6 is written as empty text, just like an empty variant.
    odd.SetRaw(5, bytes, 4);
    EXPECT_EQ(Str(WriteIpAddressText(odd)), "");
}

TEST(HostText, ReadsBothFamiliesWithoutPortOrScopeAndLeavesARefusalUntouched) {
    IpAddressVariant address;
    const std::u16string scoped = u"fe80::1%5";
    ASSERT_TRUE(HostTextToIpAddress(scoped.data(), scoped.size(), address));
    EXPECT_EQ(address, IpAddressVariant(IpV6Address{Groups({0xfe80, 0, 0, 0, 0, 0, 0, 1})}));
    // The scope was dropped on reading, so fe80::1%5 comes back as fe80::1.
    const zul::string16_t back = IpAddressToHostText(address);
    EXPECT_EQ(std::u16string(back.data(), back.size()), u"fe80::1");

    const std::u16string v4 = u"10.0.0.1:443";
    ASSERT_TRUE(HostTextToIpAddress(v4.data(), v4.size(), address));
    EXPECT_EQ(address, IpAddressVariant(IpV4Address{0x0a000001u}));
    const zul::string16_t v4Back = IpAddressToHostText(address);
    EXPECT_EQ(std::u16string(v4Back.data(), v4Back.size()), u"10.0.0.1");

    for (const std::u16string& refused :
         {std::u16string(), std::u16string(u"example.org"), std::u16string(u"1.2.3.\u0664"),
          std::u16string(u"1.2.3.4\0", 8), std::u16string(200, u'1')}) {
        IpAddressVariant kept(IpV4Address{0x55u});
        EXPECT_FALSE(HostTextToIpAddress(refused.data(), refused.size(), kept));
        EXPECT_EQ(kept, IpAddressVariant(IpV4Address{0x55u}));
    }
    EXPECT_TRUE(IpAddressToHostText(IpAddressVariant()).empty());
}

}  // namespace
