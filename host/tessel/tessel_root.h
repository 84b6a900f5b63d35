#pragma once
// The host's Tessel root object: its heap (with fault injection and a live-block count), its
// registry of record types and descriptors, its exported text functions, storage objects,
// message receivers and the service locator it keeps.
//
// Choices of this stand-in where the library leaves the root's inner working open:
// - the heap is malloc/realloc/free; every allocation and reallocation counts for the fault
//   injection; freeing a block the heap never gave out is counted, not performed. Each block
//   carries a small header (its owner, a live mark and its size), so no call looks anything up
//   and the cost per call does not grow with the live blocks. A pointer is recognised by its
//   header, which is read without the sanitizers: a pointer handed to the heap must point into
//   readable memory (a block of the heap, or a stray pointer into the stack or another heap);
// - records are made by serid from the registered types (the catalogue and the product's
//   records at construction, further types through RegisterRecordType), their descriptors
//   come from the same definitions; CopySerObject creates the target when it is
//   empty, replaces a target of another type, then assigns non-strictly;
// - an unknown serid answers 0x8000004C for creation and descriptor lookup;
// - storage objects keep copies of the records saved under each name;
// - receivers deliver synchronously on the caller's thread (Deliver).
// A real host serves the module from several threads, so every operation the library calls is
// safe to call concurrently. Registration (record types, descriptors, hidden functions) is
// guarded too, but a type or descriptor should be registered before the module can use it:
// replacing one that another thread is using changes it under that thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bridge/tessel/record.h"
#include "bridge/tessel/root.h"
#include "zul/host_interfaces.h"

namespace host {

class TesselRoot;

class TesselStorage final : public tessel::cStorage {
public:
    explicit TesselStorage(TesselRoot& root) : m_root(root) {}
    ~TesselStorage();
    TesselStorage(const TesselStorage&) = delete;
    TesselStorage& operator=(const TesselStorage&) = delete;

    // The record stored under name, or null.
    const zul::SerializableObject* Find(const std::string& name) const;
    tERROR Store(const std::string& name, const zul::SerializableObject& record);
    // Copies the record stored under name into target (created or replaced as CopySerObject
    // does), while no Store can replace it; 0x8000004C when there is none.
    tERROR CopyOut(const std::string& name, zul::SerializableObject** target) const;
    // Every record stored, by name (a slot may be null after a failed store): the map as it is
    // now, taken under the lock; the records stay the storage's and live while no Store
    // replaces them.
    std::map<std::string, zul::SerializableObject*> Records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    TesselRoot& m_root;
    mutable std::mutex m_mutex;  // guards m_records
    std::map<std::string, zul::SerializableObject*> m_records;
};

class TesselMsgReceiver final : public tessel::cMsgReceiver {
public:
    tERROR SetPropertyPtr(std::uint32_t propertyId, void* value) override;
    void* GetPropertyPtr(std::uint32_t propertyId) override;
    tERROR FinishCreation() override;
    tERROR RegisterMsgHandler(std::uint32_t msgClass, std::uint32_t flags, std::uintptr_t receivePoint,
                              std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) override;
    tERROR CloseObject() override;

    bool IsReady() const;
    bool IsClosed() const;
    bool IsRegistered(std::uint32_t msgClass, std::uintptr_t receivePoint) const;
    // Fault injection: the next calls of these operations answer rc (0 turns it off).
    void FailSetProperty(tERROR rc) { m_failSetProperty = rc; }
    void FailRegistration(tERROR rc) { m_failRegistration = rc; }

    // Calls the receive procedure when a registration matches; 0x8000004C otherwise.
    tERROR Deliver(std::uint32_t msgClass, std::uint32_t msgId, std::uintptr_t value1, std::uintptr_t value2,
                   std::uintptr_t receivePoint, void* data, std::uintptr_t size);

private:
    struct Registration {
        std::uint32_t msgClass;
        std::uint32_t flags;
        std::uintptr_t receivePoint;
    };
    bool IsRegisteredLocked(std::uint32_t msgClass, std::uintptr_t receivePoint) const;

    // Deliveries run on any thread while the owner may close the receiver: every member is read
    // and written under this lock, and the receive procedure is called outside it (it re-enters).
    // Closing waits for the deliveries under way on other threads, so no procedure runs on a
    // closed receiver's properties; a procedure that closes its own receiver does not wait for
    // itself.
    mutable std::mutex m_mutex;
    std::condition_variable m_deliveriesDone;
    std::vector<std::thread::id> m_delivering;
    std::map<std::uint32_t, void*> m_properties;
    std::vector<Registration> m_registrations;
    bool m_ready = false;
    bool m_closed = false;
    tERROR m_failSetProperty = 0;
    tERROR m_failRegistration = 0;
};

class TesselRoot final : public tessel::cRoot {
public:
    TesselRoot();
    ~TesselRoot();
    TesselRoot(const TesselRoot&) = delete;
    TesselRoot& operator=(const TesselRoot&) = delete;

    tERROR RootHeapAlloc(void** out, std::uint32_t bytes) override;
    tERROR RootHeapRealloc(void** out, void* block, std::uint32_t bytes) override;
    void RootHeapFree(void* block) override;
    tERROR CreateSerObject(std::uint32_t serid, zul::SerializableObject** out) override;
    tERROR CopySerObject(zul::SerializableObject** target, const zul::SerializableObject* source) override;
    tERROR DestroySerObject(zul::SerializableObject* record) override;
    tERROR LoadSerObject(zul::SerializableObject** target, tessel::cStorage* storage, const char* name,
                         std::uint32_t serid) override;
    tERROR SaveSerObject(const zul::SerializableObject* record, std::uint32_t serid, tessel::cStorage* storage,
                         const char* name) override;
    tERROR FindSerDescriptor(const tessel::tSerDescriptor** out, std::uint32_t serid) override;
    tERROR ResolveFunction(void** slot, std::uint32_t moduleId, std::uint32_t functionId,
                           std::uint32_t reserved) override;
    void* GetPropertyPtr(std::uint32_t propertyId) override;
    tERROR CreateChildObject(tessel::cObject** out, std::uint32_t kind, std::uint32_t, std::uint32_t) override;

