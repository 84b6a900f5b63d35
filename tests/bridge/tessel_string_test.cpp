// cStringObj over the root heap, its buffers and the converters' string helpers.
#include <gtest/gtest.h>

#include "bridge/tessel/string.h"
#include "tessel_fixture.h"

namespace {

using tessel_test::TesselTest;
using namespace tessel;

// Checks the string object, the inline and heap byte buffers and the text helpers against a test
// heap, root, that counts live blocks and can refuse a chosen allocation. A case first fills its
// strings, then arms the failure or swaps the root object for null, and then makes the call under
// test. Block counts and sizes show who owns storage, and the report count shows that a repeated
// failure is announced once. Later cases go through the helpers for trimming, splitting,
// importing, appending and finding, with texts near 0xFFFF characters because 16-bit counts give
// that value a special meaning.
class StringTest : public TesselTest {};

TEST_F(StringTest, ReserveGrowsByHalfOnceTheStringHasCapacity) {
    cStringObj s;
    EXPECT_EQ(s.reserve(10), 0u);
    EXPECT_EQ(s.capacity(), 10u);
    EXPECT_EQ(root.BlockSize(s.data()), 22u);  // capacity + 1 characters
    // 30 is the 20 characters asked for plus half as many again, while the first reserve on an
    // empty string gave exactly 10. The block is then (30 + 1) * 2 = 62 bytes.
    EXPECT_EQ(s.reserve(20), 0u);
    EXPECT_EQ(s.capacity(), 30u);
    EXPECT_EQ(root.BlockSize(s.data()), 62u);
    EXPECT_EQ(s.reserve(25), 0u);  // fits already
    EXPECT_EQ(s.capacity(), 30u);
}

TEST_F(StringTest, ReserveFailuresLeaveTheStringAsItWas) {
    cStringObj s;
    Set(s, "abc");
    const char16_t* before = s.data();
    const std::uint32_t capacity = s.capacity();

    // With the closing zero this would take 0x80000000 characters of two bytes, or 0x100000000
    // bytes, which no longer fits in 32 bits. The request is refused as a bad parameter, not as a
    // lack of memory.
    EXPECT_EQ(s.reserve(0x7fffffffu), errPARAMETER_INVALID);
    // The failure is counted from this call on, so it has to be armed after Set has allocated the
    // storage for "abc". The next allocation, the one in reserve(100), is the one refused.
    root.FailAllocationNumber(1);
    EXPECT_EQ(s.reserve(100), errNOT_ENOUGH_MEMORY);
    EXPECT_EQ(s.data(), before);
    EXPECT_EQ(s.capacity(), capacity);
    EXPECT_EQ(Text(s), "abc");
}

TEST_F(StringTest, WithoutRootReserveReportsOnceAndFails) {
    cStringObj s;
    {
        // With a null root object there is no heap to ask. Both calls return the error, but the
        // second adds no report.
        host::ScopedGRoot none(nullptr);
        EXPECT_EQ(s.reserve(4), errNOT_INITIALIZED);
        EXPECT_EQ(s.reserve(4), errNOT_INITIALIZED);
    }
    EXPECT_EQ(TesselReports(), 1u);
    EXPECT_EQ(reports.Reports().front().argumentCount, 0u);
}

TEST_F(StringTest, SubstringAssignmentChecksItsRange) {
    struct Case {
        std::uint32_t pos, count;
        tERROR result;
        const char* text;
    };
    // A start equal to the length (5) is a valid, empty range, while 6 is outside. A plain count
    // must fit completely: 3 + 3 = 6 passes the end of "abcde", so the call fails instead of
    // copying the two characters that are there.
    const Case cases[] = {
        {2, cSTRING_WHOLE, 0, "cde"},
        {1, 3, 0, "bcd"},
        {5, cSTRING_WHOLE, 0, ""},            // empty range empties the target
        {0, 0, 0, ""},
        {6, cSTRING_WHOLE, errOUT_OF_STRING, "old"},
        {3, 3, errOUT_OF_STRING, "old"},
        {0, 0xfffe, errOUT_OF_STRING, "old"},  // only 0xFFFF means "to the end"
    };
    cStringObj src;
    Set(src, "abcde");
    for (const Case& c : cases) {
        cStringObj target;
        Set(target, "old");
        EXPECT_EQ(target.assign(src, c.pos, c.count), c.result) << c.pos << "," << c.count;
        EXPECT_EQ(Text(target), c.text) << c.pos << "," << c.count;
        // The closing zero must sit at length() after a failure and after an empty result too,
        // since callers read data() as zero-terminated text.
        EXPECT_EQ(target.data()[target.length()], u'\0');
    }
}

TEST_F(StringTest, SubstringAssignmentReportsOutOfMemoryAndKeepsTheTarget) {
    cStringObj src;
    Set(src, "a longer source text");
    cStringObj target;
    // The target has to be much shorter than the 20-character source. If its storage already held
    // the text, no allocation would happen and the armed failure would not be met.
    Set(target, "ab");
    root.FailAllocationNumber(1);
    EXPECT_EQ(target.assign(src, 0, cSTRING_WHOLE), errNOT_ENOUGH_MEMORY);
    EXPECT_EQ(Text(target), "ab");

    // Whatever the growth reported (here 0x8000006B without a root object), the answer is
    // 0x80000041 and the target keeps its text.
    {
        host::ScopedGRoot none(nullptr);
        EXPECT_EQ(target.reserve(64), errNOT_INITIALIZED);
        EXPECT_EQ(target.assign(src, 0, cSTRING_WHOLE), errNOT_ENOUGH_MEMORY);
    }
    EXPECT_EQ(Text(target), "ab");
}

TEST_F(StringTest, SubstringOfItself) {
    cStringObj s;
    Set(s, "abcdef");
    // Source and target share one buffer: characters 2 to 4 move to 0 to 2, so the ranges overlap
    // at index 2. The copy must cope with that and must not clear the target before reading from
    // it.
    EXPECT_EQ(s.assign(s, 2, 3), 0u);
    EXPECT_EQ(Text(s), "cde");
}

TEST_F(StringTest, EraseRemovesARangeAndKeepsTheStorage) {
    struct Case {
        const char* text;
        std::uint32_t pos, count;
        tERROR result;
        const char* after;
    };
    // The range rule matches that of assign: position 4 in "abcd" is allowed with count 0,
    // position 5 is refused even with count 0, and 2 + 5 = 7 passes the end. A refused erase
    // removes nothing.
    const Case cases[] = {
        {"abcd", 1, 2, 0, "ad"},
        {"abcd", 0, cSTRING_WHOLE, 0, ""},
        {"abcd", 3, cSTRING_WHOLE, 0, "abc"},
        {"abcd", 4, 0, 0, "abcd"},
        {"abcd", 2, 5, errOUT_OF_STRING, "abcd"},
        {"abcd", 5, 0, errOUT_OF_STRING, "abcd"},
        {"", 0, cSTRING_WHOLE, 0, ""},
        {"", 1, 0, errOUT_OF_STRING, ""},
    };
    for (const Case& c : cases) {
        cStringObj s;
        // Empty cases skip Set, so erase also runs on a string that is still as constructed and
        // has never been given text.
        if (*c.text) Set(s, c.text);
        const char16_t* storage = s.data();
        const std::uint32_t capacity = s.capacity();
        EXPECT_EQ(s.erase(c.pos, c.count), c.result) << c.text << " " << c.pos;
        EXPECT_EQ(Text(s), c.after) << c.text << " " << c.pos;
        EXPECT_EQ(s.data(), storage);
        EXPECT_EQ(s.capacity(), capacity);
    }
}

TEST_F(StringTest, CodePageAssignmentComparisonAndNullText) {
    cStringObj s;
    Set(s, "Web_Monitoring");
    EXPECT_TRUE(s == "Web_Monitoring");
    // A text that is merely a prefix of the string is not equal, so the comparison has to take in
    // the length of both.
    EXPECT_FALSE(s == "Web_Monitorin");
    EXPECT_EQ(s.assign(u"wide text", cCP_UNICODE), 0u);
    EXPECT_EQ(Text(s), "wide text");
    // Null text is not an error: it counts as empty text and returns 0.
    EXPECT_EQ(s.assign(nullptr, cCP_ANSI), 0u);
    EXPECT_TRUE(s.empty());
    EXPECT_NE(s.data(), nullptr);  // emptied, storage kept
}

TEST_F(StringTest, StorageGoesBackToTheRootHeap) {
    const std::size_t before = root.LiveBlocks();
    {
        cStringObj a;
        Set(a, "first");
        cStringObj b;
        Set(b, "second");
        a = std::move(b);  // a's old storage is freed, b is left without any
        EXPECT_EQ(Text(a), "second");
        EXPECT_EQ(b.data(), nullptr);
        EXPECT_EQ(b.length(), 0u);
        // Two strings held two blocks before the move. One is left, the block that came from b, so
        // the move hands storage over without copying it or leaking a's old block.
        EXPECT_EQ(root.LiveBlocks(), before + 1);
    }
    EXPECT_EQ(root.LiveBlocks(), before);
    EXPECT_EQ(root.ForeignFrees(), 0u);
}

TEST_F(StringTest, WithoutRootReleasedStorageStaysAndIsReportedOnce) {
    cStringObj a;
    Set(a, "first");
    cStringObj b;
    Set(b, "second");
    // The address is noted before the move because afterwards no string refers to this block, and
    // the test has to free it by hand at the end.
    char16_t* old = a.storage();
    {
        host::ScopedGRoot none(nullptr);
        // The move itself still succeeds without a root object: a takes over b's text, and the
        // failed release shows up as one report.
        a = std::move(b);  // the old storage cannot go back
    }
    EXPECT_EQ(TesselReports(), 1u);
    EXPECT_EQ(Text(a), "second");
    EXPECT_NE(root.BlockSize(old), 0u);  // still a live block of the heap
    root.RootHeapFree(old);
}

TEST_F(StringTest, ExportNeedsATarget) {
    cStringObj s;
    Set(s, "x");
    std::uint32_t bytes = 0;
    EXPECT_EQ(s.ExportTo(nullptr, 10, cCP_EXPORT8, &bytes), errPARAMETER_INVALID);
    char small[1];
    // The byte count is filled in although the call fails: "x" needs one byte plus the zero, so 2.
    // A caller can use it to size a second attempt.
    EXPECT_EQ(s.ExportTo(small, 1, cCP_EXPORT8, &bytes), errBUFFER_TOO_SMALL);
    EXPECT_EQ(bytes, 2u);
}

TEST_F(StringTest, InlineBufferUsesItsOwnBytesUntilTheTextOutgrowsThem) {
    cStringObj shortText;
    Set(shortText, "123456789");  // 10 bytes with the zero
    const std::size_t before = root.LiveBlocks();
    {
        TesselInlineBuffer buffer(shortText, cCP_EXPORT8);
        EXPECT_TRUE(buffer.IsInline());
        EXPECT_EQ(buffer.capacity(), 256u);
        EXPECT_EQ(buffer.size(), 10u);
        EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "123456789");
        EXPECT_EQ(root.LiveBlocks(), before);
    }

