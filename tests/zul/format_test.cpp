/*
 * Checks the text writers end to end: each test builds a target, writes a number, string, run of
 * fill or property entry into it under a format_spec_t, then compares both the resulting text and
 * the returned unit count. The numeric and string tables send one case through 8-bit, 16-bit and
 * small-string targets, so a difference between unit widths shows up as a failure. Property tests
 * go through a format_stream_t that couples a target with a spec. Narrowing and widening depend on
 * the C runtime's current locale, so tests that rely on a particular one set it through
 * ScopedLocale before writing. Allocation tests count blocks through a counting allocator or the
 * process heap's counters.
 */
#include "zul/text/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/scoped_locale.h"
#include "host/counting_allocator.h"
#include "platform/process_heap.h"
#include "zul/text/format_property.h"

// An 8-bit target of the test's own, as a stream that lends its own storage would be.
struct LineTarget {
    std::string text;
    // Raised by append alone and not by pad, so a test can count the pieces of text written
    // without counting fill.
    int appends = 0;
};

// Gives the writers what they need to use LineTarget: the unit type, a way to append a run of
// units, and a way to append fill. Since the writers add up their result from what is written, pad
// has to report the units it really added.
template <>
struct zul::text::detail::format_target<LineTarget> {
    using unit = char;
    static void append(LineTarget& target, const char* units, std::size_t n) {
        target.text.append(units, n);
        ++target.appends;
    }
    static std::size_t pad(LineTarget& target, std::size_t n, std::uint32_t fill) {
        char byte = 0;
        // A fill that cannot be narrowed to one byte adds nothing and reports 0. The caller's
        // total then covers the text alone, as the noFill case below shows with 2 units for a
        // width of 6.
        if (n == 0 || !NarrowFill(fill, byte)) return 0;
        target.text.append(n, byte);
        return n;
    }
};

