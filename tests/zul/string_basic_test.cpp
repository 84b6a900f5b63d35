// Layout, growth, construction, appends and the overlap cases of the framework string.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "platform/process_heap.h"
#include "string_test_support.h"
#include "zul/types/basic_string.h"

namespace {

using namespace string_test;
using zul::string16_t;
using zul::string32_t;
using zul::string8_t;

// Pins down the string's contract from outside: raw fields, capacities, block counts, reports and
// exception texts. A typical test builds a string over a CountingAllocator or the process heap,
// changes it, and compares the result with a std string or literal holding the expected text. The
// allocator's counters then show whether blocks were taken, handed over or given back, and
// ReportRecorder counts failed conditions by their text. The failure switch of the process heap is
// not tied to a test's scope, so a test that sets it has to reset it.
template <class T>
using String = zul::types::basic_string_t<T>;

// The three capacities match a 16-byte inline buffer with one unit kept for the terminator: 16 / 1
// - 1 = 15, 16 / 2 - 1 = 7 and 16 / 4 - 1 = 3. The final allocation count shows that empty strings
// cost no block.
TEST(StringLayout, FieldsSitAtTheirOffsetsOnAFreshString) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    zul::abi_v1_allocator a(host.get());
    string8_t s8(a);
    string16_t s16(a);
    string32_t s32(a);
    const RawString r8 = RawFields(s8), r16 = RawFields(s16), r32 = RawFields(s32);
    EXPECT_EQ(r8.data, InlineAddress(s8));
    EXPECT_EQ(r16.data, InlineAddress(s16));
    EXPECT_EQ(r32.data, InlineAddress(s32));
    EXPECT_EQ(r8.capacity, 15u);
    EXPECT_EQ(r16.capacity, 7u);
    EXPECT_EQ(r32.capacity, 3u);
    EXPECT_EQ(r8.size + r16.size + r32.size, 0u);
    for (const RawString& r : {r8, r16, r32}) EXPECT_EQ(r.allocator, reinterpret_cast<std::uintptr_t>(host.get()));
    EXPECT_EQ(host->AllocCount(), 0u);
}

// Nine units do not fit the seven inline ones, so the string moves to the heap with max(2 * 7, 9)
// = 14. From then on the data field holds the block's address instead of the inline buffer's.
TEST(StringLayout, HeapTextIsSeenThroughTheRawFields) {
    string16_t s;
    const auto text = Pattern<char16_t>(9);
    s.append(text.data(), text.size());
    const RawString r = RawFields(s);
    EXPECT_EQ(r.data, reinterpret_cast<std::uintptr_t>(s.data()));
    EXPECT_NE(r.data, InlineAddress(s));
    EXPECT_EQ(r.size, 9u);
    EXPECT_EQ(r.capacity, 14u);
    EXPECT_EQ(r.allocator, 0u);  // the process heap
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r.data), 9), text);
}

TEST(StringLayout, DestructionLeavesTheComplementOfTheAllocator) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    const auto refs = host->RefCount();
    alignas(string8_t) unsigned char storage[sizeof(string8_t)];
    // Placement new into a plain byte array lets the test run the destructor by hand and still
    // read the bytes the object leaves behind. The temporary allocator gives its reference back at
    // the end of this statement, so the count below is refs + 1 for the string alone.
    auto* s = new (storage) string8_t(zul::abi_v1_allocator(host.get()));
    // 26 units exceed the inline 15, which forces the one live block whose return is checked after
    // the destructor.
    s->append("a text longer than fifteen", 26);
    EXPECT_EQ(host->RefCount(), refs + 1);
    EXPECT_EQ(host->LiveBlocks(), 1u);
    s->~string8_t();
    std::uintptr_t field;
    // The object's lifetime has ended, so the field is copied out of the raw bytes rather than
    // read through s. Offset 24 is where the allocator pointer sits for this layout; a change in
    // field order or size has to be followed here.
    std::memcpy(&field, storage + 24, sizeof field);
    EXPECT_EQ(field, ~reinterpret_cast<std::uintptr_t>(host.get()));
    EXPECT_EQ(host->RefCount(), refs);
    EXPECT_EQ(host->LiveBlocks(), 0u);
    EXPECT_EQ(host->ForeignFrees(), 0u);
}

