// The process heap's counts and fault injection, which the counting keeps per thread.
#include "platform/process_heap.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace platform;

class ProcessHeapTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so an armed failure cannot reach the next test's
    // allocations.
    void TearDown() override { heap_control::Reset(); }
};

// Blocks made on threads that have ended still count, and freeing them elsewhere evens out.
TEST_F(ProcessHeapTest, CountsSurviveTheThreadsThatMadeTheBlocks) {
    // Counts are compared with these starting values, since the process may already hold blocks.
    const std::int64_t live = heap_control::LiveBlocks();
    const std::uint64_t allocations = heap_control::AllocationCount();
    std::vector<void*> blocks(12, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread writes only its own three slots, thread 2 filling 6 to 8, so the vector
            // needs no lock.
            for (int k = 0; k < 3; ++k) blocks[t * 3 + k] = HeapAlloc(GetProcessHeap(), 0, 16);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(heap_control::LiveBlocks(), live + 12);
    EXPECT_EQ(heap_control::AllocationCount(), allocations + 12);
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, block));
    }
    EXPECT_EQ(heap_control::LiveBlocks(), live);
}

TEST_F(ProcessHeapTest, TheArmedAllocationFailsOnceAndTheOthersSucceed) {
    // Numbers count from the arming, not from the start of the process: 2 means the second
    // allocation after this line.
    heap_control::FailAllocationNumber(2);
    void* first = HeapAlloc(GetProcessHeap(), 0, 8);
    void* second = HeapAlloc(GetProcessHeap(), 0, 8);
    void* third = HeapAlloc(GetProcessHeap(), 0, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    HeapFree(GetProcessHeap(), 0, first);
    HeapFree(GetProcessHeap(), 0, third);

    // Failing allocations count towards the numbering as well.
    heap_control::FailAllAllocations(true);
    heap_control::FailAllocationNumber(2);
    // This one fails because all do, yet it uses up number 1. The next is number 2 and fails by
    // the arming alone, and the one after it succeeds.
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
    heap_control::FailAllAllocations(false);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);  // the second from the arming
    void* after = HeapAlloc(GetProcessHeap(), 0, 8);
    EXPECT_NE(after, nullptr);
    HeapFree(GetProcessHeap(), 0, after);

    // Armed for the very next allocation, so only Reset can explain the success below.
    heap_control::FailAllocationNumber(1);
    heap_control::Reset();
    void* disarmed = HeapAlloc(GetProcessHeap(), 0, 8);
    EXPECT_NE(disarmed, nullptr);
    HeapFree(GetProcessHeap(), 0, disarmed);
}

}  // namespace