    cStringObj longText;
    Set(longText, std::string(299, 'x').c_str());  // 300 bytes with the zero
    // Counted after Set, so that the string's own block is included and a difference can come from
    // the buffer alone.
    const std::size_t withLong = root.LiveBlocks();
    {
        TesselInlineBuffer buffer(longText, cCP_EXPORT8);
        EXPECT_FALSE(buffer.IsInline());
        // 300 bytes exceed the 256 inline ones, so the buffer takes a heap block of exactly the
        // size needed, with no spare room.
        EXPECT_EQ(buffer.capacity(), 300u);
        EXPECT_EQ(buffer.size(), 300u);
        EXPECT_EQ(root.BlockSize(buffer.data()), 300u);
        // Free returns the block at once and goes back to the inline bytes with size 0. The second
        // count, after the scope, shows that the destructor does not release the block again.
        buffer.Free();
        EXPECT_TRUE(buffer.IsInline());
        EXPECT_EQ(buffer.capacity(), 256u);
        EXPECT_EQ(buffer.size(), 0u);
        EXPECT_EQ(root.LiveBlocks(), withLong);
    }
    EXPECT_EQ(root.LiveBlocks(), withLong);
    EXPECT_EQ(root.ForeignFrees(), 0u);
}

TEST_F(StringTest, InlineBufferKeepsSizeZeroWhenTheHeapFails) {
    cStringObj longText;
    Set(longText, std::string(400, 'y').c_str());
    root.FailAllocationNumber(1);
    TesselInlineBuffer buffer(longText, cCP_EXPORT8);
    // The export needs 401 bytes, more than the inline 256, and the heap refuses. A constructor
    // cannot return an error, so size 0 is how a user of the buffer learns that there is no text
    // in it.
    EXPECT_EQ(buffer.size(), 0u);
}

