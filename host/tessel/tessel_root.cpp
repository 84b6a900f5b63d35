/*
 * Implements the host's root object: a heap with marked blocks, a registry of record types and
 * descriptors, and the storages and message receivers it owns. Creating a record looks up its
 * type, takes a block from the heap and constructs the record there; destroying goes the same way
 * back, and storages copy records in and out through these same calls. Messages go from the root
 * to its receivers, which call the receive procedure set as a property. Heap counters are kept per
 * thread and summed on demand, while the registry, the storages and the receivers have locks of
 * their own.
 */
#include "host/tessel/tessel_root.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "bridge/tessel/records.h"
#include "host/statistics/statistics_registration.h"
#include "host/tessel/hips_record_registration.h"
#include "host/tessel/tessel_text.h"
#include "product/control/device_control_records.h"
#include "product/control/encryption_records.h"
#include "product/tessel/integrity_monitor_records.h"
#include "product/tasks/agent_task_records.h"
#include "product/tessel/storage_records.h"
#include "product/detection/connector_records.h"
#include "product/detection/detection_switch_records.h"
#include "product/detection/edr_records.h"
#include "product/detection/log_inspector_records.h"
#include "product/detection/platform_link_records.h"
#include "product/detection/integrity_records.h"
#include "product/detection/plavo_records.h"
#include "product/threat/prevention_records.h"
#include "product/threat/sandbox_records.h"
#include "product/threat/protection_records.h"
#include "product/threat/scan_records.h"
#include "product/control/application_control_records.h"
#include "product/control/web_control_records.h"
#include "product/tasks/scan_update_task_records.h"
#include "product/tasks/response_task_records.h"

namespace host {

namespace {
// Ids of roots, never reused.
std::atomic<std::uint64_t> g_nextRootId{1};
}  // namespace

// Storage objects.

TesselStorage::~TesselStorage() {
    // The records are blocks of the root's heap and go back through the root, which must therefore
    // still have its type registry when a storage dies.
    for (auto& [name, record] : m_records) m_root.DestroySerObject(record);
}

// The lock ends with this call, and a later Store under the same name frees the record returned
// here. Where another thread may store, use CopyOut, which copies while it holds the lock.
const zul::SerializableObject* TesselStorage::Find(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : it->second;
}

tERROR TesselStorage::Store(const std::string& name, const zul::SerializableObject& record) {
    // Copied aside first: a store that fails leaves the record stored before, or none, as it was.
    zul::SerializableObject* fresh = nullptr;
    const tERROR rc = m_root.CopySerObject(&fresh, &record);
    if (tessel::Failed(rc)) {
        // CopySerObject leaves the record it created in fresh when the assignment fails, so it has
        // to be destroyed here. When the creation itself failed, fresh is still null.
        if (fresh) m_root.DestroySerObject(fresh);
        return rc;
    }
    // The copy was made before taking the lock, so readers wait only for the exchange of pointers.
    std::lock_guard lock(m_mutex);
    // A new name gets a null slot here, filled before the lock is released; an old name gives the
    // record to be replaced.
    zul::SerializableObject*& slot = m_records[name];
    if (slot) m_root.DestroySerObject(slot);
    slot = fresh;
    return tessel::errOK;
}

tERROR TesselStorage::CopyOut(const std::string& name, zul::SerializableObject** target) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_records.find(name);
    if (it == m_records.end() || !it->second) return tessel::errNOT_FOUND;
    // A record already in target is reused when its type matches and replaced when it does not, as
    // CopySerObject does it. The lock is held throughout, so Store cannot free the source during
    // the copy.
    return m_root.CopySerObject(target, it->second);
}

// Receivers.

tERROR TesselMsgReceiver::SetPropertyPtr(std::uint32_t propertyId, void* value) {
    std::lock_guard lock(m_mutex);
    // A failure code set in advance is returned as it is, and the property keeps its earlier
    // value.
    if (m_failSetProperty) return m_failSetProperty;
    m_properties[propertyId] = value;
    return tessel::errOK;
}

