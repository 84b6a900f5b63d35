// What an apply creates goes again when the apply fails: the policies of a Policy kind that had
// none, the record the updater writes into its profile's storage, and a task applied under a new
// name, with the indicator data an IOC-scan task's apply hands to the host's IOC data service.
// Each kind is swept as the one-kind-per-family sweep does (every fault at every k, the store
// exactly as before or exactly as after); before, a failed apply left a policy it created in
// force, the updater's storage record as the failed save wrote it, and the IOC data of an
// IOC-scan task it had removed again.
//
// The sweeps run over the sample store cut down to the profiles the kind reads and writes
// (failed_apply_fixture.h, CutStore); the tests of task kinds check that no policy was written.
#include <set>

#include "failed_apply_fixture.h"
#include "kinds/supported_settings_entry.h"
#include "product/tasks/response_task_records.h"
#include "product/tessel/storage_records.h"

namespace {

using failed_apply::KindCase;
using failed_apply::SettingsType;
namespace pex = failed_apply::pex;

constexpr char kUpdaterId[] = "5fdce2e7@updater@Updater";
const KindCase kFileAntivirus{"FileAntivirus", 0x4b741d57u, SettingsType::Policy, nullptr};
const KindCase kUpdater{"Updater", 0, SettingsType::LocalTask, kUpdaterId};

// The store without the time stamp that the updater's save hook writes into the task's own
// record on every save (the user's values are in the group record of the task's storage).
std::string WithoutUpdaterStamps(const std::string& text) {
    Json::Value store = compat_host_test::ParseJson(text);
    const std::function<void(Json::Value&)> blank = [&](Json::Value& value) {
        if (value.isObject()) {
            if (value.get("m_componentType", "") == "updater") {
                Json::Value& schedule = value["m_data"]["m_settings"]["value"]["m_schedule"];
                if (schedule.isObject() && schedule.isMember("m_timeStamp")) schedule["m_timeStamp"] = "";
            }
            for (const std::string& key : value.getMemberNames()) blank(value[key]);
        } else if (value.isArray()) {
            for (Json::Value& item : value) blank(item);
        }
    };
    blank(store);
    return failed_apply::Write(store);
}

class FailedApplyCreatedRecordsTest : public failed_apply::FailedApplyFixture {
protected:
    // The policy types of a kind's profiles that have a policy now.
    std::vector<std::string> PolicyTypes(const KindCase& c) {
        pex::SupportedSettingsEntry info;
        EXPECT_EQ(facade->GetSettingsInfo(c.serid, info, SettingsType::Policy), 0u);
        std::set<std::string> types;
        for (const pex::DependentProfile& profile : info.dependentProfiles) {
            const std::string type(profile.type.c_str());
            if (policies.Policy(type)) types.insert(type);
        }
        return {types.begin(), types.end()};
    }
    void DeletePolicies(const std::vector<std::string>& types) {
        for (const std::string& type : types)
            ASSERT_EQ(facade->DeletePolicyProfile(zul::string8_t(type.c_str())), 0u) << type;
    }
};

// Over the sample store cut down to the named profiles and policies.
class FailedApplyOverACutStoreTest : public FailedApplyCreatedRecordsTest {
protected:
    virtual std::set<std::string> Profiles() const = 0;
    virtual std::set<std::string> PolicyTypesKept() const { return {}; }
    std::string StoreText() override {
        return failed_apply::CutStore(FailedApplyCreatedRecordsTest::StoreText(), Profiles(), PolicyTypesKept());
    }
};

class APolicyKindWithoutItsPolicies : public FailedApplyOverACutStoreTest {
protected:
    std::set<std::string> Profiles() const override { return {"File_Monitoring"}; }
    std::set<std::string> PolicyTypesKept() const override { return {"oas"}; }
};

class TheUpdaterAndItsStorage : public FailedApplyOverACutStoreTest {
protected:
    std::set<std::string> Profiles() const override { return {"Updater"}; }
};

class TheIocScanTaskAndItsData : public FailedApplyOverACutStoreTest {
protected:
    static constexpr char kNewName[] = "IocScanTask_New";
    const KindCase kIocScan{"IocScanTask", 0, SettingsType::LocalTask, "6d67f9d1@iocscan@IocScanTask"};
    // A new task with indicator data of its own.
    const KindCase kNewTask{"NewIocScanTask", 0, SettingsType::LocalTask, "6d67f9d1@iocscan@IocScanTask_New",
                            nullptr, "settings.value.IocData", "bWQ1OjAwZmYKYmFkLmRsbAo="};

