// An apply that fails at any step leaves every profile and policy as it was. Over the bundled
// sample store, one kind of each family is applied with one change while the k-th host
// allocation (the Tessel heap and the framework allocator), the k-th task-manager call or the
// k-th service lookup fails, for every k up to what the unfaulted apply makes: every run ends
// with an error and the store exactly as before, or with success and the store exactly as after
// the unfaulted apply. Before, a failure after the first profile was written left the profiles
// written so far.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/zul_struct_to_json.h"
#include "module_host.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::SettingsType;

struct KindCase {
    const char* name;
    std::uint32_t serid;  // 0 for a task
    SettingsType type;
    const char* task;  // the task's id, or null
    // The PolicyValue whose boolean the change turns ("a.b"), or null for the first one found.
    const char* flag = nullptr;
};

const KindCase kCases[] = {
    {"FileAntivirus", 0x4b741d57u, SettingsType::Policy, nullptr},
    {"WebControl", 0x63e770b7u, SettingsType::WebApi, nullptr},
    {"DeviceControl", 0x0aea3307u, SettingsType::WebApi, nullptr},
    // Not its first flag, the use of local scan exclusions: turning that on shows the local
    // exclusions' hidden enabled bytes as the values they are written as, so the original settings
    // could not apply back to the bytes as they were.
    {"Exclusions", 0x852d0287u, SettingsType::Local, nullptr, "threats.adware"},
    {"Miscellaneous", 0x1d3e35bdu, SettingsType::Local, nullptr},
    {"Edr", 0xac143572u, SettingsType::Local, nullptr},
    {"HipsAndFirewall", 0xcf9370d5u, SettingsType::WebApi, nullptr},
    {"ScanTask", 0, SettingsType::LocalTask, "9ffcb323@ods@Scan_Objects"},
};

std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Turns the first flag value of the structure (a boolean inside a PolicyValue, depth first).
bool TurnFirstFlag(Json::Value& value, bool insideValue = false) {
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

// Turns the boolean of the PolicyValue at a member path ("a.b").
bool TurnFlagAt(Json::Value& value, const std::string& path) {
    Json::Value* at = &value;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t dot = std::min(path.find('.', start), path.size());
        at = &(*at)[path.substr(start, dot - start)];
        start = dot + 1;
    }
    Json::Value& flag = (*at)["ZRPRSS_Val"];
    if (!flag.isBool()) return false;
    flag = !flag.asBool();
    return true;
}

class FailedApplyChangesNothingTest : public e2e::ModuleHostTest, public ::testing::WithParamInterface<KindCase> {
protected:
    host::storage::PolicyTaskManager policies{tm};
    host::Ref<host::storage::TaskManagerProvider> policyProvider =
        host::MakeRef<host::storage::TaskManagerProvider>(&policies);
    host::profile_store::ProfileStore store;
    pex::ISettingsCompatibilityFacade* facade = nullptr;

    void SetUp() override {
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
        locator->Register<ITaskManagerProvider>(policyProvider.get());
        host::RegisterTrustedZoneRecords(root);
        store.Load(compat_host_test::BundledSampleStore().string(), tm, &policies);
        facade = CreateFacade();
        ASSERT_NE(facade, nullptr);
    }
    void TearDown() override {
        if (facade) facade->Release();
    }

    std::string Store() { return store.Format(tm, &policies); }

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
    // service locator.
    static constexpr const char* kFaults[] = {"Tessel heap allocation", "framework allocation", "task-manager call",
                                              "service lookup"};
    std::uint64_t Made(std::size_t fault) {
        switch (fault) {
            case 0:
                return root.AllocationCount();
            case 1:
                return allocator->AllocCount();
            case 2:
                return tm.TotalCalls();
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
            default:
                locator->FailLookupNumber(k, zul::eUnexpected);
                return;
        }
    }

    // The calls through which the store can change; a run that made none left it as it was, and
    // is not formatted again (formatting the whole store is what makes this test slow).
    std::uint64_t Writes() const {
        using C = host::TesselTaskManager::Call;
        std::uint64_t n = policies.PolicyWrites();
        for (C call : {C::SetProfileInfo, C::CreateProfile, C::DeleteProfile, C::DeleteProfile2, C::SetProfileEnabled,
                       C::RequestProfileState, C::GetProfileStorage})
            n += tm.CallCount(call);
        return n;
    }

    std::uint32_t m_serid = 0;
};

TEST_P(FailedApplyChangesNothingTest, EveryFaultedApplyLeavesTheStoreBeforeOrAfter) {
    const KindCase& c = GetParam();
    const Json::Value read = Read(c);
    Json::Value changed = read;
    ASSERT_TRUE(c.flag ? TurnFlagAt(changed, c.flag) : TurnFirstFlag(changed)) << "the kind has no flag to change";
    const zul::anydescrptr_t original = Settings(read);
    const zul::anydescrptr_t change = Settings(changed);
    // Warm the module's caches, then settle on the store as it stands before the change.
    ASSERT_EQ(Apply(c, original), 0u);
    const std::string before = Store();

    constexpr std::size_t kFaultCount = sizeof(kFaults) / sizeof(kFaults[0]);
    std::uint64_t made[kFaultCount];
    for (std::size_t i = 0; i < kFaultCount; ++i) made[i] = Made(i);
    ASSERT_EQ(Apply(c, change), 0u);
    for (std::size_t i = 0; i < kFaultCount; ++i) made[i] = Made(i) - made[i];
    const std::string after = Store();
    ASSERT_NE(after, before) << "the change does not reach the store";
    ASSERT_EQ(Apply(c, original), 0u);
    ASSERT_EQ(Store(), before) << "the original settings do not apply back";

    for (std::size_t i = 0; i < kFaultCount; ++i) {
        const char* fault = kFaults[i];
        int failures = 0;
        for (std::uint64_t k = 1; k <= made[i]; ++k) {
            const std::size_t liveBefore = root.LiveBlocks();
            const std::uint64_t writesBefore = Writes();
            Arm(i, k);
            const zul::result_t rc = Apply(c, change);
            Arm(i, 0);
            const std::string now = rc != 0u && Writes() == writesBefore ? before : Store();
            if (rc != 0u) {
                ++failures;
                EXPECT_EQ(now, before) << fault << " " << k << " failed the apply with 0x" << std::hex << rc
                                       << " and changed the store";
            } else {
                EXPECT_EQ(now, after) << fault << " " << k << ": the apply succeeded with other data";
                ASSERT_EQ(Apply(c, original), 0u);
                ASSERT_EQ(Store(), before);
            }
            EXPECT_EQ(root.LiveBlocks(), liveBefore) << fault << " " << k << " left Tessel blocks";
            if (HasFailure()) return;
        }
        RecordProperty(fault, std::to_string(made[i]) + " made, " + std::to_string(failures) + " failed");
    }
}

INSTANTIATE_TEST_SUITE_P(OneKindPerFamily, FailedApplyChangesNothingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

}  // namespace
