/*
 * Answers service lookups from a map keyed by interface id and service key, with scripted failures
 * tried ahead of that map. The map owns one reference per entry: Register takes it, and
 * Unregister, a replacing Register or the destructor gives it back, while a successful
 * GetInterface takes a further one for its caller. A lookup is counted first, then meets the
 * numbered failure, the failure set for its id and the answer without a pointer, in that order,
 * before the map is searched. Apart from the destructor, the methods here work under one mutex.
 */
#include "host/service_locator.h"

namespace host {

ServiceLocator::~ServiceLocator() {
    for (auto& [key, entry] : m_services) entry.object->Release();
}

zul::result_t ServiceLocator::GetInterface(std::uint32_t iid, std::uint32_t serviceKey, void** out) {
    std::lock_guard lock(m_mutex);
    ++m_lookups[iid];
    ++m_totalLookups;
    // Set to 2, the next lookup leaves 1 and goes on, and the one after reaches 0 and fails. At 0
    // the countdown is off again, so it fires once.
    if (m_failLookupAt != 0 && --m_failLookupAt == 0) return m_failLookupResult;
    // Most locators fail nothing and answer every service: no search for what they hold none of.
    if (!m_failures.empty())
        if (const auto failure = m_failures.find(iid); failure != m_failures.end()) return failure->second;
    if (!m_answersWithoutInterface.empty() && m_answersWithoutInterface.count(iid) != 0) {
        *out = nullptr;
        return zul::sOk;
    }
    const auto it = m_services.find({iid, serviceKey});
    if (it == m_services.end()) return kMissingServiceResult;
    // Taken under the lock, so that an Unregister on another thread cannot drop the last reference
    // between the search and this call.
    it->second.object->AddRef();
    *out = it->second.interfacePointer;
    return zul::sOk;
}

void ServiceLocator::FailLookupNumber(std::uint64_t k, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_failLookupAt = k;
    m_failLookupResult = rc;
}

std::uint64_t ServiceLocator::TotalLookups() const {
    std::lock_guard lock(m_mutex);
    return m_totalLookups;
}

void ServiceLocator::Register(std::uint32_t iid, std::uint32_t serviceKey, zul::IObject* object,
                              void* interfacePointer) {
    // Comes before the old entry's Release below, so registering the same object again cannot drop
    // its last reference.
    object->AddRef();
    std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_services.try_emplace({iid, serviceKey}, Entry{object, interfacePointer});
    if (!inserted) {
        it->second.object->Release();
        it->second = Entry{object, interfacePointer};
    }
}

void ServiceLocator::Unregister(std::uint32_t iid, std::uint32_t serviceKey) {
    std::lock_guard lock(m_mutex);
    const auto it = m_services.find({iid, serviceKey});
    if (it == m_services.end()) return;
    it->second.object->Release();
    m_services.erase(it);
}

void ServiceLocator::FailLookup(std::uint32_t iid, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    if (rc == 0)
        m_failures.erase(iid);
    else
        m_failures[iid] = rc;
}

void ServiceLocator::AnswerWithoutInterface(std::uint32_t iid, bool on) {
    std::lock_guard lock(m_mutex);
    if (on)
        m_answersWithoutInterface.insert(iid);
    else
        m_answersWithoutInterface.erase(iid);
}

std::uint32_t ServiceLocator::LookupCount(std::uint32_t iid) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_lookups.find(iid);
    return it == m_lookups.end() ? 0 : it->second;
}

}  // namespace host
