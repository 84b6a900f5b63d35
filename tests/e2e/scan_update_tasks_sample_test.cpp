// The sample store's task profiles (objects scan, inventory scan, update and rollback, the disk
// accounts, disk protection and encryption tasks, the integrity monitor's tasks, run program,
// wipe, modify installation and server binding): loaded into the host's task manager, each reads
// filled through the facade's task operations, and applying what was read reads back the same.
// compat-host serves no task, so these run in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat_host_process.h"
#include "host_contract/task_settings.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/zul_struct_to_json.h"
#include "module/installed_features.h"
#include "policy_host_test.h"
#include "schema/gen/schema/tasks.h"

namespace {

namespace pex = pex_settings_compatibility;

// GoogleTest builds a new fixture object and runs SetUp for each test, so every test here starts
// by loading the store itself.
class SampleStoreTasksTest : public e2e::PolicyHostTest {
protected:

    void SetUp() override {
        RegisterTaskDescriptors();
        LoadSampleStore();
    }
    // A non-zero result is recorded as a failure but does not end the call. An empty result
    // throws, which ends the test, so callers may use what they get without a check.
    zul::anydescrptr_t Read(const char* id) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetTaskSettings(id, out), 0u) << Failures();
        if (out.empty()) throw std::runtime_error("the read gave nothing");
        return out;
    }
    // Both casts are unchecked: the descriptor must hold a TaskSettings, and S must be the
    // structure that this very task carries. The reference points into what p holds, so use it
    // within the same expression when p is a temporary, as the calls below do.
    template <class S>
    static const S& Body(const zul::anydescrptr_t& p) {
        return *static_cast<const S*>(static_cast<const pex::TaskSettings*>(p.get())->settings.get());
    }
};

TEST_F(SampleStoreTasksTest, EachTaskReadsFilled) {
    EXPECT_EQ(Body<pex::ObjectsScan::Settings>(Read("9ffcb323@ods@Scan_Objects")).scanScope.value.size(), 2u);
    EXPECT_EQ(Body<pex::InventoryScan::Settings>(Read("216420bf@inventory@Inventory_Scan")).sizeLimit.value, 64);
    // Element 0 is taken without a size check, so this relies on the sample keeping at least one
    // update source.
    EXPECT_EQ(Body<pex::Updater::Settings>(Read("5fdce2e7@updater@Updater")).local.sources.value[0].type, 5u);
    // For the rollback task only the type of the outer structure is checked; its body is not
    // opened.
    EXPECT_EQ(Read("5a37dd50@rollback@Rollback").GetSerId(), pex::kTaskSettingsSerid);
}

TEST_F(SampleStoreTasksTest, EachTaskAppliesWhatWasRead) {
    for (const char* id : {"9ffcb323@ods@Scan_Objects", "216420bf@inventory@Inventory_Scan", "5fdce2e7@updater@Updater",
                           "5a37dd50@rollback@Rollback"}) {
        SCOPED_TRACE(id);
        // Taken before the apply and kept, so the later read is compared with the state before it.
        const zul::anydescrptr_t first = Read(id);
        // A refused apply leaves the whole test, so the ids after it are not tried.
        ASSERT_EQ(Facade().ApplyTaskSettings(id, first), 0u) << Failures();
        EXPECT_EQ(Json(first), Json(Read(id)));
    }
}

// A task of the store, and one value its sample sets away from the default: where the read's
// JSON shows it, below the task's settings structure.
struct SampleTask {
    const char* id;
    // A string step names an object member and a number is an array index.
    std::vector<Json::Value> path;
    // JsonCpp's equality compares the type too, so true does not match 1.
    Json::Value value;
};

