#pragma once
// The host's service locator: services registered by interface id and service key, with
// failure injection for the paths where a service is missing or its lookup fails.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "host/ref_counted.h"

namespace host {

class ServiceLocator final : public RefCounted<zul::IServiceLocator> {
public:
    // What a lookup of an unregistered service answers.
    static constexpr zul::result_t kMissingServiceResult = zul::eNotFound;

    ServiceLocator() = default;
    ~ServiceLocator() override;

    zul::result_t GetInterface(std::uint32_t iid, std::uint32_t serviceKey, void** out) override;

    // Registers the interface pointer that a lookup of (iid, key) hands out; holds one reference.
    template <class I>
    void Register(I* service, std::uint32_t serviceKey = 0) {
        Register(I::kIid, serviceKey, static_cast<zul::IObject*>(service), static_cast<void*>(service));
    }
    template <class I>
    void Register(std::uint32_t iid, I* service, std::uint32_t serviceKey = 0) {
        Register(iid, serviceKey, static_cast<zul::IObject*>(service), static_cast<void*>(service));
    }
    void Unregister(std::uint32_t iid, std::uint32_t serviceKey = 0);

    // Makes a lookup of iid fail with rc (registered or not) until cleared with 0.
    void FailLookup(std::uint32_t iid, zul::result_t rc);

    // Makes a lookup of iid answer success without handing out a pointer (a faulty host), until
    // cleared with false.
    void AnswerWithoutInterface(std::uint32_t iid, bool on = true);

    // The k-th lookup from now on (1-based, of any id) answers rc; 0 turns it off.
    void FailLookupNumber(std::uint64_t k, zul::result_t rc);
    // Every lookup so far, of any id.
    std::uint64_t TotalLookups() const;

    // How often an id was asked for, to check that a caller asks once or never.
    std::uint32_t LookupCount(std::uint32_t iid) const;

private:
    struct Entry {
        zul::IObject* object;
        void* interfacePointer;
    };
    void Register(std::uint32_t iid, std::uint32_t serviceKey, zul::IObject* object, void* interfacePointer);

    mutable std::mutex m_mutex;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Entry> m_services;
    std::map<std::uint32_t, zul::result_t> m_failures;
    std::set<std::uint32_t> m_answersWithoutInterface;
    std::map<std::uint32_t, std::uint32_t> m_lookups;
    std::uint64_t m_totalLookups = 0;
    std::uint64_t m_failLookupAt = 0;
    zul::result_t m_failLookupResult = 0;
};

}  // namespace host
