// The Tessel root stand-in: heap accounting, records by serid, descriptors and receivers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bridge/tessel/records.h"
#include "host/tessel/tessel_root.h"
#include "meta/descriptors.h"

namespace {

using namespace tessel;

// What a receiver's procedure saw last. The test hands its address to the receiver as the context,
// so it has to live as long as messages may arrive.
struct Delivered {
    int calls = 0;
    std::uint32_t msgId = 0;
    void* data = nullptr;
};

// Reaches the root as a void pointer, so the compiler does not compare the signature with the one
// the root calls; a change of the parameters there has to be repeated here by hand.
tERROR Receive(cMsgReceiver* receiver, std::uint32_t, std::uint32_t msgId, std::uintptr_t, std::uintptr_t,
               std::uintptr_t, void* data, std::uintptr_t) {
    auto* d = static_cast<Delivered*>(receiver->GetPropertyPtr(kPropertyReceiverContext));
    ++d->calls;
    d->msgId = msgId;
    d->data = data;
    return errOK;
}

TEST(TesselRoot, RecordsBySeridAndTheirDescriptors) {
    host::TesselRoot root;
    // Declared after the root, so the binding ends before the root it points to is destroyed.
    host::ScopedGRoot bind(&root);
    zul::SerializableObject* record = nullptr;
    ASSERT_EQ(root.CreateSerObject(0x160a00, &record), 0u);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetSerId(), 0x160a00u);
    EXPECT_EQ(root.BlockSize(record), 704u);

    zul::SerializableObject* copy = nullptr;
    // Relies on the record being a cTmProfileData that starts at the pointer the root returned,
    // which is the type that goes with serid 0x160a00.
    reinterpret_cast<cTmProfileData*>(record)->m_level = 3;
    ASSERT_EQ(root.CopySerObject(&copy, record), 0u);
    EXPECT_EQ(reinterpret_cast<cTmProfileData*>(copy)->m_level, 3u);
    EXPECT_EQ(root.DestroySerObject(copy), 0u);
    EXPECT_EQ(root.DestroySerObject(record), 0u);
    // Neither the copy nor the original leaves a block behind, including blocks they may have
    // allocated for themselves.
    EXPECT_EQ(root.LiveBlocks(), 0u);

    EXPECT_EQ(root.CreateSerObject(0x1234, &record), errNOT_FOUND);
    // Counted from this call and not from the root's creation: allocations have already been made
    // above, and still the very next one fails.
    root.FailAllocationNumber(1);
    EXPECT_EQ(root.CreateSerObject(0x160a00, &record), errNOT_ENOUGH_MEMORY);

    const tSerDescriptor* descriptor = nullptr;
    ASSERT_EQ(root.FindSerDescriptor(&descriptor, 0x160d00), 0u);
    EXPECT_EQ(descriptor->structure->Serid(), 0x160d00u);
    EXPECT_EQ(descriptor->structure->size, 904u);
    EXPECT_NE(descriptor->handler, nullptr);
    EXPECT_EQ(root.FindSerDescriptor(&descriptor, 0x1234), errNOT_FOUND);
}

// A type registered again (here with a smaller size) is what the next record of that serid
// gets, however recently the thread looked the serid up; another root does not see the types
// this root has.
TEST(TesselRoot, RecordsFollowTheTypeRegisteredLast) {
    host::TesselRoot root;
    host::ScopedGRoot bind(&root);
    zul::SerializableObject* first = nullptr;
    ASSERT_EQ(root.CreateSerObject(0x160a00, &first), 0u);
    EXPECT_EQ(root.BlockSize(first), 704u);

    std::size_t count = 0;
    const RecordType* types = CatalogueRecordTypes(count);
    // Zeroed so that the assertion after the loop can tell that the catalogue held no such type;
    // copying by index alone would leave that unnoticed.
    RecordType changed{};
    for (std::size_t i = 0; i < count; ++i)
        if (types[i].serid == 0x160c00u) changed = types[i];  // the profile base: 120 bytes
    ASSERT_EQ(changed.serid, 0x160c00u);
    // Only the serid is replaced, so the record made for 0x160a00 below has the profile base's 120
    // bytes and not the 704 of the first one.
    changed.serid = 0x160a00u;
    root.RegisterRecordType(changed);
    zul::SerializableObject* second = nullptr;
    ASSERT_EQ(root.CreateSerObject(0x160a00, &second), 0u);
    EXPECT_EQ(root.BlockSize(second), 120u);
    // Destroyed while the type it was made of is still the registered one; the catalogue's type
    // comes back only afterwards, for the first record.
    EXPECT_EQ(root.DestroySerObject(second), 0u);

    // A serid only this root knows, just looked up on this thread, is unknown to another root.
    RecordType extra = changed;
    // A serid outside those used so far, registered with this root alone, so that any knowledge of
    // it in another root could come only from a lookup remembered on the thread.
    extra.serid = 0x12345678u;
    root.RegisterRecordType(extra);
    zul::SerializableObject* known = nullptr;
    ASSERT_EQ(root.CreateSerObject(0x12345678u, &known), 0u);
    EXPECT_EQ(root.DestroySerObject(known), 0u);
    {
        // The inner block ends both the other root and its binding before the first record is
        // dealt with.
        host::TesselRoot other;
        host::ScopedGRoot bindOther(&other);
        zul::SerializableObject* none = nullptr;
        EXPECT_EQ(other.CreateSerObject(0x12345678u, &none), errNOT_FOUND);
        EXPECT_EQ(none, nullptr);
    }
    // The first record still goes with the type it was made of (the catalogue's is registered back).
    for (std::size_t i = 0; i < count; ++i)
        if (types[i].serid == 0x160a00u) root.RegisterRecordType(types[i]);
    EXPECT_EQ(root.DestroySerObject(first), 0u);
}

