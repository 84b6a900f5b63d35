#pragma once
// Moving lists of compatible structures between the product and a file: the importer and
// exporter that the host creates, and the host's list targets behind them, which own the file
// format. Operations sit in the slots of their tables after the three counting ones;
// destructors are protected and not virtual.
#include <cstddef>
#include <cstdint>

#include "schema/gen/schema/device_control.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "schema/gen/schema/network_protection.h"
#include "schema/gen/schema/trusted_zone.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace compatibility_layer {

// One list handed to a host target: the caller's vector (filled by the importer target, read by
// the exporter target) and the structure id of its elements.
struct ListVectorRef {
    void* vector;  // a zul::types::vector_t of the structures of serid
    std::uint32_t serid;
};
static_assert(offsetof(ListVectorRef, vector) == 0);
static_assert(offsetof(ListVectorRef, serid) == 8);
static_assert(sizeof(ListVectorRef) == 16);

using ListVectorRefs = zul::types::vector_t<ListVectorRef>;

namespace lists {
namespace ps = pex_settings_compatibility;
using ScanExclusions = zul::types::vector_t<ps::ExclusionsSettings::ScanExclusionSettings>;
using TrustedApplications = zul::types::vector_t<ps::ExclusionsSettings::TrustedApplicationSettings>;
using ExclusionGroups = zul::types::vector_t<ps::ExclusionsSettings::ExclusionGroup>;
using TrustedDevices = zul::types::vector_t<ps::DeviceControl::TrustedDevice>;
using AacExclusions = zul::types::vector_t<ps::AdaptiveAnomaliesControl::HeuristicGroup>;
using MonitorRules = zul::types::vector_t<ps::SystemIntegrityMonitor::FileAndRegistryMonitorRule>;
}  // namespace lists

// What ISettingsImporter and ISettingsExporter answer besides their own ids.
inline constexpr std::uint32_t kBaseObjectIid = 0x80077a33u;

class ISettingsImporter : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x854e381bu;
    // 3 to 7: the host target fills the vectors from the file; the result is the target's.
    virtual zul::result_t ImportScanExclusions(const zul::string16_t& filePath, lists::ScanExclusions& exclusions,
                                               lists::ExclusionGroups& groups) = 0;
    virtual zul::result_t ImportTrustedApplications(const zul::string16_t& filePath,
                                                    lists::TrustedApplications& applications,
                                                    lists::ExclusionGroups& groups) = 0;
    virtual zul::result_t ImportTrustedDevices(const zul::string16_t& filePath, lists::TrustedDevices& devices) = 0;
    virtual zul::result_t ImportAACExclusions(const zul::string16_t& filePath, lists::AacExclusions& exclusions) = 0;
    virtual zul::result_t ImportFileAndRegistryMonitorRules(const zul::string16_t& filePath,
                                                            lists::MonitorRules& rules) = 0;

protected:
    ~ISettingsImporter() = default;
};

class ISettingsExporter : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0xe7079e3du;
    // 3 to 7: the host target writes the vectors to the file; they are never changed.
    virtual zul::result_t ExportScanExclusions(const zul::string16_t& filePath, const lists::ScanExclusions& exclusions,
                                               const lists::ExclusionGroups& groups) = 0;
    virtual zul::result_t ExportTrustedApplications(const zul::string16_t& filePath,
                                                    const lists::TrustedApplications& applications,
                                                    const lists::ExclusionGroups& groups) = 0;
    virtual zul::result_t ExportTrustedDevices(const zul::string16_t& filePath, const lists::TrustedDevices& devices) = 0;
    virtual zul::result_t ExportAACExclusions(const zul::string16_t& filePath,
                                              const lists::AacExclusions& exclusions) = 0;
    virtual zul::result_t ExportFileAndRegistryMonitorRules(const zul::string16_t& filePath,
                                                            const lists::MonitorRules& rules) = 0;

protected:
    ~ISettingsExporter() = default;
};

// The host's list importer target.
class ISettingsListsImporter : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0xac33b85bu;
    // 3: not used by the library.
    virtual zul::result_t ReservedOperation() = 0;
    // 4: the list comes by value: the target gets a copy of its own, destroyed after the call.
    virtual zul::result_t ImportLists(const zul::string16_t& filePath, ListVectorRefs vectors) = 0;

protected:
    ~ISettingsListsImporter() = default;
};

// The host's list exporter target.
class ISettingsListsExporter : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0xce7a1e7du;
    // 3: not used by the library.
    virtual zul::result_t ReservedOperation() = 0;
    // 4
    virtual zul::result_t ExportLists(const zul::string16_t& filePath, const ListVectorRefs& vectors) = 0;

protected:
    ~ISettingsListsExporter() = default;
};

}  // namespace compatibility_layer