TEST_F(StringTest, HeapBufferResizeAndFit) {
    TesselHeapBuffer buffer;
    ASSERT_NE(buffer.Resize(8, false), nullptr);
    EXPECT_EQ(buffer.size(), 8u);
    std::memcpy(buffer.data(), "abcdefgh", 8);
    ASSERT_NE(buffer.Resize(64, true), nullptr);  // keeps the bytes
    EXPECT_EQ(std::memcmp(buffer.data(), "abcdefgh", 8), 0);
    EXPECT_EQ(buffer.capacity(), 64u);
    // A growth that cannot be met returns the old block, not null, and leaves size() at 64.
    // Callers must therefore compare the size and not rely on the pointer to detect failure.
    EXPECT_EQ(buffer.Resize(0xffffffffu, true), buffer.data());
    EXPECT_EQ(buffer.size(), 64u);
    ASSERT_NE(buffer.Fit(4, true), nullptr);  // shrink, keeping the first bytes
    EXPECT_EQ(buffer.capacity(), 4u);
    EXPECT_EQ(std::memcmp(buffer.data(), "abcd", 4), 0);
    // Fitting to 0 gives the block back and returns null, which here is the expected result and
    // not a failure. The live count is 0 while the buffer object still exists.
    EXPECT_EQ(buffer.Fit(0, false), nullptr);
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_EQ(root.LiveBlocks(), 0u);
}