TEST(TesselRoot, HeapCountsAndRefusesForeignBlocks) {
    host::TesselRoot root;
    void* block = nullptr;
    ASSERT_EQ(root.RootHeapAlloc(&block, 10), 0u);
    // The same variable gives the old block and takes the new one, so it stays valid whether or
    // not the block moves.
    ASSERT_EQ(root.RootHeapRealloc(&block, block, 100), 0u);
    EXPECT_EQ(root.BlockSize(block), 100u);
    int local = 0;
    // The address of a local variable was never handed out by the heap: it is counted as foreign
    // and not freed.
    root.RootHeapFree(&local);
    EXPECT_EQ(root.ForeignFrees(), 1u);
    root.FailAllAllocations(true);
    void* other = nullptr;
    EXPECT_EQ(root.RootHeapAlloc(&other, 1), errNOT_ENOUGH_MEMORY);
    EXPECT_EQ(root.RootHeapRealloc(&block, block, 200), errNOT_ENOUGH_MEMORY);
    EXPECT_EQ(root.BlockSize(block), 100u);  // a failed reallocation keeps the block
    root.FailAllAllocations(false);
    root.RootHeapFree(block);
    EXPECT_EQ(root.LiveBlocks(), 0u);
}

// Blocks are known by their own header: a pointer into a block and a block of another root are
// foreign; sizes follow reallocation; the live count follows every call.
TEST(TesselRoot, HeapKnowsItsOwnBlocksOnly) {
    host::TesselRoot root;
    host::TesselRoot other;
    void* a = nullptr;
    void* b = nullptr;
    // An allocation of zero bytes succeeds and counts as a live block, although its size reads 0.
    ASSERT_EQ(root.RootHeapAlloc(&a, 0), 0u);
    ASSERT_EQ(root.RootHeapRealloc(&b, nullptr, 24), 0u);  // a null block is a new one
    // Gives the bytes known contents, as pointers 8 and 16 bytes into this block are handed in
    // below as if they were blocks of their own.
    std::memset(b, 0, 24);
    EXPECT_EQ(root.LiveBlocks(), 2u);
    EXPECT_EQ(root.BlockSize(a), 0u);
    EXPECT_EQ(root.BlockSize(b), 24u);
    // A foreign block has size 0, the same answer an empty block of one's own gets above, so the
    // size alone does not tell them apart.
    EXPECT_EQ(other.BlockSize(b), 0u);
    // The count goes up at the root that was asked, and the block stays alive at the root that
    // owns it, where it is reallocated further down.
    other.RootHeapFree(b);
    EXPECT_EQ(other.ForeignFrees(), 1u);
    root.RootHeapFree(static_cast<char*>(b) + 8);
    EXPECT_EQ(root.ForeignFrees(), 1u);
    void* moved = nullptr;
    // A foreign pointer given for reallocation is refused with an error and counted among the
    // foreign frees as well, which takes that count from 1 to 2.
    EXPECT_EQ(root.RootHeapRealloc(&moved, static_cast<char*>(b) + 16, 8), errPARAMETER_INVALID);
    EXPECT_EQ(root.ForeignFrees(), 2u);
    ASSERT_EQ(root.RootHeapRealloc(&b, b, 4000), 0u);
    EXPECT_EQ(root.BlockSize(b), 4000u);
    root.RootHeapFree(a);
    root.RootHeapFree(b);
    EXPECT_EQ(root.LiveBlocks(), 0u);
    EXPECT_EQ(root.ForeignFrees(), 2u);
}

