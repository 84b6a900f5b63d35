/*
 * Lets a test drive the real adapter while scripting what stands around it and reading back what
 * reached it. The fixture's constructor only registers the services and fills the facade's kinds;
 * the adapter is built at the first Adapter() call, so whatever should shape or fail its
 * construction must be set before that. Requests run from the adapter into the facade, which notes
 * the name and type of reads and applies and answers one chosen result. Changes run the other way:
 * Changed delivers a profile name through the root and task manager, and a Subscriber notes the
 * ids passed to its OnChanged.
 */
#pragma once
// The adapter's unit tests: a facade that answers a chosen supported list (with the profiles of
// each kind) and chosen results, over the host stand-in's root, task manager, tracer and secure
// desktop; subscribers that record their calls.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/counting_allocator.h"
#include "host/module_services/groot_provider.h"
#include "host/module_services/secure_desktop.h"
#include "host/ref_counted.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/profile_messages.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "kinds/supported_settings_entry.h"
#include "module/compatible_settings_adapter_impl.h"
#include "host_contract/host_services.h"
#include "zul/settings_compatibility_facade.h"

namespace adapter_test {

using pex_settings_compatibility::SettingsType;
using pex_settings_compatibility::SupportedSettingsEntry;
using pex_settings_compatibility::TaskInfo;

struct Kind {
    std::uint32_t id;
    std::vector<std::string> profiles;
};

class KindsFacade final : public host::RefCounted<pex_settings_compatibility::ISettingsCompatibilityFacade> {
public:
    std::vector<Kind> kinds;
    // Kept apart from result: this one fails only the supported list, while result answers the
    // recorded reads and applies. With only result set, the list still succeeds and the adapter
    // can be built.
    zul::result_t supportedResult = 0;
    zul::result_t result = 0;
    std::vector<std::string> calls;
    std::vector<SettingsType> types;

    // The call is noted before the result is looked at, so a failing list still shows up in calls.
    // On failure out is left untouched; otherwise one entry per kind is appended in the order of
    // kinds, which is not sorted here.
    zul::result_t GetSupportedSettings(zul::types::vector_t<SupportedSettingsEntry>& out, SettingsType type) override {
        Called("GetSupportedSettings", type);
        if (supportedResult) return supportedResult;
        for (const Kind& kind : kinds) {
            SupportedSettingsEntry entry;
            entry.id = kind.id;
            for (const std::string& name : kind.profiles)
                entry.dependentProfiles.push_back(
                    pex_settings_compatibility::DependentProfile(zul::string8_t(name.c_str()), zul::string8_t("t"), true));
            out.push_back(std::move(entry));
        }
        return 0;
    }
    // Operations that return a plain 0 leave no trace in calls, so a test cannot tell from the
    // facade whether they were reached.
    zul::result_t GetSupportedSettingsDescription(std::uint32_t, SettingsType, zul::string16_t&) override { return 0; }
    zul::result_t GetSettings(std::uint32_t, zul::anydescrptr_t&, SettingsType type) override {
        return Called("GetSettings", type);
    }
    zul::result_t GetSettingsInfo(std::uint32_t, SupportedSettingsEntry&, SettingsType) override { return 0; }
    zul::result_t ApplySettings(const zul::anydescrptr_t&, SettingsType type) override {
        return Called("ApplySettings", type);
    }
    zul::result_t DeletePolicyProfile(const zul::string8_t&) override { return 0; }
    zul::result_t GetTaskSettings(const zul::string8_t&, zul::anydescrptr_t&) override {
        // This operation receives no type. UI is noted in its place so that calls and types stay
        // the same length; it says nothing about what the adapter passed.
        return Called("GetTaskSettings", SettingsType::UI);
    }
    zul::result_t ApplyTaskSettings(const zul::string8_t&, const zul::anydescrptr_t&) override {
        return Called("ApplyTaskSettings", SettingsType::UI);
    }
    zul::result_t GetCurrentTaskList(zul::types::vector_t<TaskInfo>&) override { return 0; }
    zul::result_t GetTaskInfo(const zul::string8_t&, TaskInfo&, bool) override { return 0; }
    zul::result_t GetTaskInfoById(std::int32_t, TaskInfo&) override { return 0; }
    zul::result_t GetTaskInfoByRuntimeId(std::int32_t, TaskInfo&, zul::anydescrptr_t&) override { return 0; }
    zul::result_t GetTaskInfoByProfileName(const zul::string8_t&, TaskInfo&) override { return 0; }
    zul::result_t DeleteTask(const zul::string8_t&) override { return 0; }
    zul::result_t GetTaskStatistics(const zul::string8_t&, zul::anydescrptr_t&) override { return 0; }
    zul::result_t IsSupportedTaskStatistics(const zul::string8_t&, bool*) override { return 0; }

private:
    // Adds to both vectors together, so types[i] belongs to calls[i]. There is no lock, so the
    // facade must be called from one thread at a time.
    zul::result_t Called(const char* name, SettingsType type) {
        calls.push_back(name);
        types.push_back(type);
        return result;
    }
};

// Records every OnChanged; a test may act inside the call or make it fail.
class Subscriber final : public host::RefCounted<compatibility_layer::ICompatibleSettingsEvents> {
public:
    // A log must come with its mutex, since OnChanged checks only the log before locking. Sharing
    // both among several subscribers gives one list with the order of calls across them.
    explicit Subscriber(std::string name, std::vector<std::string>* log = nullptr, std::mutex* logMutex = nullptr)
        : m_name(std::move(name)), m_log(log), m_logMutex(logMutex) {}

