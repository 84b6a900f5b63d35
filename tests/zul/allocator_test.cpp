/*
 * Runs the framework allocator in its two modes: bound to a host allocator, or default
 * constructed, in which case blocks come from the process heap. Host-bound tests read the counters
 * of a CountingAllocator held by a Ref that is declared first and so outlives the allocators using
 * it. Heap tests count or fail blocks through platform::heap_control, whose state is not tied to
 * an allocator object, so a test that changes it must reset it.
 */
#include "zul/allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "platform/process_heap.h"
#include "../support/raw_bytes.h"

namespace {

TEST(Allocator, ProcessHeapBlocksGoBackToTheHeap) {
    // Counts are compared with this starting value, since other code in the process may already
    // hold heap blocks.
    const auto live = platform::heap_control::LiveBlocks();
    zul::abi_v1_allocator heap;
    auto* p = heap.allocate_n<std::uint32_t>(4);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live + 1);
    EXPECT_TRUE(zul::math::is_aligned(p, alignof(std::uint32_t)));
    heap.deallocate(p, 4);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), live);
}

TEST(Allocator, HostAllocatorGetsByteCountOnlyAndFreeGetsThePointer) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    zul::abi_v1_allocator a(host.get());
    auto* p = a.allocate_n<char16_t>(10);
    // Ten char16_t of two bytes each make 20: the element count is turned into bytes before the
    // host is called.
    EXPECT_EQ(host->LastAllocBytes(), 20u);
    EXPECT_EQ(host->LiveBlocks(), 1u);
    a.deallocate(p, 10);
    EXPECT_EQ(host->LiveBlocks(), 0u);
    EXPECT_EQ(host->ForeignFrees(), 0u);
}

TEST(Allocator, ExhaustionThrowsBadAllocationAndReturnsNullFromAllocate) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    zul::abi_v1_allocator a(host.get());
    host->FailAll(true);
    // The two entry points fail differently: allocate hands the null back, while allocate_n turns
    // it into an exception, so only callers of allocate must test the pointer.
    EXPECT_EQ(a.allocate(16, 8), nullptr);
    try {
        a.allocate_n<std::uint64_t>(2);
        FAIL() << "expected bad_alloc";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
    // Set only after the FAIL above, which would leave the function early. EXPECT_THROW does not
    // leave it on a mismatch, so the Reset below is still reached.
    platform::heap_control::FailAllAllocations(true);
    zul::abi_v1_allocator heap;
    EXPECT_THROW(heap.allocate_n<char>(3), std::bad_alloc);
    platform::heap_control::Reset();
}

TEST(Allocator, CopiesShareTheReferenceAndReleaseLeavesTheComplement) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    // The Ref already holds a reference, so the expectations are steps from this value: one for
    // the allocator, two with its copy, and back down as each scope closes.
    const auto base = host->RefCount();
    {
        zul::abi_v1_allocator a(host.get());
        EXPECT_EQ(host->RefCount(), base + 1);
        {
            zul::abi_v1_allocator copy(a);
            EXPECT_EQ(host->RefCount(), base + 2);
            EXPECT_TRUE(copy == a);
        }
        EXPECT_EQ(host->RefCount(), base + 1);
    }
    EXPECT_EQ(host->RefCount(), base);
    // After destruction the field holds the complement of the former pointer.
    alignas(zul::abi_v1_allocator) unsigned char storage[sizeof(zul::abi_v1_allocator)] = {};
    // Built in raw storage so that the bytes can still be read after the explicit destructor call;
    // no second destructor runs when the array goes out of scope.
    auto* a = new (storage) zul::abi_v1_allocator(host.get());
    a->~abi_v1_allocator();
    const std::uintptr_t bits = test_support::ReadWordAfterLifetime(storage, 0);
    // The cast comes before the complement because the interface pointer may differ in value from
    // the pointer to the whole object.
    EXPECT_EQ(bits, ~reinterpret_cast<std::uintptr_t>(static_cast<zul::IAllocator*>(host.get())));
    EXPECT_EQ(host->RefCount(), base);
}

TEST(Allocator, SwapExchangesWithoutCounting) {
    host::Ref<host::CountingAllocator> host(new host::CountingAllocator);
    zul::abi_v1_allocator a(host.get());
    zul::abi_v1_allocator heap;
    // Taken once the allocator holds its reference. The swap moves that reference to the other
    // object, whose destructor then gives it up, so the count must not change here.
    const auto count = host->RefCount();
    swap(a, heap);
    EXPECT_EQ(host->RefCount(), count);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(heap.get(), host.get());
}

TEST(Allocator, ContractChecksReportOncePerText) {
    // Must exist before the first breach, or that report would not be recorded and the single
    // expected count would be missed.
    host::ReportRecorder reports;
    zul::abi_v1_allocator heap;
    // Alignment above the framework's limit: reported once, memory still comes back.
    void* p = heap.allocate(32, 16);
    ASSERT_NE(p, nullptr);
    // The release names alignment 8, so only the two allocate calls ask for 16, and together they
    // yield one report.
    zul::detail::HeapDeallocate(p, 32, 8);
    void* q = heap.allocate(32, 16);
    zul::detail::HeapDeallocate(q, 32, 8);
    EXPECT_EQ(reports.CountOf("alignment <= alignof(std::max_align_t)"), 1u);

    // A zero-byte heap request is reported and still asks the heap.
    void* z = zul::detail::HeapAllocate(0, 1);
    EXPECT_NE(z, nullptr);
    EXPECT_EQ(reports.CountOf("bytes != 0"), 1u);
    // Given back as one byte, so that the release does not itself pass a zero size.
    zul::detail::HeapDeallocate(z, 1, 1);

    // Null pointer and zero count on return share one gate each across element types.
    // A null pointer is reported by deallocate and again by the heap function (two places).
    heap.deallocate<std::uint32_t>(nullptr, 1);
    EXPECT_EQ(reports.CountOf("ptr != nullptr"), 2u);
    heap.deallocate<char>(nullptr, 1);
    char* c = heap.allocate_n<char>(1);
    // A valid block with a zero count, so the pointer checks stay quiet; the char16_t call below
    // repeats the breach with another type and adds no report.
    heap.deallocate(c, 0);
    auto* w = heap.allocate_n<char16_t>(1);
    heap.deallocate(w, 0);
    EXPECT_EQ(reports.CountOf("ptr != nullptr"), 2u);
    // A zero count is reported once across element types; the heap function then reports the
    // zero byte count under its own text.
    EXPECT_EQ(reports.CountOf("n != 0"), 1u);
}

TEST(Allocator, IsAlignedTable) {
    struct Case {
        std::uintptr_t value;
        std::size_t alignment;
        bool aligned;
    } cases[] = {{0, 8, true}, {8, 8, true}, {12, 8, false}, {12, 4, true}, {3, 1, true}, {6, 2, true}, {7, 2, false}};
    // Zero counts as aligned, and 12 passes for 4 but not for 8, where 4 is left over. The value
    // is printed to identify a failing row.
    for (const auto& c : cases) EXPECT_EQ(zul::math::is_aligned(c.value, c.alignment), c.aligned) << c.value;
}

}  // namespace
