// Growth rule, exact allocations, length errors and value-initialisation of the framework vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/report_recorder.h"
#include "vector_test_support.h"
#include "zul/types/vector.h"

namespace {

using vector_test::Item;
using vector_test::ItemProbe;
using vector_test::Values;
using vector_test::VectorTest;

using U32Vector = zul::vector_t<std::uint32_t>;
using ItemVector = zul::vector_t<Item>;

// The primary template is only declared, so a type without a specialisation below compiles but
// doesn't link. Plain types ignore the allocator, while an Item takes its own block from it.
template <class T>
T Make(int value, const zul::abi_v1_allocator& allocator);
template <>
std::uint32_t Make<std::uint32_t>(int value, const zul::abi_v1_allocator&) {
    return static_cast<std::uint32_t>(value);
}
template <>
unsigned char Make<unsigned char>(int value, const zul::abi_v1_allocator&) {
    return static_cast<unsigned char>(value);
}
template <>
Item Make<Item>(int value, const zul::abi_v1_allocator& allocator) {
    return Item(value, allocator);
}

// A vector of count elements 1..count whose capacity is exactly count (built through reserve).
template <class T>
zul::vector_t<T> Full(std::size_t count, const zul::abi_v1_allocator& allocator) {
    zul::vector_t<T> v(allocator);
    // Without the reserve, push_back would round up: three elements would end with capacity 4
    // instead of 3. A count of 0 requests nothing and gives a vector without a block.
    v.reserve(count);
    for (std::size_t i = 0; i < count; ++i) v.push_back(Make<T>(static_cast<int>(i + 1), allocator));
    return v;
}

std::vector<int> OneTo(std::size_t count) {
    std::vector<int> out;
    for (std::size_t i = 1; i <= count; ++i) out.push_back(static_cast<int>(i));
    return out;
}

class VectorGrowth : public VectorTest {
protected:
    // Pushes 17 elements one by one; checks the capacity after each and that each growth asked
    // the allocator for exactly capacity x sizeof(T) bytes.
    template <class T>
    void CheckPushBackSequence() {
        // Element i + 1 leads to capacity expected[i]. The first block has 4 slots and each later
        // one doubles the full vector, so growth falls on elements 1, 5, 9 and 17. Seventeen is
        // the first count that reaches 32.
        const std::size_t expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
        zul::vector_t<T> v(HostAllocator());
        std::size_t growths = 0;
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const std::uint64_t allocsBefore = Heap().AllocCount();
            const std::size_t capacityBefore = v.capacity();
            // Element allocations (Item) come first; the block request is the last one.
            v.push_back(Make<T>(static_cast<int>(i + 1), HostAllocator()));
            ASSERT_EQ(v.capacity(), expected[i]) << "after element " << i + 1;
            if (v.capacity() != capacityBefore) {
                ++growths;
                // For the fifth uint32 the last request is 8 * 4 = 32 bytes. For Item this also
                // shows that moving the old elements into the new block requests nothing, or that
                // request would be the last.
                EXPECT_EQ(Heap().LastAllocBytes(), expected[i] * sizeof(T)) << "after element " << i + 1;
            } else {
                // No block request without growth (an Item makes one of its own).
                const std::uint64_t expectedAllocs = std::is_same_v<T, Item> ? 1u : 0u;
                EXPECT_EQ(Heap().AllocCount() - allocsBefore, expectedAllocs);
            }
        }
        EXPECT_EQ(growths, 4u);
        EXPECT_EQ(Values(v), OneTo(17));
    }

    // A full vector of `count` elements gets n more through append(n).
    template <class T>
    void CheckAppendGrowth(std::size_t count, std::size_t n, std::size_t expectedCapacity) {
        zul::vector_t<T> v = Full<T>(count, HostAllocator());
        ASSERT_EQ(v.capacity(), count);
        v.append(n);
        EXPECT_EQ(v.size(), count + n);
        EXPECT_EQ(v.capacity(), expectedCapacity) << count << " + " << n;
        std::vector<int> expected = OneTo(count);
        expected.resize(count + n, 0);
        EXPECT_EQ(Values(v), expected);
    }
};