namespace {

using zul::text::format_spec_t;
using Sso = zul::detail::sso_string_t<char>;

// The length comes from size() and not from a terminator, so zero bytes inside the text survive
// the comparison. The cases with a fill of 0 need this.
std::string Text(const zul::string8_t& s) { return std::string(s.data(), s.size()); }
std::string Text(const Sso& s) { return std::string(s.data(), s.size()); }
// 16-bit text whose units are all below 0x100, read back as bytes.
std::string Text(const zul::string16_t& s) {
    std::string out;
    // The cast keeps the low byte only: 0x263a would read back as 0x3a. Tests that expect larger
    // units therefore compare a std::u16string instead.
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(static_cast<char>(s.data()[i]));
    return out;
}

std::u16string Widen(const std::string& s) {
    std::u16string out;
    // Going through unsigned char stops sign extension where char is signed: the byte 0xe9 must
    // become 0x00e9, not 0xffe9.
    for (char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Takes precision last so that most cases can leave it out, whereas the aggregate below has it
// third. Keep the two orders apart when adding a field.
format_spec_t Spec(std::uint32_t width, std::uint32_t radix, std::int32_t alignment, std::uint32_t fill,
                   bool alternate = false, std::int32_t precision = -1) {
    return format_spec_t{width, radix, precision, alignment, fill, alternate};
}

using test_support::ScopedLocale;

// ---- format_spec_t itself ----

TEST(FormatSpec, DefaultsAndFixedHexadecimalSpecs) {
    const format_spec_t d;
    EXPECT_EQ(d.width, 0u);
    EXPECT_EQ(d.radix, 10u);
    EXPECT_EQ(d.precision, -1);
    EXPECT_EQ(d.alignment, 1);
    EXPECT_EQ(d.fill, 32u);
    EXPECT_FALSE(d.alternate);

    for (const auto& [spec, width] : {std::pair{zul::text::kHex32Spec, 8u}, std::pair{zul::text::kHex64Spec, 16u}}) {
        EXPECT_EQ(spec.width, width);
        EXPECT_EQ(spec.radix, 16u);
        EXPECT_EQ(spec.precision, -1);
        EXPECT_EQ(spec.alignment, 1);
        EXPECT_EQ(spec.fill, static_cast<std::uint32_t>('0'));
        EXPECT_FALSE(spec.alternate);
    }
}

// ---- unsigned numbers: the same table on every target ----

struct NumberCase {
    std::uint32_t value;
    format_spec_t spec;
    // Passed to write_unsigned separately from spec.radix. Some cases make the two differ to show
    // which one takes effect.
    std::uint32_t radix;
    std::string expected;
};

class UnsignedTable : public ::testing::TestWithParam<NumberCase> {};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing case would be reported as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.value << " radix " << c.radix << " -> " << c.expected; }

TEST_P(UnsignedTable, EveryTargetWritesTheSameUnits) {
    const NumberCase& c = GetParam();
    zul::string8_t narrow;
    zul::string16_t wide;
    Sso small;
    // The returned count covers fill, prefix and digits together, so it must equal the length of
    // the whole expected text.
    EXPECT_EQ(zul::text::detail::write_unsigned(narrow, c.spec, c.value, c.radix, nullptr, 0), c.expected.size());
    EXPECT_EQ(zul::text::detail::write_unsigned(wide, c.spec, c.value, c.radix, nullptr, 0), c.expected.size());
    EXPECT_EQ(zul::text::detail::write_unsigned(small, c.spec, c.value, c.radix, nullptr, 0), c.expected.size());
    EXPECT_EQ(Text(narrow), c.expected);
    EXPECT_EQ(Text(wide), c.expected);
    EXPECT_EQ(Text(small), c.expected);
    // Targets stay terminated.
    EXPECT_EQ(narrow.data()[narrow.size()], '\0');
    EXPECT_EQ(wide.data()[wide.size()], u'\0');
    EXPECT_EQ(small.data()[small.size()], '\0');
}

// For 0x1f at width 10 in alternate form, "0x" and "1f" take 4 units and leave 6 of fill.
// Alignment 0 puts the fill between prefix and digits, 1 before both, -1 after both. Radix 40
// gives the result of radix 36: 1295 is 35 * 36 + 35, hence "zz". In alternate form radix 8 adds a
// leading "0", while 10 and 2 add nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsignedTable,
    ::testing::Values(
        // Width 8, fill '0', radix 16.
        NumberCase{0, Spec(8, 16, 1, '0'), 16, "00000000"}, NumberCase{0x1234, Spec(8, 16, 1, '0'), 16, "00001234"},
        NumberCase{0xffffffffu, Spec(8, 16, 1, '0'), 16, "ffffffff"},
        // Alternate form with each alignment: the width counts the prefix.
        NumberCase{0x1f, Spec(10, 16, 0, '0', true), 16, "0x0000001f"},
        NumberCase{0x1f, Spec(10, 16, 1, '0', true), 16, "0000000x1f"},
        NumberCase{0x1f, Spec(10, 16, -1, '0', true), 16, "0x1f000000"},
        NumberCase{15, Spec(0, 8, 1, ' ', true), 8, "017"}, NumberCase{15, Spec(0, 10, 1, ' ', true), 10, "15"},
        NumberCase{5, Spec(0, 2, 1, ' ', true), 2, "101"},
        // The radix argument decides, not the format's.
        NumberCase{255, Spec(0, 10, 1, ' '), 16, "ff"},
        NumberCase{0xffffffffu, Spec(0, 10, 1, ' '), 2, std::string(32, '1')},
        NumberCase{35, Spec(0, 10, 1, ' '), 36, "z"}, NumberCase{36 * 36 - 1, Spec(0, 10, 1, ' '), 40, "zz"},
        NumberCase{0xffffffffu, Spec(0, 10, 1, ' '), 36, "1z141z3"},
        NumberCase{4294967295u, Spec(0, 10, 1, ' '), 10, "4294967295"},
        // Radix 0 and 1 are taken as 10.
        NumberCase{123, Spec(0, 10, 1, ' '), 0, "123"}, NumberCase{123, Spec(0, 10, 1, ' '), 1, "123"},
        // Text wider than the width gets no fill.
        NumberCase{0x12345, Spec(2, 16, 1, '0'), 16, "12345"}, NumberCase{42, Spec(5, 10, -1, ' '), 10, "42   "},
        NumberCase{42, Spec(5, 10, 0, '*'), 10, "***42"}, NumberCase{7, Spec(1, 10, 1, '*'), 10, "7"}));

TEST(WriteUnsigned, CallersPrefixIsKeptAndNotDoubledByTheAlternateFlag) {
    zul::string8_t s;
    // "#" and "ab" take 3 of the 8 units, and alignment 0 puts the 5 zeros between them. If the
    // alternate flag still added its own "0x", both the text and the fill count would change.
    EXPECT_EQ(zul::text::detail::write_unsigned(s, Spec(8, 16, 0, '0', true), 0xabu, 16, "#", 1), 8u);
    EXPECT_EQ(Text(s), "#00000ab");
}

TEST(WriteUnsigned, WideValuesAndSixteenBitValues) {
    Sso small;
    zul::text::detail::write_unsigned(small, zul::text::kHex64Spec, std::uint64_t{0xdeadbeef}, 16, nullptr, 0);
    EXPECT_EQ(Text(small), "00000000deadbeef");
    Sso max;
    // The largest 64-bit value in radix 2 has 64 digits, the longest digit run a 64-bit value can
    // produce, so this exercises the full size of the digit buffer.
    zul::text::detail::write_unsigned(max, format_spec_t{}, std::numeric_limits<std::uint64_t>::max(), 2, nullptr, 0);
    EXPECT_EQ(Text(max), std::string(64, '1'));

    zul::string16_t wide;
    zul::text::detail::write_unsigned(wide, format_spec_t{}, std::uint16_t{0xffff}, 10, nullptr, 0);
    EXPECT_EQ(Text(wide), "65535");
}

TEST(WriteUnsigned, AppendsAfterWhatTheTargetHolds) {
    zul::string8_t s;
    s.append("id ", 3);
    // The "0x" goes out as a string of its own, so it does not use up any of the 8 units that
    // kHex32Spec reserves for digits. Passed as a prefix instead, it would be counted in that
    // width.
    zul::text::detail::write_string(s, format_spec_t{}, "0x");
    zul::text::detail::write_unsigned(s, zul::text::kHex32Spec, 0x8000004bu, 16, nullptr, 0);
    EXPECT_EQ(Text(s), "id 0x8000004b");
}

TEST(WriteUnsigned, FurtherTargetsJoinThroughTheirTraits) {
    LineTarget line;
    line.text = "iid:";
    // The literal "0x" first, then exactly 8 digits.
    EXPECT_EQ(zul::text::detail::write_padded(line, format_spec_t{}, "0x", 2, nullptr, 0), 2u);
    EXPECT_EQ(zul::text::detail::write_unsigned(line, zul::text::kHex32Spec, 0x2au, 16, nullptr, 0), 8u);
    EXPECT_EQ(line.text, "iid:0x0000002a");

    // A prefix given to the writer counts against the width and goes before right-hand fill.
    LineTarget prefixed;
    // Prefix and digits take 4 of the 8 units, so 4 zeros are written first and "0x2a" follows:
    // "0000" + "0x" + "2a".
    EXPECT_EQ(zul::text::detail::write_unsigned(prefixed, zul::text::kHex32Spec, 0x2au, 16, "0x", 2), 8u);
    EXPECT_EQ(prefixed.text, "00000x2a");
    // Prefix and digits are appended as one piece each.
    EXPECT_EQ(prefixed.appends, 2);

    LineTarget noFill;
    // 0x263a has no single-byte form here, so the 4 units of fill are dropped and the digits are
    // still written.
    EXPECT_EQ(zul::text::detail::write_unsigned(noFill, Spec(6, 10, 1, 0x263a), 12u, 10, nullptr, 0), 2u);
    EXPECT_EQ(noFill.text, "12");
}

// ---- strings ----

struct StringCase {
    // May be null, which the writers treat as an empty text that can still be padded.
    const char* text;
    format_spec_t spec;
    std::string expected;
};

// Streaming a null const char* is undefined behaviour, so the null case is printed as a marker.
void PrintTo(const StringCase& c, std::ostream* os) { *os << (c.text ? c.text : "(null)") << " -> " << c.expected; }

class StringTable : public ::testing::TestWithParam<StringCase> {};

// Covers 8-bit text into two 8-bit targets, 16-bit text into a 16-bit target, and 8-bit text
// converted into a 16-bit target. The last two must agree although only one of them converts.
TEST_P(StringTable, EveryStringFormWritesTheSameUnits) {
    const StringCase& c = GetParam();
    zul::string8_t narrow;
    Sso small;
    zul::string16_t wide;
    zul::string16_t converted;
    const std::u16string text16 = c.text ? Widen(c.text) : std::u16string();
    const std::size_t n = c.expected.size();
    EXPECT_EQ(zul::text::detail::write_string(narrow, c.spec, c.text), n);
    EXPECT_EQ(zul::text::detail::write_string(small, c.spec, c.text), n);
    // Passes a real null pointer for the null case. The empty text16 would test an empty string
    // and leave the 16-bit null path untried.
    EXPECT_EQ(zul::text::detail::write_string(wide, c.spec, c.text ? text16.c_str() : nullptr), n);
    EXPECT_EQ(zul::text::detail::write_string(converted, c.spec, c.text), n);
    EXPECT_EQ(Text(narrow), c.expected);
    EXPECT_EQ(Text(small), c.expected);
    EXPECT_EQ(Text(wide), c.expected);
    EXPECT_EQ(Text(converted), c.expected);
}

// A precision of -1 sets no bound, 0 takes nothing, and one longer than the text takes the text as
// it is. With no prefix to split from, alignment 0 pads on the left just as 1 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTable,
    ::testing::Values(StringCase{"abcdef", Spec(0, 10, 1, ' ', false, 3), "abc"},
                      StringCase{"abcdef", Spec(0, 10, 1, ' ', false, -1), "abcdef"},
                      StringCase{"abcdef", Spec(0, 10, 1, ' ', false, 0), ""},
                      StringCase{"ab", Spec(0, 10, 1, ' ', false, 10), "ab"},
                      StringCase{nullptr, Spec(4, 10, 1, ' '), "    "}, StringCase{nullptr, Spec(0, 10, 1, ' '), ""},
                      StringCase{"ab", Spec(5, 10, 1, '.'), "...ab"}, StringCase{"ab", Spec(5, 10, 0, '.'), "...ab"},
                      StringCase{"ab", Spec(5, 10, -1, '.'), "ab..."},
                      // The width counts the units taken, after the precision.
                      StringCase{"abcdef", Spec(4, 10, -1, '-', false, 2), "ab--"},
                      StringCase{"a long text", Spec(3, 10, 1, ' '), "a long text"}));