const std::vector<SampleTask>& SampleTasks() {
    // Rows of one task must stay adjacent, because the apply test skips repeats by looking only at
    // the row before. The time value counts 100 ns units from 1601: 155652 days times 864000000000
    // gives 134483328000000000.
    static const std::vector<SampleTask> tasks = {
        {"d132bb71@fde_accounts@DiskAccounts",
         {"accountCommands", "ZRPRSS_Val", 0, "account", "credentials", "login"},
         "j.doe"},
        {"d132bb71@fde_accounts@DiskAccounts", {"accountCommands", "ZRPRSS_Val", 1, "operation"}, 1},
        {"0c7176d5@fde_group_accounts@DiskGroupAccounts", {"accountCommands", "ZRPRSS_Val", 1, "operation"}, 2},
        {"0c7176d5@fde_group_accounts@DiskGroupAccounts",
         {"accountCommands", "ZRPRSS_Val", 0, "account", "passwordType"},
         2},
        {"57ca5a03@bitlocker_protection@BitlockerProtection", {"rebootCount", "ZRPRSS_Val"}, 2},
        // 2027-03-01 00:00 UTC.
        {"57ca5a03@bitlocker_protection@BitlockerProtection",
         {"disableProtectionUntilTime", "ZRPRSS_Val"},
         Json::Int64{134483328000000000}},
        {"93de9a8d@encryption@Encryption", {"diskEncryption", "isInstalled"}, true},
        {"93de9a8d@encryption@Encryption",
         {"fileEncryption", "settings", "fixedDriveSettings", "encryptionRules", "customFolders", "ZRPRSS_Val", 0},
         "C:\\Finance"},
        {"1f85112e@sim_create_snapshot@SystemIntegrityCreateSnapshotTask", {"snapshotCreationMode", "ZRPRSS_Val"}, 1},
        {"c5186368@sim_on_demand@SystemIntegrityMonitorOnDemandTask", {"verificationMode", "ZRPRSS_Val"}, 1},
        {"2e90d23d@file_integrity_monitor@FileIntegrityMonitor", {"rules", "ZRPRSS_Val", 0, "id"}, "fim-web"},
        {"b823c531@xdr_response_task_type_run_program@RunProgram",
         {"commandLine", "ZRPRSS_Val"},
         "--since 24h --out C:\\Temp\\logs.zip"},
        {"39a99fee@wipe@Wipe", {"wipeScope", "wellKnowns", "ZRPRSS_Val", 1}, 5},
        {"39a99fee@wipe@Wipe", {"autoWipeAfterNoConnection", "ZRPRSS_Val"}, 30},
        {"724eecdc@modifyinst@ModifyInstallation", {"productFeatures", "FileThreatProtection", "ZRPRSS_Val"}, true},
        {"b772c078@pex_server_binding@PexServerBinding", {"iterations", "ZRPRSS_Val"}, 10000},
    };
    return tasks;
}

TEST_F(SampleStoreTasksTest, EachSampleTaskReadsItsFilledValue) {
    services.features->Install(pex::kBitLockerFeatureName);  // the disk protection task is offered only then
    for (const SampleTask& t : SampleTasks()) {
        SCOPED_TRACE(t.id);
        Json::Value at = compat_host_test::ParseJson(Json(Read(t.id)))["settings"]["value"];
        // Each step replaces the value with a copy of its child: rules, ZRPRSS_Val, 0, id ends at
        // "fim-web". A missing member or element gives null, which then fails the comparison.
        for (const Json::Value& step : t.path) at = step.isString() ? at[step.asString()] : at[step.asUInt()];
        EXPECT_EQ(at, t.value);
    }
}

TEST_F(SampleStoreTasksTest, EachSampleTaskAppliesWhatWasRead) {
    // Needed here as well, since the table includes the disk protection task.
    services.features->Install(pex::kBitLockerFeatureName);
    std::string previous;
    for (const SampleTask& t : SampleTasks()) {
        // The comparison is by text, and the empty start value matches no id. The 16 rows thus
        // give 11 rounds, one for each task.
        if (t.id == previous) continue;
        previous = t.id;
        SCOPED_TRACE(t.id);
        const zul::anydescrptr_t first = Read(t.id);
        ASSERT_EQ(Facade().ApplyTaskSettings(t.id, first), 0u) << Failures();
        // The task is read afresh, so this compares what the apply stored, not the structure
        // passed in.
        EXPECT_EQ(Json(first), Json(Read(t.id)));
    }
}

}  // namespace
