#pragma once
// SettingsImporter and SettingsExporter: thin objects in front of the host's list targets. Each
// method names the vectors of its list kind, hands them with the file path to the target and
// answers the target's result; nothing is converted or checked. Every method answers a result
// code, whatever fails inside it (a missing tracer, memory exhausted): no exception leaves it.
#include <atomic>
#include <cstdint>

#include "module/settings_importer.h"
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