TEST(WriteString, PrecisionBoundsTheReadOfAnUnterminatedText) {
    const char bytes[3] = {'x', 'y', 'z'};  // no terminator
    zul::string8_t s;
    // The precision equals the array size, so looking for a terminator beyond it would read past
    // the end of bytes.
    EXPECT_EQ(zul::text::detail::write_string(s, Spec(0, 10, 1, ' ', false, 3), bytes), 3u);
    EXPECT_EQ(Text(s), "xyz");
}

// ---- fill ----

TEST(Pad, SixteenBitTargetTakesFillsBelow0x10000Only) {
    zul::string16_t none;
    // 0x10000 does not fit in one 16-bit unit, and cutting it down would pad with zeros. The fill
    // is left out instead, and the count is 2 although the width is 5.
    EXPECT_EQ(zul::text::detail::write_string(none, Spec(5, 10, 1, 0x10000), u"ab"), 2u);
    EXPECT_EQ(none.size(), 2u);
    EXPECT_EQ(none.data()[0], u'a');

    zul::string16_t top;
    EXPECT_EQ(zul::text::detail::write_string(top, Spec(4, 10, 1, 0xffff), u"ab"), 4u);
    EXPECT_EQ(std::u16string(top.data(), top.size()), (std::u16string{0xffff, 0xffff, u'a', u'b'}));

    zul::string16_t direct;
    EXPECT_EQ(zul::text::detail::pad(direct, 3, 0x263a), 3u);
    EXPECT_EQ(std::u16string(direct.data(), direct.size()), std::u16string(3, u'\u263a'));
    // Asking for no units returns 0 and leaves the three already written.
    EXPECT_EQ(zul::text::detail::pad(direct, 0, 'x'), 0u);
    EXPECT_EQ(direct.size(), 3u);
}

