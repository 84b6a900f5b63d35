// The firewall switch and the HIPS kinds through the loaded module's facade, as local tasks: a
// filled "Hips"/"HipsTask"/"HipsProduct" profile set read into rows, the firewall switch read,
// applied and read back, and the HIPS kind applied and read back.
#include <gtest/gtest.h>

#include <string>

#include "../support/hips_sample_record.h"
#include "bridge/ts_zul_conversion.h"
#include "host_contract/task_settings.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::ISettingsCompatibilityFacade;
using pex::TaskSettings;

constexpr char kFirewallTask[] = "5f6490b1@firewall@Firewall";
constexpr char kHipsTask[] = "e92ddab6@hipstask@HipsTask";

class HipsFirewallE2eTest : public e2e::FacadeHostTest {
protected:
    void SetUp() override {
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
    }
    cTmProfileTree* AddTask(const char* name, const char* type) {
        cTmProfileTree* task = tm.AddProfile(name, type);
        EXPECT_NE(task, nullptr);
        if (task) task->m_profile.m_base.m_flags = 1;
        return task;
    }
    void AddHipsProfiles() {
        AddTask("HipsTask", "hipstask")->m_profile.m_data.m_enabled = 1;
        CHipsSettings record;
        hips_sample::FillRecord(record);
        for (const char* name : {"Hips", "HipsProduct"}) {
            ASSERT_NE(tm.AddProfile(name, name[4] ? "hipsProduct" : "hips"), nullptr);
            ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, *record.object())));
        }
    }
    static const TaskSettings& Task(const zul::anydescrptr_t& p) { return *static_cast<const TaskSettings*>(p.get()); }
    template <class T>
    static T& Kind(zul::anydescrptr_t& p) {
        return *static_cast<T*>(static_cast<TaskSettings*>(p.get())->settings.get());
    }
};

TEST_F(HipsFirewallE2eTest, TheFirewallSwitchReadsAppliesAndReadsBack) {
    cTmProfileTree* task = AddTask("Firewall", "firewall");
    task->m_profile.m_data.m_enabled = 5;
    zul::anydescrptr_t settings;
    ASSERT_EQ(Facade().GetTaskSettings(kFirewallTask, settings), 0u);
    ASSERT_EQ(Task(settings).settings.GetSerId(), pex::Hips::EnabledSettings::eIID);
    auto& firewall = Kind<pex::Hips::EnabledSettings>(settings);
    EXPECT_TRUE(firewall.enabled.value);

    firewall.enabled = {false, true, true};
    ASSERT_EQ(Facade().ApplyTaskSettings(kFirewallTask, settings), 0u);
    cTmProfileData& data = tm.Find("Firewall")->m_profile.m_data;
    EXPECT_EQ(data.m_enabled, 0u);
    EXPECT_TRUE(ts_zul::IsFieldMandatory(data.object(), &data.m_enabled));
    EXPECT_TRUE(ts_zul::IsFieldLocked(data.object(), &data.m_enabled));

    zul::anydescrptr_t again;
    ASSERT_EQ(Facade().GetTaskSettings(kFirewallTask, again), 0u);
    EXPECT_EQ(Json(Task(again).settings), Json(Task(settings).settings));
    ASSERT_EQ(Facade().ApplyTaskSettings(kFirewallTask, again), 0u);
    zul::anydescrptr_t third;
    ASSERT_EQ(Facade().GetTaskSettings(kFirewallTask, third), 0u);
    EXPECT_EQ(Json(Task(third).settings), Json(Task(again).settings));
}

