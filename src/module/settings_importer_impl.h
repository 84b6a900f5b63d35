#pragma once
// SettingsImporter: a thin object in front of the host's list importer target. Each method names
// the vectors of its list kind, hands them with the file path to the target and answers the
// target's result; nothing is converted or checked. Every method answers a result code, whatever
// fails inside it (a missing tracer, memory exhausted): no exception leaves it.
#include <atomic>
#include <cstdint>

#include "host_contract/settings_importer.h"
#include "zul/object.h"

namespace compatibility_layer {

class SettingsImporter final : public zul::object_impl_t<SettingsImporter, ISettingsImporter> {
public:
    // One reference for the caller; zul::bad_alloc when the heap has no room.
    static zul::interface_ptr_t<ISettingsImporter> Create(zul::IServiceLocator* serviceLocator);

    zul::result_t QueryInterface(std::uint32_t iid, void** out) override;

    zul::result_t ImportScanExclusions(const zul::string16_t& filePath, lists::ScanExclusions& exclusions,
                                       lists::ExclusionGroups& groups) override;
    zul::result_t ImportTrustedApplications(const zul::string16_t& filePath, lists::TrustedApplications& applications,
                                            lists::ExclusionGroups& groups) override;
    zul::result_t ImportTrustedDevices(const zul::string16_t& filePath, lists::TrustedDevices& devices) override;
    zul::result_t ImportAACExclusions(const zul::string16_t& filePath, lists::AacExclusions& exclusions) override;
    zul::result_t ImportFileAndRegistryMonitorRules(const zul::string16_t& filePath,
                                                    lists::MonitorRules& rules) override;

    static std::uint32_t LiveObjects();

private:
    friend class zul::object_impl_t<SettingsImporter, ISettingsImporter>;
    explicit SettingsImporter(zul::IServiceLocator* serviceLocator);
    ~SettingsImporter();

    zul::result_t Import(const char* method, const zul::string16_t& filePath, const ListVectorRef* lists,
                         std::size_t count) noexcept;

    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
};

}  // namespace compatibility_layer