struct NarrowFillCase {
    const char* locale;
    std::uint32_t fill;
    std::string expectedFill;  // the fill units of a width-4 right-aligned "ab"
};

void PrintTo(const NarrowFillCase& c, std::ostream* os) { *os << c.locale << " fill " << std::hex << c.fill; }

class NarrowFill : public ::testing::TestWithParam<NarrowFillCase> {};

// Runs once for each locale and fill pair. A fill is either written for both missing units or not
// at all, and the text "ab" is expected in both situations.
TEST_P(NarrowFill, FillWithoutASingleByteFormIsLeftOutAndTheTextStays) {
    const NarrowFillCase& c = GetParam();
    // Must be in place before the writes, because whether a fill has a single-byte form depends on
    // the current locale.
    ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok()) << c.locale;
    const format_spec_t spec = Spec(4, 10, 1, c.fill);
    zul::string8_t narrow;
    Sso small;
    // The 2 is the length of "ab". A dropped fill therefore gives 2, not the requested width of 4.
    const std::size_t n = c.expectedFill.size() + 2;
    EXPECT_EQ(zul::text::detail::write_string(narrow, spec, "ab"), n);
    EXPECT_EQ(zul::text::detail::write_string(small, spec, "ab"), n);
    EXPECT_EQ(Text(narrow), c.expectedFill + "ab");
    EXPECT_EQ(Text(small), c.expectedFill + "ab");
}

// 0x10041 cut to 16 bits would be 0x0041, the letter "A". Expecting no fill shows that the range
// is checked before the value is narrowed.
INSTANTIATE_TEST_SUITE_P(Cases, NarrowFill,
                         ::testing::Values(NarrowFillCase{"C", '*', "**"},
                                           // The classic locale maps each byte to the unit of its value.
                                           NarrowFillCase{"C", 0xe9, "\xe9\xe9"}, NarrowFillCase{"C", 0x263a, ""},
                                           // A fill of 0 is the byte 0 in every locale.
                                           NarrowFillCase{"C", 0, std::string(2, '\0')},
                                           // Beyond 16 bits there is no character to convert.
                                           NarrowFillCase{"C", 0x10041, ""}));

// A multibyte locale of each system's C runtime: UTF-8 on Linux; code page 932 on Windows, whose
// runtime has no UTF-8 locale.
const NarrowFillCase kMultiByteFillCases[] = {
#if defined(_WIN32)
    {".932", '*', "**"},
    // Two bytes in code page 932: no single-byte form; a half-width katakana has one.
    {".932", 0x3042, ""},
    {".932", 0xff71, "\xb1\xb1"},
#else
    {"C.UTF-8", '*', "**"},
    // Two bytes in UTF-8: no single-byte form.
    {"C.UTF-8", 0xe9, ""},
    {"C.UTF-8", 0x263a, ""},
#endif
};
// A second instantiation of the same suite needs its own prefix, since GoogleTest builds the test
// names from it.
INSTANTIATE_TEST_SUITE_P(MultiByteLocale, NarrowFill, ::testing::ValuesIn(kMultiByteFillCases));

