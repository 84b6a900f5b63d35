#pragma once
// For the tests of settings by level: a host with the older framework's root and task manager,
// the meta-info of the schema and the product records, the sensitive-data services, the
// task-manager provider, and a dispatch table whose one kind (file anti-virus) runs the real
// functors over a probe converter. The probe keeps two values of the compatible structure in
// two words of the profile's data, so the task manager's presets decide what a level reads.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/settings_helper.h"
#include "bridge/tessel/records.h"
#include "host/counting_allocator.h"
#include "host/manager/policy_state.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "kinds/adjust_settings_to_level_functor.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/get_settings_functor.h"
#include "kinds/supported_settings_entry.h"
#include "manager/settings_by_level.h"
#include "manager/settings_comparison.h"
#include "manager/settings_dispatch_table.h"
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "host_contract/host_services.h"
#include "zul/exceptions.h"
#include "zul/settings_compatibility_facade.h"

namespace by_level_test {

namespace pex = pex_settings_compatibility;

inline constexpr std::uint32_t kFileAv = 0x4b741d57u;
inline constexpr char kProfile[] = "File_Monitoring";
inline constexpr char kMethod[] = "compatibility_layer::GetLevelBySettings";

// What the probe does besides converting; reset by each fixture.
struct ProbeScript {
    // Run inside the next apply (once), e.g. a level search on the same thread.
    std::function<void()> duringApply;
};
// The calling thread's script. Kept in a map by thread rather than in a thread-local: MinGW
// defines an inline thread-local's initialiser once per file that uses it, and runs a
// thread-local's destructor after the thread's storage is gone.
inline ProbeScript& Probe() {
    static std::mutex mutex;
    static std::map<std::thread::id, ProbeScript> scripts;
    std::lock_guard lock(mutex);
    return scripts[std::this_thread::get_id()];
}

class LevelProbeConverter {
public:
    using Settings = pex::FileAv::Settings;

    explicit LevelProbeConverter(zul::IServiceLocator*) {}

    static std::vector<pex::DependentProfile> GetDependentProfiles() {
        std::vector<pex::DependentProfile> list;
        list.emplace_back(zul::string8_t(kProfile), zul::string8_t("oas"), true);
        return list;
    }

    // scanMode and heuristicLevel live in two words of the profile's data; enabled is the
    // profile's enabled word.
    Settings GetSettings(pex::ISettingsStorage& storage) {
        const pex::ISettingsStorage& reader = storage;
        const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
        Settings settings;
        settings.enabled.value = data.m_enabled != 0;
        settings.scanMode.value = static_cast<decltype(settings.scanMode.value)>(data.m_value60);
        settings.heuristicLevel.value = static_cast<decltype(settings.heuristicLevel.value)>(data.m_value64);
        return settings;
    }

    void ApplySettings(const Settings& settings, pex::ISettingsStorage& storage) {
        cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
        data.m_value60 = static_cast<std::uint32_t>(settings.scanMode.value);
        data.m_value64 = static_cast<std::uint32_t>(settings.heuristicLevel.value);
        if (Probe().duringApply) {
            const std::function<void()> once = std::move(Probe().duringApply);
            Probe().duringApply = nullptr;
            once();
        }
    }
};

}  // namespace by_level_test

namespace pex_settings_compatibility {
template <>
struct ConverterKind<by_level_test::LevelProbeConverter> {
    static constexpr SettingsKindRow kRow{0x4b741d57,
                                          "LevelProbeConverter",
                                          "test",
                                          {0, 1, 0, 0, 0},
                                          ConstructionForm::ServiceLocator,
                                          Conversion::Converter,
                                          "struct",
                                          "Probe"};
};
}  // namespace pex_settings_compatibility