TEST_F(HipsFirewallE2eTest, AFilledHipsProfileSetReadsAsRowsWithTheirRules) {
    AddHipsProfiles();
    zul::anydescrptr_t settings;
    ASSERT_EQ(Facade().GetTaskSettings(kHipsTask, settings), 0u);
    ASSERT_EQ(Task(settings).settings.GetSerId(), pex::Hips::HipsSettings::eIID);
    auto& hips = Kind<pex::Hips::HipsSettings>(settings);
    EXPECT_TRUE(hips.enabled.value);
    ASSERT_EQ(hips.resources.value.size(), 4u);
    ASSERT_EQ(hips.privileges.value.size(), 2u);
    EXPECT_EQ(hips.privileges.value[1].type, 32u);
    ASSERT_EQ(hips.exclusions.value.size(), 1u);
    ASSERT_EQ(hips.appGroups.value.size(), 5u);
    const pex::Hips::ApplicationGroup& low = hips.appGroups.value[1];
    EXPECT_EQ(std::u16string(low.name.c_str()), u"ZRAppRestrictedLow");
    ASSERT_EQ(low.applications.size(), 1u);
    const pex::Hips::Application& app = low.applications[0];
    EXPECT_EQ(app.hash, 0x1234abcd);
    ASSERT_EQ(app.resources.size(), 2u);
    // The documents row is the third resource row; the application may read them and logs it.
    EXPECT_EQ(app.resources[0].refId, 2u);
    ASSERT_EQ(app.resources[0].permissions.size(), 1u);
    EXPECT_TRUE(app.resources[0].permissions[0].allow);
    EXPECT_TRUE(app.resources[0].permissions[0].log);
    ASSERT_EQ(app.networkAccessRules.size(), 4u);
    EXPECT_FALSE(app.networkAccessRules[0].allow);
    EXPECT_TRUE(app.networkAccessRules[1].allow);
    EXPECT_TRUE(app.networkAccessRules[2].inherited);
    EXPECT_EQ(hips.defaultAppGroupId.value, 1u);
    EXPECT_EQ(hips.moveAppGroupId.value, 2u);
    EXPECT_FALSE(hips.trustSignedApps.value);
    EXPECT_EQ(hips.deleteRulesForAppsNotStartedInMinutes.value.value, 60u);

    // A second read gives the same structure: the read changed nothing that it reads.
    zul::anydescrptr_t again;
    ASSERT_EQ(Facade().GetTaskSettings(kHipsTask, again), 0u);
    EXPECT_EQ(Json(Task(again).settings), Json(Task(settings).settings));
}

TEST_F(HipsFirewallE2eTest, AHipsApplyWritesTheSwitchTheOptionsAndTheProductWideRecord) {
    AddHipsProfiles();
    zul::anydescrptr_t settings;
    ASSERT_EQ(Facade().GetTaskSettings(kHipsTask, settings), 0u);
    Kind<pex::Hips::HipsSettings>(settings).enabled.value = false;
    Kind<pex::Hips::HipsSettings>(settings).notifyOnly.value = true;
    ASSERT_EQ(Facade().ApplyTaskSettings(kHipsTask, settings), 0u);
    EXPECT_EQ(tm.Find("HipsTask")->m_profile.m_data.m_enabled, 0u);
    EXPECT_EQ(Stored<CHipsSettings>("Hips")->m_nModeA, 0u);
    EXPECT_EQ(Stored<CHipsSettings>("HipsProduct")->m_nModeA, 0u);

    // Read, apply and read again give the same structure.
    zul::anydescrptr_t first;
    ASSERT_EQ(Facade().GetTaskSettings(kHipsTask, first), 0u);
    ASSERT_EQ(Facade().ApplyTaskSettings(kHipsTask, first), 0u);
    zul::anydescrptr_t second;
    ASSERT_EQ(Facade().GetTaskSettings(kHipsTask, second), 0u);
    EXPECT_EQ(Json(Task(second).settings), Json(Task(first).settings));
}

TEST_F(HipsFirewallE2eTest, ARecordWithoutTheBlockedGroupFailsTheRead) {
    AddHipsProfiles();
    CHipsApplication& root = Stored<CHipsSettings>("HipsProduct")->m_applicationRoot;
    root.m_vChilds.erase(root.m_vChilds.size() - 1);
    zul::anydescrptr_t settings;
    EXPECT_EQ(Facade().GetTaskSettings(kHipsTask, settings), 0x8000006au);
}

}  // namespace