    // Registry.
    void RegisterRecordType(const tessel::RecordType& type);
    // The descriptor answered for its serid; the handler is the record type's when one is
    // registered. Replaces an earlier registration of the serid.
    void RegisterDescriptor(const zul::StructDescriptor* descriptor);
    void UnregisterDescriptor(std::uint32_t serid);
    // The serids of every registered descriptor, in ascending order.
    std::vector<std::uint32_t> DescriptorSerids() const;
    std::uint32_t DescriptorLookups(std::uint32_t serid) const;

    // The newer framework's service locator handed out for property 0x20C000E7 (not owned).
    void SetServiceLocator(zul::IServiceLocator* locator) { m_locator.store(locator); }

    // Heap fault injection and accounting.
    void FailAllocationNumber(std::uint64_t k);
    void FailAllAllocations(bool fail) { m_failAll = fail; }
    std::size_t LiveBlocks() const;
    std::uint64_t AllocationCount() const;
    std::uint64_t ForeignFrees() const { return m_foreignFrees; }
    std::uint32_t BlockSize(const void* block) const;
    std::uint64_t LiveRecords() const { return m_liveRecords.load(); }

    // Whether ResolveFunction knows the function (a test can make one unknown).
    void HideFunction(std::uint32_t functionId);

    // Receivers and storages made by this root.
    TesselStorage* CreateStorage();
    void FailCreateChildObject(tERROR rc) { m_failCreateChild = rc; }
    // Not guarded: for a test that reads it while no other thread creates receivers.
    const std::vector<std::unique_ptr<TesselMsgReceiver>>& Receivers() const { return m_receivers; }
    // Hands a message to every open, ready receiver registered for the class and receive point;
    // answers the last procedure's result, 0x8000004C when none took it.
    tERROR Deliver(std::uint32_t msgClass, std::uint32_t msgId, std::uintptr_t value1, std::uintptr_t value2,
                   std::uintptr_t receivePoint, void* data, std::uintptr_t size);

private:
    bool NextAllocationFails();
    const tessel::RecordType* FindType(std::uint32_t serid) const;
    const tessel::RecordType* FindTypeLocked(std::uint32_t serid) const;  // m_registryMutex held

    // The header of a live block of this heap, or null.
    struct BlockHeader;
    BlockHeader* HeaderOf(const void* block) const;

    // The heap's counts, one slot per thread that used this root: only that thread writes it
    // (no read-modify-write on the heap's path), the readers add the slots up.
    struct HeapCounts;
    HeapCounts& MyCounts();
    HeapCounts& FindCounts();  // the first call of a thread, or after it used another root
    const std::uint64_t m_id;  // tells this root from a later one at the same address
    mutable std::mutex m_countsMutex;
    std::vector<std::unique_ptr<HeapCounts>> m_counts;
    std::atomic<std::uint64_t> m_failAt{0};
    std::atomic<bool> m_failAll{false};
    std::atomic<std::uint64_t> m_foreignFrees{0};
    // Records are created and destroyed on any thread that uses the root.
    std::atomic<std::uint64_t> m_liveRecords{0};

    // The registry: read on every record operation and descriptor lookup, written at set-up.
    // Map nodes stay where they are, so a pointer handed out stays valid until its serid is
    // unregistered.
    mutable std::shared_mutex m_registryMutex;
    std::map<std::uint32_t, tessel::RecordType> m_types;
    // Counts the registrations of record types, so that a thread's last lookup knows it is current.
    std::atomic<std::uint64_t> m_typesGeneration{0};
    struct RegisteredDescriptor {
        tessel::tSerDescriptor descriptor;
        std::atomic<std::uint32_t>* lookups;  // the serid's count in m_lookupCounts
    };
    std::map<std::uint32_t, RegisteredDescriptor> m_descriptors;
    // One count per serid ever registered, inserted under the registry's lock and never erased:
    // a lookup, made on every field's flags, bumps it under the shared lock without a lock of its own.
    std::unordered_map<std::uint32_t, std::atomic<std::uint32_t>> m_lookupCounts;
    std::vector<std::uint32_t> m_hiddenFunctions;
    mutable std::mutex m_lookupsMutex;  // guards m_missedLookups
    std::map<std::uint32_t, std::uint32_t> m_missedLookups;  // lookups of serids not registered then

    std::atomic<zul::IServiceLocator*> m_locator{nullptr};
    std::atomic<tERROR> m_failCreateChild{0};
    // Receivers live as long as the root; the list itself is guarded, deliveries walk a copy.
    mutable std::mutex m_receiversMutex;
    std::vector<std::unique_ptr<TesselMsgReceiver>> m_receivers;
    std::mutex m_storagesMutex;  // guards m_storages
    std::vector<std::unique_ptr<TesselStorage>> m_storages;
};

// Binds a root as g_root for a scope and restores the previous one.
class ScopedGRoot {
public:
    explicit ScopedGRoot(tessel::cRoot* root) : m_previous(g_root) { g_root = root; }
    ~ScopedGRoot() { g_root = m_previous; }
    ScopedGRoot(const ScopedGRoot&) = delete;
    ScopedGRoot& operator=(const ScopedGRoot&) = delete;

private:
    tessel::cRoot* m_previous;
};

}  // namespace host
