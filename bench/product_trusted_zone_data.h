#pragma once
// A product trusted zone of n entries, half scan exclusions and half trusted applications, for
// the benchmarks that measure a store holding a large list of a kind they do not request.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "bridge/tessel/records.h"
#include "host/tessel/tessel_task_manager.h"
#include "product/trusted_zone/trusted_zone_records.h"

namespace bench {

inline void SetProductText(cStringObj& target, const std::string& text) {
    if (target.assign(text.c_str(), tessel::cCP_ANSI) != 0) throw std::runtime_error("assign failed");
}

template <class T>
T& AppendProductElement(cVector<T>& list) {
    if (list.emplace_back() != 0) throw std::runtime_error("append failed");
    return list[list.size() - 1];
}

// Replaces the "TrustedZoneTask" profile's settings by a zone of n entries.
inline void FillProductTrustedZone(host::TesselTaskManager& tessel, std::size_t entries) {
    TrustedZoneSettings zone;
    zone.m_threatCategories = 0x3f;
    for (std::size_t i = 0; i < entries / 2; ++i) {
        TrustedZoneExclusion& e = AppendProductElement(zone.m_scanExclusions);
        e.m_enabled = 1;
        e.m_contentFlags = 1;
        SetProductText(e.m_objectMask.m_objectPath, "C:\\data\\folder" + std::to_string(i) + "\\*.tmp");
        SetProductText(e.m_comment, "exclusion " + std::to_string(i));
    }
    for (std::size_t i = 0; i < entries - entries / 2; ++i) {
        TrustedApplication& a = AppendProductElement(zone.m_trustedApplications);
        a.m_enabled = 1;
        a.m_processMatch = 1;
        a.m_exclusionFlags = 16 | 4;
        SetProductText(a.m_filePath, "C:\\Programs\\app" + std::to_string(i) + ".exe");
    }
    if (tessel.SetSettings("TrustedZoneTask", *zone.object()) != 0)
        throw std::runtime_error("cannot fill the trusted zone");
}

}  // namespace bench
