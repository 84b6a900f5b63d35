#pragma once
// The host around one facade over the bundled sample store, for the tests that fail one step of
// an apply: read a kind, change one flag, and apply it again and again while the k-th host
// allocation (the Tessel heap and the framework allocator), the k-th task-manager call, the k-th
// policy call or the k-th service lookup fails, for every k up to what the unfaulted apply
// makes. Every run must end with an error and the store exactly as before, or with success and
// the store exactly as after the unfaulted apply. The store here is the profile store with what
// the host's IOC data service holds, which an IOC-scan task's apply writes before the save.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "host/module_services/ioc_data_service.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/scheduler/zul_scheduler.h"
#include "host/tessel/forwarding_task_manager.h"
#include "host/tessel/tessel_text.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/zul_struct_to_json.h"
#include "policy_host_test.h"

namespace failed_apply {

namespace pex = pex_settings_compatibility;
using pex::SettingsType;

struct KindCase {
    const char* name;
    std::uint32_t serid;  // 0 for a task
    SettingsType type;
    const char* task;  // the task's id, or null
    // The PolicyValue whose boolean the change turns ("a.b"), or null for the first one found.
    const char* flag = nullptr;
    // A PolicyValue whose text the change sets as well ("a.b"), and that text; null for none.
    const char* textAt = nullptr;
    const char* text = nullptr;
    // The profiles the sweep's store is cut down to (CutStore); empty for the whole sample store.
    std::set<std::string> cutTo = {};
};

// A case shows as its name in a test's name and messages.
inline void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

inline std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Turns the first flag value of the structure (a boolean inside a PolicyValue, depth first).
inline bool TurnFirstFlag(Json::Value& value, bool insideValue = false) {
    if (insideValue && value.isBool()) {
        value = !value.asBool();
        return true;
    }
    if (value.isObject()) {
        for (const std::string& key : value.getMemberNames())
            if (TurnFirstFlag(value[key], insideValue || key == "ZRPRSS_Val")) return true;
    } else if (value.isArray()) {
        for (Json::Value& item : value)
            if (TurnFirstFlag(item, insideValue)) return true;
    }
    return false;
}

// The value of the PolicyValue at a member path ("a.b").
inline Json::Value& ValueAt(Json::Value& value, const std::string& path) {
    Json::Value* at = &value;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t dot = std::min(path.find('.', start), path.size());
        at = &(*at)[path.substr(start, dot - start)];
        start = dot + 1;
    }
    return (*at)["ZRPRSS_Val"];
}

// Turns the boolean of the PolicyValue at a member path ("a.b").
inline bool TurnFlagAt(Json::Value& value, const std::string& path) {
    Json::Value& flag = ValueAt(value, path);
    if (!flag.isBool()) return false;
    flag = !flag.asBool();
    return true;
}

// The change a case makes: its flag turned, and its text set where it has one.
inline bool TurnFlag(Json::Value& value, const KindCase& c) {
    if (c.textAt) {
        Json::Value& text = ValueAt(value, c.textAt);
        if (!text.isString() || text.asString() == c.text) return false;
        text = c.text;
    }
    return c.flag ? TurnFlagAt(value, c.flag) : TurnFirstFlag(value);
}

// Keeps of the profile tree below profile the profiles named in names and those above them;
// true when profile itself stays.
inline bool KeepProfiles(Json::Value& profile, const std::set<std::string>& names) {
    const bool named = names.count(profile.get("m_name", "").asString()) != 0;
    if (!profile.isMember("m_childProfiles")) return named;
    Json::Value& children = profile["m_childProfiles"]["m_children"];
    Json::Value kept(Json::arrayValue);
    for (Json::Value& child : children)
        if (KeepProfiles(child["value"], names)) kept.append(child);
    children = kept;
    return named || !kept.empty();
}

// A store cut down to the named profiles (with the profiles above them) and the policies of the
// named types. Every faulted run formats the store, and the whole sample store takes twenty
// times as long; what the cut leaves out cannot change unseen, as a write to a profile that is
// not there fails the unfaulted apply and a policy written shows in the store.
inline std::string CutStore(const std::string& text, const std::set<std::string>& profiles,
                            const std::set<std::string>& policyTypes) {
    Json::Value sample = compat_host_test::ParseJson(text);
    KeepProfiles(sample["profiles"], profiles);
    Json::Value kept(Json::objectValue);
    for (const std::string& type : policyTypes)
        if (sample["policies"].isMember(type)) kept[type] = sample["policies"][type];
    sample["policies"] = kept;
    return Write(sample);
}