void* TesselMsgReceiver::GetPropertyPtr(std::uint32_t propertyId) {
    std::lock_guard lock(m_mutex);
    const auto it = m_properties.find(propertyId);
    return it == m_properties.end() ? nullptr : it->second;
}

tERROR TesselMsgReceiver::FinishCreation() {
    std::lock_guard lock(m_mutex);
    m_ready = true;
    return tessel::errOK;
}

tERROR TesselMsgReceiver::RegisterMsgHandler(std::uint32_t msgClass, std::uint32_t flags, std::uintptr_t receivePoint,
                                             std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    std::lock_guard lock(m_mutex);
    if (m_failRegistration) return m_failRegistration;
    // Flags take no part in the comparison: the same class and receive point with other flags are
    // still refused, and the first registration stays as it was.
    if (IsRegisteredLocked(msgClass, receivePoint)) return tessel::errALREADY_REGISTERED;
    m_registrations.push_back({msgClass, flags, receivePoint});
    return tessel::errOK;
}

// Closes in three steps: new deliveries are turned away, running ones are waited for, and then the
// properties go. After the return no other thread is inside the receive procedure by way of this
// receiver.
tERROR TesselMsgReceiver::CloseObject() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    const std::thread::id self = std::this_thread::get_id();
    // Deliveries of the calling thread do not count, since a receive procedure that closes its own
    // receiver would otherwise wait for itself. With T1 and T2 delivering and T1 closing, the wait
    // ends as soon as T2's entry is gone.
    m_deliveriesDone.wait(lock, [&] {
        return std::all_of(m_delivering.begin(), m_delivering.end(), [&](std::thread::id id) { return id == self; });
    });
    // Cleared only after the wait, because a receive procedure still running may read its
    // properties through GetPropertyPtr.
    m_properties.clear();
    return tessel::errOK;
}

bool TesselMsgReceiver::IsReady() const {
    std::lock_guard lock(m_mutex);
    return m_ready;
}

bool TesselMsgReceiver::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

bool TesselMsgReceiver::IsRegistered(std::uint32_t msgClass, std::uintptr_t receivePoint) const {
    std::lock_guard lock(m_mutex);
    return IsRegisteredLocked(msgClass, receivePoint);
}

// The caller holds m_mutex already; calling the public IsRegistered from there would try to lock
// it a second time.
bool TesselMsgReceiver::IsRegisteredLocked(std::uint32_t msgClass, std::uintptr_t receivePoint) const {
    return std::any_of(m_registrations.begin(), m_registrations.end(), [&](const Registration& r) {
        return r.msgClass == msgClass && r.receivePoint == receivePoint;
    });
}

// Looks up the receive procedure under the lock and calls it without the lock. Not found stands
// for each reason not to deliver: closed, creation not finished, not registered for this class and
// receive point, or no procedure set. The root's Deliver relies on that one code to skip a
// receiver.
tERROR TesselMsgReceiver::Deliver(std::uint32_t msgClass, std::uint32_t msgId, std::uintptr_t value1,
                                  std::uintptr_t value2, std::uintptr_t receivePoint, void* data,
                                  std::uintptr_t size) {
    tessel::tMsgReceiveProc proc = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || !m_ready || !IsRegisteredLocked(msgClass, receivePoint)) return tessel::errNOT_FOUND;
        const auto it = m_properties.find(tessel::kPropertyReceiveProc);
        if (it != m_properties.end()) proc = reinterpret_cast<tessel::tMsgReceiveProc>(it->second);
        if (!proc) return tessel::errNOT_FOUND;
        // Noted under the same lock as the check of m_closed. CloseObject thus either finds this
        // entry and waits for it, or has set m_closed before and the delivery was refused.
        m_delivering.push_back(std::this_thread::get_id());
    }
    // A destructor takes the entry off after proc has returned, and also when it leaves by an
    // exception; an entry left behind would keep CloseObject on another thread waiting forever.
    struct DeliveryEnd {
        TesselMsgReceiver& receiver;
        ~DeliveryEnd() {
            std::lock_guard lock(receiver.m_mutex);
            auto& list = receiver.m_delivering;
            // Takes off one entry, not all those of the thread: a procedure that delivers to the
            // same receiver again has two entries, and the outer one must stay until the outer
            // call ends.
            list.erase(std::find(list.begin(), list.end(), std::this_thread::get_id()));
            receiver.m_deliveriesDone.notify_all();
        }
    } end{*this};
    // The lock is not held here, so the procedure may call back into the receiver, to read a
    // property or even to close it.
    return proc(this, msgClass, msgId, value1, value2, receivePoint, data, size);
}

