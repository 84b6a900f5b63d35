// The 24-byte small strings and the 32-byte fixed keys: layouts, limits, growth, failures.
#include "zul/detail/sso_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/report_recorder.h"
#include "platform/process_heap.h"
#include "string_test_support.h"
#include "zul/detail/fixed_string.h"

namespace {

using string_test::Pattern;
using zul::detail::fixed_string_t;
using zul::detail::sso_string_t;

// A copy of the object's 24 bytes. Word takes an index from 0 to 2 and copies eight bytes out,
// which avoids reading the byte array through a pointer of another type.
template <class T>
struct Raw {
    unsigned char bytes[24];
    std::uint64_t Word(int i) const {
        std::uint64_t w;
        std::memcpy(&w, bytes + 8 * i, 8);
        return w;
    }
};

template <class T>
Raw<T> RawOf(const sso_string_t<T>& s) {
    Raw<T> r;
    std::memcpy(r.bytes, static_cast<const void*>(&s), 24);
    return r;
}

// Built from data and size rather than up to a terminator, so zero units inside the text are
// compared too.
template <class T>
std::basic_string<T> Text(const sso_string_t<T>& s) {
    return std::basic_string<T>(s.data(), s.size());
}

// The top bit of the third word marks a heap block. In little-endian order it is also the top bit
// of byte 23, so testing that byte with 0x80 asks the same question.
constexpr std::uint64_t kHeapBit = std::uint64_t{1} << 63;

TEST(SsoLayout, NarrowInlineUpTo23ThenA48ByteBlock) {
    sso_string_t<char> s;
    // While inline, the last byte holds the room left, not the size: 23 when empty, 0 when full.
    EXPECT_EQ(RawOf(s).bytes[23], 23);
    EXPECT_TRUE(s.is_inline());
    const auto text = Pattern<char>(24);
    s.append(text.data(), 23);
    const auto full = RawOf(s);
    EXPECT_TRUE(s.is_inline());
    EXPECT_EQ(full.bytes[23], 0);  // 23 - 23: also the terminator
    EXPECT_EQ(static_cast<const void*>(s.data()), static_cast<const void*>(&s));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.bytes), 23), text.substr(0, 23));
    EXPECT_EQ(s.capacity(), 23u);

    // The 24th character no longer fits inline. The three words now hold the pointer, the size,
    // and half the block's length together with the heap bit.
    s.append(text.data() + 23, 1);
    const auto heap = RawOf(s);
    EXPECT_FALSE(s.is_inline());
    EXPECT_NE(heap.bytes[23] & 0x80, 0);
    EXPECT_EQ(heap.Word(0), reinterpret_cast<std::uintptr_t>(s.data()));
    EXPECT_EQ(heap.Word(1), 24u);
    EXPECT_EQ(heap.Word(2), kHeapBit | 24u);  // 48 bytes including the terminator, halved
    EXPECT_EQ(s.capacity(), 47u);
    EXPECT_EQ(Text(s), text);
    EXPECT_EQ(s.data()[24], '\0');
}

TEST(SsoLayout, WideInlineUpTo11ThenA24UnitBlock) {
    sso_string_t<char16_t> s;
    const auto text = Pattern<char16_t>(12);
    s.append(text.data(), 11);
    const auto full = RawOf(s);
    EXPECT_TRUE(s.is_inline());
    // For wide text the room marker is a whole 16-bit unit, so it takes up bytes 22 and 23.
    EXPECT_EQ(full.bytes[22], 0);  // unit 11 holds 11 - 11
    EXPECT_EQ(full.bytes[23], 0);
    s.resize(5, u'x');
    EXPECT_EQ(RawOf(s).bytes[22], 6);  // 11 - 5
    EXPECT_EQ(s.data()[5], u'\0');
    // The resize kept the first five units, so adding seven from position 5 rebuilds the 12-unit
    // pattern and just passes the inline limit of 11.
    s.append(text.data() + 5, 7);
    EXPECT_FALSE(s.is_inline());
    EXPECT_EQ(RawOf(s).Word(2), kHeapBit | 12u);
    EXPECT_EQ(s.capacity(), 23u);
    EXPECT_EQ(Text(s), text);
}

