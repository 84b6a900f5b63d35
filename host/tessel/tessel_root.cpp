#include "host/tessel/tessel_root.h"

#include <algorithm>
#include <cstdlib>

#include "bridge/tessel/records.h"
#include "host/tessel/hips_record_registration.h"
#include "host/tessel/tessel_text.h"
#include "product/tessel/integrity_monitor_records.h"

namespace host {

// Storage objects.

TesselStorage::~TesselStorage() {
    for (auto& [name, record] : m_records) m_root.DestroySerObject(record);
}

const zul::SerializableObject* TesselStorage::Find(const std::string& name) const {
    const auto it = m_records.find(name);
    return it == m_records.end() ? nullptr : it->second;
}

tERROR TesselStorage::Store(const std::string& name, const zul::SerializableObject& record) {
    zul::SerializableObject*& slot = m_records[name];
    return m_root.CopySerObject(&slot, &record);
}

// Receivers.

tERROR TesselMsgReceiver::SetPropertyPtr(std::uint32_t propertyId, void* value) {
    std::lock_guard lock(m_mutex);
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
    if (IsRegisteredLocked(msgClass, receivePoint)) return tessel::errALREADY_REGISTERED;
    m_registrations.push_back({msgClass, flags, receivePoint});
    return tessel::errOK;
}

tERROR TesselMsgReceiver::CloseObject() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    const std::thread::id self = std::this_thread::get_id();
    m_deliveriesDone.wait(lock, [&] {
        return std::all_of(m_delivering.begin(), m_delivering.end(), [&](std::thread::id id) { return id == self; });
    });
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

bool TesselMsgReceiver::IsRegisteredLocked(std::uint32_t msgClass, std::uintptr_t receivePoint) const {
    return std::any_of(m_registrations.begin(), m_registrations.end(), [&](const Registration& r) {
        return r.msgClass == msgClass && r.receivePoint == receivePoint;
    });
}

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
        m_delivering.push_back(std::this_thread::get_id());
    }
    struct DeliveryEnd {
        TesselMsgReceiver& receiver;
        ~DeliveryEnd() {
            std::lock_guard lock(receiver.m_mutex);
            auto& list = receiver.m_delivering;
            list.erase(std::find(list.begin(), list.end(), std::this_thread::get_id()));
            receiver.m_deliveriesDone.notify_all();
        }
    } end{*this};
    return proc(this, msgClass, msgId, value1, value2, receivePoint, data, size);
}

// The root.

TesselRoot::TesselRoot() {
    std::size_t count = 0;
    const tessel::RecordType* types = tessel::CatalogueRecordTypes(count);
    for (std::size_t i = 0; i < count; ++i) RegisterRecordType(types[i]);
    for (const tessel::RecordType& type : tessel::registry::kIntegrityMonitorTypes) RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kCatalogueDescriptors) RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kIntegrityMonitorDescriptors) RegisterDescriptor(d);
    for (const tessel::RecordType& type : HipsRecordTypes()) RegisterRecordType(type);
    for (const zul::StructDescriptor* d : HipsRecordDescriptors()) RegisterDescriptor(d);
}

TesselRoot::~TesselRoot() {
    // Storages hold records of this root: they go first.
    m_storages.clear();
    m_receivers.clear();
}

bool TesselRoot::NextAllocationFails() {
    ++m_allocations;
    if (m_failAll) return true;
    if (m_failAt != 0 && --m_failAt == 0) return true;
    return false;
}

void TesselRoot::FailAllocationNumber(std::uint64_t k) {
    std::lock_guard lock(m_heapMutex);
    m_failAt = k;
}

tERROR TesselRoot::RootHeapAlloc(void** out, std::uint32_t bytes) {
    if (!out) return tessel::errPARAMETER_INVALID;
    std::lock_guard lock(m_heapMutex);
    *out = nullptr;
    if (NextAllocationFails()) return tessel::errNOT_ENOUGH_MEMORY;
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) return tessel::errNOT_ENOUGH_MEMORY;
    m_blocks[block] = bytes;
    *out = block;
    return tessel::errOK;
}

tERROR TesselRoot::RootHeapRealloc(void** out, void* block, std::uint32_t bytes) {
    if (!out) return tessel::errPARAMETER_INVALID;
    std::lock_guard lock(m_heapMutex);
    if (block && m_blocks.find(block) == m_blocks.end()) {
        ++m_foreignFrees;
        return tessel::errPARAMETER_INVALID;
    }
    if (NextAllocationFails()) return tessel::errNOT_ENOUGH_MEMORY;
    // Forget the old block before realloc may free it; on failure it stays valid and is kept.
    std::uint32_t oldBytes = 0;
    if (block) {
        oldBytes = m_blocks[block];
        m_blocks.erase(block);
    }
    void* grown = std::realloc(block, bytes ? bytes : 1);
    if (!grown) {
        if (block) m_blocks[block] = oldBytes;
        return tessel::errNOT_ENOUGH_MEMORY;
    }
    m_blocks[grown] = bytes;
    *out = grown;
    return tessel::errOK;
}