// The root.

TesselRoot::TesselRoot() : m_id(g_nextRootId.fetch_add(1)) {
    std::size_t count = 0;
    // Types come before the descriptors that belong to them, since RegisterDescriptor copies the
    // handler of the type known at that moment. In the reverse order the descriptor would keep a
    // null handler.
    const tessel::RecordType* types = tessel::CatalogueRecordTypes(count);
    for (std::size_t i = 0; i < count; ++i) RegisterRecordType(types[i]);
    for (const tessel::RecordType& type : tessel::registry::kIntegrityMonitorTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kThreatScanTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kStorageTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kSandboxTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kPreventionTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kThreatProtectionTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kDeviceControlTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kConnectorTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kEdrTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kPlatformLinkTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kLogInspectorTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kDetectionSwitchTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kAgentTaskTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kApplicationControlTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kWebControlTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kScanUpdateTaskTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kIntegrityTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kPlavoTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kEncryptionTypes) RegisterRecordType(type);
    for (const tessel::RecordType& type : tessel::registry::kResponseTaskTypes) RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kCatalogueDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kIntegrityMonitorDescriptors) RegisterDescriptor(d);
    RegisterStatisticsRecords(*this);
    for (const zul::StructDescriptor* d : tessel::descriptors::kThreatScanDescriptors) RegisterDescriptor(d);
    // The HIPS records come as one pair of spans, and here too the types go first.
    for (const tessel::RecordType& type : HipsRecordTypes()) RegisterRecordType(type);
    for (const zul::StructDescriptor* d : HipsRecordDescriptors()) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kSandboxDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kPreventionDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kThreatProtectionDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kDeviceControlDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kConnectorDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kEdrDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kPlatformLinkDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kLogInspectorDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kDetectionSwitchDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kAgentTaskDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kApplicationControlDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kWebControlDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kScanUpdateTaskDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kIntegrityDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kPlavoDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kEncryptionDescriptors) RegisterDescriptor(d);
    // This group is registered late, but its types still precede its descriptors on the next line.
    for (const tessel::RecordType& type : tessel::registry::kApplicationSettingsTypes) RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kApplicationSettingsDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kResponseTaskDescriptors) RegisterDescriptor(d);
}

TesselRoot::~TesselRoot() {
    // Storages hold records of this root: they go first.
    m_storages.clear();
    m_receivers.clear();
}

// Every block starts with this header; the caller's pointer is just past it. Its size keeps
// the caller's pointer at malloc's alignment.
struct TesselRoot::BlockHeader {
    // Tells the blocks of one root from those of another, so that a block handed to the wrong root
    // is refused.
    const TesselRoot* owner;
    std::uint32_t mark;  // kLiveMark while the block is live
    std::uint32_t bytes;
};
// An 8-byte pointer and two 4-byte numbers give 8 + 2 * 4 = 16, which equals the strictest
// alignment, so a caller's pointer 16 bytes into a malloc block is aligned as malloc's own. On a
// platform where this does not hold the build stops.
static_assert(sizeof(void*) + 2 * sizeof(std::uint32_t) == 16 && alignof(std::max_align_t) == 16);

