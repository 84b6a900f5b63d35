// Vectors of framework strings: growth hands the strings' buffers over, new elements are empty
// inline strings without an allocator, and a failed allocation anywhere (the block or any string
// copy) leaves every vector as it was and leaks nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vector_test_support.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace {

using vector_test::VectorTest;

// Runs vector operations over strings of 8-bit and 16-bit units, with the same test bodies for
// both. The central path is FailEveryAllocation: it builds a new State, records its vectors as
// Looks, arms a failure in the host allocator and runs one Operation. After a failure it compares
// the Looks, live blocks and allocator references with the recorded ones and tries the next
// allocation; after a success it compares the contents and stops. The later tests check directly
// who owns the string buffers and which allocator they use.
template <class S>
class VectorOfStrings : public VectorTest {
protected:
    using Unit = typename S::value_type;
    using Vector = zul::vector_t<S>;

    // Widens the text one char at a time, which is enough because the tests use plain ASCII. The
    // temporary units die on return, so the result must own its characters.
    S Text(const std::string& text) const {
        std::basic_string<Unit> units(text.begin(), text.end());
        return S(units.data(), units.data() + units.size(), HostAllocator());
    }

    // Strings longer than the inline buffer, so that every copy asks the allocator.
    Vector Texts(const std::vector<std::string>& texts, std::size_t capacity) const {
        // The vector and its strings share the host allocator, so a failure can strike the block
        // as well as a string buffer. A capacity equal to the number of texts gives a full vector.
        Vector v(HostAllocator());
        v.reserve(capacity);
        for (const std::string& t : texts) v.push_back(Text(t));
        return v;
    }

    // Narrows the units back to char so that both string types compare with the same expected
    // texts; this loses nothing for ASCII.
    static std::vector<std::string> Contents(const Vector& v) {
        std::vector<std::string> out;
        for (const S& s : v) out.emplace_back(s.begin(), s.end());
        return out;
    }

    // Includes the block address, so a vector rebuilt with equal contents in another block still
    // counts as changed.
    struct Look {
        const void* data;
        std::size_t size;
        std::size_t capacity;
        zul::IAllocator* allocator;
        std::vector<std::string> contents;
        bool operator==(const Look&) const = default;
    };
    static Look LookAt(const Vector& v) {
        return {v.data(), v.size(), v.capacity(), v.get_allocator().get(), Contents(v)};
    }

    // The target is full and the source has spare slots. An operation that constructs a vector
    // puts it in made, which Result then prefers; otherwise the outcome has to end up in target.
    struct State {
        std::optional<Vector> target;
        std::optional<Vector> source;
        std::optional<Vector> made;
        const Vector& Result() const { return made ? *made : *target; }
        // Vectors that do not exist are skipped, so a half-finished construction that left made
        // filled would lengthen the list and fail the comparison.
        std::vector<Look> Looks() const {
            std::vector<Look> out;
            for (const auto* v : {&target, &source, &made}) {
                if (*v) out.push_back(LookAt(**v));
            }
            return out;
        }
    };

    struct Operation {
        const char* name;
        std::function<void(State&)> run;
        std::vector<std::string> expected;
    };

    // Fails the k-th host allocation for k = 1, 2, ... until the operation completes.
    void FailEveryAllocation(const Operation& op) {
        SCOPED_TRACE(op.name);
        int failures = 0;
        // A reserve that needs one block fails at k = 1 and completes at k = 2, which ends the
        // loop. The limit of 64 stops an operation that never completes.
        for (std::uint64_t k = 1;; ++k) {
            ASSERT_LT(k, 64u);
            // Rebuilt in each round, so that the k-th allocation meets the same starting state
            // every time.
            State s;
            s.target.emplace(Texts({"target element number one", "target element number two",
                                    "target element number three", "target element number four"},
                                   4));
            s.source.emplace(Texts({"source element number one", "short", "source element number three"}, 6));
            const auto before = s.Looks();
            const std::size_t blocks = Heap().LiveBlocks();
            const std::uint32_t refs = HeapRefs();

            // Armed after the set-up and the recording, so that the failure hits the operation and
            // not the construction of its inputs.
            Heap().FailAllocationNumber(k);
            bool failed = false;
            try {
                op.run(s);
            } catch (const std::bad_alloc& e) {
                failed = true;
                EXPECT_STREQ(e.what(), "bad allocation");
            }
            // Disarmed on both paths: after a success the chosen number was never reached, and a
            // pending failure could strike the next set-up.
            Heap().FailAllocationNumber(0);
            if (failed) {
                ++failures;
                SCOPED_TRACE(::testing::Message() << "failure at allocation " << k);
                EXPECT_EQ(s.Looks(), before);
                // Strings copied before the failure, and a new block already obtained, must have
                // been released. The reference count below does the same for allocator handles
                // held by discarded objects.
                EXPECT_EQ(Heap().LiveBlocks(), blocks);
                EXPECT_EQ(HeapRefs(), refs);
                continue;
            }
            EXPECT_EQ(Contents(s.Result()), op.expected);
            break;
        }
        // An operation that never allocates from the host would complete at k = 1 and prove
        // nothing about failures.
        EXPECT_GT(failures, 0);
    }
};

