// Assignments of the framework string: by units, by copy and by move, between strings of the
// same allocator and of different ones.
#include <gtest/gtest.h>

#include <string>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "string_test_support.h"
#include "zul/types/basic_string.h"

namespace {

using namespace string_test;
using zul::string16_t;
using zul::string8_t;

template <class T>
using String = zul::types::basic_string_t<T>;

// Builds the text with a single append from empty, which is what BuiltCapacity relies on. A
// different first letter for destination and source makes leftover old text show up in a
// comparison. A null allocator stands for the process heap.
template <class T>
String<T> Make(std::size_t n, host::CountingAllocator* allocator, char first = 'a') {
    String<T> s{zul::abi_v1_allocator(allocator)};
    const auto text = Pattern<T>(n, first);
    s.append(text.data(), text.size());
    return s;
}

// The capacity a string of n units gets when it is built by one append from empty.
template <class T>
std::size_t BuiltCapacity(std::size_t n) {
    // The inline capacity is 15 units for char, 7 for char16_t and 3 for char32_t. Leaving it at
    // least doubles: 20 chars get max(30, 20) = 30, while 40 get exactly 40.
    const std::size_t inl = String<T>::inline_capacity;
    return n <= inl ? inl : std::max(2 * inl, n);
}

struct Lengths {
    std::size_t destination;
    std::size_t source;
};

// The pairs cross inline and heap storage in both directions. A source of 7 units is inline for
// char and char16_t but needs a block for char32_t.
const Lengths kLengthCases[] = {{3, 3}, {3, 40}, {40, 3}, {40, 50}, {0, 0}, {20, 7}};

template <class T>
void CheckCopyBetweenAllocators() {
    for (const Lengths c : kLengthCases) {
        SCOPED_TRACE(testing::Message() << "unit " << sizeof(T) << ", " << c.destination << " <- " << c.source);
        host::Ref<host::CountingAllocator> a(new host::CountingAllocator), b(new host::CountingAllocator);
        // Taken before any string exists, so that later differences are the references held by the
        // strings alone.
        const auto refsA = a->RefCount(), refsB = b->RefCount();
        {
            String<T> destination = Make<T>(c.destination, a.get(), 'p');
            const String<T> source = Make<T>(c.source, b.get());
            destination = source;
            EXPECT_EQ(Text(destination), Pattern<T>(c.source));
            EXPECT_TRUE(Terminated(destination));
            EXPECT_EQ(destination.get_allocator().get(), b.get());
            // The capacity is that of a string newly built from the source, whatever the
            // destination had before: for char, 40 <- 3 ends at the inline 15.
            EXPECT_EQ(destination.capacity(), BuiltCapacity<T>(c.source));
            EXPECT_EQ(IsInline(destination), destination.capacity() == String<T>::inline_capacity);
            EXPECT_EQ(Text(source), Pattern<T>(c.source));
            // The old storage and the old allocator went back with the temporary.
            EXPECT_EQ(a->LiveBlocks(), 0u);
            EXPECT_EQ(a->RefCount(), refsA);
            // One reference each for destination and source, which now share the allocator.
            EXPECT_EQ(b->RefCount(), refsB + 2);
            EXPECT_EQ(b->LiveBlocks(), (IsInline(destination) ? 0u : 1u) + (IsInline(source) ? 0u : 1u));
        }
        EXPECT_EQ(b->LiveBlocks(), 0u);
        // A foreign free would mean that a block was returned to the allocator it did not come
        // from.
        EXPECT_EQ(a->ForeignFrees() + b->ForeignFrees(), 0u);
    }
}

TEST(StringCopyAssign, BetweenDifferentAllocatorsTheDestinationTakesTheSourceAllocator) {
    CheckCopyBetweenAllocators<char>();
    CheckCopyBetweenAllocators<char16_t>();
    CheckCopyBetweenAllocators<char32_t>();
}

TEST(StringCopyAssign, HostAllocatorAndProcessHeapAreDifferent) {
    host::Ref<host::CountingAllocator> a(new host::CountingAllocator);
    string8_t destination = Make<char>(30, a.get());
    // The null allocator is a different allocator too, so the destination must give its block back
    // to the counting one and move over to the process heap.
    const string8_t source = Make<char>(20, nullptr);
    destination = source;
    EXPECT_EQ(destination.get_allocator().get(), nullptr);
    EXPECT_EQ(Text(destination), Pattern<char>(20));
    EXPECT_EQ(a->LiveBlocks(), 0u);
}

struct SameCase {
    std::size_t destination;
    std::size_t source;
    std::size_t capacity;  // of the destination afterwards
    bool sameBlock;        // the destination kept its block
};

template <class T>
void CheckCopyWithTheSameAllocator(std::initializer_list<SameCase> cases) {
    for (const SameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << sizeof(T) << ", " << c.destination << " <- " << c.source);
        host::Ref<host::CountingAllocator> a(new host::CountingAllocator);
        String<T> destination = Make<T>(c.destination, a.get(), 'p');
        const String<T> source = Make<T>(c.source, a.get());
        // For an inline string this points into the object itself, so staying inline also counts
        // as keeping the block.
        const T* block = destination.data();
        destination = source;
        EXPECT_EQ(Text(destination), Pattern<T>(c.source));
        EXPECT_TRUE(Terminated(destination));
        EXPECT_EQ(destination.capacity(), c.capacity);
        EXPECT_EQ(destination.data() == block, c.sameBlock);
        EXPECT_EQ(destination.get_allocator().get(), a.get());
        EXPECT_EQ(a->LiveBlocks(), (IsInline(destination) ? 0u : 1u) + (IsInline(source) ? 0u : 1u));
    }
}