// Appends of the given lengths, one after another, and the capacity after each.
struct GrowthCase {
    // Must be as long as capacities, because CheckGrowth uses the index of an append to look up
    // the capacity expected after it.
    std::vector<std::size_t> appends;
    std::vector<std::size_t> capacities;
};

// Runs each case on a fresh string and counter, with a std string taking the same pieces in
// parallel. The start character moves on with the step ('a', 'b', 'c'), so a piece that lands in
// the wrong place or overwrites an earlier one shows up in the text comparison.
template <class T>
void CheckGrowth(const std::vector<GrowthCase>& cases) {
    for (const GrowthCase& c : cases) {
        host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
        String<T> s{zul::abi_v1_allocator(host.get())};
        std::basic_string<T> expected;
        for (std::size_t i = 0; i < c.appends.size(); ++i) {
            const auto piece = Pattern<T>(c.appends[i], static_cast<char>('a' + i));
            // Taken before the append so that the block size is checked only when this step
            // allocated; otherwise LastAllocBytes would still describe an earlier step.
            const auto allocs = host->AllocCount();
            s.append(piece.data(), piece.size());
            expected += piece;
            SCOPED_TRACE(testing::Message() << "unit " << sizeof(T) << " step " << i);
            EXPECT_EQ(s.capacity(), c.capacities[i]);
            EXPECT_EQ(Text(s), expected);
            EXPECT_TRUE(Terminated(s));
            EXPECT_EQ(IsInline(s), s.capacity() == String<T>::inline_capacity);
            if (host->AllocCount() != allocs) {
                // A block holds the capacity plus one unit for the terminator: capacity 14 of
                // char16_t means 15 * 2 = 30 bytes.
                EXPECT_EQ(host->LastAllocBytes(), (s.capacity() + 1) * sizeof(T));
            }
        }
        // One block at most may remain after several growths, which proves that each outgrown
        // block went back to the allocator.
        EXPECT_EQ(host->LiveBlocks(), IsInline(s) ? 0u : 1u);
    }
}

// Growth takes the larger of twice the old capacity and the size needed. For {16, 100} the first
// append needs 16 and gets max(30, 16) = 30; the second needs 116 and gets max(60, 116) = 116. The
// wider units follow the same rule from 7 and 3, as in {4, 3} for char32_t: max(6, 4) = 6, then
// max(12, 7) = 12.
TEST(StringGrowth, CapacityAtLeastDoublesOrGivesWhatIsAsked) {
    CheckGrowth<char>({
        {{15, 1}, {15, 30}},     // a full inline buffer jumps to 30
        {{40}, {40}},            // more than double: exactly what is asked
        {{20}, {30}},            // 15 doubled beats 20
        {{30, 1}, {30, 60}},     // heap doubling
        {{16, 100}, {30, 116}},  // heap, the request beats doubling
        {{0, 15}, {15, 15}},     // nothing appended, then exactly inline
    });
    CheckGrowth<char16_t>({
        {{7, 1}, {7, 14}},
        {{3}, {7}},
        {{20}, {20}},
        {{14, 1, 14}, {14, 28, 56}},
    });
    CheckGrowth<char32_t>({
        {{3, 1}, {3, 6}},
        {{10}, {10}},
        {{4, 3}, {6, 12}},
    });
}