void TesselRoot::RootHeapFree(void* block) {
    if (!block) return;
    std::lock_guard lock(m_heapMutex);
    const auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
        ++m_foreignFrees;
        return;
    }
    m_blocks.erase(it);
    std::free(block);
}

std::size_t TesselRoot::LiveBlocks() const {
    std::lock_guard lock(m_heapMutex);
    return m_blocks.size();
}

std::uint32_t TesselRoot::BlockSize(const void* block) const {
    std::lock_guard lock(m_heapMutex);
    const auto it = m_blocks.find(block);
    return it == m_blocks.end() ? 0 : it->second;
}

void TesselRoot::RegisterRecordType(const tessel::RecordType& type) { m_types[type.serid] = type; }

const tessel::RecordType* TesselRoot::FindType(std::uint32_t serid) const {
    const auto it = m_types.find(serid);
    return it == m_types.end() ? nullptr : &it->second;
}

void TesselRoot::RegisterDescriptor(const zul::StructDescriptor* descriptor) {
    const tessel::RecordType* type = FindType(descriptor->Serid());
    m_descriptors[descriptor->Serid()] = tessel::tSerDescriptor{descriptor, type ? type->handler : nullptr};
}

void TesselRoot::UnregisterDescriptor(std::uint32_t serid) { m_descriptors.erase(serid); }

std::uint32_t TesselRoot::DescriptorLookups(std::uint32_t serid) const {
    const auto it = m_descriptorLookups.find(serid);
    return it == m_descriptorLookups.end() ? 0 : it->second;
}

tERROR TesselRoot::CreateSerObject(std::uint32_t serid, zul::SerializableObject** out) {
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = nullptr;
    const tessel::RecordType* type = FindType(serid);
    if (!type) return tessel::errNOT_FOUND;
    void* memory = nullptr;
    const tERROR e = RootHeapAlloc(&memory, type->size);
    if (tessel::Failed(e)) return e;
    type->Construct(memory);
    *out = static_cast<zul::SerializableObject*>(memory);
    ++m_liveRecords;
    return tessel::errOK;
}

tERROR TesselRoot::CopySerObject(zul::SerializableObject** target, const zul::SerializableObject* source) {
    if (!target || !source) return tessel::errPARAMETER_INVALID;
    if (*target == source) return tessel::errOK;
    if (*target && (*target)->GetSerId() != source->GetSerId()) {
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
    const zul::SerializableObject* stored = static_cast<TesselStorage*>(storage)->Find(name);
    if (!stored) return tessel::errNOT_FOUND;
    if (*target) {
        DestroySerObject(*target);
        *target = nullptr;
    }
    return CopySerObject(target, stored);
}

tERROR TesselRoot::SaveSerObject(const zul::SerializableObject* record, std::uint32_t, tessel::cStorage* storage,
                                 const char* name) {
    if (!record || !storage || !name) return tessel::errPARAMETER_INVALID;
    return static_cast<TesselStorage*>(storage)->Store(name, *record);
}

tERROR TesselRoot::FindSerDescriptor(const tessel::tSerDescriptor** out, std::uint32_t serid) {
    if (!out) return tessel::errPARAMETER_INVALID;
    ++m_descriptorLookups[serid];
    const auto it = m_descriptors.find(serid);
    if (it == m_descriptors.end()) {
        *out = nullptr;
        return tessel::errNOT_FOUND;
    }
    *out = &it->second;
    return tessel::errOK;
}

tERROR TesselRoot::ResolveFunction(void** slot, std::uint32_t moduleId, std::uint32_t functionId, std::uint32_t) {
    if (!slot) return tessel::errPARAMETER_INVALID;
    if (moduleId != tessel::kTextModuleId) return tessel::errNOT_FOUND;
    if (std::find(m_hiddenFunctions.begin(), m_hiddenFunctions.end(), functionId) != m_hiddenFunctions.end())
        return tessel::errNOT_FOUND;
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
    return propertyId == tessel::kPropertyServiceLocator ? static_cast<void*>(m_locator) : nullptr;
}

tERROR TesselRoot::CreateChildObject(tessel::cObject** out, std::uint32_t kind, std::uint32_t, std::uint32_t) {
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = nullptr;
    if (m_failCreateChild) return m_failCreateChild;
    if (kind != tessel::kObjectKindMsgReceiver) return tessel::errPARAMETER_INVALID;
    std::lock_guard lock(m_receiversMutex);
    m_receivers.push_back(std::make_unique<TesselMsgReceiver>());
    *out = m_receivers.back().get();
    return tessel::errOK;
}

TesselStorage* TesselRoot::CreateStorage() {
    m_storages.push_back(std::make_unique<TesselStorage>(*this));
    return m_storages.back().get();
}

tERROR TesselRoot::Deliver(std::uint32_t msgClass, std::uint32_t msgId, std::uintptr_t value1, std::uintptr_t value2,
                           std::uintptr_t receivePoint, void* data, std::uintptr_t size) {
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