namespace {
constexpr std::uint32_t kLiveMark = 0x7e55b10c;
// Must stay equal to the size of BlockHeader, as the step from header to caller's pointer and back
// uses this number.
constexpr std::size_t kHeaderSize = 16;
}  // namespace

// A stray pointer may lie anywhere readable: its would-be header is read without the address
// and alignment checks, and only a block's own owner and live mark make it a block.
__attribute__((no_sanitize("address", "undefined"))) TesselRoot::BlockHeader* TesselRoot::HeaderOf(
    const void* block) const {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // Every block handed out lies on a multiple of 16, so an address such as 0x1008, with
    // remainder 8, cannot be one. An address below 16 would wrap around when the header size is
    // taken off.
    if (address % alignof(std::max_align_t) != 0 || address < kHeaderSize) return nullptr;
    auto* header = reinterpret_cast<BlockHeader*>(address - kHeaderSize);
    const volatile BlockHeader* probe = header;
    if (probe->owner != this || probe->mark != kLiveMark) return nullptr;
    return header;
}

// One thread's share of the heap's counts. Only that thread writes to it, while the sums read it
// from others, hence atomics without a shared counter that all threads would contend for. live is
// signed because a thread that frees blocks allocated elsewhere can fall below zero.
struct TesselRoot::HeapCounts {
    std::thread::id thread;
    std::atomic<std::int64_t> live{0};
    std::atomic<std::uint64_t> allocations{0};
};