TEST_F(VectorGrowth, PushBackGrowsFromFourByDoubling) {
    CheckPushBackSequence<std::uint32_t>();
    CheckPushBackSequence<unsigned char>();
    CheckPushBackSequence<Item>();
}

TEST_F(VectorGrowth, AppendOfCountFollowsTheGrowthRule) {
    struct Case {
        std::size_t count;  // elements of a full vector
        std::size_t n;
        std::size_t capacity;
    };
    // The new capacity is the largest of 4, twice the size and the size needed. 2 + 1 gives max(4,
    // 4, 3) = 4, 3 + 1 gives max(4, 6, 4) = 6, and 4 + 5 gives max(4, 8, 9) = 9. A large request
    // is therefore met exactly, with no slack.
    const Case cases[] = {
        {0, 1, 4},  {0, 3, 4},   {0, 4, 4},   {0, 5, 5},  {0, 10, 10}, {1, 1, 4},  {2, 1, 4},
        {3, 1, 6},  {3, 5, 8},   {4, 1, 8},   {4, 3, 8},  {4, 4, 8},   {4, 5, 9},  {10, 1, 20},
        {5, 6, 11}, {7, 7, 14},  {2, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " + " << c.n);
        CheckAppendGrowth<std::uint32_t>(c.count, c.n, c.capacity);
        CheckAppendGrowth<unsigned char>(c.count, c.n, c.capacity);
        CheckAppendGrowth<Item>(c.count, c.n, c.capacity);
    }
}

TEST_F(VectorGrowth, RangeAppendFollowsTheGrowthRule) {
    const std::uint32_t source[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    struct Case {
        std::size_t count;
        std::size_t n;
        std::size_t capacity;
    };
    const Case cases[] = {{0, 1, 4}, {0, 10, 10}, {3, 5, 8}, {4, 3, 8}, {10, 1, 20}, {6, 2, 12}};
    for (const Case& c : cases) {
        U32Vector v = Full<std::uint32_t>(c.count, HostAllocator());
        v.append(source, source + c.n);
        EXPECT_EQ(v.capacity(), c.capacity) << c.count << " + " << c.n;
        ASSERT_EQ(v.size(), c.count + c.n);
        EXPECT_EQ(0, std::memcmp(v.data() + c.count, source, c.n * sizeof(std::uint32_t)));
    }
}

TEST_F(VectorGrowth, AppendWithinCapacityKeepsTheBlock) {
    U32Vector v(HostAllocator());
    v.reserve(10);
    const std::uint32_t* block = v.data();
    const std::uint64_t allocs = Heap().AllocCount();
    v.append(3);
    v.push_back(7);
    const std::uint32_t more[] = {1, 2, 3, 4, 5, 6};
    // Three, one and six elements bring the size to exactly 10. A vector may become full without
    // growing; only an eleventh element would need a new block.
    v.append(more, more + 6);
    EXPECT_EQ(v.data(), block);
    EXPECT_EQ(v.capacity(), 10u);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 0, 0, 7, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Heap().AllocCount(), allocs);
}

TEST_F(VectorGrowth, NoOpRequestsAllocateNothing) {
    ItemVector none(HostAllocator());
    ItemVector some = Full<Item>(3, HostAllocator());
    some.reserve(6);
    const Item* block = some.data();
    const std::uint64_t allocs = Heap().AllocCount();

    none.append(0);
    none.resize(0);
    none.reserve(0);
    // An empty range may be given as two null pointers. The casts provide the element type that a
    // bare nullptr lacks.
    none.append(static_cast<const Item*>(nullptr), static_cast<const Item*>(nullptr));
    some.append(0);
    some.resize(some.size());
    some.reserve(6);
    some.reserve(2);
    some.append(some.data(), some.data());

    EXPECT_EQ(Heap().AllocCount(), allocs);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.capacity(), 0u);
    EXPECT_EQ(some.data(), block);
    EXPECT_EQ(some.capacity(), 6u);
    EXPECT_EQ(Values(some), (std::vector<int>{1, 2, 3}));
}