namespace by_level_test {

using ProbeTraits = pex::ConverterTraits<LevelProbeConverter>;

inline std::vector<pex::DependentProfile> NoProfiles() { return {}; }

inline void RequireProbeKind(zul::types::serid_t id) {
    if (id != kFileAv) throw zul::RuntimeError(zul::string16_t(u"Unsupported settings id"));
}

// Only the file anti-virus kind is served; every other kind of the chains lists no profiles.
inline const pex::SettingsDispatchTable& ProbeDispatch() {
    static const pex::SettingsDispatchTable table = [] {
        pex::SettingsDispatchTable t;
        t.getSettings = [](pex::SettingsType, zul::types::serid_t id, zul::IServiceLocator* sl,
                           pex::ISettingsStorage& storage) {
            RequireProbeKind(id);
            return pex::GetSettingsFunctor<ProbeTraits>::Call(sl, storage);
        };
        t.applySettings = [](pex::SettingsType, zul::types::serid_t id, zul::IServiceLocator* sl,
                             const zul::anydescrptr_t& settings, pex::ISettingsStorage& storage) {
            RequireProbeKind(id);
            return pex::ApplySettingsFunctor<ProbeTraits>::Call(sl, settings, storage);
        };
        t.adjustSettingsToLevel = [](pex::SettingsType, zul::types::serid_t id, zul::IServiceLocator* sl,
                                     const zul::anydescrptr_t& settings, pex::ISettingsStorage& storage) {
            RequireProbeKind(id);
            return pex::AdjustSettingsToLevelFunctor<ProbeTraits>::Call(sl, settings, storage);
        };
        for (auto& entry : t.dependentProfiles) entry = &NoProfiles;
        t.dependentProfiles[static_cast<std::size_t>(pex::SettingsKindIndex::FileAntivirusSettingsConverter)] =
            &LevelProbeConverter::GetDependentProfiles;
        return t;
    }();
    return table;
}

// A facade that only lists supported settings: the kinds and profiles a test sets, or a failure.
class ListingFacade final : public host::RefCounted<pex::ISettingsCompatibilityFacade> {
public:
    struct Kind {
        std::uint32_t id;
        std::vector<std::string> profiles;
    };
    std::vector<Kind> kinds;
    zul::result_t fail = 0;

    zul::result_t GetSupportedSettings(zul::types::vector_t<pex::SupportedSettingsEntry>& out,
                                       pex::SettingsType) override {
        if (fail) return fail;
        for (const Kind& kind : kinds) {
            pex::SupportedSettingsEntry entry;
            entry.id = kind.id;
            for (const std::string& name : kind.profiles)
                entry.dependentProfiles.push_back(
                    pex::DependentProfile(zul::string8_t(name.c_str()), zul::string8_t("oas"), true));
            out.push_back(std::move(entry));
        }
        return zul::sOk;
    }
    zul::result_t GetSupportedSettingsDescription(std::uint32_t, pex::SettingsType, zul::string16_t&) override {
        return zul::eNotImplemented;
    }
    zul::result_t GetSettings(std::uint32_t, zul::anydescrptr_t&, pex::SettingsType) override {
        return zul::eNotImplemented;
    }
    zul::result_t GetSettingsInfo(std::uint32_t, pex::SupportedSettingsEntry&, pex::SettingsType) override {
        return zul::eNotImplemented;
    }
    zul::result_t ApplySettings(const zul::anydescrptr_t&, pex::SettingsType) override { return zul::eNotImplemented; }
    zul::result_t DeletePolicyProfile(const zul::string8_t&) override { return zul::eNotImplemented; }
    zul::result_t GetTaskSettings(const zul::string8_t&, zul::anydescrptr_t&) override { return zul::eNotImplemented; }
    zul::result_t ApplyTaskSettings(const zul::string8_t&, const zul::anydescrptr_t&) override {
        return zul::eNotImplemented;
    }
    zul::result_t GetCurrentTaskList(zul::types::vector_t<pex::TaskInfo>&) override { return zul::eNotImplemented; }
    zul::result_t GetTaskInfo(const zul::string8_t&, pex::TaskInfo&, bool) override { return zul::eNotImplemented; }
    zul::result_t GetTaskInfoById(std::int32_t, pex::TaskInfo&) override { return zul::eNotImplemented; }
    zul::result_t GetTaskInfoByRuntimeId(std::int32_t, pex::TaskInfo&, zul::anydescrptr_t&) override {
        return zul::eNotImplemented;
    }
    zul::result_t GetTaskInfoByProfileName(const zul::string8_t&, pex::TaskInfo&) override {
        return zul::eNotImplemented;
    }
    zul::result_t DeleteTask(const zul::string8_t&) override { return zul::eNotImplemented; }
    zul::result_t GetTaskStatistics(const zul::string8_t&, zul::anydescrptr_t&) override {
        return zul::eNotImplemented;
    }
    zul::result_t IsSupportedTaskStatistics(const zul::string8_t&, bool*) override { return zul::eNotImplemented; }
};

// One host: its own locator, tracer, task manager and provider over a shared root and meta-info.
struct LevelHost {
    host::TesselTaskManager tm;
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::JsonFormatFactory> json = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer;
    host::Ref<host::storage::SettingsStringEncryptor> encryptor =
        host::MakeRef<host::storage::SettingsStringEncryptor>();
    host::Ref<host::storage::UiDataProtector> uiProtector = host::MakeRef<host::storage::UiDataProtector>();
    host::Ref<host::storage::TaskManagerProvider> tmProvider = host::MakeRef<host::storage::TaskManagerProvider>(&tm);
    host::Ref<host::manager::PolicyState> policy = host::MakeRef<host::manager::PolicyState>();
    host::Ref<ListingFacade> facade = host::MakeRef<ListingFacade>();

