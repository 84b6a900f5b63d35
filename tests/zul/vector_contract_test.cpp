// The contract checks of the framework vector report once per text for all element types. They
// cannot fail while a vector's invariants hold, so these tests forge a vector whose end lies
// before its begin (a size beyond max_size()) and make the host allocator refuse every block:
// the growth path then runs its checks and stops at the allocation, touching no element.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/report_recorder.h"
#include "vector_test_support.h"
#include "zul/types/vector.h"

namespace {

using vector_test::Item;
using vector_test::VectorTest;

// An element type whose vectors keep gates of their own.
struct Detail {
    std::uint64_t value = 0;
};
ZUL_SHARED_GATE(DetailSizeNowGate)
ZUL_SHARED_GATE(DetailSizeLimitGate)

}  // namespace

template <>
struct zul::types::vector_gates<Detail> : zul::types::vector_gates<void> {
    static zul::detail::ReportGate& SizeNow() { return DetailSizeNowGate(); }
    static zul::detail::ReportGate& SizeLimit() { return DetailSizeLimitGate(); }
};

namespace {

// Overwrites the three pointers of a vector; the allocator field is left alone.
template <class V>
void Forge(V& v, std::uintptr_t begin, std::uintptr_t end, std::uintptr_t endOfStorage) {
    const std::uintptr_t words[3] = {begin, end, endOfStorage};
    std::memcpy(static_cast<void*>(&v), words, sizeof words);
}

template <class V>
void Unforge(V& v) {
    Forge(v, 0, 0, 0);
}

class VectorContract : public VectorTest {
protected:
    // A vector on the refusing host allocator with end before begin.
    template <class T>
    zul::vector_t<T> Broken() {
        zul::vector_t<T> v(HostAllocator());
        Forge(v, 0x20000, 0x10000, 0x10000);
        return v;
    }
};

TEST_F(VectorContract, GrowthChecksReportOnceForEveryElementType) {
    host::ReportRecorder reports;
    Heap().FailAll(true);

    auto numbers = Broken<std::uint32_t>();
    auto items = Broken<Item>();
    auto more = Broken<std::uint64_t>();
    EXPECT_GT(numbers.size(), numbers.max_size());

    EXPECT_THROW(numbers.push_back(1), std::bad_alloc);
    EXPECT_THROW(items.insert(items.begin(), Item()), std::bad_alloc);
    EXPECT_THROW(more.emplace_back(7u), std::bad_alloc);
    EXPECT_THROW(numbers.append(1), std::bad_alloc);
    Heap().FailAll(false);

    EXPECT_EQ(reports.CountOf("max_size() >= size_now"), 1u);
    EXPECT_EQ(reports.CountOf("size() <= max_size() - n"), 1u);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(numbers.data(), reinterpret_cast<std::uint32_t*>(0x20000)) << "nothing was committed";
    EXPECT_EQ(Heap().LiveBlocks(), 0u);

    Unforge(numbers);
    Unforge(items);
    Unforge(more);
}

TEST_F(VectorContract, CountBeyondMaxSizeReportsItsOwnText) {
    host::ReportRecorder reports;
    Heap().FailAll(true);
    auto numbers = Broken<std::uint32_t>();
    // With the forged size the length test lets a count beyond max_size() through to the growth
    // rule, which reports it and goes on; the allocation then fails.
    EXPECT_THROW(numbers.append(numbers.max_size() + 1), std::bad_alloc);
    Heap().FailAll(false);
    EXPECT_EQ(reports.CountOf("n <= max_size()"), 1u);
    EXPECT_EQ(reports.CountOf("max_size() >= size_now"), 1u);
    // The wrapped sum no longer exceeds the capacity either.
    EXPECT_EQ(reports.CountOf("size() + n > capacity()"), 1u);
    EXPECT_EQ(reports.Count(), 3u);
    Unforge(numbers);
}

TEST_F(VectorContract, AListWithGatesOfItsOwnReportsApart) {
    host::ReportRecorder reports;
    Heap().FailAll(true);
    auto details = Broken<Detail>();
    auto numbers = Broken<std::uint32_t>();
    auto moreDetails = Broken<Detail>();

    EXPECT_THROW(details.push_back(Detail{}), std::bad_alloc);
    EXPECT_EQ(reports.CountOf("max_size() >= size_now"), 1u);
    EXPECT_THROW(numbers.push_back(1), std::bad_alloc);
    EXPECT_EQ(reports.CountOf("max_size() >= size_now"), 2u) << "the common gate had not fired yet";
    EXPECT_THROW(moreDetails.push_back(Detail{}), std::bad_alloc);
    EXPECT_EQ(reports.CountOf("max_size() >= size_now"), 2u);
    EXPECT_EQ(reports.CountOf("size() <= max_size() - n"), 2u);
    Heap().FailAll(false);

    Unforge(details);
    Unforge(numbers);
    Unforge(moreDetails);
}

}  // namespace

namespace {

// A byte copy from a null range with a count is verified ("expressionResult", the common gate)
// and then refused: nothing is read through the null pointer and nothing is left behind.
TEST_F(VectorContract, CopyFromANullRangeReportsAndRefuses) {
    host::ReportRecorder reports;
    const auto* first = static_cast<const std::uint32_t*>(nullptr);
    const auto* last = reinterpret_cast<const std::uint32_t*>(std::uintptr_t{3 * sizeof(std::uint32_t)});

    EXPECT_THROW(zul::vector_t<std::uint32_t>(first, last, HostAllocator()), std::invalid_argument);
    EXPECT_EQ(Heap().LiveBlocks(), 0u) << "the block went back";
    EXPECT_EQ(HeapRefs(), 1u);

    zul::vector_t<std::uint32_t> v(HostAllocator(), 8);
    v.push_back(1);
    EXPECT_THROW(v.append(first, last), std::invalid_argument);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v.capacity(), 8u);

    EXPECT_EQ(reports.CountOf("expressionResult"), 1u);
    EXPECT_EQ(reports.Count(), 1u);
}

}  // namespace