TEST(StringCopyAssign, WithTheSameAllocatorTheBlockIsReusedWhenLargeEnough) {
    // 20 chars start with a capacity of 30. A source of 50 is more than that, and doubling to 60
    // covers it. From the inline 15, doubling gives only 30, so a source of 40 gets exactly 40.
    CheckCopyWithTheSameAllocator<char>({
        {20, 25, 30, true},   // room to spare: the destination keeps its block
        {20, 3, 30, true},    // a shorter text stays on the heap block
        {3, 10, 15, true},    // inline, still fits
        {3, 40, 40, false},   // growth: exactly what is asked
        {20, 50, 60, false},  // growth: doubled
    });
    // The same rule from an inline capacity of 7: 9 units double it to 14, while 29 units exceed
    // the doubled 28 and get exactly 29.
    CheckCopyWithTheSameAllocator<char16_t>({
        {10, 14, 14, true},
        {3, 9, 14, false},
        {14, 29, 29, false},
    });
}

TEST(StringCopyAssign, SelfAssignmentChangesNothing) {
    host::Ref<host::CountingAllocator> a(new host::CountingAllocator);
    string8_t s = Make<char>(20, a.get());
    const auto allocs = a->AllocCount();
    const char* block = s.data();
    string8_t& alias = s;
    s = alias;
    EXPECT_EQ(Text(s), Pattern<char>(20));
    EXPECT_EQ(s.data(), block);
    // No allocation at all may happen, not even one that is freed again, and the text must survive
    // although source and destination are the same object.
    EXPECT_EQ(a->AllocCount(), allocs);
}

template <class T>
void CheckMoveAssignment() {
    for (const Lengths c : kLengthCases) {
        SCOPED_TRACE(testing::Message() << "unit " << sizeof(T) << ", " << c.destination << " <- " << c.source);
        host::Ref<host::CountingAllocator> a(new host::CountingAllocator), b(new host::CountingAllocator);
        const auto refsA = a->RefCount(), refsB = b->RefCount();
        {
            String<T> destination = Make<T>(c.destination, a.get(), 'p');
            String<T> source = Make<T>(c.source, b.get());
            // Noted before the move, because afterwards the source is empty and inline whatever it
            // was.
            const bool sourceInline = IsInline(source);
            const T* sourceBlock = source.data();
            const auto allocsB = b->AllocCount();
            destination = std::move(source);
            EXPECT_EQ(Text(destination), Pattern<T>(c.source));
            EXPECT_TRUE(Terminated(destination));
            EXPECT_EQ(destination.get_allocator().get(), b.get());
            EXPECT_EQ(IsInline(destination), sourceInline);
            // Only a heap block can change hands. Inline text is copied into the destination's own
            // buffer, so its address differs.
            if (!sourceInline) {
                EXPECT_EQ(destination.data(), sourceBlock);
            }
            // A move never allocates, even between strings of different allocators, because the
            // destination takes over the source's allocator together with its storage.
            EXPECT_EQ(b->AllocCount(), allocsB);
            EXPECT_EQ(a->LiveBlocks(), 0u);  // the destination's block went back to its own allocator
            EXPECT_EQ(a->RefCount(), refsA);
            // The source reads as empty, keeps its allocator and takes text again.
            EXPECT_TRUE(source.empty());
            EXPECT_TRUE(IsInline(source));
            EXPECT_TRUE(Terminated(source));
            EXPECT_EQ(source.get_allocator().get(), b.get());
            EXPECT_EQ(b->RefCount(), refsB + 2);
            // 20 units exceed the inline capacity of all three unit types, so the emptied source
            // has to obtain a new block from the allocator it kept.
            const auto again = Pattern<T>(20, 'k');
            source.append(again.data(), again.size());
            EXPECT_EQ(Text(source), again);
        }
        EXPECT_EQ(b->LiveBlocks(), 0u);
        EXPECT_EQ(a->ForeignFrees() + b->ForeignFrees(), 0u);
    }
}