// With the allocator first, the number is a capacity and the size stays 0. No doubling applies
// here: 8 wide units give capacity 8, not 14, and a block of (8 + 1) * 2 = 18 bytes.
TEST(StringConstruction, CapacityConstructorIsInlineUpToFifteenThenExact) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    zul::abi_v1_allocator a(host.get());
    string8_t small(a, 10);
    EXPECT_EQ(small.capacity(), 15u);
    EXPECT_TRUE(IsInline(small));
    EXPECT_EQ(host->AllocCount(), 0u);
    string8_t large(a, 100);
    EXPECT_EQ(large.capacity(), 100u);
    EXPECT_EQ(large.size(), 0u);
    EXPECT_EQ(host->LastAllocBytes(), 101u);
    EXPECT_TRUE(Terminated(large));
    string16_t wide(a, 8);
    EXPECT_EQ(wide.capacity(), 8u);
    EXPECT_EQ(host->LastAllocBytes(), 18u);
}

// With the number first it is a size, and the string starts with that many units. Capacity is
// exact above the inline limit, so 16 gives 16 where an append of 16 would give 30. The units'
// values are not checked, so callers should not take them as given.
TEST(StringConstruction, FillConstructorSizesAndTerminates) {
    struct Case {
        std::size_t n;
        std::size_t capacity;
    };
    for (const Case c : {Case{0, 15}, Case{15, 15}, Case{16, 16}, Case{64, 64}}) {
        string8_t s(c.n, zul::abi_v1_allocator());
        EXPECT_EQ(s.size(), c.n);
        EXPECT_EQ(s.capacity(), c.capacity);
        EXPECT_TRUE(Terminated(s));
    }
}

// Both calls ask for one unit too many, and the texts tell the two constructors apart: size before
// allocator is the fill constructor, allocator before size the capacity one. FAIL() records the
// failure and returns from the test, so it never reaches the catch block.
TEST(StringConstruction, RequestsBeyondMaxSizeThrowTheirTexts) {
    try {
        string8_t s(string8_t::max_size() + 1, zul::abi_v1_allocator());
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "zul::basic_string_t fill constructor");
    }
    try {
        string16_t s(zul::abi_v1_allocator(), string16_t::max_size() + 1);
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "zul::basic_string_t constructor");
    }
}

TEST(StringConstruction, FromPointerAndFromBounds) {
    host::ReportRecorder reports;
    const string8_t s("framework text that spills");
    EXPECT_EQ(Text(s), "framework text that spills");
    // Construction from a pointer grows like an append, unlike the exact capacity constructor: 26
    // units give max(30, 26) = 30.
    EXPECT_EQ(s.capacity(), 30u);
    const char16_t* wide = u"wide";
    const string16_t w(wide, wide + 4);
    EXPECT_EQ(Text(w), u"wide");
    const string32_t u(U"\U0010FFFF!");
    EXPECT_EQ(Text(u), U"\U0010FFFF!");
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(StringConstruction, NullPointerReportsOnceWithTheRangeGateAndGivesEmpty) {
    host::ReportRecorder reports;
    const char* none = nullptr;
    string8_t a(none);
    string16_t b(static_cast<const char16_t*>(nullptr));
    // The third null of the test, after strings of two unit widths. The count stays at one because
    // all three pass through the same check.
    zul::types::range_t<const char*> r(none);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(reports.CountOf("p != nullptr"), 1u);  // one place for strings and ranges
}

TEST(StringCopy, CopyGrowsLikeAnAppendAndSharesTheSourceAllocator) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    const auto refs = host->RefCount();
    string8_t twenty{zul::abi_v1_allocator(host.get())};
    // The temporary pattern lives until the end of this statement, long enough for the append to
    // read it.
    twenty.append(Pattern<char>(20).data(), 20);
    string8_t ten{zul::abi_v1_allocator(host.get())};
    ten.append(Pattern<char>(10).data(), 10);
    {
        const string8_t copy20(twenty);
        const string8_t copy10(ten);
        EXPECT_EQ(copy20.capacity(), 30u);  // inline 15, then max(30, 20)
        EXPECT_EQ(copy10.capacity(), 15u);
        EXPECT_TRUE(IsInline(copy10));
        EXPECT_EQ(Text(copy20), Pattern<char>(20));
        EXPECT_EQ(copy20.get_allocator().get(), host.get());
        // Two sources and two copies hold one reference each. When the inner scope ends the copies
        // drop theirs, and the one block left belongs to twenty, since ten never left its inline
        // buffer.
        EXPECT_EQ(host->RefCount(), refs + 4);
    }
    EXPECT_EQ(host->RefCount(), refs + 2);
    EXPECT_EQ(host->LiveBlocks(), 1u);
}

