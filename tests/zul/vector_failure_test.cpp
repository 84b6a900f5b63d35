// The strong guarantee of the framework vector: a failed allocation at any point of a growing
// operation, or an element copy that throws half-way, leaves the vector exactly as it was and
// leaks nothing: no block, no element, no allocator reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_heap.h"
#include "vector_test_support.h"
#include "zul/types/vector.h"

namespace {

using vector_test::CopyFailure;
using vector_test::Item;
using vector_test::ItemProbe;
using vector_test::Snapshot;
using vector_test::Values;
using vector_test::VectorTest;

using ItemVector = zul::vector_t<Item>;
using U32Vector = zul::vector_t<std::uint32_t>;

// The operands of one round. They sit in optionals so that a constructor under test can build its
// vector in place with made.emplace. When it throws, made stays empty and Snapshots() lists the
// same vectors as before the run.
struct State {
    std::optional<ItemVector> target;
    std::optional<ItemVector> source;
    std::optional<ItemVector> made;  // for the constructors

    const ItemVector& Result() const { return made ? *made : *target; }
    std::vector<Snapshot> Snapshots() const {
        std::vector<Snapshot> out;
        for (const auto* v : {&target, &source, &made}) {
            if (*v) out.push_back(Snapshot::Of(**v));
        }
        return out;
    }
};

struct Operation {
    std::string name;
    std::function<void(State&)> prepare;
    std::function<void(State&)> run;
    std::vector<int> expected;  // the result's values once the operation succeeds
    std::optional<std::size_t> expectedCapacity;
    // Decides whether the operation also runs with throwing element copies. It is false where
    // elements are only moved or value-initialised: such an operation would never meet the fault,
    // and FailEveryStep would report that.
    bool copiesElements;
};

enum class Fault { Allocation, ElementCopy };

class VectorFailure : public VectorTest {
protected:
    std::vector<Operation> Operations() {
        // A full target needs a new block for any addition. The source has three elements with
        // room for five, which tells an exact copy (capacity 3) from one that takes over the
        // capacity.
        auto full4 = [this](State& s) {
            s.target.emplace(Items({1, 2, 3, 4}, 4));
            s.source.emplace(Items({7, 8, 9}, 5));
        };
        // With 3 of 8 slots in use, the push_back and append cases need no new vector block, so a
        // fault hits the copying of elements while the old block stays in use.
        auto roomy = [this](State& s) {
            s.target.emplace(Items({1, 2, 3}, 8));
            s.source.emplace(Items({7, 8, 9}, 5));
        };
        const auto alloc = HostAllocator();
        // Growing operations take the largest of 4, twice the size and the size needed: 4 + 3
        // elements give max(4, 8, 7) = 8. Copies and reserve are exact instead. Some rows add an
        // element or range of the target itself, which must be read before the old block is given
        // up.
        return {
            {"copy construction", full4, [](State& s) { s.made.emplace(*s.source); }, {7, 8, 9}, 3, true},
            {"range construction", full4,
             [alloc](State& s) { s.made.emplace(s.source->begin(), s.source->end(), alloc); }, {7, 8, 9}, 3, true},
            {"construction from a standard vector", full4,
             [](State& s) {
                 // The standard vector copies the three elements first, so the early copy faults
                 // strike there, before the vector under test exists, and the later ones strike in
                 // its constructor.
                 const std::vector<Item> standard(s.source->begin(), s.source->end());
                 s.made.emplace(standard);
             },
             {7, 8, 9}, 4, true},
            {"copy assignment", full4, [](State& s) { *s.target = *s.source; }, {7, 8, 9}, 3, true},
            {"copy assignment over a larger vector",
             [this](State& s) {
                 // Room for eight would do for the two new elements, yet a capacity of exactly two
                 // is expected. Overwriting in place could not bring back the old values if the
                 // second copy threw.
                 s.target.emplace(Items({1, 2, 3, 4, 5, 6}, 8));
                 s.source.emplace(Items({7, 8}, 2));
             },
             [](State& s) { *s.target = *s.source; }, {7, 8}, 2, true},
            {"push_back of a copy into a full vector", full4, [](State& s) { s.target->push_back((*s.source)[0]); },
             {1, 2, 3, 4, 7}, 8, true},
            {"push_back of a copy with room", roomy, [](State& s) { s.target->push_back((*s.source)[2]); },
             {1, 2, 3, 9}, 8, true},
            {"push_back of an own element into a full vector", full4,
             [](State& s) { s.target->push_back((*s.target)[1]); }, {1, 2, 3, 4, 2}, 8, true},
            {"append of a range into a full vector", full4,
             [](State& s) { s.target->append(s.source->begin(), s.source->end()); }, {1, 2, 3, 4, 7, 8, 9}, 8, true},
            {"append of a range with room", roomy,
             [](State& s) { s.target->append(s.source->begin(), s.source->end()); }, {1, 2, 3, 7, 8, 9}, 8, true},
            {"append of an own range into a full vector", full4,
             [](State& s) { s.target->append(s.target->begin(), s.target->begin() + 3); }, {1, 2, 3, 4, 1, 2, 3},
             8, true},
            {"emplace_back into a full vector", full4,
             [alloc](State& s) { s.target->emplace_back(5, alloc); }, {1, 2, 3, 4, 5}, 8, false},
            {"append of new elements to a full vector", full4, [](State& s) { s.target->append(3); },
             {1, 2, 3, 4, 0, 0, 0}, 8, false},
            {"resize beyond the capacity", full4, [](State& s) { s.target->resize(5); }, {1, 2, 3, 4, 0}, 8, false},
            {"reserve", roomy, [](State& s) { s.target->reserve(20); }, {1, 2, 3}, 20, false},
            {"insert into a full vector", full4,
             [](State& s) { s.target->insert(s.target->begin() + 1, Item()); }, {1, 0, 2, 3, 4}, 8, false},
        };
    }

