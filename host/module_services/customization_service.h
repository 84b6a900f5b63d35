#pragma once
// The host's optional customisation service, as this stand-in gives it: it agrees to every apply
// unless told to refuse (every apply, or the applies of one settings id, with a chosen result),
// leaves the lists as they are unless a test hands it an adjustment, and keeps the order of the
// calls it received. Calls may come from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/ref_counted.h"
#include "host_contract/host_service_interfaces.h"

namespace host::module_services {

class SettingsCompatibilityCustomization final
    : public RefCounted<pex_settings_compatibility::ISettingsCompatibilityCustomization> {
public:
    using SettingsType = pex_settings_compatibility::SettingsType;
    using SupportedSettings = zul::types::vector_t<pex_settings_compatibility::SupportedSettingsEntry>;
    using TaskList = zul::types::vector_t<pex_settings_compatibility::TaskInfo>;
    using SupportedSettingsAdjustment = std::function<zul::result_t(SupportedSettings&, SettingsType)>;
    using TaskListAdjustment = std::function<zul::result_t(TaskList&)>;

    enum class Hook { CheckApplySettings, CheckApplyTaskSettings, AdjustCurrentTaskList, AdjustSupportedSettings };
    struct Call {
        Hook hook;
        std::uint32_t settingsId;  // the serid of the settings (0 without a descriptor or for the lists)
        std::uint32_t settingsType;  // for CheckApplySettings and AdjustSupportedSettings
        std::string taskId;          // for CheckApplyTaskSettings
    };

    zul::result_t CheckApplySettings(const zul::anydescrptr_t& settings, SettingsType type) override;
    zul::result_t CheckApplyTaskSettings(const zul::string8_t& taskId, const zul::anydescrptr_t& settings) override;
    zul::result_t AdjustCurrentTaskList(TaskList& tasks) override;
    zul::result_t AdjustSupportedSettings(SupportedSettings& settings, SettingsType type) override;

    // Refusals (0 agrees again).
    void RefuseApplySettings(zul::result_t rc);
    void RefuseApplySettingsOf(std::uint32_t settingsId, zul::result_t rc);
    void RefuseApplyTaskSettings(zul::result_t rc);
    // The list hooks answer rc without touching the list (0 turns it off).
    void FailAdjustCurrentTaskList(zul::result_t rc);
    void FailAdjustSupportedSettings(zul::result_t rc);
    // What the list hooks do to the lists (nothing when empty); their result is the hook's.
    void SetSupportedSettingsAdjustment(SupportedSettingsAdjustment adjustment);
    void SetTaskListAdjustment(TaskListAdjustment adjustment);

    std::vector<Call> Calls() const;

private:
    mutable std::mutex m_mutex;
    zul::result_t m_refuseApply = 0;
    std::map<std::uint32_t, zul::result_t> m_refuseApplyOf;
    zul::result_t m_refuseApplyTask = 0;
    zul::result_t m_failTaskList = 0;
    zul::result_t m_failSupportedSettings = 0;
    SupportedSettingsAdjustment m_supportedSettingsAdjustment;
    TaskListAdjustment m_taskListAdjustment;
    std::vector<Call> m_calls;
};

}  // namespace host::module_services