TEST(StringMove, MoveConstructionTakesHeapBlocksAndCopiesInlineUnits) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    // The sizes stand on both sides of the inline limit of 7: 0, 5 and 7 stay inline, 8 and 40 own
    // a block.
    for (std::size_t n : {0u, 5u, 7u, 8u, 40u}) {
        string16_t source{zul::abi_v1_allocator(host.get())};
        const auto text = Pattern<char16_t>(n);
        source.append(text.data(), n);
        // Kept to compare addresses after the move. For a heap text the same address must turn up
        // in the new string, which shows that the block changed owner and nothing was copied.
        const char16_t* block = source.data();
        const bool wasInline = IsInline(source);
        const auto allocs = host->AllocCount();
        string16_t moved(std::move(source));
        EXPECT_EQ(host->AllocCount(), allocs);
        EXPECT_EQ(Text(moved), text);
        EXPECT_TRUE(Terminated(moved));
        EXPECT_EQ(IsInline(moved), wasInline);
        if (!wasInline) {
            EXPECT_EQ(moved.data(), block);
        }
        EXPECT_EQ(moved.get_allocator().get(), host.get());
        // The source is empty, inline, and keeps its allocator.
        EXPECT_TRUE(source.empty());
        // The source has to let go of the block completely, or both destructors would return it.
        // It falls back to its inline buffer and can still be used as an empty string.
        EXPECT_TRUE(IsInline(source));
        EXPECT_EQ(source.capacity(), 7u);
        EXPECT_TRUE(Terminated(source));
        EXPECT_EQ(source.get_allocator().get(), host.get());
    }
    EXPECT_EQ(host->LiveBlocks(), 0u);
}

TEST(StringAppend, ZeroUnitsFromNullChangeNothingAndReportNothing) {
    host::ReportRecorder reports;
    // Read before the string is built, so the comparison at the end covers its construction as
    // well as the append.
    const auto heapAllocs = platform::heap_control::AllocationCount();
    string8_t s("abc");
    s.append(nullptr, 0);
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(platform::heap_control::AllocationCount(), heapAllocs);
}

// A report belongs to the place of the check and not to the object or the unit type: two null
// appends on s and one on w add up to one report. The refused calls return normally and leave the
// text alone.
TEST(StringAppend, NullWithUnitsReportsOncePerOperationAndChangesNothing) {
    host::ReportRecorder reports;
    string8_t s("abc");
    s.append(nullptr, 3);
    s.append(nullptr, 4);
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(reports.CountOf("(first != nullptr) || (n == 0)"), 1u);
    string16_t w(u"abc");
    w.append(nullptr, 2);  // another instance: the same place
    EXPECT_EQ(reports.CountOf("(first != nullptr) || (n == 0)"), 1u);
    s.assign(nullptr, 3);  // assign has a place of its own
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(reports.CountOf("(first != nullptr) || (n == 0)"), 2u);
}

TEST(StringAppend, FromAnotherStringAtAPosition) {
    string8_t s("head:");
    const string8_t other("0123456789abcdefXYZ");
    // Takes the tail of the other string from the position on. It has 19 units, so position 16
    // leaves the three units XYZ; position 19 leaves none, and 20 throws.
    s.append(other, 16);
    EXPECT_EQ(Text(s), "head:XYZ");
    s.append(other, other.size());  // the end is a valid position
    EXPECT_EQ(Text(s), "head:XYZ");
    try {
        s.append(other, other.size() + 1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "zul::basic_string_t::append()");
    }
    EXPECT_EQ(Text(s), "head:XYZ");
}