    // Called after prepare, so that k counts only the steps of the operation itself. Steps are
    // numbered from 1, and 0 turns a fault off. The copy counter starts again from zero because
    // throwOnCopy is measured against it.
    void Arm(Fault fault, std::uint64_t k) {
        if (fault == Fault::Allocation) {
            Heap().FailAllocationNumber(k);
        } else {
            ItemProbe::copies = 0;
            ItemProbe::throwOnCopy = static_cast<int>(k);
        }
    }
    void Disarm() {
        Heap().FailAllocationNumber(0);
        ItemProbe::throwOnCopy = 0;
    }

    // Fails the k-th allocation (or element copy) for k = 1, 2, ... until the operation
    // completes; every failed round must leave everything as it was.
    void FailEveryStep(const Operation& op, Fault fault) {
        SCOPED_TRACE(op.name + (fault == Fault::Allocation ? " / allocation" : " / element copy"));
        int failures = 0;
        // An operation of m steps fails in rounds 1 to m and completes in round m + 1. Copy
        // construction of three elements makes four requests, the block and one per element, so it
        // completes at k = 5; with copy faults it completes at k = 4. The bound of 64 only stops
        // an operation that keeps failing.
        for (std::uint64_t k = 1;; ++k) {
            ASSERT_LT(k, 64u) << "never completed";
            State s;
            op.prepare(s);
            const std::vector<Snapshot> before = s.Snapshots();
            const std::size_t blocks = Heap().LiveBlocks();
            const std::uint32_t refs = HeapRefs();
            const int live = ItemProbe::live;

            Arm(fault, k);
            bool failed = false;
            try {
                op.run(s);
            } catch (const std::bad_alloc& e) {
                failed = true;
                EXPECT_EQ(fault, Fault::Allocation);
                EXPECT_STREQ(e.what(), "bad allocation");
            } catch (const CopyFailure&) {
                failed = true;
                EXPECT_EQ(fault, Fault::ElementCopy);
            }
            // The faults go off before anything else runs, as the next round's prepare allocates
            // and builds elements again.
            Disarm();

            if (failed) {
                ++failures;
                SCOPED_TRACE(::testing::Message() << "failure at step " << k);
                EXPECT_EQ(s.Snapshots(), before);
                EXPECT_EQ(Heap().LiveBlocks(), blocks);
                EXPECT_EQ(HeapRefs(), refs);
                EXPECT_EQ(ItemProbe::live, live);
                EXPECT_EQ(Heap().ForeignFrees(), 0u);
                continue;
            }
            EXPECT_EQ(Values(s.Result()), op.expected);
            if (op.expectedCapacity) {
                EXPECT_EQ(s.Result().capacity(), *op.expectedCapacity);
            }
            break;
        }
        // Without this the test would pass for an operation that finishes in round 1 and proves
        // nothing.
        EXPECT_GT(failures, 0) << "the operation never met the fault";
    }
};

TEST_F(VectorFailure, FailedAllocationAtAnyStepChangesNothing) {
    for (const Operation& op : Operations()) {
        // Construction from a standard vector puts its block on the process heap.
        if (op.name == "construction from a standard vector") continue;
        FailEveryStep(op, Fault::Allocation);
    }
    EXPECT_EQ(Heap().LiveBlocks(), 0u);
}

TEST_F(VectorFailure, ThrowingElementCopyAtAnyStepChangesNothing) {
    for (const Operation& op : Operations()) {
        if (op.copiesElements) FailEveryStep(op, Fault::ElementCopy);
    }
    EXPECT_EQ(Heap().LiveBlocks(), 0u);
}

TEST_F(VectorFailure, ElementCopiesAreUndoneLastFirst) {
    ItemVector source = Items({1, 2, 3, 4, 5}, 5);
    ItemProbe::copies = 0;
    // The fourth copy throws when elements 1, 2 and 3 already stand in the new block, and these
    // are destroyed in reverse order of construction. The source is untouched, so none of its own
    // elements enter the record.
    ItemProbe::throwOnCopy = 4;
    ItemProbe::recordDestruction = true;
    EXPECT_THROW(ItemVector copy(source), CopyFailure);
    EXPECT_EQ(ItemProbe::destroyed, (std::vector<int>{3, 2, 1}));
    // Recording ends before source goes out of scope, and the static probe is put back so that
    // later copies don't throw.
    ItemProbe::recordDestruction = false;
    ItemProbe::throwOnCopy = 0;
}

// The process heap fails the same way for vectors without a host allocator.
TEST_F(VectorFailure, ProcessHeapExhaustionChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(U32Vector&, const U32Vector&)> run;
    };
    // Plain elements need no blocks of their own, so each of these operations makes a single
    // request and failing number 1 covers it.
    const Case cases[] = {
        {"push_back", [](U32Vector& v, const U32Vector&) { v.push_back(5); }},
        {"append", [](U32Vector& v, const U32Vector&) { v.append(1); }},
        {"append range", [](U32Vector& v, const U32Vector& s) { v.append(s.begin(), s.end()); }},
        {"reserve", [](U32Vector& v, const U32Vector&) { v.reserve(9); }},
        {"insert", [](U32Vector& v, const U32Vector&) { v.insert(v.begin(), 5u); }},
        {"copy assignment", [](U32Vector& v, const U32Vector& s) { v = s; }},
        {"copy construction", [](U32Vector&, const U32Vector& s) { U32Vector copy(s); }},
        {"capacity construction", [](U32Vector&, const U32Vector&) { U32Vector sized(zul::abi_v1_allocator(), 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four values from a standard vector fill the minimum capacity of 4 exactly, so one more
        // element already needs a new block.
        U32Vector v(std::vector<std::uint32_t>{1, 2, 3, 4});
        const U32Vector source(std::vector<std::uint32_t>{6, 7});
        const Snapshot before = Snapshot::Of(v);
        const std::int64_t blocks = platform::heap_control::LiveBlocks();
        platform::heap_control::FailAllocationNumber(1);
        EXPECT_THROW(c.run(v, source), std::bad_alloc);
        platform::heap_control::FailAllocationNumber(0);
        EXPECT_EQ(Snapshot::Of(v), before);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), blocks);
    }

    zul::blob_t bytes(std::vector<unsigned char>{1, 2, 3, 4});
    const Snapshot before = Snapshot::Of(bytes);
    platform::heap_control::FailAllocationNumber(1);
    EXPECT_THROW(bytes.append(1), std::bad_alloc);
    platform::heap_control::FailAllocationNumber(0);
    EXPECT_EQ(Snapshot::Of(bytes), before);
}

}  // namespace