TEST(Pad, OneFillRunGrowsTheTargetOnce) {
    // Given up through Release() and not delete. The inner block destroys the string first, so its
    // storage goes back while the allocator is still held by the test.
    auto* allocator = new host::CountingAllocator();
    {
        zul::string8_t s{zul::abi_v1_allocator(allocator)};
        EXPECT_EQ(zul::text::detail::pad(s, 100, '.'), 100u);
        // A single allocation for 100 units means the room is reserved for the whole run.
        // Appending unit by unit would grow the string several times.
        EXPECT_EQ(allocator->AllocCount(), 1u);
        EXPECT_EQ(Text(s), std::string(100, '.'));
        EXPECT_EQ(s.data()[100], '\0');
    }
    allocator->Release();
}

TEST(Pad, ExhaustionThrowsFromTheTargetAndKeepsWhatWasWritten) {
    auto* allocator = new host::CountingAllocator();
    {
        zul::string8_t s{zul::abi_v1_allocator(allocator)};
        zul::text::detail::write_string(s, format_spec_t{}, "abc");
        allocator->FailAll(true);
        // Left alignment writes the text before the fill. "def" is therefore already in the string
        // when the 37 units of fill ask for a block and the allocator refuses, and the exception
        // does not roll it back.
        EXPECT_THROW(zul::text::detail::write_string(s, Spec(40, 10, -1, '.'), "def"), std::bad_alloc);
        allocator->FailAll(false);
        // "def" fit inline; only the fill needed a heap block.
        EXPECT_EQ(Text(s), "abcdef");
    }
    // Read after the string's scope has ended, so that a block kept by the failed growth would
    // show, and before Release(), after which the pointer is no longer used.
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    allocator->Release();
}

// ---- 8-bit text converted into a 16-bit target ----

// A multibyte locale of this system's C runtime and a two-byte character in it: UTF-8 on Linux;
// code page 932 on Windows, whose runtime has no UTF-8 locale.
#if defined(_WIN32)
constexpr char kMultiByteLocale[] = ".932";
// U+3042 in code page 932. 0x82 is a lead byte and does not form a character by itself.
constexpr char kTwoByteCharacter[] = "\x82\xa0";
#else
constexpr char kMultiByteLocale[] = "C.UTF-8";
// U+00E9 in UTF-8. 0xc3 only starts a sequence, so decoding it alone fails.
constexpr char kTwoByteCharacter[] = "\xc3\xa9";
#endif

TEST(WriteConverted, StopsAtTheFirstByteThatDoesNotDecodeAlone) {
    ScopedLocale locale(kMultiByteLocale);
    ASSERT_TRUE(locale.ok());
    // Six bytes: "ab", one two-byte character, "xy". Conversion goes byte by byte and ends at the
    // third byte, so "xy" is not written even though it would decode.
    const std::string textBytes = std::string("ab") + kTwoByteCharacter + "xy";
    const char* text = textBytes.c_str();
    zul::string16_t plain;
    EXPECT_EQ(zul::text::detail::write_converted(plain, format_spec_t{}, text, 6), 2u);
    EXPECT_EQ(Text(plain), "ab");

    // The width is counted against the whole length; the fill is written either way.
    zul::string16_t right;
    // The fill is 9 - 6 = 3 units, worked out from the byte length before anything is converted.
    // Only 2 units of text follow, so the result is 5 units and falls short of the width.
    EXPECT_EQ(zul::text::detail::write_converted(right, Spec(9, 10, 1, '.'), text, 6), 5u);
    EXPECT_EQ(Text(right), "...ab");
    zul::string16_t left;
    EXPECT_EQ(zul::text::detail::write_converted(left, Spec(9, 10, -1, '.'), text, 6), 5u);
    EXPECT_EQ(Text(left), "ab...");
}

TEST(WriteConverted, ClassicLocaleTakesEveryByteAsItsUnit) {
    ScopedLocale locale("C");
    ASSERT_TRUE(locale.ok());
    zul::string16_t s;
    EXPECT_EQ(zul::text::detail::write_converted(s, format_spec_t{}, "a\xe9", 2), 2u);
    EXPECT_EQ(std::u16string(s.data(), s.size()), (std::u16string{u'a', 0xe9}));
}

// ---- FormatInteger into wide standard streams ----

struct IntegerCase {
    // Held as raw 32-bit data. Whether the top bit means a minus sign is decided by the radix in
    // spec, not by this type.
    std::uint32_t value;
    format_spec_t spec;
    std::string expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << std::hex << c.value << " -> " << c.expected; }

class IntegerTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTable, WideAndSixteenBitStreamsGetTheSameText) {
    const IntegerCase& c = GetParam();
    std::wostringstream wide;
    // Tries the named function here and the stream operator below, so both ways in are held to the
    // same table.
    zul::text::FormatInteger(wide, {c.value, c.spec});
    std::wstring expectedWide(c.expected.begin(), c.expected.end());
    EXPECT_EQ(wide.str(), expectedWide);

    // The standard library supplies no number-formatting facet for char16_t, so the digits have to
    // reach this stream as ready-made units and not through its own integer insertion.
    std::basic_ostringstream<char16_t> units;
    units << zul::text::formatted_integer_t{c.value, c.spec};
    EXPECT_EQ(units.str(), Widen(c.expected));
}

// The sign is placed as a prefix would be: -42 at width 6 with alignment 0 is "-", three zeros,
// then "42". 0x80000000 is the edge case in radix 10, because its magnitude 2147483648 does not
// fit in a signed 32-bit integer. Radix 99 gives the same text as 36, and a zero value still gets
// its "0x" in alternate form.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerTable,
    ::testing::Values(
        IntegerCase{0, format_spec_t{}, "0"}, IntegerCase{42, format_spec_t{}, "42"},
        // In radix 10 the sign bit makes the value negative.
        IntegerCase{0xffffffffu, format_spec_t{}, "-1"}, IntegerCase{0x80000000u, format_spec_t{}, "-2147483648"},
        IntegerCase{0x7fffffffu, format_spec_t{}, "2147483647"},
        // In every other radix the bits are written as they are.
        IntegerCase{0xffffffffu, Spec(0, 16, 1, ' '), "ffffffff"},
        IntegerCase{0x80000000u, Spec(0, 8, 1, ' '), "20000000000"},
        IntegerCase{0x80000000u, Spec(0, 2, 1, ' '), "1" + std::string(31, '0')},
        IntegerCase{0xffffffffu, Spec(0, 36, 1, ' '), "1z141z3"}, IntegerCase{0xffffffffu, Spec(0, 99, 1, ' '), "1z141z3"},
        IntegerCase{0x8000004bu, zul::text::kHex32Spec, "8000004b"}, IntegerCase{0x4bu, zul::text::kHex32Spec, "0000004b"},
        // Prefix and fill in the three alignments; the width counts the prefix.
        IntegerCase{0x1f, Spec(10, 16, 0, '0', true), "0x0000001f"},
        IntegerCase{0x1f, Spec(10, 16, 1, '0', true), "0000000x1f"},
        IntegerCase{0x1f, Spec(10, 16, -1, '0', true), "0x1f000000"},
        IntegerCase{static_cast<std::uint32_t>(-42), Spec(6, 10, 0, '0'), "-00042"},
        IntegerCase{static_cast<std::uint32_t>(-42), Spec(6, 10, 1, ' '), "   -42"},
        IntegerCase{static_cast<std::uint32_t>(-42), Spec(6, 10, -1, '.'), "-42..."},
        IntegerCase{15, Spec(0, 8, 1, ' ', true), "017"}, IntegerCase{15, Spec(0, 10, 1, ' ', true), "15"},
        IntegerCase{static_cast<std::uint32_t>(-15), Spec(0, 10, 1, ' ', true), "-15"},
        IntegerCase{0, Spec(0, 16, 1, ' ', true), "0x0"},
        // A fill of 0x10000 or more writes no fill.
        IntegerCase{7, Spec(4, 10, 1, 0x10000), "7"}));

TEST(FormatInteger, AppendsToWhatTheStreamHolds) {
    std::wostringstream wide;
    wide << L"code 0x";
    // The call returns the stream, which lets further output be chained to it.
    zul::text::FormatInteger(wide, {0xa07f0001u, zul::text::kHex32Spec}) << L"!";
    EXPECT_EQ(wide.str(), L"code 0xa07f0001!");
}

// ---- properties ----

zul::detail::exception_property_t Entry(const char* key, zul::detail::typed_value_t value, std::uint32_t tag = 0) {
    zul::detail::exception_property_t e;
    e.key = zul::detail::fixed_string_t(key, std::char_traits<char>::length(key));
    e.value = std::move(value);
    // The tag does not appear in rendered text: the tests below get the same form of output with a
    // tag and without one.
    e.tag = tag;
    return e;
}

// Builds a typed value with a freely chosen kind number and flags, so that tests can pair a kind
// with storage of another type. The value is read through a pointer to v while the constructor
// runs.
template <class Value>
zul::detail::typed_value_t Typed(const Value& v, std::uint8_t kind, std::uint64_t flags) {
    // The descriptor points at these bytes, so they are static and stay valid for the rest of the
    // run. When the outer vector grows, it moves the inner vectors without moving their heap
    // buffers, which keeps earlier pointers usable.
    static std::vector<std::vector<std::uint8_t>> programs;
    programs.push_back({zul::detail::glyth::builtin, kind});
    const zul::detail::type_descriptor_t t{nullptr, sizeof(Value), flags, programs.back().data(), 2};
    return zul::detail::typed_value_t(t, kind, &v);
}