TEST_F(VectorGrowth, ReserveAllocatesExactlyAndNeverShrinks) {
    struct Case {
        std::size_t count;
        std::size_t capacity;  // before
        std::size_t request;
        std::size_t after;
    };
    // Reserve takes the request as it is: a full vector of 4 asked for 5 gets 5, where push_back
    // would have gone to 8. Requests of 8 and 3 against capacity 8 do nothing.
    const Case cases[] = {{0, 0, 7, 7}, {0, 0, 1, 1}, {5, 8, 9, 9}, {5, 8, 8, 8}, {5, 8, 3, 8}, {4, 4, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << "/" << c.capacity << " reserve " << c.request);
        ItemVector v(HostAllocator());
        v.reserve(c.capacity);
        for (std::size_t i = 0; i < c.count; ++i) v.push_back(Item(static_cast<int>(i + 1), HostAllocator()));
        ASSERT_EQ(v.capacity(), c.capacity);
        const std::uint64_t allocs = Heap().AllocCount();
        v.reserve(c.request);
        EXPECT_EQ(v.capacity(), c.after);
        EXPECT_EQ(Values(v), OneTo(c.count));
        if (c.after != c.capacity) {
            // A single request means the elements were moved to the new block; copies would each
            // have asked for a block of their own.
            EXPECT_EQ(Heap().AllocCount(), allocs + 1);
            EXPECT_EQ(Heap().LastAllocBytes(), c.after * sizeof(Item));
        } else {
            EXPECT_EQ(Heap().AllocCount(), allocs);
        }
    }
}

TEST_F(VectorGrowth, CapacityConstructorAllocatesExactly) {
    const std::uint64_t allocs = Heap().AllocCount();
    U32Vector none(HostAllocator(), 0);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(Heap().AllocCount(), allocs);

    U32Vector six(HostAllocator(), 6);
    EXPECT_EQ(six.size(), 0u);
    EXPECT_EQ(six.capacity(), 6u);
    EXPECT_EQ(Heap().LastAllocBytes(), 6 * sizeof(std::uint32_t));
    EXPECT_EQ(six.get_allocator().get(), &Heap());

    zul::blob_t bytes(HostAllocator(), 33);
    EXPECT_EQ(bytes.capacity(), 33u);
    EXPECT_EQ(Heap().LastAllocBytes(), 33u);
}

TEST_F(VectorGrowth, CopiesHaveNoSlack) {
    ItemVector source = Full<Item>(3, HostAllocator());
    source.reserve(8);
    const std::size_t bytes = Heap().LiveBytes();
    const ItemVector copy(source);
    EXPECT_EQ(copy.capacity(), 3u);
    // Had the copy taken over the source's capacity, the first term would be 8 * sizeof(Item). The
    // second term is the one int-sized block that each Item owns.
    EXPECT_EQ(Heap().LiveBytes() - bytes, 3 * sizeof(Item) + 3 * sizeof(int)) << "block and element copies";
    EXPECT_EQ(Values(copy), OneTo(3));

    U32Vector bytesSource = Full<std::uint32_t>(5, HostAllocator());
    bytesSource.reserve(20);
    const U32Vector bytesCopy(bytesSource);
    EXPECT_EQ(bytesCopy.capacity(), 5u);
    EXPECT_EQ(Values(bytesCopy), OneTo(5));

    const std::uint64_t allocs = Heap().AllocCount();
    const ItemVector empty(HostAllocator());
    const ItemVector emptyCopy(empty);
    EXPECT_EQ(emptyCopy.data(), nullptr);
    EXPECT_EQ(emptyCopy.capacity(), 0u);
    EXPECT_EQ(Heap().AllocCount(), allocs);
}

