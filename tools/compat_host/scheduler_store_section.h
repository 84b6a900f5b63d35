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

namespace compat_host {

// The task manager in front of the profile store's that answers the scheduler access.
class SchedulingTaskManager final : public tessel::cTaskManager {
public:
    SchedulingTaskManager(tessel::cTaskManager& inner, host::Scheduler& scheduler)
        : m_inner(inner), m_scheduler(scheduler) {}

    tERROR GetSchedulerAccess(void** out) override;
    tERROR SetProfileInfo(const char* n, const zul::SerializableObject* r, std::uint32_t a, std::uint32_t f) override {
        return m_inner.SetProfileInfo(n, r, a, f);
    }
    tERROR SendMsg(std::uint32_t c, std::uint32_t id, tessel::cObject* ctx, void* data, std::uint32_t size) override {
        return m_inner.SendMsg(c, id, ctx, data, size);
    }
    tERROR FlushProfiles(const char* r) override { return m_inner.FlushProfiles(r); }
    tERROR GetProfileInfo(const char* n, zul::SerializableObject* r) override { return m_inner.GetProfileInfo(n, r); }
    tERROR CreateProfile(const char* r, zul::SerializableObject* p, std::uint32_t a, std::uint32_t b) override {
        return m_inner.CreateProfile(r, p, a, b);
    }
    tERROR GetProfileStorage(const char* n, std::uint32_t r, tessel::cStorage** out, std::uint32_t r2) override {
        return m_inner.GetProfileStorage(n, r, out, r2);
    }
    tERROR DeleteProfile(const char* n, std::uint32_t f) override { return m_inner.DeleteProfile(n, f); }
    tERROR SetProfileEnabled(const char* n, std::uint32_t e, void* a, void* b) override {
        return m_inner.SetProfileEnabled(n, e, a, b);
    }
    tERROR RequestProfileState(const char* n, std::uint32_t s, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c) override {
        return m_inner.RequestProfileState(n, s, a, b, c);
    }
    tERROR GetSettingsByLevel(const char* n, std::uint32_t l, std::uint32_t r, zul::SerializableObject* d) override {
        return m_inner.GetSettingsByLevel(n, l, r, d);
    }
    tERROR GetProfileConfigurations(tessel::cProfileConfigurations** out) override {
        return m_inner.GetProfileConfigurations(out);
    }
    tERROR GetTaskInfo(std::uint32_t id, zul::SerializableObject* p) override { return m_inner.GetTaskInfo(id, p); }
    tERROR FindTaskType(const char* t, std::uint64_t* out) override { return m_inner.FindTaskType(t, out); }
    tERROR DeleteProfile2(const char* n, std::uint32_t f) override { return m_inner.DeleteProfile2(n, f); }

private:
    tessel::cTaskManager& m_inner;
    host::Scheduler& m_scheduler;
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