TEST_F(StringTest, HeapBufferKeepsItsBlockWhenGrowingInPlaceFails) {
    TesselHeapBuffer buffer;
    ASSERT_NE(buffer.Resize(8, false), nullptr);
    std::memcpy(buffer.data(), "kept....", 8);
    root.FailAllocationNumber(1);
    std::uint8_t* data = buffer.Resize(1000, true);
    EXPECT_EQ(data, buffer.data());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(buffer.capacity(), 8u);
    EXPECT_EQ(std::memcmp(data, "kept", 4), 0);
    // One live block: the old one was neither freed nor joined by a half-made new one.
    EXPECT_EQ(root.LiveBlocks(), 1u);
}

TEST_F(StringTest, FitNeverHandsInlineBytesToTheHeap) {
    cStringObj s;
    Set(s, "inline text");
    TesselInlineBuffer buffer(s, cCP_EXPORT8);
    ASSERT_TRUE(buffer.IsInline());
    const std::size_t blocks = root.LiveBlocks();
    // The 12 exported bytes lie inside the buffer object, so fitting to 4 just lowers the size.
    // Passing that address to the heap would count as a foreign free.
    EXPECT_EQ(buffer.Fit(4, true), buffer.data());
    EXPECT_TRUE(buffer.IsInline());
    EXPECT_EQ(buffer.size(), 4u);
    EXPECT_EQ(root.LiveBlocks(), blocks);
    EXPECT_EQ(root.ForeignFrees(), 0u);
    // Growing with keep carries the inline bytes over.
    ASSERT_NE(buffer.Resize(512, true), nullptr);
    EXPECT_FALSE(buffer.IsInline());
    // Four bytes are compared because Fit cut the size to 4, so the rest of "inline text" is no
    // longer part of the content to keep.
    EXPECT_EQ(std::memcmp(buffer.data(), "inli", 4), 0);
}