TEST(StringAppend, BeyondMaxSizeReportsAndThrowsWithoutChange) {
    host::ReportRecorder reports;
    string8_t s("abc");
    for (int i = 0; i < 2; ++i) {
        try {
            // The string holds 3 units, so max_size() - 3 more is the limit and this asks for one
            // above it. The loop shows that the exception comes on both passes while the report
            // comes once.
            s.reserve_extra(nullptr, string8_t::max_size() - 2);
            FAIL();
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "zul::basic_string_t::reserve_extra()");
        }
    }
    EXPECT_EQ(reports.CountOf("to_add <= max_size() - size_now"), 1u);
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(s.capacity(), 15u);
    // Exactly to max_size passes the limit; the heap then refuses it.
    platform::heap_control::FailAllAllocations(true);
    EXPECT_THROW(s.reserve_extra(nullptr, string8_t::max_size() - 3), std::bad_alloc);
    // EXPECT_THROW notes a failure and goes on, so this line is reached either way. Without it the
    // heap would go on refusing blocks in the tests that run afterwards.
    platform::heap_control::Reset();
}

// The overlap cases: the source of an append or insert lies inside the string itself.
struct SelfCase {
    const char* name;
    std::size_t initial;  // pattern length
    std::size_t from;     // offset of the source inside the string
    // from + count must stay within initial: substr would quietly shorten the expected piece,
    // while the string under test would read past its own text.
    std::size_t count;
    bool insert;  // insert at the front instead of appending
};

// Builds the expected text from a separate std string, so nothing the tested string does to its
// buffer can leak into the expectation. The same lengths take different paths by unit width:
// "insert middle" goes from 6 to 9 units, which stays inline for char but has to grow for
// char16_t.
template <class T>
void CheckSelfCases() {
    // The first case works out to the inline capacity of each width: 30 / 1 / 2 = 15, 30 / 2 / 2 =
    // 7 and 30 / 4 / 2 = 3 in integer division. Appending that full buffer to itself always forces
    // growth.
    const SelfCase cases[] = {
        {"append whole, inline to heap", 15 * 2 / sizeof(T) / 2, 0, 15 * 2 / sizeof(T) / 2, false},
        {"append whole, inline stays", 2, 0, 2, false},
        {"append tail across growth", String<T>::inline_capacity, 1, String<T>::inline_capacity - 1, false},
        {"append whole, heap to heap", 40, 0, 40, false},
        {"append middle", 10, 3, 4, false},
        {"insert middle", 6, 2, 3, true},
        {"insert whole across growth", String<T>::inline_capacity, 0, String<T>::inline_capacity, true},
        {"insert tail, heap grows", 40, 30, 10, true},
        {"insert head", 5, 0, 5, true},
    };
    for (const SelfCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", unit " << sizeof(T));
        host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
        String<T> s{zul::abi_v1_allocator(host.get())};
        const auto initial = Pattern<T>(c.initial);
        s.append(initial.data(), initial.size());
        const auto piece = initial.substr(c.from, c.count);
        const std::basic_string<T> expected = c.insert ? piece + initial : initial + piece;
        // The source pointer aims into the buffer that is about to change. In "insert middle" the
        // source is units 2 to 4; opening a gap of three at the front moves them to 5 to 7, so
        // reading the old place afterwards would give the wrong text. When the string grows, the
        // old block must stay alive until the piece has been copied.
        if (c.insert)
            s.insert(0, s.data() + c.from, c.count);
        else
            s.append(s.data() + c.from, c.count);
        EXPECT_EQ(Text(s), expected);
        EXPECT_TRUE(Terminated(s));
        EXPECT_EQ(host->LiveBlocks(), IsInline(s) ? 0u : 1u);
        EXPECT_EQ(host->ForeignFrees(), 0u);
    }
}