TEST(SsoGrowth, CapacityIncludingTerminatorIsEvenAndAtLeastDoubles) {
    // c is the present capacity without terminator, n the units to add on top of it, and including
    // the expected block length with terminator. For {23, 30} the request 23 + 30 + 1 = 54 beats
    // the doubled 48. For {95, 94} the request is 190, so doubling 96 to 192 wins.
    struct Case {
        std::size_t c, n, including;
    };
    const Case narrow[] = {
        {23, 1, 48}, {23, 23, 48}, {23, 30, 54}, {47, 1, 96}, {47, 100, 148}, {95, 94, 192},
    };
    for (const Case& k : narrow) EXPECT_EQ(sso_string_t<char>::grown_capacity_including_null(k.c, k.n), k.including);
    const Case wide[] = {{11, 1, 24}, {11, 12, 24}, {23, 1, 48}, {23, 40, 64}};
    for (const Case& k : wide) EXPECT_EQ(sso_string_t<char16_t>::grown_capacity_including_null(k.c, k.n), k.including);
    // Above half the maximum no doubling: the exact request, rounded up to even.
    const std::size_t half = sso_string_t<char>::max_size() / 2;
    // The request is half + 1 + 1 and a terminator, so half + 3, which is odd here and rounds up
    // to half + 4.
    EXPECT_EQ(sso_string_t<char>::grown_capacity_including_null(half + 1, 1), half + 4);
}

TEST(SsoGrowth, RequestBeyondMaxSizeReportsAndThrowsBadAlloc) {
    host::ReportRecorder reports;
    EXPECT_THROW(sso_string_t<char>::grown_capacity_including_null(23, sso_string_t<char>::max_size()), std::bad_alloc);
    EXPECT_THROW(sso_string_t<char16_t>::grown_capacity_including_null(11, sso_string_t<char16_t>::max_size()),
                 std::bad_alloc);
    EXPECT_EQ(reports.CountOf("n <= max_size() - capacity"), 1u);  // one place for both forms
    sso_string_t<char> s;
    s.append("abc", 3);
    // The refusal has to come before the size or the text is touched, as the next check shows.
    EXPECT_THROW(s.resize(sso_string_t<char>::max_size(), 'x'), std::bad_alloc);
    EXPECT_EQ(Text(s), "abc");
}

TEST(SsoAppend, ToItselfAcrossGrowthAndInPlace) {
    sso_string_t<char> s;
    s.append("0123456789", 10);
    s.append(s.data() + 2, 5);  // in place
    EXPECT_EQ(Text(s), "012345678923456");
    // 15 + 15 = 30 units do not fit inline. The source lies in the very buffer being replaced, so
    // its units must be copied before the pointer and size words overwrite them.
    s.append(s.data(), s.size());  // across growth
    EXPECT_EQ(Text(s), "012345678923456012345678923456");
    s.append(s.data(), s.size());  // heap to heap
    EXPECT_EQ(Text(s), "012345678923456012345678923456012345678923456012345678923456");
    // Blocks go from 24 to 48 units at 30 characters, then to 96 at 60. The request of 47 + 30 + 1
    // = 78 stays below the doubled length.
    EXPECT_EQ(s.capacity(), 95u);
}

TEST(SsoResize, FillsNewUnitsShrinksAndGrows) {
    sso_string_t<char> s;
    s.append("abc", 3);
    s.resize(6, '.');
    EXPECT_EQ(Text(s), "abc...");
    // The fill unit matters only when growing; a shrink just cuts the text and moves the
    // terminator.
    s.resize(2, '!');
    EXPECT_EQ(Text(s), "ab");
    EXPECT_EQ(s.data()[2], '\0');
    s.resize(30, '-');
    EXPECT_FALSE(s.is_inline());
    EXPECT_EQ(Text(s), "ab" + std::string(28, '-'));
    EXPECT_EQ(s.capacity(), 51u);  // 23 + 28, and a terminator: a block of 52
    sso_string_t<char16_t> w;
    w.resize(4, 0);
    EXPECT_EQ(Text(w), std::u16string(4, u'\0'));
}

TEST(SsoSetSize, LimitsReportAndRefuse) {
    host::ReportRecorder reports;
    sso_string_t<char> s;
    s.append("abc", 3);
    // The inline limit is 23, so 24 is the first size refused. It is reported under another text
    // than the heap limit below, and in both cases the size stays as it was.
    s.set_size(24);
    EXPECT_EQ(reports.CountOf("expressionResult"), 1u);
    EXPECT_EQ(Text(s), "abc");
    s.resize(30, 'x');
    const std::size_t capacity = s.capacity();
    s.set_size(capacity + 1);
    EXPECT_EQ(reports.CountOf("n <= capacity_without_null_char()"), 1u);
    EXPECT_EQ(s.size(), 30u);
    s.set_size(capacity);  // the whole block is usable
    EXPECT_EQ(s.size(), capacity);
    EXPECT_EQ(s.data()[capacity], '\0');
}