TEST_F(StringTest, ToString8ExportsTheNarrowForm) {
    cStringObj s;
    Set(s, "Web_Monitoring");
    zul::string8_t out;
    ToString8(out, s);
    EXPECT_EQ(std::string(out.data(), out.size()), "Web_Monitoring");
    cStringObj empty;
    // out still holds the previous text here, so this shows that an empty string replaces it
    // instead of leaving it in place.
    ToString8(out, empty);
    EXPECT_EQ(out.size(), 0u);
    cStringObj longText;
    Set(longText, std::string(600, 'q').c_str());
    ToString8(out, longText);
    // The size leaves out the closing zero, and 600 characters are more than the 256 inline bytes
    // of TesselInlineBuffer, so a long text must come through uncut.
    EXPECT_EQ(out.size(), 600u);
}

TEST_F(StringTest, TrimRemovesOnlyBlanksTabsAndLineEnds) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // Vertical tab and form feed stay, although C's isspace counts them as white space, so isspace
    // cannot stand in for the set used by Trim. Blanks between other characters stay as well.
    const Case cases[] = {
        {"  \t a b \r\n", "a b"}, {" \t\r\n ", ""}, {"\vx\f", "\vx\f"}, {"", ""}, {"x", "x"},
    };
    for (const Case& c : cases) {
        cStringObj s;
        if (*c.text) Set(s, c.text);
        EXPECT_EQ(Trim(s), 0u);
        EXPECT_EQ(Text(s), c.trimmed) << "[" << c.text << "]";
    }
}

TEST_F(StringTest, TrimOf65535LeadingBlanksKeepsTheTextAfterThem) {
    // 0xFFFF as a count means "to the end": the leading run must not be erased with it.
    for (const std::uint32_t blanks : {0xfffeu, 0xffffu, 0x10000u}) {
        cStringObj s;
        // The blank after x makes Trim work at both ends in the same call. The three lengths lie
        // just below, at and just above 0xFFFF.
        Set(s, (std::string(blanks, ' ') + "x ").c_str());
        EXPECT_EQ(Trim(s), 0u);
        EXPECT_EQ(Text(s), "x") << blanks;
    }
    cStringObj onlyBlanks;
    Set(onlyBlanks, std::string(0xffff, '\t').c_str());
    EXPECT_EQ(Trim(onlyBlanks), 0u);
    EXPECT_TRUE(onlyBlanks.empty());
}

TEST_F(StringTest, FindDashAndRangeSplit) {
    cStringObj range;
    Set(range, "10-20");
    EXPECT_EQ(FindDash(range, 0), 2);
    EXPECT_EQ(FindDash(range, 3), kNotFoundPosition);

    struct Case {
        const char* text;
        bool split;
        const char* first;
        const char* second;
    };
    // Both parts are trimmed, and an empty first part is accepted, as in "-5". A second dash makes
    // the range ambiguous, so "1-2-3" is refused and gives no parts.
    const Case cases[] = {
        {"10-20", true, "10", "20"},
        {" 10 - 20 ", true, "10", "20"},
        {"1-2-3", false, "", ""},
        {"1020", false, "", ""},
        {"-5", true, "", "5"},
    };
    for (const Case& c : cases) {
        cStringObj text, first, second;
        Set(text, c.text);
        EXPECT_EQ(SplitRange(text, first, second), c.split) << c.text;
        EXPECT_EQ(Text(first), c.first) << c.text;
        EXPECT_EQ(Text(second), c.second) << c.text;
    }
}