namespace {

// A load and a store, not one atomic addition: cheaper, but right only while the counter has a
// single writer. Do not use it on a counter that several threads change.
template <class T>
void Bump(std::atomic<T>& counter, T delta) {
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// The slot this thread used last, by root id.
struct LastCounts {
    // Zero matches no root, as the ids start at 1, so a fresh thread goes to FindCounts first.
    std::uint64_t root = 0;
    void* counts = nullptr;
};
thread_local LastCounts t_lastCounts;

}  // namespace

inline TesselRoot::HeapCounts& TesselRoot::MyCounts() {
    // Compared by id and not by address: a new root may lie where a destroyed one was, and the
    // cached pointer would then lead to freed counts.
    if (t_lastCounts.root == m_id) [[likely]]
        return *static_cast<HeapCounts*>(t_lastCounts.counts);
    return FindCounts();
}

TesselRoot::HeapCounts& TesselRoot::FindCounts() {
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard lock(m_countsMutex);
    HeapCounts* mine = nullptr;
    // A thread may get the id of one that has ended and then carries on with its slot, which keeps
    // the sums right.
    for (const auto& slot : m_counts)
        if (slot->thread == me) mine = slot.get();
    if (!mine) {
        // Each slot is allocated on its own, so the pointers cached by threads stay good when
        // m_counts grows.
        m_counts.push_back(std::make_unique<HeapCounts>());
        mine = m_counts.back().get();
        mine->thread = me;
    }
    t_lastCounts = {m_id, mine};
    return *mine;
}

// Counts attempts, so allocations made to fail and reallocations are included. While other threads
// allocate, the sum is only a snapshot.
std::uint64_t TesselRoot::AllocationCount() const {
    std::lock_guard lock(m_countsMutex);
    std::uint64_t total = 0;
    for (const auto& slot : m_counts) total += slot->allocations.load(std::memory_order_relaxed);
    return total;
}

bool TesselRoot::NextAllocationFails() {
    Bump<std::uint64_t>(MyCounts().allocations, 1);
    // The attempt is counted already, but a countdown set by FailAllocationNumber does not move
    // while all allocations fail.
    if (m_failAll.load(std::memory_order_relaxed)) return true;
    // Armed: count down to the failing allocation; each call takes one step.
    std::uint64_t left = m_failAt.load(std::memory_order_relaxed);
    while (left != 0) {
        // When another thread took a step in between, or the weak exchange failed by chance, left
        // is reloaded and the loop tries again. Set to 3, the count goes 3 to 2, 2 to 1, then 1 to
        // 0, and only the call that saw 1 fails; at 0 nothing is armed.
        if (m_failAt.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
    }
    return false;
}

// The number counts from now on, so 1 fails the next allocation and 0 cancels a countdown.
void TesselRoot::FailAllocationNumber(std::uint64_t k) { m_failAt.store(k); }

tERROR TesselRoot::RootHeapAlloc(void** out, std::uint32_t bytes) {
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = nullptr;
    if (NextAllocationFails()) return tessel::errNOT_ENOUGH_MEMORY;
    // A request for 0 bytes gets 16 + 1, so that the caller's pointer still lies inside the block;
    // the header records 0 all the same. The sum is done in size_t and does not wrap for a large
    // 32-bit request.
    auto* header = static_cast<BlockHeader*>(std::malloc(kHeaderSize + (bytes ? bytes : 1)));
    if (!header) return tessel::errNOT_ENOUGH_MEMORY;
    *header = BlockHeader{this, kLiveMark, bytes};
    Bump<std::int64_t>(MyCounts().live, 1);
    *out = reinterpret_cast<char*>(header) + kHeaderSize;
    return tessel::errOK;
}

// A null block makes this a plain allocation. A block that is not this root's is counted as
// foreign and refused before the attempt counts as an allocation. On these later failures out is
// not written, so the caller's pointer to the old block survives even when out refers to it.
tERROR TesselRoot::RootHeapRealloc(void** out, void* block, std::uint32_t bytes) {
    if (!out) return tessel::errPARAMETER_INVALID;
    if (!block) return RootHeapAlloc(out, bytes);
    BlockHeader* header = HeaderOf(block);
    if (!header) {
        m_foreignFrees.fetch_add(1, std::memory_order_relaxed);
        return tessel::errPARAMETER_INVALID;
    }
    if (NextAllocationFails()) return tessel::errNOT_ENOUGH_MEMORY;
    // On failure the old block stays valid and live, its header untouched.
    auto* grown = static_cast<BlockHeader*>(std::realloc(header, kHeaderSize + (bytes ? bytes : 1)));
    if (!grown) return tessel::errNOT_ENOUGH_MEMORY;
    // Owner and mark moved along with the contents; only the size changes, and the live count
    // stays, as it is still one block.
    grown->bytes = bytes;
    *out = reinterpret_cast<char*>(grown) + kHeaderSize;
    return tessel::errOK;
}

// Null is ignored without a count, while a block without this root's header is counted as foreign
// and left alone.
void TesselRoot::RootHeapFree(void* block) {
    if (!block) return;
    BlockHeader* header = HeaderOf(block);
    if (!header) {
        m_foreignFrees.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    header->mark = 0;  // a second free, before the memory is handed out again, is a foreign one
    Bump<std::int64_t>(MyCounts().live, -1);  // the sum holds when another thread frees
    std::free(header);
}

// Single shares mean little, only their sum does: a thread that allocated 3 blocks has 3, another
// that freed 2 of them has -2, and 1 block is live.
std::size_t TesselRoot::LiveBlocks() const {
    std::lock_guard lock(m_countsMutex);
    std::int64_t total = 0;
    for (const auto& slot : m_counts) total += slot->live.load(std::memory_order_relaxed);
    return static_cast<std::size_t>(total);
}

// Zero is the answer for null, for a foreign pointer and for a block requested with 0 bytes alike.
std::uint32_t TesselRoot::BlockSize(const void* block) const {
    const BlockHeader* header = block ? HeaderOf(block) : nullptr;
    return header ? header->bytes : 0;
}

void TesselRoot::RegisterRecordType(const tessel::RecordType& type) {
    std::unique_lock lock(m_registryMutex);
    m_types[type.serid] = type;
    // Raised while the lock is held, after the map has changed, so a thread that sees the new
    // number drops its cached type and asks the map again.
    m_typesGeneration.fetch_add(1, std::memory_order_release);
}

namespace {

// The type a thread last looked up, of which root and registry state: a tree read creates and
// destroys records of one type over and over, and would otherwise take the registry's lock for
// each. Types are never removed and their map nodes stay where they are, so the pointer stays
// good while the root lives; any registration since makes the thread ask the map again.
struct LastType {
    std::uint64_t root = 0;
    std::uint64_t generation = 0;
    std::uint32_t serid = 0;
    const tessel::RecordType* type = nullptr;
};
thread_local LastType t_lastType;

}  // namespace

const tessel::RecordType* TesselRoot::FindType(std::uint32_t serid) const {
    const std::uint64_t generation = m_typesGeneration.load(std::memory_order_acquire);
    LastType& last = t_lastType;
    // All four must agree. If a thread cached a type at generation 40 and a registration makes it
    // 41, the next lookup takes the lock once and caches again.
    if (last.type && last.root == m_id && last.generation == generation && last.serid == serid) [[likely]]
        return last.type;
    std::shared_lock lock(m_registryMutex);
    const tessel::RecordType* type = FindTypeLocked(serid);
    // Kept only when found and with the generation read under the lock, so that a registration
    // racing this lookup is seen by the next one.
    if (type) last = {m_id, m_typesGeneration.load(std::memory_order_relaxed), serid, type};
    return type;
}

// The caller holds m_registryMutex, shared or exclusive. RegisterDescriptor needs this form, since
// FindType could try to take the lock that it already holds.
const tessel::RecordType* TesselRoot::FindTypeLocked(std::uint32_t serid) const {
    const auto it = m_types.find(serid);
    return it == m_types.end() ? nullptr : &it->second;
}

void TesselRoot::RegisterDescriptor(const zul::StructDescriptor* descriptor) {
    std::unique_lock lock(m_registryMutex);
    const tessel::RecordType* type = FindTypeLocked(descriptor->Serid());
    // try_emplace leaves an existing count alone, so a descriptor registered again goes on
    // counting where it was. The counts live apart from the descriptors and outlast
    // UnregisterDescriptor.
    std::atomic<std::uint32_t>* lookups = &m_lookupCounts.try_emplace(descriptor->Serid()).first->second;
    m_descriptors[descriptor->Serid()] =
        RegisteredDescriptor{tessel::tSerDescriptor{descriptor, type ? type->handler : nullptr}, lookups};
}

void TesselRoot::UnregisterDescriptor(std::uint32_t serid) {
    std::unique_lock lock(m_registryMutex);
    m_descriptors.erase(serid);
}

// From now on ResolveFunction answers not found for this id, as if the text module lacked it.
void TesselRoot::HideFunction(std::uint32_t functionId) {
    std::unique_lock lock(m_registryMutex);
    m_hiddenFunctions.push_back(functionId);
}

std::vector<std::uint32_t> TesselRoot::DescriptorSerids() const {
    std::vector<std::uint32_t> serids;
    serids.reserve(m_descriptors.size());
    for (const auto& [serid, descriptor] : m_descriptors) serids.push_back(serid);
    return serids;
}

// Adds the lookups that found a descriptor and those that did not: 2 hits, then an unregistration
// and 1 miss, give 3. The two locks are taken one after the other and not nested.
std::uint32_t TesselRoot::DescriptorLookups(std::uint32_t serid) const {
    std::uint32_t count = 0;
    {
        std::shared_lock lock(m_registryMutex);
        const auto it = m_lookupCounts.find(serid);
        if (it != m_lookupCounts.end()) count += it->second.load(std::memory_order_relaxed);
    }
    std::lock_guard lock(m_lookupsMutex);
    const auto it = m_missedLookups.find(serid);
    return it == m_missedLookups.end() ? count : count + it->second;
}

tERROR TesselRoot::CreateSerObject(std::uint32_t serid, zul::SerializableObject** out) {
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = nullptr;
    const tessel::RecordType* type = FindType(serid);
    if (!type) return tessel::errNOT_FOUND;
    void* memory = nullptr;
    const tERROR e = RootHeapAlloc(&memory, type->size);
    if (tessel::Failed(e)) return e;
    // The block is raw memory until here. The record's SerializableObject part must sit at its
    // very start, since the same address is later used both as the record and as the block to
    // free.
    type->Construct(memory);
    *out = static_cast<zul::SerializableObject*>(memory);
    ++m_liveRecords;
    return tessel::errOK;
}

// Copies into the target's record when the types match, otherwise into a new one of the source's
// type. Copying a record onto itself does nothing. When the assignment fails, target still holds a
// record, which the caller must destroy.
tERROR TesselRoot::CopySerObject(zul::SerializableObject** target, const zul::SerializableObject* source) {
    if (!target || !source) return tessel::errPARAMETER_INVALID;
    if (*target == source) return tessel::errOK;
    if (*target && (*target)->GetSerId() != source->GetSerId()) {
        // The old record goes before the new one is created, so a failed creation leaves target
        // null and the old contents lost.
        DestroySerObject(*target);
        *target = nullptr;
    }
    if (!*target) {
        const tERROR e = CreateSerObject(source->GetSerId(), target);
        if (tessel::Failed(e)) return e;
    }
    return (*target)->Assign(*source, false, false);
}

tERROR TesselRoot::DestroySerObject(zul::SerializableObject* record) {
    if (!record) return tessel::errPARAMETER_INVALID;
    // The type has to be found while the record is alive, as its serid comes from the record
    // itself. With an unregistered type nothing is destroyed or freed.
    const tessel::RecordType* type = FindType(record->GetSerId());
    if (!type) return tessel::errPARAMETER_INVALID;
    type->Destroy(record);
    RootHeapFree(record);
    --m_liveRecords;
    return tessel::errOK;
}

tERROR TesselRoot::LoadSerObject(zul::SerializableObject** target, tessel::cStorage* storage, const char* name,
                                 std::uint32_t) {
    if (!target || !storage || !name) return tessel::errPARAMETER_INVALID;
    // The cast is unchecked: the storage must be one of the host's TesselStorage objects.
    auto* from = static_cast<TesselStorage*>(storage);
    // Checked before the target is touched, so a missing name leaves the caller's record as it
    // was. Only presence is tested; the pointer is not kept.
    if (!from->Find(name)) return tessel::errNOT_FOUND;
    if (*target) {
        DestroySerObject(*target);
        *target = nullptr;
    }
    // Copied under the storage's lock: a Store on another thread cannot free the record midway.
    return from->CopyOut(name, target);
}

// The storage makes its own copy, and the caller keeps ownership of the record.
tERROR TesselRoot::SaveSerObject(const zul::SerializableObject* record, std::uint32_t, tessel::cStorage* storage,
                                 const char* name) {
    if (!record || !storage || !name) return tessel::errPARAMETER_INVALID;
    return static_cast<TesselStorage*>(storage)->Store(name, *record);
}

tERROR TesselRoot::FindSerDescriptor(const tessel::tSerDescriptor** out, std::uint32_t serid) {
    if (!out) return tessel::errPARAMETER_INVALID;
    {
        std::shared_lock lock(m_registryMutex);
        const auto it = m_descriptors.find(serid);
        if (it != m_descriptors.end()) {
            // A shared lock is enough, as the count is atomic and the map itself does not change.
            it->second.lookups->fetch_add(1, std::memory_order_relaxed);
            *out = &it->second.descriptor;
            return tessel::errOK;
        }
    }
    *out = nullptr;
    // A serid without a descriptor may have no counter yet, and adding one to the registry would
    // need its exclusive lock; misses are therefore counted in a map with a lock of its own.
    std::lock_guard lock(m_lookupsMutex);
    ++m_missedLookups[serid];
    return tessel::errNOT_FOUND;
}

// Hands out the address of a text function as an untyped pointer, so the caller must cast it back
// to the right signature. Another module, a hidden function and an unknown id all give not found,
// and the slot is then left as it was.
tERROR TesselRoot::ResolveFunction(void** slot, std::uint32_t moduleId, std::uint32_t functionId, std::uint32_t) {
    if (!slot) return tessel::errPARAMETER_INVALID;
    if (moduleId != tessel::kTextModuleId) return tessel::errNOT_FOUND;
    {
        std::shared_lock lock(m_registryMutex);
        if (std::find(m_hiddenFunctions.begin(), m_hiddenFunctions.end(), functionId) != m_hiddenFunctions.end())
            return tessel::errNOT_FOUND;
    }
    switch (functionId) {
        case tessel::text_function::kImport:
            *slot = reinterpret_cast<void*>(&tessel_text::Import);
            return tessel::errOK;
        case tessel::text_function::kCompare:
            *slot = reinterpret_cast<void*>(&tessel_text::Compare);
            return tessel::errOK;
        case tessel::text_function::kExport:
            *slot = reinterpret_cast<void*>(&tessel_text::Export);
            return tessel::errOK;
        case tessel::text_function::kFind:
            *slot = reinterpret_cast<void*>(&tessel_text::Find);
            return tessel::errOK;
        default:
            return tessel::errNOT_FOUND;
    }
}

void* TesselRoot::GetPropertyPtr(std::uint32_t propertyId) {
    return propertyId == tessel::kPropertyServiceLocator ? static_cast<void*>(m_locator.load()) : nullptr;
}

tERROR TesselRoot::CreateChildObject(tessel::cObject** out, std::uint32_t kind, std::uint32_t, std::uint32_t) {
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = nullptr;
    if (const tERROR failure = m_failCreateChild.load()) return failure;
    if (kind != tessel::kObjectKindMsgReceiver) return tessel::errPARAMETER_INVALID;
    std::lock_guard lock(m_receiversMutex);
    // The root owns the receiver and the caller gets a bare pointer. Being allocated on its own,
    // the receiver stays in place when the list grows.
    m_receivers.push_back(std::make_unique<TesselMsgReceiver>());
    *out = m_receivers.back().get();
    return tessel::errOK;
}

TesselStorage* TesselRoot::CreateStorage() {
    std::lock_guard lock(m_storagesMutex);
    m_storages.push_back(std::make_unique<TesselStorage>(*this));
    return m_storages.back().get();
}

// Offers the message to the receivers in the order of their creation and returns the last answer
// other than not found. Answers of not found, errOK and not found give errOK; when two receivers
// take the message, the later one's result counts.
tERROR TesselRoot::Deliver(std::uint32_t msgClass, std::uint32_t msgId, std::uintptr_t value1, std::uintptr_t value2,
                           std::uintptr_t receivePoint, void* data, std::uintptr_t size) {
    // The list is copied so that m_receiversMutex is free while the procedures run; one of them
    // may then create another receiver, which does not get this message.
    std::vector<TesselMsgReceiver*> receivers;
    {
        std::lock_guard lock(m_receiversMutex);
        for (auto& receiver : m_receivers) receivers.push_back(receiver.get());
    }
    tERROR last = tessel::errNOT_FOUND;
    for (TesselMsgReceiver* receiver : receivers) {
        const tERROR rc = receiver->Deliver(msgClass, msgId, value1, value2, receivePoint, data, size);
        // A receiver that is closed, not ready or not registered answers not found: skip it.
        if (rc != tessel::errNOT_FOUND) last = rc;
    }
    return last;
}

}  // namespace host
