// A failed allocation at any point of a string operation leaves the string as it was and leaks
// nothing: every operation is run once for each allocation it makes, with exactly that one
// failing, and once more to completion.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/counting_allocator.h"
#include "string_test_support.h"
#include "zul/types/basic_string.h"

namespace {

using namespace string_test;

template <class T>
using String = zul::types::basic_string_t<T>;
template <class T>
using Units = std::basic_string<T>;

// Holds what a failed operation must leave alone. The data address and the capacity are compared
// along with the text, so a string that had moved to another block with equal text would still
// count as changed. The allocator is kept as a plain pointer, so a snapshot that lives through the
// checks adds nothing to the reference counts.
template <class T>
struct Snapshot {
    Units<T> text;
    std::size_t capacity;
    const T* data;
    zul::IAllocator* allocator;

    explicit Snapshot(const String<T>& s)
        : text(Text(s)), capacity(s.capacity()), data(s.data()), allocator(s.get_allocator().get()) {}
    bool operator==(const Snapshot&) const = default;
};

template <class T>
struct Scenario {
    const char* name;
    std::size_t initial;        // length of the string operated on (pattern from 'a')
    std::size_t other;          // length of a second string (pattern from 'A')
    bool otherHasOwnAllocator;  // the second string's allocator is another one, and it is failed
    // Must be exact: RunEveryFailure expects this many failing rounds, takes the round after them
    // as the one that completes, and compares the number with the allocator's own count.
    std::size_t allocations;    // allocations the operation makes
    std::function<void(String<T>&, const String<T>&)> op;
    std::function<Units<T>(const Units<T>&, const Units<T>&)> expected;
};

// The allocator starts out unarmed, so building the operand always has its storage. With n at or
// below the inline capacity the string needs no block from the allocator; above it, the text lies
// on the heap.
template <class T>
String<T> Build(std::size_t n, host::CountingAllocator* a, char first) {
    String<T> s{zul::abi_v1_allocator(a)};
    const auto text = Pattern<T>(n, first);
    s.append(text.data(), text.size());
    return s;
}

template <class T>
void RunEveryFailure(const Scenario<T>& sc) {
    SCOPED_TRACE(testing::Message() << sc.name << ", unit " << sizeof(T));
    std::size_t failures = 0;
    // Round k lets k - 1 allocations through and fails the next one. For "insert from inside
    // across growth", which makes 2, rounds 1 and 2 fail, round 3 completes and leaves the loop,
    // and failures ends at 2.
    for (std::uint64_t k = 1;; ++k) {
        // Without this bound an operation that threw in every round would keep the loop running
        // forever.
        ASSERT_LE(k, sc.allocations + 1) << "the operation never completed";
        // New allocators in each round start the counts afresh. They are declared outside the
        // inner block so that they outlive the strings and can be asked about leaks after the
        // strings are gone.
        host::Ref<host::CountingAllocator> mine(new host::CountingAllocator), theirs(new host::CountingAllocator);
        // In the copies between allocators the failure is planted in the source's allocator,
        // because the assigned string takes its new block from there.
        host::CountingAllocator* failing = sc.otherHasOwnAllocator ? theirs.get() : mine.get();
        bool failed = false;
        {
            String<T> s = Build<T>(sc.initial, mine.get(), 'a');
            const String<T> other = Build<T>(sc.other, sc.otherHasOwnAllocator ? theirs.get() : mine.get(), 'A');
            const Snapshot<T> before(s);
            const Snapshot<T> otherBefore(other);
            const auto liveMine = mine->LiveBlocks(), liveTheirs = theirs->LiveBlocks();
            const auto refsMine = mine->RefCount(), refsTheirs = theirs->RefCount();
            const auto allocsBefore = failing->AllocCount();
            // Armed only after both strings are built and the counts are taken, so k counts the
            // allocations of the operation alone.
            failing->FailAllocationNumber(k);
            try {
                sc.op(s, other);
            } catch (const std::bad_alloc& e) {
                EXPECT_STREQ(e.what(), "bad allocation");
                failed = true;
            }
            // Disarmed on both paths. In the round that completes, the planted failure has not
            // been reached and would otherwise still be waiting.
            failing->FailAllocationNumber(0);
            if (failed) {
                ++failures;
                // Taking a second snapshot and comparing it whole catches a block swapped, a
                // capacity changed or an allocator replaced before the exception came.
                EXPECT_TRUE(Snapshot<T>(s) == before) << "k = " << k;
                EXPECT_TRUE(Terminated(s));
                EXPECT_EQ(mine->LiveBlocks(), liveMine) << "k = " << k;
                EXPECT_EQ(theirs->LiveBlocks(), liveTheirs) << "k = " << k;
                // A reference taken for a new block or a changed allocator has to be given back
                // when the allocation fails, or the allocator would never be freed.
                EXPECT_EQ(mine->RefCount(), refsMine);
                EXPECT_EQ(theirs->RefCount(), refsTheirs);
            } else {
                // The expected text is worked out from the texts saved before the call, since s
                // itself may have been the source of the operation.
                EXPECT_EQ(Text(s), sc.expected(before.text, otherBefore.text));
                EXPECT_TRUE(Terminated(s));
                EXPECT_EQ(failing->AllocCount() - allocsBefore, sc.allocations);
            }
            // The second operand must stay the same whether the operation failed or completed.
            EXPECT_TRUE(Snapshot<T>(other) == otherBefore);
        }
        // Both strings have been destroyed at this point, so any block still live was leaked.
        EXPECT_EQ(mine->LiveBlocks() + theirs->LiveBlocks(), 0u);
        EXPECT_EQ(mine->ForeignFrees() + theirs->ForeignFrees(), 0u);
        if (!failed) break;
    }
    // Together with the bound on k this shows that each allocation was made to fail exactly once
    // and that none of the failures was swallowed.
    EXPECT_EQ(failures, sc.allocations);
}

template <class T>
std::vector<Scenario<T>> Scenarios() {
    // The inline capacity depends on the unit type. Starting with exactly that many units means
    // that a single further unit already forces the move to the heap.
    const std::size_t inl = String<T>::inline_capacity;
    using U = Units<T>;
    // Each row is sized so that growth cannot be avoided. The rows that pass s.data() back into s
    // check that the source is still read correctly although the string changes its block during
    // the call.
    return {
        {"append inline to heap", inl, 10, false, 1,
         [](String<T>& s, const String<T>& o) { s.append(o.data(), o.size()); },
         [](const U& a, const U& b) { return a + b; }},
        {"append heap to heap", 40, 41, false, 1, [](String<T>& s, const String<T>& o) { s.append(o); },
         [](const U& a, const U& b) { return a + b; }},
        {"append to itself across growth", inl, 0, false, 1,
         [](String<T>& s, const String<T>&) { s.append(s.data(), s.size()); },
         [](const U& a, const U&) { return a + a; }},
        {"append from a position", 40, 50, false, 1, [](String<T>& s, const String<T>& o) { s.append(o, 5); },
         [](const U& a, const U& b) { return a + b.substr(5); }},
        {"assign with growth", 3, 40, false, 1, [](String<T>& s, const String<T>& o) { s.assign(o.data(), o.size()); },
         [](const U&, const U& b) { return b; }},
        {"insert from outside across growth", 40, 5, false, 1,
         [](String<T>& s, const String<T>& o) { s.insert(0, o.data(), o.size()); },
         [](const U& a, const U& b) { return b + a; }},
        {"insert from inside across growth", 40, 0, false, 2,
         [](String<T>& s, const String<T>&) { s.insert(0, s.data() + 10, 20); },
         [](const U& a, const U&) { return a.substr(10, 20) + a; }},
        {"reserve_extra with a deferred block", 40, 0, false, 1,
         [](String<T>& s, const String<T>&) {
             // The block is declared inside the operation, so it is gone again before the live
             // blocks are compared.
             zul::types::deferred_block_t<T> deferred;
             s.reserve_extra(&deferred, 100);
         },
         [](const U& a, const U&) { return a; }},
        {"resize_extra_at with growth", 20, 0, false, 1,
         [](String<T>& s, const String<T>&) {
             // Opens a gap of 50 units at position 5 of a 20-unit string: units 0 to 4 stay, the
             // old units from 5 on move to 55, and the length becomes 70. The loop then fills
             // units 5 to 54, because the expected text needs known content in the gap.
             s.resize_extra_at(nullptr, 50, 5);
             for (std::size_t i = 5; i < 55; ++i) s.data()[i] = T('-');
         },
         [](const U& a, const U&) { return a.substr(0, 5) + U(50, T('-')) + a.substr(5); }},
        {"copy assignment, same allocator, growth", 3, 40, false, 1, [](String<T>& s, const String<T>& o) { s = o; },
         [](const U&, const U& b) { return b; }},
        {"copy assignment between allocators", 3, 40, true, 1, [](String<T>& s, const String<T>& o) { s = o; },
         [](const U&, const U& b) { return b; }},
        {"copy assignment between allocators, heap destination", 50, 40, true, 1,
         [](String<T>& s, const String<T>& o) { s = o; }, [](const U&, const U& b) { return b; }},
    };
}

TEST(StringFailure, EveryFailedAllocationLeavesTheStringAsItWas) {
    for (const auto& sc : Scenarios<char>()) RunEveryFailure(sc);
    for (const auto& sc : Scenarios<char16_t>()) RunEveryFailure(sc);
    for (const auto& sc : Scenarios<char32_t>()) RunEveryFailure(sc);
}

// When a constructor throws, the destructor of that object does not run. The reference to the
// allocator taken on the way must therefore be released by the constructor itself, which the
// counts make visible.
TEST(StringFailure, FailedConstructionsReleaseTheirAllocatorReference) {
    host::Ref<host::CountingAllocator> a(new host::CountingAllocator);
    // Thirty units are too many for the inline buffer, so the copy and the two constructions from
    // this text have to allocate and can be made to fail.
    const zul::string16_t source = Build<char16_t>(30, a.get(), 'a');
    const auto refs = a->RefCount();
    const auto live = a->LiveBlocks();
    const std::function<void()> constructions[] = {
        [&] { zul::string16_t copy(source); },
        [&] { zul::string16_t reserved(zul::abi_v1_allocator(a.get()), 40); },
        [&] { zul::string16_t filled(40, zul::abi_v1_allocator(a.get())); },
        [&] { zul::string16_t fromText(source.c_str(), zul::abi_v1_allocator(a.get())); },
        [&] { zul::string16_t fromBounds(source.begin(), source.end(), zul::abi_v1_allocator(a.get())); },
    };
    for (const auto& construct : constructions) {
        a->FailAllocationNumber(1);
        // The lambda must throw, so a construction that made no allocation would be noticed here
        // as well.
        EXPECT_THROW(construct(), std::bad_alloc);
        a->FailAllocationNumber(0);
        EXPECT_EQ(a->RefCount(), refs);
        EXPECT_EQ(a->LiveBlocks(), live);
        construct();  // and without the failure it works and cleans up
        EXPECT_EQ(a->RefCount(), refs);
        EXPECT_EQ(a->LiveBlocks(), live);
    }
}

}  // namespace