TEST(StringMoveAssign, TheDestinationTakesStorageAndAllocatorOfTheSource) {
    CheckMoveAssignment<char>();
    CheckMoveAssignment<char16_t>();
    CheckMoveAssignment<char32_t>();
}

TEST(StringMoveAssign, SelfMoveChangesNothing) {
    // 18 units are more than the inline 7, so a move that released the destination's block first
    // would lose the text.
    string16_t s(u"a text on the heap");
    string16_t& alias = s;
    s = std::move(alias);
    EXPECT_EQ(Text(s), u"a text on the heap");
}

// initial is the length before the assignment, n the length assigned, and capacity the one
// expected afterwards.
struct AssignCase {
    std::size_t initial;
    std::size_t n;
    std::size_t capacity;
};

template <class T>
void CheckAssign(std::initializer_list<AssignCase> cases) {
    for (const AssignCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << sizeof(T) << ", " << c.initial << " <- " << c.n);
        host::Ref<host::CountingAllocator> a(new host::CountingAllocator);
        String<T> s = Make<T>(c.initial, a.get(), 'p');
        const auto text = Pattern<T>(c.n);
        s.assign(text.data(), text.size());
        EXPECT_EQ(Text(s), text);
        EXPECT_TRUE(Terminated(s));
        EXPECT_EQ(s.capacity(), c.capacity);
        EXPECT_EQ(a->LiveBlocks(), IsInline(s) ? 0u : 1u);
        // A capacity other than the one the string was built with means that assign allocated. The
        // latest allocation is then its block, with one unit more for the terminator: a capacity
        // of 60 chars takes 61 bytes.
        if (c.capacity != BuiltCapacity<T>(c.initial)) {
            EXPECT_EQ(a->LastAllocBytes(), (c.capacity + 1) * sizeof(T));
        }
    }
}

TEST(StringAssign, GrowthRulesOfAssign) {
    // The start matters only through its capacity: 20 chars have 30, so 30 still fit, 31 double it
    // to 60, and assigning nothing keeps the block.
    CheckAssign<char>({{3, 10, 15}, {3, 20, 30}, {20, 5, 30}, {20, 30, 30}, {20, 31, 60}, {20, 0, 30}});
    CheckAssign<char16_t>({{3, 10, 14}, {3, 20, 20}, {10, 2, 14}, {14, 15, 28}});
    // Three units fill the inline buffer, a fourth doubles it to 6, and 9 units pass that and get
    // exactly 9.
    CheckAssign<char32_t>({{1, 3, 3}, {1, 4, 6}, {1, 9, 9}});
}

TEST(StringAssign, FromInsideItself) {
    for (std::size_t n : {3u, 10u, 40u}) {
        string16_t s = Make<char16_t>(n + 5, nullptr);
        // The text moves down by five units within its own buffer. With n of 10 or 40 the source
        // and target ranges overlap, so the copy must allow for that. The result is shorter than
        // before and needs no growth.
        s.assign(s.data() + 5, n);
        EXPECT_EQ(Text(s), Pattern<char16_t>(n + 5).substr(5));
        EXPECT_TRUE(Terminated(s));
    }
}

TEST(StringAssign, BeyondMaxSizeThrowsWithoutReport) {
    host::ReportRecorder reports;
    string8_t s("abc");
    try {
        // The source has one character only, so the length must be refused before anything is read
        // from it.
        s.assign("x", string8_t::max_size() + 1);
        FAIL();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "zul::basic_string_t::resize_extra_at");
    }
    // The refusal leaves the old text in place and, unlike the limit checks of the small strings,
    // makes no report.
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