// Renders one entry into an empty small string. It also checks on every call that the reported
// count matches the units in the target, so each property test covers the count as well.
std::string Render(const zul::detail::exception_property_t& e, format_spec_t spec = {}) {
    Sso out;
    zul::text::detail::format_stream_t stream{&out, spec};
    const std::size_t n = zul::text::detail::write_property(stream, e);
    EXPECT_EQ(n, out.size());
    return Text(out);
}

TEST(WriteProperty, ThirtyTwoBitValuesAreEightHexadecimalDigits) {
    EXPECT_EQ(Render(Entry("zul.result", zul::detail::typed_value_t::from_int32(-1), 0x2b193a6f)),
              "zul.result=0xffffffff");
    EXPECT_EQ(Render(Entry("zul.result", zul::detail::typed_value_t::from_int32(0x8000004b))), "zul.result=0x8000004b");
    EXPECT_EQ(Render(Entry("zul.iid", zul::detail::typed_value_t::from_uint32(0x1f))), "zul.iid=0x0000001f");
    // The stream's radix does not change them.
    EXPECT_EQ(Render(Entry("n", zul::detail::typed_value_t::from_uint32(10)), Spec(0, 8, 1, ' ', true)), "n=0x0000000a");
}

TEST(WriteProperty, SixtyFourBitValuesAreSixteenHexadecimalDigits) {
    EXPECT_EQ(Render(Entry("big", Typed(std::uint64_t{0xdeadbeef}, 23, 0x1e))), "big=0x00000000deadbeef");
    // A negative value shows its two's complement bits: -2 is all ones except for the lowest bit.
    EXPECT_EQ(Render(Entry("neg", Typed(std::int64_t{-2}, 22, 0x1e))), "neg=0xfffffffffffffffe");
}

TEST(WriteProperty, OtherKindsShowTheirKindNumberInTheStreamsRadix) {
    const zul::string32_t text;
    EXPECT_EQ(Render(Entry("w", Typed(text, 9, 0))), "w=<typeid=9>");
    EXPECT_EQ(Render(Entry("w", Typed(text, 9, 0)), Spec(0, 16, 1, ' ', true)), "w=<typeid=0x9>");
    EXPECT_EQ(Render(Entry("e", zul::detail::typed_value_t())), "e=<typeid=0>");
    // The kind number selects the form, not the size of the value. This one holds 32 bits but has
    // kind 33, so only the kind is shown: 33 is 4 * 8 + 1, and alternate octal makes that "041".
    EXPECT_EQ(Render(Entry("t", Typed(std::uint32_t{1}, 33, 0x1e)), Spec(0, 8, 1, ' ', true)), "t=<typeid=041>");
}

TEST(WriteProperty, ValueWithoutStorageForItsKindIsNotRead) {
    // Kind 20 claimed by a value of no size.
    const zul::detail::typed_value_t none(zul::detail::kEmptyType, 20, nullptr);
    EXPECT_EQ(Render(Entry("r", zul::detail::typed_value_t(none))), "r=<typeid=20>");
    // Kind 7 is used for 8-bit strings elsewhere in these tests, but this value stores only a
    // 32-bit integer. Treating those four bytes as a string object would read beyond them, so the
    // kind number is printed instead.
    const zul::detail::typed_value_t small(zul::detail::kInt32Type, 7, "abcd");
    EXPECT_EQ(Render(Entry("s", zul::detail::typed_value_t(small))), "s=<typeid=7>");
}

TEST(WriteProperty, EveryPieceIsWrittenUnderTheStreamsSpec) {
    // Key, "=" and "0x" each get the width; the digits keep their fixed spec.
    EXPECT_EQ(Render(Entry("k", zul::detail::typed_value_t::from_uint32(1)), Spec(3, 10, 1, '.')),
              "..k..=.0x00000001");
    // The precision bounds the key.
    EXPECT_EQ(Render(Entry("zul.result", zul::detail::typed_value_t::from_uint32(2)), Spec(0, 10, 1, ' ', false, 3)),
              "zul=0x00000002");
    // A 31-character key is written whole.
    const std::string longKey(31, 'k');
    EXPECT_EQ(Render(Entry(longKey.c_str(), zul::detail::typed_value_t::from_uint32(3))), longKey + "=0x00000003");
}