    // "Protection": the save of an enabled task brings that container into line.
    std::set<std::string> Profiles() const override { return {"IocScanTask", "Protection"}; }
    void SetUp() override {
        FailedApplyOverACutStoreTest::SetUp();
        // The task manager gives a new IOC-scan task that type's default settings.
        ASSERT_EQ(tm.SetTaskTypeDefaults("iocscan", *ProductIocScanTask().object()), 0u);
    }
    // The existing task's settings under the new name.
    Json::Value ReadAsNewTask() {
        Json::Value read = Read(kIocScan);
        read["name"] = kNewName;
        return read;
    }
};

TEST_F(FailedApplyCreatedRecordsTest, DeletingAPolicyTakesItOutOfForce) {
    const std::vector<std::string> types = PolicyTypes(kFileAntivirus);
    ASSERT_FALSE(types.empty());
    const std::string before = Store();
    for (const std::string& type : types) {
        ASSERT_EQ(facade->DeletePolicyProfile(zul::string8_t(type.c_str())), 0u) << type;
        EXPECT_EQ(policies.Policy(type), nullptr) << type;
        EXPECT_EQ(facade->DeletePolicyProfile(zul::string8_t(type.c_str())), 0xa07f0003u) << type;
    }
    EXPECT_NE(Store(), before);
    // Without its policy the kind is not found on Policy until an apply creates it again.
    zul::anydescrptr_t out;
    EXPECT_EQ(facade->GetSettings(kFileAntivirus.serid, out, SettingsType::Policy), 0xa07f0003u);
}

TEST_F(APolicyKindWithoutItsPolicies, EveryFaultedApplyRemovesThePoliciesItCreated) {
    const KindCase& c = kFileAntivirus;
    const Json::Value read = Read(c);
    Json::Value changed = read;
    ASSERT_TRUE(failed_apply::TurnFlag(changed, c));
    const std::vector<std::string> types = PolicyTypes(c);
    ASSERT_FALSE(types.empty());
    // Warm the module's caches; then the kind's policies go, and the apply creates them.
    ASSERT_EQ(Apply(c, Settings(read)), 0u);
    DeletePolicies(types);
    Sweep sweep{Settings(changed), Store(), [&] { DeletePolicies(types); }};
    RunSweep(c, sweep);
    EXPECT_FALSE(Traced(300, "failed to restore"));
}

TEST_F(TheUpdaterAndItsStorage, EveryFaultedApplyKeepsTheStorageRecord) {
    const KindCase& c = kUpdater;
    const Json::Value read = Read(c);
    Json::Value changed = read;
    ASSERT_TRUE(failed_apply::TurnFlag(changed, c));
    const zul::anydescrptr_t original = Settings(read);
    // The first apply writes the storage record; from then on a failed one must keep it as it is.
    ASSERT_EQ(Apply(c, original), 0u);
    Sweep sweep{Settings(changed), Store(), [&] { ASSERT_EQ(Apply(c, original), 0u); }, WithoutUpdaterStamps};
    ASSERT_NE(sweep.before.find("GroupUpdateTaskSettings"), std::string::npos) << "no storage record to keep";
    RunSweep(c, sweep);
    EXPECT_FALSE(Traced(300, "failed to restore"));
    EXPECT_EQ(policies.PolicyWrites(), 0u);
}

TEST_F(TheUpdaterAndItsStorage, EveryFaultedApplyOfANewTaskTakesTheTaskAway) {
    // The task manager gives a new updater task that type's default settings.
    ASSERT_EQ(tm.SetTaskTypeDefaults("updater", *UpdaterTaskSettings().object()), 0u);
    const KindCase c{"NewUpdater", 0, SettingsType::LocalTask, "5fdce2e7@updater@Updater_New"};
    Json::Value read = Read(kUpdater);
    read["name"] = "Updater_New";
    Json::Value changed = read;
    ASSERT_TRUE(failed_apply::TurnFlag(changed, c));
    const auto removeTask = [&] { ASSERT_EQ(tm.DeleteProfile("Updater_New", 0), 0u); };
    ASSERT_EQ(Apply(c, Settings(read)), 0u);
    removeTask();
    Sweep sweep{Settings(changed), Store(), removeTask, WithoutUpdaterStamps, false};
    RunSweep(c, sweep);
    EXPECT_EQ(policies.PolicyWrites(), 0u);
}

TEST_F(TheUpdaterAndItsStorage, ANewTaskThatCannotBeRemovedAgainIsTraced) {
    ASSERT_EQ(tm.SetTaskTypeDefaults("updater", *UpdaterTaskSettings().object()), 0u);
    const KindCase c{"NewUpdater", 0, SettingsType::LocalTask, "5fdce2e7@updater@Updater_New"};
    Json::Value read = Read(kUpdater);
    read["name"] = "Updater_New";
    tm.FailCall(host::TesselTaskManager::Call::GetProfileConfigurations, tessel::errUNEXPECTED);
    tm.FailCall(host::TesselTaskManager::Call::DeleteProfile, tessel::errUNEXPECTED);
    EXPECT_NE(Apply(c, Settings(read)), 0u);
    tm.FailCall(host::TesselTaskManager::Call::GetProfileConfigurations, 0);
    tm.FailCall(host::TesselTaskManager::Call::DeleteProfile, 0);
    EXPECT_NE(tm.Find("Updater_New"), nullptr);
    EXPECT_TRUE(Traced(300, "failed to remove the task Updater_New it created"));
}

TEST_F(TheIocScanTaskAndItsData, EveryFaultedApplyOfANewTaskTakesTheTaskAndItsDataAway) {
    const Json::Value read = ReadAsNewTask();
    Json::Value changed = read;
    ASSERT_TRUE(failed_apply::TurnFlag(changed, kNewTask));
    const auto removeTask = [&] {
        ASSERT_EQ(tm.DeleteProfile(kNewName, 0), 0u);
        ioc->SetData(kNewName, {});
    };
    ASSERT_EQ(Apply(kNewTask, Settings(read)), 0u);
    removeTask();
    Sweep sweep{Settings(changed), Store(), removeTask, [](const std::string& s) { return s; }, false};
    RunSweep(kNewTask, sweep);
    EXPECT_FALSE(Traced(300, "failed to restore"));
    EXPECT_EQ(policies.PolicyWrites(), 0u);
}

TEST_F(TheIocScanTaskAndItsData, AnIocDataRestoreThatFailsIsTraced) {
    Json::Value changed = Read(kIocScan);
    ASSERT_TRUE(failed_apply::TurnFlag(changed, kNewTask));
    // The apply's own write goes through; the save fails after it, and so does the write that
    // would put the old data back.
    ioc->FailPutNumber(2, 0x80000040u);
    tm.FailCall(host::TesselTaskManager::Call::GetProfileConfigurations, tessel::errUNEXPECTED);
    EXPECT_NE(Apply(kIocScan, Settings(changed)), 0u);
    tm.FailCall(host::TesselTaskManager::Call::GetProfileConfigurations, 0);
    EXPECT_TRUE(Traced(300, "failed to restore the IOC data of IocScanTask")) << Failures();
}

}  // namespace