// The k-th allocation fails once, counted across threads that allocate at the same time.
TEST(TesselRoot, ArmedFailureHitsExactlyOneOfConcurrentAllocations) {
    host::TesselRoot root;
    // Armed before the threads start. They make 4 * 40 = 160 attempts, so the 50th certainly
    // comes, though which thread meets it is left to chance.
    root.FailAllocationNumber(50);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // One list for each thread, sized beforehand, so the threads add to their own lists without a
    // lock.
    std::vector<std::vector<void*>> blocks(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 40; ++k) {
                void* block = nullptr;
                if (root.RootHeapAlloc(&block, 8) != 0u)
                    ++failures;
                else
                    blocks[t].push_back(block);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 1);
    // The failed attempt is counted too: 160 attempts, of which 159 left a live block.
    EXPECT_EQ(root.AllocationCount(), 160u);
    EXPECT_EQ(root.LiveBlocks(), 159u);
    for (auto& list : blocks)
        for (void* block : list) root.RootHeapFree(block);
    EXPECT_EQ(root.LiveBlocks(), 0u);
}

TEST(TesselRoot, ReceiversDeliverRegisteredClassesUntilClosed) {
    host::TesselRoot root;
    tessel::cRoot& api = root;
    cObject* object = nullptr;
    ASSERT_EQ(api.CreateChildObject(&object, kObjectKindMsgReceiver, 0, 0), 0u);
    // The way leads down to the host's class and up to cMsgReceiver, so that static_cast can
    // adjust the address for each base; a reinterpret_cast would not.
    auto* receiver = static_cast<cMsgReceiver*>(static_cast<host::TesselMsgReceiver*>(object));
    Delivered delivered;
    // The procedure and its context are set before creation is finished, and handlers are
    // registered after it; the other receiver tests keep the same order.
    ASSERT_EQ(receiver->SetPropertyPtr(kPropertyReceiveProc, reinterpret_cast<void*>(&Receive)), 0u);
    ASSERT_EQ(receiver->SetPropertyPtr(kPropertyReceiverContext, &delivered), 0u);
    ASSERT_EQ(receiver->FinishCreation(), 0u);
    ASSERT_EQ(receiver->RegisterMsgHandler(0xc5f5a72eu, 0, 0, 0, 0, 0, 0), 0u);
    // The same class at the same receive point is refused the second time, and the first
    // registration stays in force, as the delivery below shows.
    EXPECT_EQ(receiver->RegisterMsgHandler(0xc5f5a72eu, 0, 0, 0, 0, 0, 0), errALREADY_REGISTERED);

    int profile = 0;
    EXPECT_EQ(root.Deliver(0xc5f5a72eu, 4100, 0, 0, 0, &profile, ~std::uintptr_t{0}), 0u);
    EXPECT_EQ(delivered.calls, 1);
    EXPECT_EQ(delivered.msgId, 4100u);
    EXPECT_EQ(delivered.data, &profile);
    EXPECT_EQ(root.Deliver(0x1111u, 1, 0, 0, 0, nullptr, 0), errNOT_FOUND);
    // The class matches, but the handler was registered with 0 where this call passes 7, so
    // nothing is delivered and the count stays at 1.
    EXPECT_EQ(root.Deliver(0xc5f5a72eu, 1, 0, 0, 7, nullptr, 0), errNOT_FOUND);  // other receive point

    ASSERT_EQ(receiver->CloseObject(), 0u);
    EXPECT_EQ(root.Deliver(0xc5f5a72eu, 4100, 0, 0, 0, nullptr, 0), errNOT_FOUND);
    EXPECT_EQ(delivered.calls, 1);

    // Takes the very error code that the next creation is to return, so a caller's handling of any
    // code can be tried.
    root.FailCreateChildObject(0x80000041u);
    EXPECT_EQ(api.CreateChildObject(&object, kObjectKindMsgReceiver, 0, 0), 0x80000041u);
}

TEST(TesselRoot, HandsOutTheServiceLocatorItKeeps) {
    host::TesselRoot root;
    EXPECT_EQ(root.GetPropertyPtr(kPropertyServiceLocator), nullptr);
    // Serves as a distinct address only: the test compares it and does not call through it.
    auto* fake = reinterpret_cast<zul::IServiceLocator*>(&root);
    root.SetServiceLocator(fake);
    EXPECT_EQ(root.GetPropertyPtr(kPropertyServiceLocator), fake);
    EXPECT_EQ(root.GetPropertyPtr(0x1), nullptr);
}