TEST(StringOverlap, AppendAndInsertFromInsideTheStringItself) {
    CheckSelfCases<char>();
    CheckSelfCases<char16_t>();
    CheckSelfCases<char32_t>();
}

// Six doublings take 2 units to 128. Size 16 is the first to leave the inline buffer, and from
// there the capacities run 30, 60, 120 and 240, so each of the last four appends moves the very
// text it reads.
TEST(StringOverlap, WholeStringAppendedToItselfRepeatedly) {
    string8_t s("ab");
    std::string expected = "ab";
    for (int i = 0; i < 6; ++i) {
        s.append(s);
        expected += expected;
        // Stops at the first mismatch, because later rounds would double the wrong text again.
        ASSERT_EQ(Text(s), expected);
    }
    EXPECT_EQ(s.size(), 128u);
}

TEST(StringInsert, PrefixInFrontOfAMessage) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    string16_t message(u"settings not found", zul::abi_v1_allocator(host.get()));
    const char16_t prefix[] = u"[LOC ERROR] ";
    // The message fills its capacity of 18 exactly, so the 12-unit prefix cannot go in without
    // growth. The count leaves out the terminator of the prefix array, which would otherwise end
    // up inside the text.
    message.insert(0, prefix, 12);
    EXPECT_EQ(Text(message), u"[LOC ERROR] settings not found");
    EXPECT_EQ(message.capacity(), 36u);  // 18 units, then max(36, 30)
    string16_t moved(std::move(message));
    EXPECT_EQ(Text(moved), u"[LOC ERROR] settings not found");
    EXPECT_EQ(host->LiveBlocks(), 1u);
}

TEST(StringInsert, ZeroUnitsAndLimits) {
    string16_t s(u"abc");
    s.insert(0, nullptr, 0);
    EXPECT_EQ(Text(s), u"abc");
    try {
        // With 3 units present this count is one above the limit. The source holds a single
        // character, so the limit must be checked before anything is read from it.
        s.insert(0, u"x", string16_t::max_size() - 2);
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "zul::basic_string_t::insert");
    }
    EXPECT_EQ(Text(s), u"abc");
    // A position equal to the size is valid and appends. The text then has 5 units, which makes
    // position 6 the first one out of range.
    s.insert(3, u"de", 2);
    EXPECT_EQ(Text(s), u"abcde");
    EXPECT_THROW(s.insert(6, u"x", 1), std::out_of_range);
}

// resize_extra_at adds n units at pos and moves the tail behind them. With {6, 5, 2} units 0 and 1
// stay, units 2 to 5 move to 7 to 10, and 11 units need max(14, 11) = 14. What the gap contains is
// not checked; the caller has to fill it.
TEST(StringGap, ResizeExtraAtOpensAGapInPlaceAndAcrossGrowth) {
    struct Case {
        std::size_t initial, n, pos, capacity;
    };
    const Case cases[] = {
        {4, 2, 1, 7},    // in place
        {4, 3, 4, 7},    // in place at the end, exactly full
        {6, 5, 2, 14},   // growth: doubled
        {6, 20, 0, 26},  // growth: what is asked
        {0, 1, 0, 7},
    };
    for (const Case& c : cases) {
        string16_t s;
        const auto text = Pattern<char16_t>(c.initial);
        s.append(text.data(), text.size());
        s.resize_extra_at(nullptr, c.n, c.pos);
        EXPECT_EQ(s.size(), c.initial + c.n);
        EXPECT_EQ(s.capacity(), c.capacity);
        EXPECT_TRUE(Terminated(s));
        EXPECT_EQ(std::u16string(s.data(), c.pos), text.substr(0, c.pos));
        EXPECT_EQ(std::u16string(s.data() + c.pos + c.n, c.initial - c.pos), text.substr(c.pos));
    }
    string16_t s(u"abc");
    try {
        s.resize_extra_at(nullptr, string16_t::max_size(), 0);
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "zul::basic_string_t::resize_extra_at");
    }
    EXPECT_EQ(Text(s), u"abc");
}