    // Both locks are released before onChanged runs, so the callback may call Ids() or cause
    // another OnChanged on this subscriber without locking a mutex its thread already holds. A
    // name "a" with id 0x10 is logged as "a:10"; an entry longer than 63 characters is cut.
    zul::result_t OnChanged(std::uint32_t settingsId) override {
        {
            std::lock_guard lock(m_mutex);
            m_ids.push_back(settingsId);
        }
        if (m_log) {
            std::lock_guard lock(*m_logMutex);
            char entry[64];
            std::snprintf(entry, sizeof entry, "%s:%x", m_name.c_str(), settingsId);
            m_log->push_back(entry);
        }
        if (onChanged) onChanged(settingsId);
        // Read after the callback, so a callback can still choose the result of the very call it
        // runs in.
        return result;
    }
    std::vector<std::uint32_t> Ids() const {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }

    // Not guarded by a mutex: set it before notifications can arrive from another thread.
    std::function<void(std::uint32_t)> onChanged;
    std::atomic<zul::result_t> result{0};

private:
    std::string m_name;
    std::vector<std::string>* m_log;
    std::mutex* m_logMutex;
    mutable std::mutex m_mutex;
    std::vector<std::uint32_t> m_ids;
};

class AdapterTest : public ::testing::Test {
protected:
    host::ReportRecorder reports;
    // Members are built in declaration order and destroyed in reverse, so this takes just the
    // address of a root that is not yet built, and the binding ends after both tm and root are
    // gone.
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::TesselTaskManager tm{root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::module_services::GRootProvider> groot = host::MakeRef<host::module_services::GRootProvider>(&root);
    host::Ref<host::storage::TaskManagerProvider> tmProvider = host::MakeRef<host::storage::TaskManagerProvider>(&tm);
    host::Ref<host::module_services::SecureDesktop> secureDesktop =
        host::MakeRef<host::module_services::SecureDesktop>();
    host::Ref<KindsFacade> facade = host::MakeRef<KindsFacade>();
    zul::interface_ptr_t<compatibility_layer::ICompatibleSettingsAdapter> adapter;

    AdapterTest() {
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<ts_zul::IGRootProvider>(groot.get());
        locator->Register<ITaskManagerProvider>(tmProvider.get());
        locator->Register<compatibility_layer::ISecureDesktop>(secureDesktop.get());
        // The adapter's message subscription reaches the root through g_root, as in the module.
        facade->kinds = {{0x30u, {"Shared", "Third"}}, {0x10u, {"Shared"}}, {0x20u, {"Only20"}}};
    }
    // The adapter's reference is dropped while the root, the task manager, the services and the
    // facade are all still alive.
    ~AdapterTest() override { adapter.reset(); }

    // When Create throws, adapter stays empty and the next call tries again, so one test can go
    // through several construction failures.
    compatibility_layer::ICompatibleSettingsAdapter& Adapter() {
        if (!adapter)
            adapter = compatibility_layer::CompatibleSettingsAdapter::Create(
                locator.get(), zul::interface_ptr_t<pex_settings_compatibility::ISettingsCompatibilityFacade>(facade.get()));
        return *adapter.get();
    }
    // QueryInterface hands out a reference of its own, which is given back at once. The returned
    // interface is therefore usable only while the fixture holds the adapter.
    compatibility_layer::ICompatibleSettingsEventsSubscription& Events() {
        void* out = nullptr;
        EXPECT_EQ(Adapter().QueryInterface(compatibility_layer::ICompatibleSettingsEventsSubscription::kIid, &out), 0u);
        auto* events = static_cast<compatibility_layer::ICompatibleSettingsEventsSubscription*>(out);
        events->Release();  // the adapter's own reference keeps it
        return *events;
    }
    tERROR Changed(const std::string& profile) { return host::DeliverProfileChanged(root, &tm, profile); }

    // Looks for a part of a line, and only among lines of exactly this level.
    bool Traced(std::uint32_t level, const std::string& text) const {
        for (const std::string& line : tracer->Texts(level))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::size_t Reported(const std::string& text) const { return reports.CountOf(text); }
};

}  // namespace adapter_test