TEST_F(VectorGrowth, RangeConstructorCopiesExactly) {
    const std::uint32_t source[] = {5, 6, 7};
    const U32Vector v(source, source + 3, HostAllocator());
    // Construction from a range is exact; appending the same three elements to an empty vector
    // would give the minimum of 4.
    EXPECT_EQ(v.capacity(), 3u);
    EXPECT_EQ(Values(v), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(v.get_allocator().get(), &Heap());

    const U32Vector none(source, source, HostAllocator());
    EXPECT_EQ(none.data(), nullptr);
}

TEST_F(VectorGrowth, FromStandardVectorUsesTheProcessHeapAndTheGrowthRule) {
    struct Case {
        std::size_t count;
        std::size_t capacity;
    };
    // Here the elements go in as if appended to an empty vector, so one element gets the minimum
    // capacity 4 and six get 6. No input means no block at all.
    const Case cases[] = {{0, 0}, {1, 4}, {4, 4}, {6, 6}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> standard;
        for (std::size_t i = 0; i < c.count; ++i) standard.push_back(static_cast<std::uint32_t>(i + 1));
        const U32Vector v(standard);
        EXPECT_EQ(v.capacity(), c.capacity) << c.count;
        EXPECT_EQ(v.get_allocator().get(), nullptr);
        EXPECT_EQ(Values(v), OneTo(c.count));
        EXPECT_EQ(v.data() == nullptr, c.count == 0);
    }
}

TEST_F(VectorGrowth, MaxSizeIsTheLargestCountThatFitsInSixtyFourBits) {
    EXPECT_EQ(zul::blob_t::max_size(), 0xffffffffffffffffull);
    EXPECT_EQ(U32Vector::max_size(), 0x3fffffffffffffffull);
    EXPECT_EQ(zul::vector_t<std::uint64_t>::max_size(), 0x1fffffffffffffffull);
    // The limit is 2^64 - 1 divided by the element size, rounded down, so a permitted count times
    // the size can't overflow. A blob_t counts 32 bytes for its four pointers.
    EXPECT_EQ(zul::vector_t<zul::blob_t>::max_size(), 0xffffffffffffffffull / 32);
}

TEST_F(VectorGrowth, HasRoomComparesTheFreeSlots) {
    U32Vector v(HostAllocator(), 5);
    v.append(2);
    struct Case {
        std::size_t n;
        bool room;
    };
    // Two of five slots are used, which leaves three. The large counts guard against arithmetic
    // that wraps: 2 + (2^64 - 1) is 1, which would seem to fit if the check added sizes instead of
    // comparing with the free slots.
    const Case cases[] = {{0, true}, {3, true}, {4, false}, {U32Vector::max_size(), false},
                          {U32Vector::max_size() + 1, false}, {~std::size_t{0}, false}};
    for (const Case& c : cases) EXPECT_EQ(v.has_room(c.n), c.room) << c.n;
    const U32Vector none;
    EXPECT_TRUE(none.has_room(0));
    EXPECT_FALSE(none.has_room(1));
}

// Length errors come before anything is allocated or built; the vector is left as it was.
TEST_F(VectorGrowth, LengthErrorsCarryTheirTextsAndChangeNothing) {
    U32Vector v = Full<std::uint32_t>(3, HostAllocator());
    const auto before = vector_test::Snapshot::Of(v);
    const std::uint64_t allocs = Heap().AllocCount();

    // Runs one operation that has to throw. Catching the standard type proves that ordinary
    // handlers work, and the dynamic_cast proves that the thrown object is the library's own
    // class. The snapshot and the request count are compared after every call.
    auto expectLengthError = [&](auto&& op, const char* text) {
        try {
            op();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), text);
            EXPECT_NE(dynamic_cast<const zul::length_error*>(&e), nullptr);
        }
        EXPECT_EQ(vector_test::Snapshot::Of(v), before) << text;
        EXPECT_EQ(Heap().AllocCount(), allocs) << text;
    };
    // With 3 elements present, max_size() - 2 more make max_size() + 1, one past the limit and so
    // the smallest count refused. The resize case below is short of the same number of elements
    // and reports under the name of append.
    expectLengthError([&] { v.append(U32Vector::max_size() - 2); }, "vector::append");
    expectLengthError([&] { v.append(U32Vector::max_size()); }, "vector::append");
    expectLengthError([&] { v.append(~std::size_t{0}); }, "vector::append");
    expectLengthError([&] { v.resize(U32Vector::max_size() + 1); }, "vector::append");
    expectLengthError([&] { v.reserve(U32Vector::max_size() + 1); }, "vector::reserve");
    expectLengthError([&] { U32Vector big(HostAllocator(), U32Vector::max_size() + 1); }, "construct");
    // The two references belong to the fixture and v. No destructor runs for big, since its
    // constructor never finished, so its reference has to be released while the exception unwinds.
    EXPECT_EQ(HeapRefs(), 2u) << "the failed constructor released its allocator reference";

    zul::blob_t bytes = Full<unsigned char>(3, HostAllocator());
    const auto bytesBefore = vector_test::Snapshot::Of(bytes);
    // For bytes the limit is 2^64 - 1 itself: 3 + (2^64 - 3) wraps to 0, so a test of the sum
    // would let this through.
    EXPECT_THROW(bytes.append(zul::blob_t::max_size() - 2), std::length_error);
    EXPECT_EQ(vector_test::Snapshot::Of(bytes), bytesBefore);

    ItemVector items = Full<Item>(2, HostAllocator());
    const auto itemsBefore = vector_test::Snapshot::Of(items);
    EXPECT_THROW(items.append(ItemVector::max_size() - 1), std::length_error);
    EXPECT_EQ(vector_test::Snapshot::Of(items), itemsBefore);
}

