// Allocator sharing of the framework vector: copies and moves share the allocator reference,
// assignments hand it over or exchange it, and every block goes back where it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "host/counting_allocator.h"
#include "platform/process_heap.h"
#include "vector_test_support.h"
#include "zul/types/vector.h"

namespace {

using vector_test::Item;
using vector_test::Values;
using vector_test::VectorTest;

using ItemVector = zul::vector_t<Item>;
using U32Vector = zul::vector_t<std::uint32_t>;

// Two counting allocators are in play, Heap() from the base class and m_other here. TearDown runs
// after the test body's locals are destroyed, so whatever a vector failed to give back still shows
// in the counts. The one reference expected on each is the fixture's own.
class VectorAllocator : public VectorTest {
protected:
    void TearDown() override {
        EXPECT_EQ(Heap().LiveBlocks(), 0u);
        EXPECT_EQ(Heap().ForeignFrees(), 0u);
        EXPECT_EQ(m_other->LiveBlocks(), 0u);
        EXPECT_EQ(m_other->ForeignFrees(), 0u);
        EXPECT_EQ(HeapRefs(), 1u);
        EXPECT_EQ(m_other->RefCount(), 1u);
        VectorTest::TearDown();
    }

    zul::abi_v1_allocator OtherAllocator() const { return zul::abi_v1_allocator(m_other.get()); }

    // Vector and elements share one allocator, so a result of n elements accounts for n + 1
    // references. Storage comes from push_back alone, which leaves spare room: two or three
    // elements sit in a block of four.
    ItemVector Items(const std::vector<int>& values, const zul::abi_v1_allocator& allocator) {
        ItemVector v(allocator);
        for (int value : values) v.push_back(Item(value, allocator));
        return v;
    }

    host::Ref<host::CountingAllocator> m_other = host::MakeRef<host::CountingAllocator>();
};

TEST_F(VectorAllocator, ConstructionCopyAndMoveEachHoldOneReference) {
    {
        ItemVector a(HostAllocator());
        EXPECT_EQ(HeapRefs(), 2u);
        a.push_back(Item(1, HostAllocator()));
        EXPECT_EQ(HeapRefs(), 3u);  // the element holds one too
        ItemVector copy(a);
        EXPECT_EQ(copy.get_allocator().get(), &Heap());
        EXPECT_EQ(HeapRefs(), 5u);  // the copy and its element
        // Moving takes over the block with its element, so only the new vector's own reference is
        // added and 5 becomes 6. Vector a goes on holding its reference without a block.
        ItemVector moved(std::move(a));
        EXPECT_EQ(moved.get_allocator().get(), &Heap());
        EXPECT_EQ(a.get_allocator().get(), &Heap()) << "a moved-from vector keeps its allocator";
        EXPECT_EQ(HeapRefs(), 6u);
        const ItemVector emptyCopy(ItemVector{HostAllocator()});
        EXPECT_EQ(emptyCopy.get_allocator().get(), &Heap()) << "an empty copy still shares the allocator";
        EXPECT_EQ(HeapRefs(), 7u);
    }
    EXPECT_EQ(HeapRefs(), 1u);
}

TEST_F(VectorAllocator, BlocksComeFromTheVectorsAllocatorWithTheirByteCount) {
    U32Vector v(HostAllocator());
    v.push_back(1);
    EXPECT_EQ(Heap().LiveBlocks(), 1u);
    EXPECT_EQ(Heap().LiveBytes(), 4 * sizeof(std::uint32_t));
    // Growth starts from the size, not from the old capacity. With one element and four more the
    // candidates are the minimum 4, the doubled size 2 and the needed 5, so the block holds 5.
    // Doubling the capacity would have given 8.
    v.append(4);
    EXPECT_EQ(Heap().LiveBlocks(), 1u) << "the old block went back";
    EXPECT_EQ(Heap().LiveBytes(), 5 * sizeof(std::uint32_t));
    EXPECT_EQ(Heap().FreeCount(), 1u);
}

TEST_F(VectorAllocator, WithoutAllocatorTheProcessHeapIsUsed) {
    const std::int64_t live = platform::heap_control::LiveBlocks();
    const std::uint64_t allocs = platform::heap_control::AllocationCount();
    {
        zul::blob_t bytes;
        // Both vectors take a block of the minimum capacity 4. The later append(10) needs 13 bytes
        // and replaces the block of bytes, so three requests are made in total while two blocks
        // stay live.
        bytes.append(3);
        U32Vector numbers(std::vector<std::uint32_t>{1, 2});
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 2);
        bytes.append(10);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 2);
    }
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
    EXPECT_EQ(platform::heap_control::AllocationCount(), allocs + 3);
    EXPECT_EQ(Heap().AllocCount(), 0u);
}

TEST_F(VectorAllocator, CopyAssignmentTakesTheSourcesAllocator) {
    struct Case {
        bool sourceOnHost;  // else the process heap
        bool targetOnOther;  // else the process heap
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sourceOnHost << c.targetOnOther);
        const zul::abi_v1_allocator sourceAllocator = c.sourceOnHost ? HostAllocator() : zul::abi_v1_allocator();
        const zul::abi_v1_allocator targetAllocator = c.targetOnOther ? OtherAllocator() : zul::abi_v1_allocator();
        const std::int64_t processBlocks = platform::heap_control::LiveBlocks();
        {
            ItemVector source = Items({1, 2, 3}, sourceAllocator);
            ItemVector target = Items({4, 5}, targetAllocator);
            // Read once both vectors exist. With the target on m_other the count is 5: fixture,
            // targetAllocator, the vector and its two elements. The assignment gives back the last
            // three and leaves 2.
            const std::uint32_t otherRefs = m_other->RefCount();
            target = source;
            EXPECT_EQ(target.get_allocator(), sourceAllocator);
            EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
            // The copy is exact, although the source itself has capacity 4.
            EXPECT_EQ(target.capacity(), 3u);
            if (c.targetOnOther) {
                EXPECT_EQ(m_other->LiveBlocks(), 0u) << "the old block and elements went back to their allocator";
                EXPECT_EQ(m_other->RefCount(), otherRefs - 3);
            }
        }
        EXPECT_EQ(platform::heap_control::LiveBlocks(), processBlocks);
    }
}