TEST(SsoSize, InlineRoomMarkerBeyondTheBufferReadsAsEmpty) {
    // No operation stores more room than the inline capacity; bytes that claim more (for
    // instance copied in from elsewhere) must not give a size that reaches past the object.
    struct Case {
        std::uint16_t room;
    };
    // 12 is the first value above the inline capacity of 11, and 0x7fff is the largest that leaves
    // the heap bit clear, so all three still count as inline.
    for (const Case c : {Case{12}, Case{0x00ff}, Case{0x7fff}}) {
        SCOPED_TRACE(c.room);
        sso_string_t<char16_t> s;
        unsigned char bytes[24] = {};
        std::memcpy(bytes + 22, &c.room, 2);
        // The fresh string is inline and owns no block, so overwriting its bytes loses nothing.
        std::memcpy(static_cast<void*>(&s), bytes, 24);
        ASSERT_TRUE(s.is_inline());
        EXPECT_EQ(s.size(), 0u);
        const char16_t more[] = u"abc";
        s.append(more, 3);
        EXPECT_EQ(Text(s), u"abc");
        EXPECT_EQ(s.size(), 3u);
    }
    sso_string_t<char> narrow;
    unsigned char bytes[24] = {};
    // The narrow counterpart: 24 is the first value above the inline capacity of 23.
    bytes[23] = 24;
    std::memcpy(static_cast<void*>(&narrow), bytes, 24);
    EXPECT_EQ(narrow.size(), 0u);
}

TEST(SsoHeap, BlocksComeFromAndGoBackToTheProcessHeap) {
    const auto live = platform::heap_control::LiveBlocks();
    {
        sso_string_t<char16_t> s;
        s.append(Pattern<char16_t>(30).data(), 30);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 1);
        sso_string_t<char16_t> copy(s);
        EXPECT_EQ(Text(copy), Text(s));
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 2);
        // The move hands the block over, so the count does not rise, and the source falls back to
        // its inline form.
        sso_string_t<char16_t> moved(std::move(copy));
        EXPECT_TRUE(copy.empty());
        EXPECT_TRUE(copy.is_inline());
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 2);
        s = moved;
        s = std::move(moved);
        EXPECT_EQ(Text(s), Pattern<char16_t>(30));
        // Two strings held a block each before the move assignment. One block has to be freed by
        // it, the other is left with s.
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 1);
    }
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

TEST(SsoHeap, FailedGrowthThrowsAndLeavesTheTextAsItWas) {
    // Five units start inline and 40 start on the heap with room for 63. Adding 60, or resizing to
    // 200, needs a new block in both cases.
    for (const std::size_t initial : {5u, 40u}) {
        sso_string_t<char> s;
        s.append(Pattern<char>(initial).data(), initial);
        const auto live = platform::heap_control::LiveBlocks();
        const char* data = s.data();
        platform::heap_control::FailAllocationNumber(1);
        try {
            s.append(Pattern<char>(60).data(), 60);
            FAIL();
        } catch (const std::bad_alloc& e) {
            EXPECT_STREQ(e.what(), "bad allocation");
        }
        platform::heap_control::FailAllocationNumber(1);
        EXPECT_THROW(s.resize(200, 'x'), std::bad_alloc);
        platform::heap_control::Reset();
        EXPECT_EQ(Text(s), Pattern<char>(initial));
        // The same pointer shows that the old storage is given up only after the new block has
        // been obtained.
        EXPECT_EQ(s.data(), data);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
    }
}

TEST(FixedString, KeysUpTo31CharactersFitAndLongerOnesThrow) {
    EXPECT_EQ(sizeof(fixed_string_t), 32u);
    for (const std::size_t n : {0u, 1u, 8u, 30u, 31u}) {
        const auto text = Pattern<char>(n);
        const fixed_string_t key(text.data(), n);
        EXPECT_EQ(key.size(), n);
        EXPECT_EQ(std::string(key.data(), key.size()), text);
        unsigned char raw[32];
        std::memcpy(raw, static_cast<const void*>(&key), 32);
        // Byte 31 holds the room left. For a key of 31 characters it is 0 and serves as the
        // terminator as well, which is why 31 is the limit.
        EXPECT_EQ(static_cast<std::size_t>(raw[31]), 31 - n);
        EXPECT_EQ(key.c_str()[n], '\0');
    }
    const auto tooLong = Pattern<char>(40);
    // 32 is the first length without space for the terminator; such a key is refused rather than
    // cut short.
    for (const std::size_t n : {32u, 40u}) {
        try {
            fixed_string_t key(tooLong.data(), n);
            FAIL();
        } catch (const std::bad_alloc& e) {
            EXPECT_STREQ(e.what(), "bad allocation");
        }
    }
    const fixed_string_t result("zul.result", 10);
    EXPECT_STREQ(result.c_str(), "zul.result");
}

}  // namespace