// Several threads may be in here at once for the same receiver, hence the atomic counter behind
// the context.
tERROR CountDelivery(cMsgReceiver* receiver, std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t,
                     std::uintptr_t, void*, std::uintptr_t) {
    static_cast<std::atomic<int>*>(receiver->GetPropertyPtr(kPropertyReceiverContext))->fetch_add(1);
    return errOK;
}

TEST(TesselRoot, ClosingAReceiverWhileOtherThreadsDeliverIsSafe) {
    host::TesselRoot root;
    tessel::cRoot& api = root;
    cObject* object = nullptr;
    ASSERT_EQ(api.CreateChildObject(&object, kObjectKindMsgReceiver, 0, 0), 0u);
    auto* receiver = static_cast<cMsgReceiver*>(static_cast<host::TesselMsgReceiver*>(object));
    std::atomic<int> calls{0};
    ASSERT_EQ(receiver->SetPropertyPtr(kPropertyReceiveProc, reinterpret_cast<void*>(&CountDelivery)), 0u);
    ASSERT_EQ(receiver->SetPropertyPtr(kPropertyReceiverContext, &calls), 0u);
    ASSERT_EQ(receiver->FinishCreation(), 0u);
    ASSERT_EQ(receiver->RegisterMsgHandler(0xc5f5a72eu, 0, 0, 0, 0, 0, 0), 0u);

    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Read before delivering, because a message sent while the receiver is being
                // closed may rightly end either way. Only a sender that saw the flag set, and so
                // began after CloseObject had returned, must get errNOT_FOUND.
                const bool wasClosed = closed.load();
                const tERROR rc = root.Deliver(0xc5f5a72eu, 4100, 0, 0, 0, nullptr, 0);
                if (wasClosed && rc != errNOT_FOUND) afterClose.fetch_add(1);
            }
        });
    // More receivers appear while deliveries walk the list.
    for (int i = 0; i < 50; ++i) {
        // These receivers get no procedure and no handler, so they take no messages; they merely
        // make the root's list grow while the senders read it.
        cObject* extra = nullptr;
        ASSERT_EQ(api.CreateChildObject(&extra, kObjectKindMsgReceiver, 0, 0), 0u);
    }
    ASSERT_EQ(receiver->CloseObject(), 0u);
    // Must follow CloseObject. Set any earlier, it would count deliveries that were still
    // permitted as failures.
    closed = true;
    // Joined before the counters are read, and before the locals the threads refer to go out of
    // scope.
    for (auto& t : senders) t.join();
    EXPECT_EQ(afterClose.load(), 0) << "a closed receiver still took a message";
    EXPECT_EQ(root.Deliver(0xc5f5a72eu, 4100, 0, 0, 0, nullptr, 0), errNOT_FOUND);
}

// Closes the receiver from within its own delivery and passes on the result, which Deliver in turn
// returns to the test.
tERROR CloseOwnReceiver(cMsgReceiver* receiver, std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t,
                        std::uintptr_t, void*, std::uintptr_t) {
    return receiver->CloseObject();
}

TEST(TesselRoot, AReceiverClosedByItsOwnProcedureDoesNotWaitForItself) {
    host::TesselRoot root;
    tessel::cRoot& api = root;
    cObject* object = nullptr;
    ASSERT_EQ(api.CreateChildObject(&object, kObjectKindMsgReceiver, 0, 0), 0u);
    auto* receiver = static_cast<cMsgReceiver*>(static_cast<host::TesselMsgReceiver*>(object));
    ASSERT_EQ(receiver->SetPropertyPtr(kPropertyReceiveProc, reinterpret_cast<void*>(&CloseOwnReceiver)), 0u);
    ASSERT_EQ(receiver->FinishCreation(), 0u);
    ASSERT_EQ(receiver->RegisterMsgHandler(0xc5f5a72eu, 0, 0, 0, 0, 0, 0), 0u);
    // Deliver is still running the receiver's procedure when CloseObject is called on the same
    // thread. A close that waited for every running delivery would wait for this one and never
    // return, so the test would hang instead of failing.
    EXPECT_EQ(root.Deliver(0xc5f5a72eu, 4100, 0, 0, 0, nullptr, 0), errOK);
    // The object can still be asked after it was closed, so closing does not free it at once.
    EXPECT_TRUE(static_cast<host::TesselMsgReceiver*>(object)->IsClosed());
    EXPECT_EQ(root.Deliver(0xc5f5a72eu, 4100, 0, 0, 0, nullptr, 0), errNOT_FOUND);
}

}  // namespace