TEST(WriteProperty, EightBitStringsAreWrittenAsTheyAreUpToThePrecision) {
    zul::string8_t text;
    text.append("a value longer than inline", 26);
    EXPECT_EQ(Render(Entry("s", Typed(text, 7, 0))), "s=a value longer than inline");
    EXPECT_EQ(Render(Entry("s", Typed(text, 7, 0)), Spec(0, 10, 1, ' ', false, 7)), "s=a value");
    // At width 30 the key and "=" each gain 29 units of fill, while the 26-unit value gains 4.
    // Padding is applied per piece, not to the finished line.
    EXPECT_EQ(Render(Entry("s", Typed(text, 7, 0)), Spec(30, 10, -1, '_')),
              "s" + std::string(29, '_') + "=" + std::string(29, '_') + "a value longer than inline____");
}

TEST(WriteProperty, SixteenBitStringsAreNarrowedUnitByUnit) {
    // The expected results depend on this locale. In the classic locale U+00E9 would narrow to a
    // single byte and the text would not end there.
    ScopedLocale locale(kMultiByteLocale);
    ASSERT_TRUE(locale.ok());
    struct Case {
        std::u16string text;
        format_spec_t spec;
        std::string expected;
    };
    // Strings with a zero unit are built with an explicit length, because construction from a bare
    // literal stops at the first zero. The expected "u=a\0b" is likewise given as 5 bytes.
    const Case cases[] = {
        {u"hi", {}, "u=hi"},
        // A unit with no single-byte form ends the text.
        {u"a\u263ab", {}, "u=a"},
#if defined(_WIN32)
        // Windows' runtime narrows to a best-fit character where the code page has one.
        {u"a\u00e9b", {}, "u=aeb"},
#else
        {u"a\u00e9b", {}, "u=a"},
#endif
        // A surrogate pair is not joined: its first unit alone does not convert.
        {u"a\U0001F600b", {}, "u=a"},
        // A zero unit is a zero byte.
        {std::u16string(u"a\0b", 3), {}, std::string("u=a\0b", 5)},
        // Fill counts the bounded length; right and internal fill come first.
        {u"hi", Spec(4, 10, 1, '.'), "...u...=..hi"},
        {u"hi", Spec(4, 10, 0, '.'), "...u...=..hi"},
        {u"hi", Spec(4, 10, -1, '.'), "u...=...hi.."},
        {u"hello", Spec(0, 10, 1, ' ', false, 3), "u=hel"},
    };
    for (const Case& c : cases) {
        zul::string16_t text;
        text.append(c.text.data(), c.text.size());
        EXPECT_EQ(Render(Entry("u", Typed(text, 8, 0)), c.spec), c.expected);
    }
}

// Does for a whole list what Render does for one entry, including the check of the returned count.
std::string RenderAll(const std::vector<zul::detail::exception_property_t>& entries, format_spec_t spec = {}) {
    Sso out;
    zul::text::detail::format_stream_t stream{&out, spec};
    const std::size_t n = zul::text::detail::write_properties(stream, entries);
    EXPECT_EQ(n, out.size());
    return Text(out);
}

TEST(WriteProperties, EachEntryAfterANewline) {
    std::vector<zul::detail::exception_property_t> entries;
    entries.push_back(Entry("zul.result", zul::detail::typed_value_t::from_int32(static_cast<std::int32_t>(0x8000004b)),
                            0x2b193a6f));
    entries.push_back(Entry("zul.iid", zul::detail::typed_value_t::from_uint32(0x7b884055u), 0x7b884055));
    // Both counters are read after the entries are built, so their own storage is already in the
    // baseline and only blocks taken during rendering make a difference.
    const std::int64_t live = platform::heap_control::LiveBlocks();
    const std::uint64_t allocations = platform::heap_control::AllocationCount();
    EXPECT_EQ(RenderAll(entries), "\nzul.result=0x8000004b\nzul.iid=0x7b884055");
    // Each entry was written from a copy of its value, and the copies are gone.
    EXPECT_GE(platform::heap_control::AllocationCount(), allocations + 2);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

TEST(WriteProperties, NoEntriesWriteOnlyFill) {
    const std::vector<zul::detail::exception_property_t> none;
    EXPECT_EQ(RenderAll(none), "");
    // An empty list is padded like an empty text, so the width of 3 still produces three units of
    // fill and no newline.
    EXPECT_EQ(RenderAll(none, Spec(3, 10, 1, '.')), "...");
}

TEST(PropertyEntry, CopiesTheValueAndKeepsKeyAndTag) {
    const zul::detail::exception_property_t a = Entry("zul.typeid", zul::detail::typed_value_t::from_uint32(5), 0x36034b4e);
    const zul::detail::exception_property_t b(a);
    EXPECT_EQ(std::string(b.key.data(), b.key.size()), "zul.typeid");
    EXPECT_EQ(b.value.as_uint32(), 5u);
    // Different storage addresses show that the copy owns its own value and does not share the
    // original's block.
    EXPECT_NE(b.value.storage(), a.value.storage());
    EXPECT_EQ(b.tag, 0x36034b4eu);
}

}  // namespace