namespace {

// A schema-like record: a default, a byte string and a list, copied member by member.
struct Record {
    std::uint32_t port = 8081;
    zul::blob_t hash;
    zul::vector_t<std::uint32_t> ids;
};

TEST_F(VectorFailure, RecordsWithContainersSurviveEveryFailedAllocation) {
    // Each list of ids has capacity 2 with one element, so that an exact copy can be recognised by
    // its capacity of 1. The three records fit the first block of four, hence the source has 1 + 3
    // * 2 = 7 live blocks.
    auto makeRecords = [this] {
        zul::vector_t<Record> records(HostAllocator());
        for (std::uint32_t i = 1; i <= 3; ++i) {
            Record r;
            const unsigned char bytes[] = {static_cast<unsigned char>(i), 0xaa};
            r.hash = zul::blob_t(bytes, bytes + 2, HostAllocator());
            r.ids = zul::vector_t<std::uint32_t>(HostAllocator(), 2);
            r.ids.push_back(i * 10);
            records.push_back(std::move(r));
        }
        return records;
    };
    auto describe = [](const zul::vector_t<Record>& v) {
        std::vector<std::uint32_t> out;
        for (const Record& r : v) {
            out.push_back(r.port);
            for (unsigned char b : r.hash) out.push_back(b);
            for (std::uint32_t id : r.ids) out.push_back(id);
        }
        return out;
    };

    int failures = 0;
    for (std::uint64_t k = 1;; ++k) {
        ASSERT_LT(k, 32u);
        const zul::vector_t<Record> source = makeRecords();
        zul::vector_t<Record> target(HostAllocator());
        target.append(2);
        const auto sourceBefore = describe(source);
        const auto targetBefore = describe(target);
        const Record* targetBlock = target.data();
        const std::size_t blocks = Heap().LiveBlocks();
        const std::uint32_t refs = HeapRefs();

        // Requests come in the order list, then hash and ids of each record. At k = 5 the ids of
        // the second record fail: its hash, the whole first record and the new list block must
        // then be freed again, while the target keeps its old block.
        Heap().FailAllocationNumber(k);
        bool failed = false;
        try {
            target = source;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        Heap().FailAllocationNumber(0);
        if (failed) {
            ++failures;
            EXPECT_EQ(describe(source), sourceBefore) << k;
            EXPECT_EQ(describe(target), targetBefore) << k;
            EXPECT_EQ(target.data(), targetBlock) << k;
            EXPECT_EQ(Heap().LiveBlocks(), blocks) << k;
            EXPECT_EQ(HeapRefs(), refs) << k;
            continue;
        }
        EXPECT_EQ(describe(target), describe(source));
        EXPECT_EQ(target[1].ids.capacity(), 1u) << "nested lists are exact copies";
        break;
    }
    // One block for the list, then two per record.
    EXPECT_EQ(failures, 7);
    EXPECT_EQ(Heap().LiveBlocks(), 0u);
}

}  // namespace