// Where two store texts part, a few lines of each from there (a whole store is too long to show).
inline std::string FirstDifference(const std::string& actual, const std::string& expected) {
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    const std::size_t line = std::count(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    const std::size_t start = actual.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return "the store differs from line " + std::to_string(line) + ":\n  is:        " +
           actual.substr(from, 400) + "\n  should be: " + expected.substr(std::min(from, expected.size()), 400);
}

// The task manager in front of the policies that also hands out the host's scheduler, which
// keeps the schedules of the IOC-scan tasks.
class SchedulingTaskManager final : public host::ForwardingTaskManager {
public:
    SchedulingTaskManager(tessel::cTaskManager& inner, host::Scheduler& scheduler)
        : ForwardingTaskManager(inner), m_scheduler(scheduler) {}
    tERROR GetSchedulerAccess(void** out) override {
        m_scheduler.AddRef();
        *out = static_cast<pex::ISchedulerAccess*>(&m_scheduler);
        return 0;
    }

private:
    host::Scheduler& m_scheduler;
};

class FailedApplyFixture : public e2e::PolicyHostTest {
protected:
    host::profile_store::ProfileStore store;
    host::Ref<host::Scheduler> scheduler = host::MakeRef<host::Scheduler>();
    SchedulingTaskManager scheduling{policies, *scheduler};
    host::Ref<host::storage::TaskManagerProvider> schedulingProvider =
        host::MakeRef<host::storage::TaskManagerProvider>(&scheduling);
    host::Ref<host::module_services::IocDataService> ioc = host::MakeRef<host::module_services::IocDataService>();

    void SetUp() override {
        RegisterTaskDescriptors();
        host::RegisterSchedulerDescriptors(*meta);
        host::RegisterTrustedZoneRecords(root);
        locator->Unregister(ITaskManagerProvider::kIid);
        locator->Register<ITaskManagerProvider>(schedulingProvider.get());
        locator->Register<pex::IIocDataService>(ioc.get());
        store.LoadText(StoreText(), tm, compat_host_test::BundledSampleStore().string(), &policies);
        ScheduleIocScanTasks(tm.Root());
        facade = CreateFacade();
        ASSERT_NE(facade, nullptr);
    }

    // The text of the store the facade works on: the bundled sample store.
    virtual std::string StoreText() { return compat_host_test::ReadFile(compat_host_test::BundledSampleStore()); }

    // The profile store and, after it, what the IOC data service holds.
    std::string Store() {
        std::string text = store.Format(tm, &policies);
        for (const auto& [name, data] : ioc->All()) {
            text += "\nIOC data of " + std::string(name.begin(), name.end()) + ":";
            for (const std::uint8_t byte : data) text += " " + std::to_string(byte);
        }
        return text;
    }

    // The scheduler holds a task for every IOC-scan task profile, as the host's does.
    void ScheduleIocScanTasks(const cTmProfileTree& tree) {
        for (std::uint32_t i = 0; i < tree.ChildCount(); ++i) {
            const cTmProfileTree* child = tree.Child(i);
            if (!child) continue;
            ScheduleIocScanTasks(*child);
            if (host::tessel_text::ToUtf8(child->m_profile.m_base.m_componentType) == "iocscan")
                scheduler->AddTask(host::tessel_text::ToUtf8(child->m_profile.m_base.m_name));
        }
    }

    Json::Value Read(const KindCase& c) {
        zul::anydescrptr_t out;
        const zul::result_t rc = c.task ? facade->GetTaskSettings(c.task, out) : facade->GetSettings(c.serid, out, c.type);
        EXPECT_EQ(rc, 0u);
        const zul::string8_t text = meta::helpers::ToJson(Locator(), out);
        m_serid = out.GetSerId();
        return compat_host_test::ParseJson(std::string(text.data(), text.size()));
    }
    zul::anydescrptr_t Settings(const Json::Value& json) {
        zul::anydescrptr_t in(meta->Peek(m_serid), allocator.get());
        EXPECT_EQ(serializer->Deserialize(Write(json), in), 0u);
        return in;
    }
    zul::result_t Apply(const KindCase& c, const zul::anydescrptr_t& settings) {
        return c.task ? facade->ApplyTaskSettings(c.task, settings) : facade->ApplySettings(settings, c.type);
    }

    // The faults one run arms: the Tessel heap, the framework allocator, the task manager, the
    // policies the host keeps in front of it, the service locator.
    static constexpr const char* kFaults[] = {"Tessel heap allocation", "framework allocation", "task-manager call",
                                              "policy call", "service lookup"};
    static constexpr std::size_t kFaultCount = sizeof(kFaults) / sizeof(kFaults[0]);
    std::uint64_t Made(std::size_t fault) {
        switch (fault) {
            case 0:
                return root.AllocationCount();
            case 1:
                return allocator->AllocCount();
            case 2:
                return tm.TotalCalls();
            case 3:
                return policies.PolicyCalls();
            default:
                return locator->TotalLookups();
        }
    }
    void Arm(std::size_t fault, std::uint64_t k) {
        switch (fault) {
            case 0:
                root.FailAllocationNumber(k);
                return;
            case 1:
                allocator->FailAllocationNumber(k);
                return;
            case 2:
                tm.FailCallNumber(k, tessel::errUNEXPECTED);
                return;
            case 3:
                policies.FailPolicyCallNumber(k, tessel::errUNEXPECTED);
                return;
            default:
                locator->FailLookupNumber(k, zul::eUnexpected);
                return;
        }
    }

    // The calls through which the store can change; a run that made none left it as it was, and
    // is not formatted again (formatting the whole store is what makes these tests slow).
    std::uint64_t Writes() const {
        using C = host::TesselTaskManager::Call;
        std::uint64_t n = policies.PolicyWrites() + ioc->PutCount();
        for (C call : {C::SetProfileInfo, C::CreateProfile, C::DeleteProfile, C::DeleteProfile2, C::SetProfileEnabled,
                       C::RequestProfileState, C::GetProfileStorage})
            n += tm.CallCount(call);
        return n;
    }

    // What one sweep needs besides the kind.
    struct Sweep {
        zul::anydescrptr_t change;
        std::string before;  // the store before the change
        // Puts the store back as before after the change was applied.
        std::function<void()> reset;
        // The store in the form two applies of the same settings are compared in: by default as it
        // stands; without what every save writes anew, where a kind has such a field (the reset
        // then writes it anew too, and the store it leaves is the one a failed run must keep).
        std::function<std::string(const std::string&)> comparable = [](const std::string& s) { return s; };
        // Whether every run must leave the Tessel heap as it found it. Not where the reset deletes
        // a profile: the stand-in's root keeps a deleted profile's storage, records and all, until
        // it goes itself.
        bool sameBlocks = true;
    };

    // Applies the change once unfaulted, then once per fault and k; the store must end exactly
    // as before or exactly as after that first apply.
    void RunSweep(const KindCase& c, const Sweep& sweep) {
        std::string before = sweep.before;
        const auto reset = [&] {
            sweep.reset();
            const std::string now = Store();
            ASSERT_TRUE(sweep.comparable(now) == sweep.comparable(before))
                << "the store does not go back as before; " << FirstDifference(now, before);
            before = now;
        };
        std::uint64_t made[kFaultCount];
        for (std::size_t i = 0; i < kFaultCount; ++i) made[i] = Made(i);
        ASSERT_EQ(Apply(c, sweep.change), 0u);
        for (std::size_t i = 0; i < kFaultCount; ++i) made[i] = Made(i) - made[i];
        const std::string after = sweep.comparable(Store());
        ASSERT_NE(after, sweep.comparable(before)) << "the change does not reach the store";
        reset();
        if (HasFatalFailure()) return;

        for (std::size_t i = 0; i < kFaultCount; ++i) {
            const char* fault = kFaults[i];
            int failures = 0;
            for (std::uint64_t k = 1; k <= made[i]; ++k) {
                const std::size_t liveBefore = root.LiveBlocks();
                const std::uint64_t writesBefore = Writes();
                Arm(i, k);
                const zul::result_t rc = Apply(c, sweep.change);
                Arm(i, 0);
                const std::string now = rc != 0u && Writes() == writesBefore ? before : Store();
                if (rc != 0u) {
                    ++failures;
                    EXPECT_TRUE(now == before) << fault << " " << k << " failed the apply with 0x" << std::hex << rc
                                               << " and changed the store; " << FirstDifference(now, before);
                } else {
                    const std::string comparable = sweep.comparable(now);
                    EXPECT_TRUE(comparable == after) << fault << " " << k << ": the apply succeeded with other data; "
                                                     << FirstDifference(comparable, after);
                    reset();
                }
                if (sweep.sameBlocks) {
                    EXPECT_EQ(root.LiveBlocks(), liveBefore) << fault << " " << k << " left Tessel blocks";
                }
                if (HasFailure()) return;
            }
            RecordProperty(fault, std::to_string(made[i]) + " made, " + std::to_string(failures) + " failed");
        }
    }

    std::uint32_t m_serid = 0;
};

}  // namespace failed_apply