TEST_F(VectorGrowth, AtChecksTheIndex) {
    const U32Vector v = Full<std::uint32_t>(3, HostAllocator());
    EXPECT_EQ(v.at(0), 1u);
    EXPECT_EQ(v.at(2), 3u);
    // Index 3 equals the size and is the first one refused; the last value is what -1 turns into
    // as an unsigned index.
    const std::size_t bad[] = {3, 4, ~std::size_t{0}};
    for (std::size_t index : bad) {
        try {
            (void)v.at(index);
            ADD_FAILURE() << index;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "zul::vector_t::at() const");
            EXPECT_NE(dynamic_cast<const zul::out_of_range*>(&e), nullptr);
        }
    }
    const U32Vector none;
    EXPECT_THROW((void)none.at(0), std::out_of_range);
}

TEST_F(VectorGrowth, ShrinkingDestroysTheTailFirstToLastAndKeepsTheBlock) {
    ItemVector v = Full<Item>(6, HostAllocator());
    const Item* block = v.data();
    const std::size_t liveBlocks = Heap().LiveBlocks();
    // Recording starts only now, so the temporaries destroyed inside Full don't appear. The order
    // is first to last here, unlike the reverse order used when a failed copy is undone.
    ItemProbe::recordDestruction = true;
    v.resize(2);
    EXPECT_EQ(ItemProbe::destroyed, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(v.capacity(), 6u);
    EXPECT_EQ(Heap().LiveBlocks(), liveBlocks - 4) << "only the elements' own blocks went back";

    ItemProbe::destroyed.clear();
    v.clear();
    EXPECT_EQ(ItemProbe::destroyed, (std::vector<int>{1, 2}));
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 6u);
    EXPECT_EQ(v.get_allocator().get(), &Heap());
    ItemProbe::recordDestruction = false;

    const std::uint64_t allocs = Heap().AllocCount();
    // The cleared vector still has 6 slots, so five new elements need no block. They are empty
    // Items, not the old ones come back.
    v.resize(5);
    EXPECT_EQ(v.data(), block);
    EXPECT_EQ(Heap().AllocCount(), allocs);
    EXPECT_EQ(Values(v), (std::vector<int>(5, 0)));
}