TEST_F(VectorAllocator, MoveAssignmentExchangesAllocatorsAndBlocks) {
    ItemVector source = Items({1, 2, 3}, HostAllocator());
    ItemVector target = Items({4, 5}, OtherAllocator());
    const Item* sourceBlock = source.data();
    const Item* targetBlock = target.data();
    const std::size_t targetCapacity = target.capacity();
    const std::uint32_t hostRefs = HeapRefs();
    const std::uint32_t otherRefs = m_other->RefCount();

    // The target's own elements are destroyed and the two vectors exchange all four fields. On
    // m_other the count falls from 4 (fixture, vector, two elements) to 2 and the live blocks from
    // 3 to 1, because the emptied block travels to the source.
    target = std::move(source);

    EXPECT_EQ(target.data(), sourceBlock);
    EXPECT_EQ(target.get_allocator().get(), &Heap());
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(source.data(), targetBlock) << "the source holds the target's former block";
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.capacity(), targetCapacity);
    EXPECT_EQ(source.get_allocator().get(), m_other.get());
    EXPECT_EQ(HeapRefs(), hostRefs);
    EXPECT_EQ(m_other->RefCount(), otherRefs - 2) << "only the target's two elements were destroyed";
    EXPECT_EQ(m_other->LiveBlocks(), 1u) << "the former block stays until the source is destroyed";

    {
        // Move construction takes the block even though it holds no elements, and the end of the
        // scope frees it. The source keeps its reference to m_other until the test ends.
        ItemVector sink(std::move(source));
    }
    EXPECT_EQ(m_other->LiveBlocks(), 0u);
}

TEST_F(VectorAllocator, SwapExchangesWithoutCountChanges) {
    ItemVector a = Items({1}, HostAllocator());
    ItemVector b = Items({2, 3}, OtherAllocator());
    const std::uint32_t hostRefs = HeapRefs();
    const std::uint32_t otherRefs = m_other->RefCount();
    // Each reference travels with its allocator pointer, so nothing has to be acquired or
    // released, and the elements stay in their blocks.
    swap(a, b);
    EXPECT_EQ(a.get_allocator().get(), m_other.get());
    EXPECT_EQ(b.get_allocator().get(), &Heap());
    EXPECT_EQ(Values(a), (std::vector<int>{2, 3}));
    EXPECT_EQ(Values(b), (std::vector<int>{1}));
    EXPECT_EQ(HeapRefs(), hostRefs);
    EXPECT_EQ(m_other->RefCount(), otherRefs);
}

TEST_F(VectorAllocator, DestructionReturnsTheBlockAndMarksTheReleasedReference) {
    // Raw storage lets the test run the destructor by hand and still read the bytes afterwards. An
    // ordinary local would be destroyed a second time at the end of the scope.
    alignas(ItemVector) unsigned char storage[sizeof(ItemVector)];
    auto* v = ::new (storage) ItemVector(HostAllocator());
    v->push_back(Item(1, HostAllocator()));
    v->push_back(Item(2, HostAllocator()));
    EXPECT_EQ(HeapRefs(), 4u);
    v->~ItemVector();
    EXPECT_EQ(HeapRefs(), 1u);
    EXPECT_EQ(Heap().LiveBlocks(), 0u);
    std::uintptr_t field;
    // The allocator is the fourth 8-byte pointer, at offset 3 * 8 = 24. After the release the
    // field holds the complement of the address, not null. The cast to IAllocator matters because
    // the field stores the interface pointer, whose address may differ from that of the whole
    // object.
    std::memcpy(&field, storage + 24, sizeof field);
    EXPECT_EQ(field, ~reinterpret_cast<std::uintptr_t>(static_cast<zul::IAllocator*>(m_heap.get())));
}

// The raw layout: begin, end, end_of_storage, allocator.
TEST_F(VectorAllocator, LayoutIsFourPointersInOrder) {
    U32Vector v(HostAllocator());
    v.reserve(6);
    v.append(2);
    void* words[4];
    static_assert(sizeof(words) == sizeof(U32Vector));
    std::memcpy(words, static_cast<const void*>(&v), sizeof words);
    EXPECT_EQ(words[0], v.data());
    EXPECT_EQ(words[1], v.data() + 2);
    EXPECT_EQ(words[2], v.data() + 6);
    EXPECT_EQ(words[3], static_cast<zul::IAllocator*>(m_heap.get()));
}

// Elements keep their own allocators: a copy of a vector copies each element with that
// element's allocator, not the vector's.
TEST_F(VectorAllocator, ElementsKeepTheirOwnAllocators) {
    ItemVector v(HostAllocator());
    v.push_back(Item(1, OtherAllocator()));
    v.push_back(Item(2, HostAllocator()));
    const ItemVector copy(v);
    EXPECT_EQ(copy[0].allocator().get(), m_other.get());
    EXPECT_EQ(copy[1].allocator().get(), &Heap());
    // One block belongs to the element in v, the other to its copy.
    EXPECT_EQ(m_other->LiveBlocks(), 2u);
}

}  // namespace