    LevelHost(host::TesselRoot& root, host::MetaInfoProvider* meta)
        : tm(root), serializer(host::MakeRef<host::StructSerializer>(meta)) {
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::IMetaInfoProvider>(meta);
        locator->Register<zul::IJsonFormatFactory>(json.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<ISettingsStringEncryptor>(encryptor.get());
        locator->Register<IUiDataProtector>(uiProtector.get());
        locator->Register<ITaskManagerProvider>(tmProvider.get());
        locator->Register<compatibility_layer::IPolicyState>(policy.get());
        locator->Register<pex::ISettingsCompatibilityFacade>(facade.get());
        EXPECT_NE(tm.AddProfile(kProfile, "oas"), nullptr);
    }

    zul::IServiceLocator* sl() const { return locator.get(); }

    // A new tracer in the locator, so that a case sees only its own lines.
    void FreshTracer() {
        locator->Unregister(zul::ITracer::kIid);
        tracer = host::MakeRef<host::Tracer>();
        locator->Register<zul::ITracer>(tracer.get());
    }

    // The task manager's preset of a level (in its numbering) for the probe's profile.
    void SetPreset(std::uint32_t tmLevel, std::uint32_t scanMode, std::uint32_t heuristic, std::uint32_t enabled = 1) {
        cTmProfileData data;
        data.m_value60 = scanMode;
        data.m_value64 = heuristic;
        data.m_enabled = enabled;
        data.m_level = tmLevel;
        ASSERT_EQ(tm.SetLevelSettings(kProfile, tmLevel, data), 0u);
    }

    zul::anydescrptr_t Settings(std::uint32_t scanMode, std::uint32_t heuristic) {
        zul::anydescrptr_t settings = compatibility_layer::CreateSettingsObject(sl(), kFileAv);
        auto* s = static_cast<pex::FileAv::Settings*>(settings.get());
        s->scanMode.value = static_cast<decltype(s->scanMode.value)>(scanMode);
        s->heuristicLevel.value = static_cast<decltype(s->heuristicLevel.value)>(heuristic);
        return settings;
    }

    std::uint32_t LevelOf(const zul::anydescrptr_t& settings, pex::SettingsType type = pex::SettingsType::UI) {
        return compatibility_layer::GetLevelBySettings(sl(), settings, type, ProbeDispatch());
    }

    // The level search's lines at level 800, without the method name.
    std::vector<std::string> SearchLines(std::uint32_t level = 800) const {
        std::vector<std::string> out;
        for (const std::string& line : tracer->Texts(level))
            if (line.rfind(kMethod, 0) == 0) out.push_back(line.substr(sizeof kMethod - 1));
        return out;
    }
    bool Traced(std::uint32_t level, const std::string& text) const {
        for (const std::string& line : tracer->Texts(level))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

class SettingsByLevelFixture : public ::testing::Test {
protected:
    SettingsByLevelFixture() {
        Probe() = ProbeScript{};
        for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
        meta->RegisterSchema();
        meta->RegisterProductRecords();
    }
    ~SettingsByLevelFixture() override {
        // The host's facade and locator hold each other's services no longer than the test.
        h.locator->Unregister(pex::ISettingsCompatibilityFacade::kIid);
    }

    host::ReportRecorder reports;
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::Ref<host::MetaInfoProvider> meta = host::MakeRef<host::MetaInfoProvider>();
    LevelHost h{root, meta.get()};
};

}  // namespace by_level_test
