#pragma once
// SettingsCompatibilityFacadeImpl: where the host (and the adapter) read and write settings in
// the compatible schema. It owns no settings: each call creates the settings manager of the
// request's settings type, checks that the kind is supported and installed, opens the product's
// profiles through a profile store of its own and lets the manager run the kind's converter;
// after a successful apply the store writes the touched profiles back. Every operation traces
// its begin and end and answers a result code; no exception leaves it.
//
// The task operations (slots 9 to 18) name a task by its task id, the task manager's id or its
// profile name; they are defined in facade_task_methods.cpp.
#include <cstdint>
#include <optional>

#include "bridge/tessel/task_manager.h"
#include "manager/settings_manager.h"
#include "manager/settings_manager_provider.h"
#include "module/localized_text.h"
#include "zul/object.h"
#include "zul/settings_compatibility_facade.h"

namespace pex_settings_compatibility {

class SettingsCompatibilityFacadeImpl final
    : public zul::object_impl_t<SettingsCompatibilityFacadeImpl, ISettingsCompatibilityFacade> {
public:
    // Takes over both references; the caller holds the one reference to the facade. Throws when
    // the host's task manager cannot be had (zul::CheckResultFailedException, or
    // zul::CheckFailedException for a null one), when the localisation service is missing
    // (zul::GetInterfaceException), and zul::bad_alloc; nothing is left behind then.
    static zul::interface_ptr_t<ISettingsCompatibilityFacade> Create(
        zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator,
        zul::interface_ptr_t<ISettingsManagerProvider>&& provider);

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

private:
    friend class zul::object_impl_t<SettingsCompatibilityFacadeImpl, ISettingsCompatibilityFacade>;
    SettingsCompatibilityFacadeImpl(zul::interface_ptr_t<zul::IServiceLocator>&& serviceLocator,
                                    zul::interface_ptr_t<zul::ITracer>&& tracer, tessel::cTaskManager* tm,
                                    LocalizedNames&& localizedNames,
                                    zul::interface_ptr_t<ISettingsManagerProvider>&& provider);
    ~SettingsCompatibilityFacadeImpl();

    zul::IServiceLocator* ServiceLocator() const { return m_serviceLocator.raw(); }
    zul::ITracer* Tracer() const { return m_tracer ? m_tracer.raw() : nullptr; }
    SettingsManagerPtr CreateManager(SettingsType type) const;
    // The product's profile tree as the task manager reports it; line is the failing check's.
    void ReadProfileTree(cTmProfileTree& tree, std::int32_t line) const;
    // The security level an apply of settings writes with: 3, except for the user interface's
    // applies of the anti-virus and scan kinds, which need the level their values match.
    std::uint32_t ApplyLevel(const zul::anydescrptr_t& settings, SettingsType type) const;
    // The kept profiles of every kind of type, which a request's store admits, when settingsId is
    // decided supported from its own profiles alone (see supported_settings_kind_check.h); null
    // when the full check must run. Throws nothing.
    std::shared_ptr<const KeptProfileSet> ProfilesIfKindSupportedAlone(SettingsManager& manager,
                                                                      std::uint32_t settingsId,
                                                                      SettingsType type) const;
    // The entry as JSON for traces; empty when it cannot be dumped (the reason is traced).
    zul::string8_t DumpEntry(const SupportedSettingsEntry& entry) const;

    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
    tessel::cTaskManager* m_tm;  // the host's; not counted
    LocalizedNames m_localizedNames;
    zul::interface_ptr_t<ISettingsManagerProvider> m_provider;
};

}  // namespace pex_settings_compatibility