// Texts of about 64K characters: a dash where a 16-bit count means "none" (0xFFFE) or "to the
// end" (0xFFFF), or beyond, is refused instead of giving the whole text as the first part.
TEST_F(StringTest, RangeSplitRefusesADashItsCountsCannotCarry) {
    struct Case {
        std::uint32_t dash;
        bool split;
    };
    // 0xFFFD is the last position that still works as a plain count. Cut to 16 bits, 0x10000 would
    // become 0 and 0x1FFFF would become 0xFFFF, so the check has to be made on the full position.
    for (const Case c : {Case{0xFFFD, true}, Case{0xFFFE, false}, Case{0xFFFF, false}, Case{0x10000, false},
                         Case{0x1FFFF, false}}) {
        std::u16string chars(c.dash, u'7');
        chars += u"-8";
        cStringObj text, first, second;
        ASSERT_EQ(text.assign(chars.c_str(), cCP_UNICODE), errOK);
        ASSERT_EQ(text.length(), c.dash + 2u);
        // Filled beforehand so that a refused split can be seen to leave the first part untouched.
        Set(first, "kept");
        EXPECT_EQ(SplitRange(text, first, second), c.split) << std::hex << c.dash;
        if (c.split) {
            EXPECT_EQ(first.length(), c.dash);
            EXPECT_EQ(Text(second), "8");
        } else {
            EXPECT_EQ(Text(first), "kept");
            EXPECT_TRUE(second.empty());
        }
    }
}

// The host's import replaces [pos, pos + count) with the text in place: inserting, replacing
// with longer and shorter text, removing and appending all keep the characters around it.
TEST_F(StringTest, ImportReplacesARangeInPlace) {
    struct Case {
        const char* start;
        std::uint32_t pos;
        std::uint32_t count;
        const char* text;
        const char* result;
    };
    // Unlike assign and erase, the import clips a count that passes the end: position 4 with count
    // 100 in "abcdef" replaces just "ef". A position equal to the length appends, and one beyond
    // it is refused.
    const Case cases[] = {
        {"abcdef", 2, 0, "XY", "abXYcdef"},       {"abcdef", 2, 2, "XYZ", "abXYZef"},
        {"abcdef", 1, 4, "X", "aXf"},             {"abcdef", 2, 3, "", "abf"},
        {"abcdef", 6, 0, "gh", "abcdefgh"},       {"abcdef", 0, cSTRING_WHOLE, "new", "new"},
        {"abcdef", 4, 100, "Z", "abcdZ"},         {"", 0, 0, "only", "only"},
        {"abc", 0, cSTRING_WHOLE, "", ""},
    };
    for (const Case& c : cases) {
        cStringObj s;
        if (*c.start) Set(s, c.start);
        EXPECT_EQ(CallImport(&s, c.pos, c.count, c.text, 0, cCP_ANSI), 0u) << c.start << " " << c.pos;
        EXPECT_EQ(Text(s), c.result) << c.start << " " << c.pos;
    }
    cStringObj s;
    Set(s, "abc");
    EXPECT_EQ(CallImport(&s, 4, 0, "x", 0, cCP_ANSI), errOUT_OF_STRING);
    EXPECT_EQ(Text(s), "abc");
    // Many appends keep every piece, growing the storage by its rule rather than per append.
    std::string expected = "abc";
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(Append(s, "xy"), 0u);
        expected += "xy";
    }
    EXPECT_EQ(Text(s), expected);
    // The length ends at 3 + 2000 * 2 = 4003, so the capacity must stay below 8006: growth in
    // steps, but without unbounded spare room.
    EXPECT_LT(s.capacity(), 2 * s.length());
}

