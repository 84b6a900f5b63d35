#pragma once
// The settings compatibility facade as its callers see it: the host, the adapter, and the
// settings-by-level helpers, which find it through the host's service locator. Operations sit in
// the slots of the facade's table; the destructor is protected and not virtual, so the table
// holds exactly these twenty slots. Every operation from slot 3 on returns a result code and
// lets no exception out.
#include <cstdint>

#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

// Defined with the profile store (the source of a request).
enum class SettingsType : std::uint32_t;
// One entry of the supported-settings list, {settings id, dependent profiles}; defined with the
// settings manager, which produces the list.
struct SupportedSettingsEntry;
// The compatible record of one task; defined with the task operations.
struct TaskInfo;

class ISettingsCompatibilityFacade : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x77ed233du;

    // 3: appends the supported kinds of the type, in the settings manager's order.
    virtual zul::result_t GetSupportedSettings(zul::types::vector_t<SupportedSettingsEntry>& out,
                                               SettingsType type) = 0;
    // 4
    virtual zul::result_t GetSupportedSettingsDescription(std::uint32_t settingsId, SettingsType type,
                                                          zul::string16_t& out) = 0;
    // 5: out changes only on success.
    virtual zul::result_t GetSettings(std::uint32_t settingsId, zul::anydescrptr_t& out, SettingsType type) = 0;
    // 6
    virtual zul::result_t GetSettingsInfo(std::uint32_t settingsId, SupportedSettingsEntry& out,
                                          SettingsType type) = 0;
    // 7: the settings id is the serid of the structure's descriptor.
    virtual zul::result_t ApplySettings(const zul::anydescrptr_t& settings, SettingsType type) = 0;
    // 8
    virtual zul::result_t DeletePolicyProfile(const zul::string8_t& profileType) = 0;
    // 9
    virtual zul::result_t GetTaskSettings(const zul::string8_t& taskId, zul::anydescrptr_t& out) = 0;
    // 10
    virtual zul::result_t ApplyTaskSettings(const zul::string8_t& taskId, const zul::anydescrptr_t& settings) = 0;
    // 11: appends to out.
    virtual zul::result_t GetCurrentTaskList(zul::types::vector_t<TaskInfo>& out) = 0;
    // 12
    virtual zul::result_t GetTaskInfo(const zul::string8_t& taskId, TaskInfo& out, bool withProgress) = 0;
    // 13
    virtual zul::result_t GetTaskInfoById(std::int32_t taskManagerId, TaskInfo& out) = 0;
    // 14
    virtual zul::result_t GetTaskInfoByRuntimeId(std::int32_t taskManagerId, TaskInfo& out,
                                                 zul::anydescrptr_t& statistics) = 0;
    // 15
    virtual zul::result_t GetTaskInfoByProfileName(const zul::string8_t& profileName, TaskInfo& out) = 0;
    // 16
    virtual zul::result_t DeleteTask(const zul::string8_t& taskId) = 0;
    // 17
    virtual zul::result_t GetTaskStatistics(const zul::string8_t& profileName, zul::anydescrptr_t& out) = 0;
    // 18
    virtual zul::result_t IsSupportedTaskStatistics(const zul::string8_t& profileName, bool* out) = 0;
    // 19: reserved; answers 0x80000043 whatever it is given.
    virtual zul::result_t Reserved19() { return zul::eNotImplemented; }

protected:
    ~ISettingsCompatibilityFacade() = default;
};

}  // namespace pex_settings_compatibility