TEST(StringDeferred, OldBlockLivesUntilTheRecordIsReleased) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    string8_t s(Pattern<char>(20).c_str(), zul::abi_v1_allocator(host.get()));
    const char* first = s.data();
    {
        zul::types::deferred_block_t<char> deferred;
        // Needs 20 + 100 = 120 against a doubled 60, so the request wins. The size stays 20: room
        // is made, nothing is appended.
        s.reserve_extra(&deferred, 100);
        EXPECT_EQ(s.capacity(), 120u);
        EXPECT_EQ(s.size(), 20u);
        EXPECT_TRUE(Terminated(s));
        EXPECT_EQ(deferred.block(), first);
        // The count covers the whole old block, terminator included: capacity 30 plus one.
        EXPECT_EQ(deferred.count(), 31u);
        // Old and new block exist side by side while the record holds the old one, so pointers
        // into the earlier text can still be read until the record is released.
        EXPECT_EQ(host->LiveBlocks(), 2u);
        const char* second = s.data();
        s.reserve_extra(&deferred, 200);  // the record returns the first block for the second
        EXPECT_EQ(deferred.block(), second);
        EXPECT_EQ(host->LiveBlocks(), 2u);
    }
    // Leaving the scope released the record and with it the second block; the string's current
    // block is the one left.
    EXPECT_EQ(host->LiveBlocks(), 1u);
    EXPECT_EQ(Text(s), Pattern<char>(20));
    EXPECT_EQ(host->ForeignFrees(), 0u);
    // An inline buffer is never handed on.
    string8_t small("abc");
    zul::types::deferred_block_t<char> deferred;
    small.reserve_extra(&deferred, 50);
    EXPECT_EQ(deferred.block(), nullptr);
}

// Results are exactly -1, 0 or 1, and a text that is a prefix of the other is the smaller one. The
// "\xff" case shows the unsigned order: as a signed char it would be -1 and sort below 'a'.
// Strings, pointers, ranges and wide strings all have to agree.
TEST(StringCompare, ThreeWayOverUnsignedUnits) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"ab", "abc", -1}, {"abc", "ab", 1}, {"\xff", "a", 1}, {"", "", 0},    {"abc", "abd", -1},
        {"abc", "abc", 0}, {"", "a", -1},    {"a", "", 1},     {"B", "a", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        const string8_t a(c.a);
        EXPECT_EQ(a.compare(c.b), c.result);
        EXPECT_EQ(a.compare(string8_t(c.b)), c.result);
        const zul::types::range_t<const char*> ra(c.a), rb(c.b);
        EXPECT_EQ(ra.compare(rb), c.result);
        const string16_t wa(Widen<char16_t>(c.a).c_str()), wb(Widen<char16_t>(c.b).c_str());
        EXPECT_EQ(wa.compare(wb), c.result);
    }
    // 16-bit units compare unsigned too: a high unit is above any ASCII one.
    EXPECT_EQ(string16_t(u"\xffff").compare(string16_t(u"a")), 1);
}

// A null pointer with a size of 5 contradicts itself, so the range drops the size and acts as
// empty, and "x" compares greater. A null handed to compare also counts as empty and is reported
// under the text that null construction uses.
TEST(StringCompare, InconsistentRangeIsReportedOnceAndReadAsEmpty) {
    host::ReportRecorder reports;
    const zul::types::range_t<const char*> broken(nullptr, 5);
    EXPECT_TRUE(broken.empty());
    EXPECT_EQ(reports.CountOf("m_size == 0 || m_data"), 1u);
    const zul::types::range_t<const char*> fine("x");
    EXPECT_EQ(fine.compare(broken), 1);
    EXPECT_EQ(string8_t("").compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(reports.CountOf("p != nullptr"), 1u);
}

}  // namespace
