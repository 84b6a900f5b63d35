#pragma once
// The host's scheduler, in memory: scheduled tasks by profile name with their scheduler settings,
// reached through a task manager that answers only the scheduler access; the task option
// service; and the descriptors of the condition structures. Failure injection: the scheduler
// access missing or failing, a task lookup, read or update failing, a condition kind that the
// scheduler refuses (the update then completes with a failure and keeps the old schedule).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/tessel/task_manager.h"
#include "host_contract/zul_scheduler.h"
#include "host/meta/meta_info_provider.h"
#include "host/ref_counted.h"

namespace host {

class Scheduler final : public RefCounted<pex_settings_compatibility::ISchedulerAccess> {
public:
    // What an update answers when a refused condition kind is in the new settings.
    static constexpr zul::result_t kRefusedCondition = zul::eInvalidArgument;

    void AddTask(const std::string& name, const pex_settings_compatibility::ZulScheduleSettings& settings = {});
    // The settings the task holds now, or nothing for an unknown task.
    std::optional<pex_settings_compatibility::ZulScheduleSettings> Settings(const std::string& name) const;
    std::uint32_t UpdateCount() const;
    // Every task with its settings, by name; Replace puts tasks in place of all the scheduler held.
    std::map<std::string, pex_settings_compatibility::ZulScheduleSettings> Tasks() const;
    void Replace(std::map<std::string, pex_settings_compatibility::ZulScheduleSettings> tasks);

    void FailFind(zul::result_t rc) { m_failFind = rc; }
    void FailRead(zul::result_t rc) { m_failRead = rc; }
    void FailUpdate(zul::result_t rc) { m_failUpdate = rc; }
    void RefuseCondition(std::uint32_t serid) { m_refused.push_back(serid); }

    zul::result_t FindTask(const char* profileName, pex_settings_compatibility::IScheduledTask** out) override;

    // Used by the scheduled tasks.
    zul::result_t Read(const std::string& name, pex_settings_compatibility::TaskSchedulerConfiguration* out);
    zul::result_t Update(const std::string& name, pex_settings_compatibility::IZulScheduleModifier* modifier);

private:
    bool Refuses(const zul::anydescrptr_t& condition) const;

    mutable std::mutex m_mutex;
    std::map<std::string, pex_settings_compatibility::ZulScheduleSettings> m_tasks;
    std::vector<std::uint32_t> m_refused;
    zul::result_t m_failFind = 0;
    zul::result_t m_failRead = 0;
    zul::result_t m_failUpdate = 0;
    std::uint32_t m_updates = 0;
};

// A task manager that answers the scheduler access and nothing else.
class SchedulerTaskManager final : public tessel::cTaskManager {
public:
    explicit SchedulerTaskManager(Scheduler* scheduler) : m_scheduler(scheduler) {}
    // Makes the access answer rc (a missing scheduler with kNotFound).
    void Fail(tERROR rc) { m_fail = rc; }

    tERROR GetSchedulerAccess(void** out) override;

    tERROR SendMsg(std::uint32_t, std::uint32_t, tessel::cObject*, void*, std::uint32_t) override { return kNotCalled; }
    tERROR FlushProfiles(const char*) override { return kNotCalled; }
    tERROR GetProfileInfo(const char*, zul::SerializableObject*) override { return kNotCalled; }
    tERROR SetProfileInfo(const char*, const zul::SerializableObject*, std::uint32_t, std::uint32_t) override {
        return kNotCalled;
    }
    tERROR CreateProfile(const char*, zul::SerializableObject*, std::uint32_t, std::uint32_t) override {
        return kNotCalled;
    }
    tERROR GetProfileStorage(const char*, std::uint32_t, tessel::cStorage**, std::uint32_t) override {
        return kNotCalled;
    }
    tERROR DeleteProfile(const char*, std::uint32_t) override { return kNotCalled; }
    tERROR SetProfileEnabled(const char*, std::uint32_t, void*, void*) override { return kNotCalled; }
    tERROR RequestProfileState(const char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        return kNotCalled;
    }
    tERROR GetSettingsByLevel(const char*, std::uint32_t, std::uint32_t, zul::SerializableObject*) override {
        return kNotCalled;
    }
    tERROR GetProfileConfigurations(tessel::cProfileConfigurations**) override { return kNotCalled; }
    tERROR GetTaskInfo(std::uint32_t, zul::SerializableObject*) override { return kNotCalled; }
    tERROR FindTaskType(const char*, std::uint64_t*) override { return kNotCalled; }
    tERROR DeleteProfile2(const char*, std::uint32_t) override { return kNotCalled; }

private:
    Scheduler* m_scheduler;  // null: no scheduler
    tERROR m_fail = 0;
};

class TaskOptionService final : public RefCounted<pex_settings_compatibility::ITaskOptionService> {
public:
    struct Call {
        std::string profileName;
        std::optional<bool> flag;
    };
    zul::result_t SetTaskOption(const char* profileName, const bool* flag) override;
    void Fail(zul::result_t rc) { m_fail = rc; }
    std::vector<Call> Calls() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    zul::result_t m_fail = 0;
};

// The condition structures and the schedule's user data, as the host describes them.
void RegisterSchedulerDescriptors(MetaInfoProvider& provider);

}  // namespace host