namespace {

TEST_F(TheUpdaterAndItsStorage, AFailedFirstSaveLeavesNoStorageRecord) {
    // The sample store holds no storage record: the first save of the updater stores one, as the
    // last step of the save, and a save that fails before or at that step leaves none.
    const std::string before = Store();
    ASSERT_EQ(before.find("GroupUpdateTaskSettings"), std::string::npos);
    Json::Value changed = Read(kUpdater);
    ASSERT_TRUE(failed_apply::TurnFlag(changed, kUpdater));
    const zul::anydescrptr_t change = Settings(changed);

    tm.FailCall(host::TesselTaskManager::Call::GetProfileConfigurations, tessel::errUNEXPECTED);
    EXPECT_NE(Apply(kUpdater, change), 0u);
    tm.FailCall(host::TesselTaskManager::Call::GetProfileConfigurations, 0);
    EXPECT_EQ(Store(), before);

    // Every Tessel heap allocation up to the first apply that succeeds.
    zul::result_t rc = 1;
    for (std::uint64_t k = 1; rc != 0u && k < 100000; ++k) {
        root.FailAllocationNumber(k);
        rc = Apply(kUpdater, change);
        root.FailAllocationNumber(0);
        if (rc != 0u) {
            const std::string now = Store();
            ASSERT_TRUE(now == before) << "allocation " << k << " failed the apply and changed the store; "
                                       << failed_apply::FirstDifference(now, before);
        }
    }
    ASSERT_EQ(rc, 0u);
    EXPECT_NE(Store().find("GroupUpdateTaskSettings"), std::string::npos);
    EXPECT_FALSE(Traced(300, "failed to restore"));
}

}  // namespace