TEST_F(StringTest, AppendSubstringAndWideHelpers) {
    cStringObj s;
    Set(s, "a");
    EXPECT_EQ(Append(s, nullptr), 0u);
    EXPECT_EQ(Text(s), "a");
    EXPECT_EQ(Append(s, ";b"), 0u);
    EXPECT_EQ(Append(s, "-c"), 0u);
    EXPECT_EQ(Text(s), "a;b-c");

    cStringObj part;
    Set(part, "stale");
    SubString(s, part, 2, 1);
    EXPECT_EQ(Text(part), "b");
    // SubString empties its target when the range is invalid, where assign would keep the old
    // text. Here "b" from the call before must not survive.
    SubString(s, part, 9, cSTRING_WHOLE);  // outside: left empty
    EXPECT_TRUE(part.empty());

    EXPECT_TRUE(IsEqual(s, u"a;b-c"));
    EXPECT_FALSE(IsEqual(s, u"a;b"));
    const zul::string16_t wide(u"ZRProtected applications");
    cStringObj fromWide;
    FromString16(fromWide, wide);
    EXPECT_EQ(Text(fromWide), "ZRProtected applications");
    EXPECT_TRUE(IsEqual(fromWide, wide));
    EXPECT_FALSE(IsEqual(s, wide));
}

TEST_F(StringTest, ProfileNameMatch) {
    cStringObj name;
    Set(name, "Product");
    // A null or empty pattern matches whatever the name is. Otherwise the whole name has to be
    // equal, so the prefix "Produc" does not match.
    EXPECT_TRUE(ProfileNameMatches(name, nullptr));
    EXPECT_TRUE(ProfileNameMatches(name, ""));
    EXPECT_TRUE(ProfileNameMatches(name, "Product"));
    EXPECT_FALSE(ProfileNameMatches(name, "Produc"));
}

TEST_F(StringTest, AnUnresolvedTextFunctionReportsOnceAndFails) {
    root.HideFunction(text_function::kFind);
    cStringObj s;
    Set(s, "1-2");
    EXPECT_EQ(CallFind(&s, 0, cSTRING_WHOLE, "-", 0, cCP_ANSI, 0, 1, nullptr), errNOT_INITIALIZED);
    // FindDash has no error result, so a failed search looks the same as a text without a dash.
    // The single report for both calls is what tells them apart.
    EXPECT_EQ(FindDash(s, 0), kNotFoundPosition);
    EXPECT_EQ(TesselReports(), 1u);
}

TEST_F(StringTest, RaiseAssertOncePerFlag) {
    // The flags are static because the reset further down clears first without being handed it, so
    // its address is kept beyond the call and must stay valid.
    static bool first = false, second = false;
    RaiseAssertOnce(first);
    RaiseAssertOnce(first);
    RaiseAssertOnce(second);
    EXPECT_EQ(TesselReports(), 2u);
    // The test-only reset clears raised flags, so each place reports once more.
    ResetReportFlagsForTesting();
    EXPECT_FALSE(first);
    RaiseAssertOnce(first);
    RaiseAssertOnce(first);
    EXPECT_EQ(TesselReports(), 3u);
}

TEST_F(StringTest, TheTestOnlyResetOfTextFunctionsResolvesThemAgain) {
    cStringObj s;
    Set(s, "1-2");
    EXPECT_EQ(FindDash(s, 0), 1u);  // resolved and kept
    root.HideFunction(text_function::kFind);
    EXPECT_EQ(FindDash(s, 0), 1u) << "a resolved function is kept for the module's life";
    // Forgetting the resolved function forces a new lookup, which now meets the hidden entry:
    // FindDash finds nothing and the one report appears. Hiding alone changed nothing, as the call
    // before shows.
    ResetTextFunctionSlotsForTesting();
    EXPECT_EQ(FindDash(s, 0), kNotFoundPosition);
    EXPECT_EQ(TesselReports(), 1u);
}

}  // namespace
