// Insertion, appends from inside the vector itself, assignment and moves of the framework vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vector_test_support.h"
#include "zul/types/vector.h"

namespace {

using vector_test::Item;
using vector_test::ItemProbe;
using vector_test::Values;
using vector_test::VectorTest;

using U32Vector = zul::vector_t<std::uint32_t>;
using ItemVector = zul::vector_t<Item>;

// Exercises the framework vector mainly with two element kinds: Item, which owns a heap block and
// counts its copies, and std::uint32_t, a plain value. The tests build vectors with a chosen
// capacity through Items or Numbers, so the capacity decides whether an operation works in place
// or has to grow. They then compare contents, capacity and, where ownership matters, block
// addresses or allocation counts. The copy and destruction counters in ItemProbe are static and
// shared by all items; the fixture resets them before a test and expects no live items after it.
class VectorOps : public VectorTest {
protected:
    // Reserving first fixes the capacity at the requested number, provided it is at least
    // values.size(); with a smaller one push_back would grow the block and the caller's capacity
    // expectations would no longer hold.
    U32Vector Numbers(const std::vector<int>& values, std::size_t capacity) {
        U32Vector v(HostAllocator());
        v.reserve(capacity);
        for (int value : values) v.push_back(static_cast<std::uint32_t>(value));
        return v;
    }
};

TEST_F(VectorOps, InsertPutsTheElementBeforeThePositionAndKeepsTheOrder) {
    // With a free slot the capacity must stay as it is. A full vector doubles, but never to fewer
    // than 4 slots: 7 becomes 14, while 0 and 1 both become 4.
    struct Case {
        std::vector<int> values;
        std::size_t capacity;
        std::size_t position;
        std::vector<int> expected;
        std::size_t expectedCapacity;
    };
    const Case cases[] = {
        {{1, 2, 3}, 8, 0, {9, 1, 2, 3}, 8},           // front, with room
        {{1, 2, 3}, 8, 1, {1, 9, 2, 3}, 8},           // middle, with room
        {{1, 2, 3}, 8, 3, {1, 2, 3, 9}, 8},           // end, with room
        {{1, 2, 3, 4}, 4, 0, {9, 1, 2, 3, 4}, 8},     // full: grows to 8
        {{1, 2, 3, 4}, 4, 2, {1, 2, 9, 3, 4}, 8},
        {{1, 2, 3, 4}, 4, 4, {1, 2, 3, 4, 9}, 8},
        {{}, 0, 0, {9}, 4},                           // no storage yet
        {{1}, 1, 0, {9, 1}, 4},
        {{1, 2, 3, 4, 5, 6, 7}, 7, 5, {1, 2, 3, 4, 5, 9, 6, 7}, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "position " << c.position << " of " << c.values.size() << "/"
                                          << c.capacity);
        ItemVector items = Items(c.values, c.capacity);
        // The position is passed as a pointer into the old block, which growth replaces. Callers
        // have to continue with the returned pointer, so the check below compares it with a
        // freshly read begin().
        Item* at = items.insert(items.begin() + c.position, Item(9, HostAllocator()));
        EXPECT_EQ(Values(items), c.expected);
        EXPECT_EQ(items.capacity(), c.expectedCapacity);
        EXPECT_EQ(at, items.begin() + c.position);
        EXPECT_EQ(at->value(), 9);

        U32Vector numbers = Numbers(c.values, c.capacity);
        std::uint32_t* n = numbers.insert(numbers.begin() + c.position, 9u);
        EXPECT_EQ(Values(numbers), c.expected);
        EXPECT_EQ(numbers.capacity(), c.expectedCapacity);
        EXPECT_EQ(n, numbers.begin() + c.position);
    }
}

TEST_F(VectorOps, InsertMovesElementsWithoutCopying) {
    ItemVector items = Items({1, 2, 3, 4}, 4);
    Item extra(5, HostAllocator());
    // Read after extra is built, so that its own int block is not counted. The first insert grows
    // 4 slots to 8; the second finds room, and an empty Item allocates nothing, which leaves one
    // allocation in total.
    const std::uint64_t allocs = Heap().AllocCount();
    items.insert(items.begin() + 1, std::move(extra));
    items.insert(items.begin(), Item());
    EXPECT_EQ(ItemProbe::copies, 0);
    EXPECT_EQ(Heap().AllocCount(), allocs + 1) << "only the new block";
    EXPECT_FALSE(extra.holds());
    EXPECT_EQ(Values(items), (std::vector<int>{0, 1, 5, 2, 3, 4}));
}

// The new element is built before the old ones move, so an element of the vector itself can be
// the source of a push, whether the vector has room or must grow.
TEST_F(VectorOps, PushBackOfOwnElementCopiesIt) {
    struct Case {
        std::size_t capacity;
        std::size_t index;
    };
    // The first two cases are full and must grow, with the source at the front and at the back of
    // the old block; the third has room. Values are index + 1, so index 2 appends a 3.
    const Case cases[] = {{4, 0}, {4, 3}, {8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << " index " << c.index);
        ItemVector items = Items({1, 2, 3, 4}, c.capacity);
        items.push_back(items[c.index]);
        std::vector<int> expected{1, 2, 3, 4, static_cast<int>(c.index) + 1};
        EXPECT_EQ(Values(items), expected);
        // The source slot must still hold its value: had the element been moved instead of copied,
        // it would read 0 here.
        EXPECT_EQ(items[c.index].value(), static_cast<int>(c.index) + 1);

        U32Vector numbers = Numbers({1, 2, 3, 4}, c.capacity);
        numbers.push_back(numbers[c.index]);
        EXPECT_EQ(Values(numbers), expected);

        ItemVector emplaced = Items({1, 2, 3, 4}, c.capacity);
        emplaced.emplace_back(emplaced[c.index]);
        EXPECT_EQ(Values(emplaced), expected);
    }
}

TEST_F(VectorOps, PushBackOfOwnElementByMoveTakesIt) {
    ItemVector items = Items({1, 2, 3, 4}, 4);
    // The vector is full, so this push also grows. The 2 leaves slot 1 before the old elements are
    // transferred, and the emptied Item, which reads as 0, then moves to the new block like the
    // others.
    items.push_back(std::move(items[1]));
    EXPECT_EQ(Values(items), (std::vector<int>{1, 0, 3, 4, 2}));
    EXPECT_EQ(ItemProbe::copies, 0);
}

TEST_F(VectorOps, AppendOfOwnRangeCopiesIt) {
    struct Case {
        std::size_t capacity;  // of a vector {1, 2, 3, 4}
        std::size_t first;
        std::size_t last;
        std::size_t expectedCapacity;
    };
    // Needing 8 slots gives 8, and needing 6 from a full block of 4 also gives 8, because doubling
    // is the larger. The last case fills its 6 slots exactly, so it must not grow.
    const Case cases[] = {
        {4, 0, 4, 8},   // full: grows, the copies are made before the old elements move
        {4, 1, 3, 8},
        {10, 0, 4, 10}, // in place
        {6, 2, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.capacity << " [" << c.first << ", " << c.last << ")");
        std::vector<int> expected{1, 2, 3, 4};
        // The range is half open and values are index + 1, so [1, 3) appends 2 and 3.
        for (std::size_t i = c.first; i < c.last; ++i) expected.push_back(static_cast<int>(i) + 1);

        ItemVector items = Items({1, 2, 3, 4}, c.capacity);
        items.append(items.begin() + c.first, items.begin() + c.last);
        EXPECT_EQ(Values(items), expected);
        EXPECT_EQ(items.capacity(), c.expectedCapacity);

        U32Vector numbers = Numbers({1, 2, 3, 4}, c.capacity);
        numbers.append(numbers.begin() + c.first, numbers.begin() + c.last);
        EXPECT_EQ(Values(numbers), expected);
        EXPECT_EQ(numbers.capacity(), c.expectedCapacity);
    }
}

TEST_F(VectorOps, GrowthMovesElementsAndCopiesNone) {
    ItemVector items = Items({1, 2, 3, 4}, 4);
    const std::uint64_t allocs = Heap().AllocCount();
    // The two new items are default-constructed: they hold nothing, read as 0 and allocate
    // nothing, so this step costs a single block, as does the reserve after it.
    items.append(2);
    items.reserve(20);
    EXPECT_EQ(ItemProbe::copies, 0);
    EXPECT_EQ(Heap().AllocCount(), allocs + 2) << "the two blocks only";
    EXPECT_EQ(Values(items), (std::vector<int>{1, 2, 3, 4, 0, 0}));

    // Nested vectors hand their blocks over too.
    zul::vector_t<U32Vector> nested(HostAllocator());
    for (int i = 0; i < 5; ++i) nested.push_back(Numbers({i, i + 1}, 2));
    // The address of the first inner block is kept across the outer growth. Finding it unchanged
    // shows that the inner vector was moved, since a copy would have needed a block of its own.
    const std::uint32_t* inner = nested[0].data();
    const std::uint64_t before = Heap().AllocCount();
    nested.reserve(50);
    EXPECT_EQ(Heap().AllocCount(), before + 1);
    EXPECT_EQ(nested[0].data(), inner);
    EXPECT_EQ(Values(nested[4]), (std::vector<int>{4, 5}));
}

TEST_F(VectorOps, SelfAssignmentKeepsTheContents) {
    ItemVector items = Items({1, 2, 3}, 8);
    ItemVector& same = items;
    // The source is also the destination, so its elements must not be destroyed before they are
    // copied. The capacity falls from 8 to 3, the same exact fit as when assigning from another
    // vector.
    items = same;
    EXPECT_EQ(Values(items), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(items.capacity(), 3u) << "a copy assignment leaves no slack";
    EXPECT_EQ(items.get_allocator().get(), &Heap());

    // A self-move has to keep the elements, although a move from another vector empties its
    // source.
    items = std::move(same);
    EXPECT_EQ(Values(items), (std::vector<int>{1, 2, 3}));

    zul::blob_t bytes;
    bytes.push_back(7);
    zul::blob_t& sameBytes = bytes;
    bytes = sameBytes;
    EXPECT_EQ(Values(bytes), (std::vector<int>{7}));
}

TEST_F(VectorOps, MoveConstructionTakesTheBlock) {
    ItemVector source = Items({1, 2, 3}, 5);
    const Item* block = source.data();
    ItemVector target(std::move(source));
    EXPECT_EQ(target.data(), block);
    EXPECT_EQ(target.capacity(), 5u);
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
    // The source must give up its pointer as well as its size, otherwise both destructors would
    // free the same block.
    EXPECT_EQ(source.data(), nullptr);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_EQ(ItemProbe::copies, 0);
    // The moved-from vector is still usable.
    source.push_back(Item(8, HostAllocator()));
    EXPECT_EQ(Values(source), (std::vector<int>{8}));
}

TEST_F(VectorOps, CopyAssignmentReplacesTheContentsExactly) {
    ItemVector source = Items({1, 2, 3}, 10);
    ItemVector target = Items({7, 8, 9, 10, 11}, 6);
    // Switched on only after both vectors are built, because the moved-from temporaries destroyed
    // inside Items would be recorded as zeros. It goes off again right after the assignment,
    // before the remaining items die at the end of the test.
    ItemProbe::recordDestruction = true;
    target = source;
    EXPECT_EQ(ItemProbe::destroyed, (std::vector<int>{7, 8, 9, 10, 11})) << "old elements, first to last";
    ItemProbe::recordDestruction = false;
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
    // Neither the target's 6 slots nor the source's 10 carry over; the capacity is the number of
    // elements copied.
    EXPECT_EQ(target.capacity(), 3u);
    EXPECT_EQ(Values(source), (std::vector<int>{1, 2, 3}));
}

TEST_F(VectorOps, EqualityComparesTheElements) {
    const U32Vector a = Numbers({1, 2, 3}, 3);
    const U32Vector b = Numbers({1, 2, 3}, 10);
    const U32Vector c = Numbers({1, 2, 4}, 3);
    // Same capacity as a and equal up to its end, so only the size tells the two apart.
    const U32Vector d = Numbers({1, 2}, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    // A vector without storage or allocator equals an empty one with 4 reserved slots on the host
    // allocator: neither capacity nor allocator takes part in the comparison.
    EXPECT_TRUE(U32Vector() == Numbers({}, 4));
}

}  // namespace