using StringTypes = ::testing::Types<zul::string8_t, zul::string16_t>;
TYPED_TEST_SUITE(VectorOfStrings, StringTypes);

TYPED_TEST(VectorOfStrings, FailedAllocationAtAnyStepChangesNothing) {
    using State = typename TestFixture::State;
    using Vector = typename TestFixture::Vector;
    // These texts must match the ones FailEveryAllocation puts into its State, since the expected
    // results are built from them.
    const std::vector<std::string> target{"target element number one", "target element number two",
                                          "target element number three", "target element number four"};
    const std::vector<std::string> source{"source element number one", "short", "source element number three"};
    auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In the append with room, the source holds 3 strings in 6 slots, so 2 more fit and only the
    // string copies can fail. The swap comes last: it brings the result to target, where Result
    // looks, and is not reached after a failure.
    const typename TestFixture::Operation operations[] = {
        {"copy construction", [](State& s) { s.made.emplace(*s.source); }, source},
        {"copy assignment", [](State& s) { *s.target = *s.source; }, source},
        {"push_back of a copy into a full vector", [](State& s) { s.target->push_back((*s.source)[0]); },
         joined(target, {source[0]})},
        {"push_back of an own element into a full vector", [](State& s) { s.target->push_back((*s.target)[2]); },
         joined(target, {target[2]})},
        {"append of a range into a full vector",
         [](State& s) { s.target->append(s.source->begin(), s.source->end()); }, joined(target, source)},
        {"append of a range with room",
         [](State& s) { s.source->append(s.target->begin(), s.target->begin() + 2); s.target.swap(s.source); },
         joined(source, {target[0], target[1]})},
        {"append of new elements", [](State& s) { s.target->append(2); }, joined(target, {"", ""})},
        {"insert into a full vector",
         [](State& s) {
             // With no allocation for the string, the new block is the one left to fail.
             typename Vector::value_type extra((*s.source)[1]);  // short: no allocation
             s.target->insert(s.target->begin(), std::move(extra));
         },
         joined({"short"}, target)},
        {"reserve", [](State& s) { s.target->reserve(9); }, target},
    };
    for (const auto& op : operations) this->FailEveryAllocation(op);
    EXPECT_EQ(this->Heap().LiveBlocks(), 0u);
}

TYPED_TEST(VectorOfStrings, GrowthHandsTheBuffersOver) {
    // The vector is full, so both the append and the reserve below move the strings to a new
    // block.
    auto v = this->Texts({"a heap string of some length", "tiny", "another heap string, also long"}, 3);
    const void* heapBuffer = v[0].data();
    const std::uint64_t allocs = this->Heap().AllocCount();
    v.append(1);
    v.reserve(30);
    EXPECT_EQ(this->Heap().AllocCount(), allocs + 2) << "the two blocks, nothing for the strings";
    // Checked for a long string only: an inline string keeps its characters inside the element, so
    // their address changes with the block.
    EXPECT_EQ(v[0].data(), heapBuffer);
    EXPECT_EQ(this->Contents(v),
              (std::vector<std::string>{"a heap string of some length", "tiny", "another heap string, also long", ""}));
    EXPECT_EQ(v[1].get_allocator().get(), &this->Heap()) << "a moved string keeps its allocator";
}

TYPED_TEST(VectorOfStrings, NewElementsAreEmptyInlineStringsWithoutAllocator) {
    // The vector has the host allocator, yet the strings it creates must not inherit it.
    typename TestFixture::Vector v(this->HostAllocator());
    v.append(2);
    v.resize(4);
    for (const auto& s : v) {
        EXPECT_EQ(s.size(), 0u);
        EXPECT_EQ(s.capacity(), TypeParam::inline_capacity);
        EXPECT_EQ(s.get_allocator().get(), nullptr);
    }
    // Gives 15 for one-byte units and 7 for two-byte units.
    EXPECT_EQ(TypeParam::inline_capacity, 16 / sizeof(typename TypeParam::value_type) - 1);
}

TYPED_TEST(VectorOfStrings, CopiesUseEachStringsOwnAllocator) {
    typename TestFixture::Vector v;  // process heap for the block
    v.push_back(this->Text("a string on the host allocator"));
    const typename TestFixture::Vector copy(v);
    EXPECT_EQ(copy.get_allocator().get(), nullptr);
    EXPECT_EQ(copy[0].get_allocator().get(), &this->Heap());
    // One buffer belongs to the original and one to the copy. A vector block taken from the host
    // allocator by mistake would raise the count.
    EXPECT_EQ(this->Heap().LiveBlocks(), 2u) << "the two strings' buffers only";
}

}  // namespace
