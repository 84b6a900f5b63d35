#pragma once
// SettingsExporter: a thin object in front of the host's list exporter target. Each method names
// the vectors of its list kind, hands them with the file path to the target and answers the
// target's result; the vectors are never changed. Every method answers a result code, whatever
// fails inside it: no exception leaves it.
#include <atomic>
#include <cstdint>

#include "host_contract/settings_importer.h"
#include "zul/object.h"

namespace compatibility_layer {

class SettingsExporter final : public zul::object_impl_t<SettingsExporter, ISettingsExporter> {
public:
    static zul::interface_ptr_t<ISettingsExporter> Create(zul::IServiceLocator* serviceLocator);

    zul::result_t QueryInterface(std::uint32_t iid, void** out) override;

    zul::result_t ExportScanExclusions(const zul::string16_t& filePath, const lists::ScanExclusions& exclusions,
                                       const lists::ExclusionGroups& groups) override;
    zul::result_t ExportTrustedApplications(const zul::string16_t& filePath,
                                            const lists::TrustedApplications& applications,
                                            const lists::ExclusionGroups& groups) override;
    zul::result_t ExportTrustedDevices(const zul::string16_t& filePath, const lists::TrustedDevices& devices) override;
    zul::result_t ExportAACExclusions(const zul::string16_t& filePath, const lists::AacExclusions& exclusions) override;
    zul::result_t ExportFileAndRegistryMonitorRules(const zul::string16_t& filePath,
                                                    const lists::MonitorRules& rules) override;

    static std::uint32_t LiveObjects();

private:
    friend class zul::object_impl_t<SettingsExporter, ISettingsExporter>;
    explicit SettingsExporter(zul::IServiceLocator* serviceLocator);
    ~SettingsExporter();

    zul::result_t Export(const char* method, const zul::string16_t& filePath, std::size_t firstSize,
                         const ListVectorRef* lists, std::size_t count) noexcept;

    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
};

}  // namespace compatibility_layer
