#pragma once
// The facade as a deployment with the customisation service sees it: the service may refuse an
// apply (its failure code is returned and nothing is applied) and may trim or change the lists
// that the facade reports. Every other operation is the wrapped facade's, unchanged. The wrapped
// facade's own support check still uses its untrimmed list, so a kind hidden from the host's list
// is still served when the wrapped facade supports it.
#include "host_contract/host_service_interfaces.h"
#include "zul/object.h"
#include "zul/settings_compatibility_facade.h"

namespace pex_settings_compatibility {

class SettingsCompatibilityFacadeQmrCustomize final
    : public zul::object_impl_t<SettingsCompatibilityFacadeQmrCustomize, ISettingsCompatibilityFacade> {
public:
    // Takes over the three references; the caller holds the one reference to the wrapper. A null
    // facade or service is reported once ("m_p") and the operations that need it fail.
    // zul::bad_alloc when memory runs out (the references are released then).
    static zul::interface_ptr_t<ISettingsCompatibilityFacade> Create(
        zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator,
        zul::interface_ptr_t<ISettingsCompatibilityFacade>&& facade,
        zul::interface_ptr_t<ISettingsCompatibilityCustomization>&& customization);

    zul::result_t GetSupportedSettings(zul::types::vector_t<SupportedSettingsEntry>& out, SettingsType type) override;
    zul::result_t GetSupportedSettingsDescription(std::uint32_t settingsId, SettingsType type,
                                                  zul::string16_t& out) override;
    zul::result_t GetSettings(std::uint32_t settingsId, zul::anydescrptr_t& out, SettingsType type) override;
    zul::result_t GetSettingsInfo(std::uint32_t settingsId, SupportedSettingsEntry& out, SettingsType type) override;
    zul::result_t ApplySettings(const zul::anydescrptr_t& settings, SettingsType type) override;
    zul::result_t DeletePolicyProfile(const zul::string8_t& profileType) override;
    zul::result_t GetTaskSettings(const zul::string8_t& taskId, zul::anydescrptr_t& out) override;
    zul::result_t ApplyTaskSettings(const zul::string8_t& taskId, const zul::anydescrptr_t& settings) override;
    zul::result_t GetCurrentTaskList(zul::types::vector_t<TaskInfo>& out) override;
    zul::result_t GetTaskInfo(const zul::string8_t& taskId, TaskInfo& out, bool withProgress) override;
    zul::result_t GetTaskInfoById(std::int32_t taskManagerId, TaskInfo& out) override;
    zul::result_t GetTaskInfoByRuntimeId(std::int32_t taskManagerId, TaskInfo& out,
                                         zul::anydescrptr_t& statistics) override;
    zul::result_t GetTaskInfoByProfileName(const zul::string8_t& profileName, TaskInfo& out) override;
    zul::result_t DeleteTask(const zul::string8_t& taskId) override;
    zul::result_t GetTaskStatistics(const zul::string8_t& profileName, zul::anydescrptr_t& out) override;
    zul::result_t IsSupportedTaskStatistics(const zul::string8_t& profileName, bool* out) override;
    zul::result_t Reserved19() override;

private:
    friend class zul::object_impl_t<SettingsCompatibilityFacadeQmrCustomize, ISettingsCompatibilityFacade>;
    SettingsCompatibilityFacadeQmrCustomize(zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator,
                                            zul::interface_ptr_t<zul::ITracer>&& tracer,
                                            zul::interface_ptr_t<ISettingsCompatibilityFacade>&& facade,
                                            zul::interface_ptr_t<ISettingsCompatibilityCustomization>&& customization);
    ~SettingsCompatibilityFacadeQmrCustomize();

    // The wrapped facade, or null after the one report.
    ISettingsCompatibilityFacade* Facade() const;
    ISettingsCompatibilityCustomization* Customization() const;

    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
    zul::interface_ptr_t<ISettingsCompatibilityFacade> m_facade;
    zul::interface_ptr_t<ISettingsCompatibilityCustomization> m_customization;
};

}  // namespace pex_settings_compatibility
