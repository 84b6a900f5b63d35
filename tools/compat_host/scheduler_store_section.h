#pragma once
// What compat-host keeps of the host's scheduler and IOC data service between runs, as sections
// of the profile store file, and the task manager that hands the module the scheduler's access.
//
// "scheduler": {"<profile name>": {"flags": n, "condition": C, "spareCondition": C, "limit": L,
//               "value80": n, "value84": n, "value88": n, "text96": "...", "text144": "...",
//               "userData": "<hex bytes>"}, ...}
// where a condition C is null or {"kind": "<AllOf|Periodic|Once|Daily|Weekly|Monthly|StartedUp|
// Internet|ExtFlag|Trailing>", "flags", "windowStart", "windowEnd", and the kind's own numbers
// ("start", "periodInSeconds"; "repeatInterval", "datetime"; "days", "timeOfDay"; "weekDays",
// "timeOfDay") or, for AllOf, "conditions": [C, ...]}, and a limit L is null or {"head",
// "timeout", "timeoutAgain"}. Every key is required; texts are UTF-8 without a zero character.
// "iocData": {"<profile name>": "<hex bytes>", ...}, the names ASCII.
#include <map>
#include <string>
#include <vector>

#include "bridge/tessel/task_manager.h"
#include "host/meta/meta_info_provider.h"
#include "host/module_services/ioc_data_service.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/zul_scheduler.h"
#include "host/tessel/forwarding_task_manager.h"

namespace compat_host {

// The task manager in front of the profile store's that answers the scheduler access. A task
// that it deletes takes its scheduled task and its IOC data with it, as both belong to the task:
// the store then keeps nothing of it.
class SchedulingTaskManager final : public host::ForwardingTaskManager {
public:
    SchedulingTaskManager(tessel::cTaskManager& inner, host::Scheduler& scheduler,
                          host::module_services::IocDataService& ioc)
        : ForwardingTaskManager(inner), m_scheduler(scheduler), m_ioc(ioc) {}

    tERROR GetSchedulerAccess(void** out) override;
    tERROR DeleteProfile(const char* name, std::uint32_t flags) override;
    tERROR DeleteProfile2(const char* name, std::uint32_t flags) override;

private:
    void ForgetTask(const char* name);

    host::Scheduler& m_scheduler;
    host::module_services::IocDataService& m_ioc;
};

class SchedulerStoreSection final : public host::profile_store::StoreSection {
public:
    // The conditions are made with the provider's descriptors (RegisterSchedulerDescriptors).
    SchedulerStoreSection(host::Scheduler& scheduler, zul::IMetaInfoProvider& provider, zul::IAllocator& allocator)
        : m_scheduler(scheduler), m_provider(provider), m_allocator(allocator) {}
    const char* Key() const override { return "scheduler"; }
    void Read(const Json::Value& value, const std::string& where) override;
    void Take() override { m_scheduler.Replace(std::move(m_read)); }
    Json::Value Write(const std::string& where) const override;

private:
    host::Scheduler& m_scheduler;
    zul::IMetaInfoProvider& m_provider;
    zul::IAllocator& m_allocator;
    std::map<std::string, pex_settings_compatibility::ZulScheduleSettings> m_read;
};

class IocDataStoreSection final : public host::profile_store::StoreSection {
public:
    explicit IocDataStoreSection(host::module_services::IocDataService& service) : m_service(service) {}
    const char* Key() const override { return "iocData"; }
    void Read(const Json::Value& value, const std::string& where) override;
    void Take() override { m_service.Replace(std::move(m_read)); }
    Json::Value Write(const std::string& where) const override;

private:
    host::module_services::IocDataService& m_service;
    std::map<std::u16string, std::vector<std::uint8_t>> m_read;
};

}  // namespace compat_host
