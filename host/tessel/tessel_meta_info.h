#pragma once
// A small meta-info provider of the host: the descriptors the root object does not hold, by
// serid, for the lookups that fall back from the root to the newer framework's meta-info.
#include <cstdint>
#include <map>
#include <mutex>

#include "host/ref_counted.h"
#include "meta/descriptors.h"

namespace host {

class TesselMetaInfoProvider final : public RefCounted<zul::IMetaInfoProvider> {
public:
    // Not found: 0x80000076 (meta-info not found), no descriptor written.
    zul::result_t FindDescriptor(std::uint32_t serid, const zul::StructDescriptor** out) override {
        std::lock_guard lock(m_mutex);
        ++m_lookups;
        if (!out) return zul::eInvalidArgument;
        if (m_fail) return m_fail;
        const auto it = m_descriptors.find(serid);
        if (it == m_descriptors.end()) return zul::eMetaInfoNotFound;
        *out = it->second;
        return zul::sOk;
    }

    void Register(const zul::StructDescriptor* descriptor) {
        std::lock_guard lock(m_mutex);
        m_descriptors[descriptor->Serid()] = descriptor;
    }
    // Every lookup answers rc until cleared with 0.
    void FailLookups(zul::result_t rc) { m_fail = rc; }
    std::uint32_t Lookups() const { return m_lookups; }

private:
    std::mutex m_mutex;
    std::map<std::uint32_t, const zul::StructDescriptor*> m_descriptors;
    zul::result_t m_fail = 0;
    std::uint32_t m_lookups = 0;
};

}  // namespace host