// A server-like record with a field default and nested containers.
struct Endpoint {
    std::uint32_t port = 443;
    bool enabled = true;
    // Has no default of its own. Value-initialisation, as in T(), zeroes it before the other
    // defaults are applied; plain default-initialisation would leave it indeterminate.
    std::uint32_t flags;
    zul::blob_t address;
    zul::vector_t<std::uint32_t> ids;
};

TEST_F(VectorGrowth, NewElementsAreValueInitialisedWithoutTheVectorsAllocator) {
    zul::vector_t<Endpoint> endpoints(HostAllocator());
    endpoints.append(3);
    // Three elements took capacity 4, so two more force a growth to max(4, 6, 5) = 6. The first
    // three are therefore checked after a move to another block.
    endpoints.resize(5);
    for (const Endpoint& e : endpoints) {
        EXPECT_EQ(e.port, 443u);
        EXPECT_TRUE(e.enabled);
        EXPECT_EQ(e.flags, 0u);
        EXPECT_EQ(e.address.data(), nullptr);
        EXPECT_EQ(e.address.get_allocator().get(), nullptr);
        EXPECT_EQ(e.ids.capacity(), 0u);
        EXPECT_EQ(e.ids.get_allocator().get(), nullptr);
    }

    ItemVector items(HostAllocator());
    items.append(4);
    for (const Item& item : items) {
        EXPECT_FALSE(item.holds());
        EXPECT_EQ(item.allocator().get(), nullptr);
    }

    // Bytes that were in use before are zero again when the vector grows over them.
    zul::blob_t bytes = Full<unsigned char>(4, HostAllocator());
    // The values 2, 3 and 4 were stored in these slots, so growing again must write zeros and not
    // just move the end.
    bytes.resize(1);
    bytes.resize(4);
    EXPECT_EQ(Values(bytes), (std::vector<int>{1, 0, 0, 0}));
    U32Vector numbers = Full<std::uint32_t>(3, HostAllocator());
    numbers.clear();
    numbers.append(3);
    EXPECT_EQ(Values(numbers), (std::vector<int>{0, 0, 0}));
}

// A busy mix of operations holds every contract: no check reports.
TEST_F(VectorGrowth, OrdinaryUseRaisesNoReports) {
    // Created first so that it sees every report. The inner scope ends before the count is read,
    // which brings the destructors under watch as well.
    host::ReportRecorder reports;
    {
        ItemVector items(HostAllocator());
        for (int i = 1; i <= 40; ++i) items.push_back(Item(i, HostAllocator()));
        items.insert(items.begin() + 3, Item(100, HostAllocator()));
        items.resize(10);
        // The source range lies inside the vector itself. Forty pushes left a block of 64, so 15
        // elements fit and the block stays put.
        items.append(items.begin(), items.begin() + 5);
        ItemVector copy(items);
        copy = items;
        items = std::move(copy);
        items.reserve(100);
        items.clear();
        zul::blob_t bytes;
        for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<unsigned char>(i));
        // 300 bytes pushed one at a time have capacity 512. Appending their own content needs 600,
        // so the range has to be read from the old block before that is freed.
        bytes.append(bytes.data(), bytes.data() + bytes.size());
        const zul::blob_t bytesCopy(bytes);
        const U32Vector numbers(std::vector<std::uint32_t>{1, 2, 3});
        U32Vector more(numbers);
        more.insert(more.begin(), 9);
    }
    EXPECT_EQ(reports.Count(), 0u) << (reports.Texts().empty() ? "" : reports.Texts().front());
    EXPECT_EQ(Heap().LiveBlocks(), 0u);
}

}  // namespace
