// Conversions between the framework's encodings, at their edges: truncated and invalid
// multibyte text, the last code point and the first one beyond, lone surrogates, and outputs
// that cannot grow.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <typeinfo>
#include <vector>

#include "../support/scoped_locale.h"
#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "platform/process_heap.h"
#include "string_test_support.h"
#include "zul/text/string_conversions.h"

namespace {

using string_test::Text;
using zul::string16_t;
using zul::types::range_t;
using Range = range_t<const char*>;

using test_support::ScopedLocale;

// Drives the decoders, the encoder and the whole-text conversions with tables of bytes or units
// and the expected result. DecodeMultiByte and NarrowToUtf16 depend on the C locale, so tests with
// non-ASCII bytes set one first through ScopedLocale and skip when it is missing. GTEST_SKIP
// returns from the function it stands in, so the macro belongs directly in a test body, not in a
// helper. The conversions into an existing string answer with a result code and leave the output
// alone on failure, while Cast returns a new string and throws.
#define REQUIRE_LOCALE(scoped) \
    if (!(scoped).ok()) GTEST_SKIP() << "locale not installed"

// Passes the length explicitly so that embedded zeros stay part of the text. The range points into
// the string it was given, so that string must outlive it.
Range Bytes(const std::string& bytes) { return Range(bytes.data(), bytes.size()); }

// A multibyte locale of this system's C runtime: UTF-8 on Linux; code page 932 on Windows, whose
// runtime has no UTF-8 locale.
#if defined(_WIN32)
constexpr char kMultiByteLocale[] = ".932";
#else
constexpr char kMultiByteLocale[] = "C.UTF-8";
#endif

struct DecodeCase {
    std::string bytes;
    // Must not exceed the size of bytes. A smaller value cuts a character short although its
    // remaining bytes do follow in memory, so a decoder that ignores the end is caught.
    std::size_t window;  // bytes offered to the decoder
    std::size_t length;  // 0: no whole character
    char32_t cp;
};

void CheckDecodes(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes of length " << c.bytes.size() << ", window " << c.window);
        // A start value that no case expects makes a decoder that returns a length without storing
        // a code point visible, above all in the zero-byte cases.
        char32_t cp = 0xDEAD;
        const std::size_t length = zul::text::detail::DecodeMultiByte(c.bytes.data(), c.bytes.data() + c.window, cp);
        EXPECT_EQ(length, c.length);
        // A length of 0 means there is no character, and the code point is then left out of the
        // comparison.
        if (length != 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(DecodeMultiByte, ClassicLocaleMapsEveryByteToTheSameUnit) {
    ScopedLocale c("C");
    REQUIRE_LOCALE(c);
    // Here a byte is a character of its own, up to 0xFF. The two-byte sequence in the last case
    // therefore gives length 1 and 0xC3, leaving the second byte for the next call.
    CheckDecodes({
        {"A", 1, 1, U'A'},
        {std::string("\0", 1), 1, 1, 0},
        {"\x80", 1, 1, 0x80},
        {"\xff", 1, 1, 0xFF},
        {"\xc3\xa9", 2, 1, 0xC3},  // one byte at a time
    });
}

TEST(DecodeMultiByte, Utf8LocaleDecodesWholeCharactersOnly) {
    ScopedLocale utf8(kMultiByteLocale);
    REQUIRE_LOCALE(utf8);
#if defined(_WIN32)
    CheckDecodes({
        {"\x82\xa0", 2, 2, 0x3042},
        {"\x82\xa0", 1, 0, 0},  // the window ends inside the character
        {"\xb1", 1, 1, 0xFF71},
        {"\x82\x20", 2, 0, 0},  // no trail byte
        {"\xff", 1, 0, 0},
        {std::string("\0", 1), 1, 1, 0},
    });
#else
    // Truncated and invalid input both give 0, so a caller cannot tell them apart by the length. A
    // zero byte is a character of length 1, which keeps it distinct from a failure.
    CheckDecodes({
        {"\xc3\xa9", 2, 2, 0xE9},
        {"\xc3\xa9", 1, 0, 0},  // the window ends inside the character
        {"\xe2\x82\xac", 3, 3, 0x20AC},
        {"\xe2\x82", 2, 0, 0},
        {"\xf4\x8f\xbf\xbf", 4, 4, 0x10FFFF},
        {"\xff", 1, 0, 0},
        {"\x80", 1, 0, 0},
        {std::string("\0", 1), 1, 1, 0},
    });
#endif
}

TEST(DecodeMultiByte, EmptyWindowReportsAndFails) {
    host::ReportRecorder reports;
    const char text[] = "x";
    char32_t cp = 0;
    // Begin and end are the same address, so there is nothing to read. Both calls return 0, but
    // the report comes once.
    EXPECT_EQ(zul::text::detail::DecodeMultiByte(text, text, cp), 0u);
    EXPECT_EQ(zul::text::detail::DecodeMultiByte(text, text, cp), 0u);
    EXPECT_EQ(reports.CountOf("src_begin != src_end"), 1u);
}

struct NarrowCase {
    const char* name;
    std::string bytes;
    zul::result_t rc;
    std::u16string units;  // when rc is 0
};

// The table is built on first use and lives until the program ends, so both tests that walk it can
// hold references to its entries.
const std::vector<NarrowCase>& Utf8Cases() {
#if defined(_WIN32)
    // Code page 932: one- and two-byte characters, no surrogate pairs.
    static const std::vector<NarrowCase> cases = {
        {"empty", "", 0, u""},
        {"ascii", "settings", 0, u"settings"},
        {"two-byte", "a\x82\xa0", 0, u"a\u3042"},
        {"half-width", "\xb1x", 0, u"\uff71x"},
        {"embedded zero", std::string("a\0b", 3), 0, {u'a', 0, u'b'}},
        {"long text", std::string(40, 'q') + "\x82\xa0", 0, std::u16string(40, u'q') + u"\u3042"},
        {"truncated two-byte at the end", "abc\x82", zul::eInvalidArgument, u""},
        {"no trail byte", "a\x82\x20", zul::eInvalidArgument, u""},
        {"invalid byte", "ok\xff", zul::eInvalidArgument, u""},
    };
#else
    static const std::vector<NarrowCase> cases = {
        {"empty", "", 0, u""},
        {"ascii", "settings", 0, u"settings"},
        {"two-byte", "a\xc3\xa9", 0, u"a\u00e9"},
        {"first pair", "\xf0\x90\x80\x80", 0, {0xD800, 0xDC00}},
        {"pair between", "x\xf0\x9f\x98\x80y", 0, {u'x', 0xD83D, 0xDE00, u'y'}},
        {"last code point", "\xf4\x8f\xbf\xbf", 0, {0xDBFF, 0xDFFF}},
        {"embedded zero", std::string("a\0b", 3), 0, {u'a', 0, u'b'}},
        {"long text", std::string(40, 'q') + "\xc3\xa9", 0, std::u16string(40, u'q') + u"\u00e9"},
        {"truncated", "ab\xe2\x82", zul::eInvalidArgument, u""},
        {"truncated two-byte at the end", "abc\xc3", zul::eInvalidArgument, u""},
        {"beyond the last code point", "\xf4\x90\x80\x80", zul::eInvalidArgument, u""},
        {"invalid byte", "ok\xff", zul::eInvalidArgument, u""},
        {"encoded surrogate", "\xed\xa0\x80", zul::eInvalidArgument, u""},
    };
#endif
    return cases;
}

TEST(NarrowToUtf16, Utf8TextIntoTheFrameworkString) {
    ScopedLocale utf8(kMultiByteLocale);
    REQUIRE_LOCALE(utf8);
    for (const NarrowCase& c : Utf8Cases()) {
        // The earlier text is empty, short enough for the inline buffer, or long enough to need a
        // block. That covers replacement in place, growth, and a failure with either kind of
        // storage.
        for (const char16_t* previous : {u"", u"old", u"a previous text on the heap"}) {
            SCOPED_TRACE(testing::Message() << c.name << " over a text of " << std::u16string(previous).size());
            string16_t out(previous);
            // Address and capacity are kept to show that a failed conversion does not even touch
            // the buffer: same block, same room, same text.
            const char16_t* data = out.data();
            const std::size_t capacity = out.capacity();
            EXPECT_EQ(zul::text::NarrowToUtf16(Bytes(c.bytes), out), c.rc);
            if (c.rc == 0) {
                EXPECT_EQ(Text(out), c.units);
                EXPECT_TRUE(string_test::Terminated(out));
            } else {
                EXPECT_EQ(Text(out), previous);  // not touched
                EXPECT_EQ(out.data(), data);
                EXPECT_EQ(out.capacity(), capacity);
            }
        }
    }
}

TEST(NarrowToUtf16, Utf8TextIntoTheSmallString) {
    ScopedLocale utf8(kMultiByteLocale);
    REQUIRE_LOCALE(utf8);
    for (const NarrowCase& c : Utf8Cases()) {
        SCOPED_TRACE(c.name);
        zul::detail::sso_string_t<char16_t> out;
        // A recognisable earlier text separates an output left alone from one that was cleared;
        // both would look the same if it started empty.
        out.append(u"kept", 4);
        EXPECT_EQ(zul::text::NarrowToUtf16(Bytes(c.bytes), out), c.rc);
        const std::u16string text(out.data(), out.size());
        EXPECT_EQ(text, c.rc == 0 ? c.units : u"kept");
        EXPECT_EQ(out.data()[out.size()], u'\0');
    }
}

// The pair \xc3\xa9, one character in the UTF-8 locale, stays two units here, so five bytes give
// five units. No byte is invalid, and both kinds of output string must hold the same result.
TEST(NarrowToUtf16, ClassicLocaleWidensEveryByte) {
    ScopedLocale c("C");
    REQUIRE_LOCALE(c);
    const std::string bytes = "a\x80\xc3\xa9\xff";
    string16_t out;
    EXPECT_EQ(zul::text::NarrowToUtf16(Bytes(bytes), out), 0u);
    EXPECT_EQ(Text(out), (std::u16string{u'a', 0x80, 0xC3, 0xA9, 0xFF}));
    zul::detail::sso_string_t<char16_t> small;
    EXPECT_EQ(zul::text::NarrowToUtf16(Bytes(bytes), small), 0u);
    EXPECT_EQ(std::u16string(small.data(), small.size()), Text(out));
}

TEST(NarrowToUtf16, OutputGrowsOnceAsTheStringGrows) {
    struct Case {
        std::size_t previous, input, capacity;
    };
    // Conversion replaces the text, so capacity depends on the input length and not on the sum.
    // {3, 7} fits the inline 7 although 3 + 7 would not; {0, 10} grows to max(14, 10) = 14, {3,
    // 20} to max(14, 20) = 20. The shorter text of {20, 5} keeps its capacity of 20.
    for (const Case c : {Case{0, 10, 14}, Case{3, 20, 20}, Case{3, 7, 7}, Case{20, 5, 20}}) {
        host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
        string16_t out{zul::abi_v1_allocator(host.get())};
        const auto previous = string_test::Pattern<char16_t>(c.previous);
        out.append(previous.data(), previous.size());
        // Taken after the earlier text is in place, so its own block is not counted against the
        // conversion.
        const auto allocs = host->AllocCount();
        const std::string input(c.input, 'z');
        EXPECT_EQ(zul::text::NarrowToUtf16(Bytes(input), out), 0u);
        EXPECT_EQ(Text(out), std::u16string(c.input, u'z'));
        EXPECT_EQ(out.capacity(), c.capacity);
        // At most one block per conversion: room for the whole result is made in a single step
        // instead of unit by unit.
        EXPECT_LE(host->AllocCount() - allocs, 1u);
        EXPECT_EQ(host->LiveBlocks(), out.capacity() > 7 ? 1u : 0u);
    }
}

TEST(NarrowToUtf16, OutputThatCannotGrowGivesOutOfMemoryAndStaysAsItWas) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    string16_t out(u"old", zul::abi_v1_allocator(host.get()));
    // Set after the output exists, so its construction cannot fail; 30 units then need a block
    // that the allocator refuses. The failure has to come back as a result code, not as an
    // exception.
    host->FailAll(true);
    const std::string input(30, 'x');
    EXPECT_EQ(zul::text::NarrowToUtf16(Bytes(input), out), zul::eOutOfMemory);
    EXPECT_EQ(Text(out), u"old");
    EXPECT_EQ(out.capacity(), 7u);
    host->FailAll(false);
    EXPECT_EQ(host->LiveBlocks(), 0u);

    zul::detail::sso_string_t<char16_t> small;
    small.append(u"old", 3);
    const auto live = platform::heap_control::LiveBlocks();
    // The small string was given no allocator and draws on the process heap, so failure is
    // switched on there instead.
    platform::heap_control::FailAllAllocations(true);
    EXPECT_EQ(zul::text::NarrowToUtf16(Bytes(input), small), zul::eOutOfMemory);
    platform::heap_control::Reset();
    EXPECT_EQ(std::u16string(small.data(), small.size()), u"old");
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

TEST(CastToString16, FromNarrowText) {
    ScopedLocale utf8(kMultiByteLocale);
    REQUIRE_LOCALE(utf8);
    const string16_t none = zul::text::Cast<string16_t>(static_cast<const char*>(nullptr));
    EXPECT_TRUE(none.empty());
#if defined(_WIN32)
    const string16_t text = zul::text::Cast<string16_t>("component\\zul\\rtl \x82\xa0");
    EXPECT_EQ(Text(text), u"component\\zul\\rtl \u3042");
#else
    const string16_t text = zul::text::Cast<string16_t>("component\\zul\\rtl \xe2\x82\xac");
    EXPECT_EQ(Text(text), u"component\\zul\\rtl \u20ac");
#endif
    // A null allocator stands for the process heap, which is why the failure below is set up
    // through heap_control.
    EXPECT_EQ(text.get_allocator().get(), nullptr);
    EXPECT_THROW(zul::text::Cast<string16_t>("bad \xff"), std::bad_cast);
    platform::heap_control::FailAllAllocations(true);
    try {
        zul::text::Cast<string16_t>("a text too long for the inline buffer");
        // FAIL() leaves the test at once, so the heap has to work again before it. The catch block
        // resets first for the same reason: nothing after it would do so.
        platform::heap_control::Reset();
        FAIL();
    } catch (const zul::bad_alloc& e) {
        platform::heap_control::Reset();
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}

TEST(CastToString16, FromUtf16UnitsAndCopy) {
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDFFF};  // lone surrogates are copied as they are
    const string16_t copy = zul::text::Cast<string16_t>(units, 4);
    EXPECT_EQ(Text(copy), std::u16string(units, 4));
    // The null pointer decides, not the count of 5: the result is empty and nothing is read.
    EXPECT_TRUE(zul::text::Cast<string16_t>(static_cast<const char16_t*>(nullptr), 5).empty());
    platform::heap_control::FailAllAllocations(true);
    const std::u16string longer(20, u'w');
    // 20 units exceed the inline 7, so the refused block surfaces as an exception. CopyUtf16 below
    // meets the same condition with a result code.
    EXPECT_THROW(zul::text::Cast<string16_t>(longer.data(), longer.size()), zul::bad_alloc);
    platform::heap_control::Reset();

    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    string16_t out(u"previous", zul::abi_v1_allocator(host.get()));
    EXPECT_EQ(zul::text::CopyUtf16(longer.data(), longer.data() + longer.size(), out), 0u);
    EXPECT_EQ(Text(out), longer);
    host->FailAll(true);
    const std::u16string longest(100, u'v');
    // The earlier copy of 20 units left far less room than 100, so this one must allocate and
    // fails. The output still holds the 20 units.
    EXPECT_EQ(zul::text::CopyUtf16(longest.data(), longest.data() + longest.size(), out), zul::eOutOfMemory);
    EXPECT_EQ(Text(out), longer);
    host->FailAll(false);
}

// The result is the number of units used, so a caller can step through any text: 2 for a high
// surrogate followed by a low one, otherwise 1 with the unit's own value. 0xD83D 0xDE00 joins as
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate at the end of the window must be
// returned without looking at the unit behind it.
TEST(DecodeUtf16, PairsJoinAndEverythingElseStandsAlone) {
    struct Case {
        std::u16string units;
        std::size_t length;
        char32_t cp;
    };
    const Case cases[] = {
        {u"A", 1, U'A'},
        {{0xD83D, 0xDE00}, 2, 0x1F600},
        {{0xD800, 0xDC00}, 2, 0x10000},
        {{0xDBFF, 0xDFFF}, 2, 0x10FFFF},
        {{0xD800}, 1, 0xD800},          // a high surrogate as the last unit
        {{0xDC00, 0xD800}, 1, 0xDC00},  // a low surrogate first
        {{0xD800, u'x'}, 1, 0xD800},    // a high surrogate not followed by a low one
        {{0xD800, 0xD800}, 1, 0xD800},
        {{0xFFFF, u'x'}, 1, 0xFFFF},
        {{0, u'x'}, 1, 0},
    };
    for (const Case& c : cases) {
        char32_t cp = 0xDEAD;
        const auto* s = c.units.data();
        EXPECT_EQ(zul::text::DecodeUtf16(s, s + c.units.size(), cp), c.length);
        EXPECT_EQ(cp, c.cp);
    }
}

TEST(DecodeUtf16, EmptyWindowReports) {
    host::ReportRecorder reports;
    const char16_t unit = u'x';
    char32_t cp = 0;
    // 0 is the answer for an empty window alone; non-empty ones give 1 or 2, even for a lone
    // surrogate.
    EXPECT_EQ(zul::text::DecodeUtf16(&unit, &unit, cp), 0u);
    EXPECT_EQ(reports.CountOf("s != e"), 1u);
}

// The cases sit on both sides of each change in length: 0x7F takes one byte, 0x80 two, 0x800
// three, 0x10000 four. Above 0x10FFFF the length is 0 and nothing is written. The bytes produced
// for 0xD800 are the ones NarrowToUtf16 refuses in the UTF-8 locale, so such a value does not
// survive the way back.
TEST(EncodeUtf8, LengthsAtEveryBoundary) {
    struct Case {
        char32_t cp;
        std::string bytes;
    };
    const Case cases[] = {
        {0, std::string("\0", 1)},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xD800, "\xed\xa0\x80"},  // surrogate values encode like any other
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (const Case& c : cases) {
        // Four bytes are the longest encoding. The filler shows that bytes after the returned
        // length stay untouched, so no terminator is added and the caller has to rely on the
        // length.
        char out[4] = {'#', '#', '#', '#'};
        const std::size_t n = zul::text::EncodeUtf8(c.cp, out);
        EXPECT_EQ(std::string(out, n), c.bytes) << std::hex << static_cast<std::uint32_t>(c.cp);
        for (std::size_t i = n; i < 4; ++i) EXPECT_EQ(out[i], '#');  // nothing beyond
    }
}

}  // namespace
