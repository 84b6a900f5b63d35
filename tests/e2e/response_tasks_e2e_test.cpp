// The response tasks (get file, quarantine file, delete file, kill process, run program) and the
// IOC scan task through the loaded module's task operations: a filled task read, a changed body
// applied, and read-apply-read giving the same body; the refusals and the IOC data service
// present, failing and absent, each leaving the stored task as it was.
#include <gtest/gtest.h>

#include <string>

#include "../support/response_task_profiles.h"
#include "host_contract/task_settings.h"
#include "host/module_services/ioc_data_service.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/scheduler/zul_scheduler.h"
#include "host/tessel/forwarding_task_manager.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/tasks/response_task_records.h"
#include "schema/gen/schema/response_tasks.h"
#include "schema/gen/schema/tasks.h"
#include "zul/trace.h"

namespace {

namespace pex = pex_settings_compatibility;
using namespace response_test;

// The result expected of ApplyTaskSettings in each refusal below: a body that cannot be converted,
// or an IOC service that fails or is absent. A refused read is only checked to be nonzero.
constexpr std::uint32_t kConversionFailed = 0xa07f0001u;
// In each id the part after the first @ repeats the profile type given to AddTask and the last
// part its profile name, so renaming a task there means changing its id here too.
constexpr char kGetFile[] = "cd89e119@xdr_response_task_type_get_file@GetFile";
constexpr char kQuarantineFile[] = "97ca35c9@xdr_response_task_type_quarantine_file@QuarantineFile";
constexpr char kDeleteFile[] = "7c8f791a@xdr_response_task_type_delete_file@DeleteFile";
constexpr char kKillProcess[] = "6ecf4c31@xdr_response_task_type_kill_process@KillProcess";
constexpr char kRunProgram[] = "b823c531@xdr_response_task_type_run_program@RunProgram";
constexpr char kIocScan[] = "6d67f9d1@iocscan@IocScanTask";

// The host's task manager with its scheduler: every call goes to the profile tree, the scheduler
// access to the host's scheduler (the IOC scan task keeps its schedule there).
class SchedulingTaskManager final : public host::ForwardingTaskManager {
public:
    // Keeps only a reference to the scheduler, which must outlive this object.
    SchedulingTaskManager(tessel::cTaskManager& tree, host::Scheduler& scheduler)
        : ForwardingTaskManager(tree), m_scheduler(scheduler) {}

    // The caller gets a reference of its own, hence the AddRef; without it, the caller's release
    // would use up the one the fixture holds. The cast matters because out is untyped: it must
    // receive the address of the ISchedulerAccess base, which may differ from that of the
    // Scheduler.
    tERROR GetSchedulerAccess(void** out) override {
        m_scheduler.AddRef();
        *out = static_cast<pex::ISchedulerAccess*>(&m_scheduler);
        return 0;
    }

private:
    host::Scheduler& m_scheduler;
};

// A test stores a product record as a task, reads it through the facade as a schema body, edits
// that body in place, applies it and then looks at the stored record. Facade calls reach the tree
// through the scheduling manager, while the tests set up and damage records in the tree directly.
// The scheduler is declared before the manager that refers to it, so it is built first and
// destroyed last.
class ResponseTasksE2eTest : public e2e::FacadeHostTest {
protected:
    host::Ref<host::Scheduler> scheduler = host::MakeRef<host::Scheduler>();
    SchedulingTaskManager scheduling{tm, *scheduler};
    host::Ref<host::storage::TaskManagerProvider> schedulingProvider =
        host::MakeRef<host::storage::TaskManagerProvider>(&scheduling);
    host::Ref<host::TaskOptionService> options = host::MakeRef<host::TaskOptionService>();
    host::Ref<host::module_services::IocDataService> ioc = host::MakeRef<host::module_services::IocDataService>();

    // The provider registered here replaces the earlier one, so the module finds the fixture's
    // scheduler when it asks the task manager for scheduler access. The "Tasks" profile has to
    // exist before AddTask, which names it as the parent.
    void SetUp() override {
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterSchedulerDescriptors(*meta);
        locator->Unregister(ITaskManagerProvider::kIid);
        locator->Register<ITaskManagerProvider>(schedulingProvider.get());
        locator->Register<pex::ITaskOptionService>(options.get());
        locator->Register<pex::IIocDataService>(ioc.get());
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Tasks", "Tasks"), nullptr);
    }

    // Creates the profile first and then stores the filled record under the same name. A failed
    // assertion here leaves only this function, not the calling test, which goes on without the
    // task.
    template <class R>
    void AddTask(const char* name, const char* type, void (*fill)(R&)) {
        R record;
        fill(record);
        cTmProfileTree* task = tm.AddProfile(name, type, "Tasks");
        ASSERT_NE(task, nullptr);
        task->m_profile.m_base.m_flags = 1;
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, *record.object())));
    }

    // For reads that must succeed: a failure is recorded but the test goes on with whatever
    // descriptor it got. Tests that expect a refusal call the facade directly.
    zul::anydescrptr_t Read(const char* id) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetTaskSettings(id, out), 0u) << id;
        return out;
    }
    // The reference points into the descriptor, so an edit through it is what the next
    // ApplyTaskSettings receives, and it is valid only as long as the task is. The casts are
    // unchecked: Body must be the settings type of the id that was read.
    template <class Body>
    static Body& BodyOf(zul::anydescrptr_t& task) {
        return *static_cast<Body*>(static_cast<pex::TaskSettings*>(task.get())->settings.get());
    }
    // Covers only the settings body, so a difference elsewhere in TaskSettings does not show in
    // the comparison.
    std::string Json(const zul::anydescrptr_t& task) {
        const zul::string8_t text =
            meta::helpers::ToJson(Locator(), static_cast<const pex::TaskSettings*>(task.get())->settings);
        return std::string(text.data(), text.size());
    }
    // Applies the body untouched and compares its text with that of a fresh read, which shows any
    // value lost or altered on the way in or out. The emptiness check protects Json, which
    // dereferences the descriptor.
    void ExpectReadApplyReadIsStable(const char* id) {
        const zul::anydescrptr_t first = Read(id);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(Facade().ApplyTaskSettings(id, first), 0u) << id;
        EXPECT_EQ(Json(first), Json(Read(id))) << id;
    }
};

TEST_F(ResponseTasksE2eTest, GetFileReadsAppliesAndRoundTripsItsFiles) {
    AddTask<ProductFileResponseTask>("GetFile", "xdr_response_task_type_get_file", &FillFileTask);
    zul::anydescrptr_t task = Read(kGetFile);
    auto& body = BodyOf<pex::GetFile::Settings>(task);
    ASSERT_EQ(body.files.value.size(), 3u);
    // The body holds UTF-16 and the record UTF-8. The surrogate pair D83D DE00 is U+1F600, stored
    // as the four bytes F0 9F 98 80, so a conversion that handles single units only would fail
    // here.
    EXPECT_EQ(Std16(body.files.value[0].fileId.filePath), u"C:\\x\xD83D\xDE00");
    EXPECT_TRUE(body.files.locked);

    // Only the second path changes; the first is checked afterwards to show that its neighbour is
    // untouched.
    body.files.value[1].fileId.filePath = Wide(u"D:\\renamed \xD83D\xDE00");
    body.responseId.value = 5;
    ASSERT_EQ(Facade().ApplyTaskSettings(kGetFile, task), 0u);
    const auto* stored = Stored<ProductFileResponseTask>("GetFile");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_responseId, 5u);
    EXPECT_EQ(Std8(stored->m_files[1].fileId.path), "D:\\renamed \xF0\x9F\x98\x80");
    // FillFileTask sets this flag, as the quarantine test reads it back as true, so the zero comes
    // from the apply.
    EXPECT_EQ(stored->m_files[1].deleteFlag, 0u);  // a file to collect is never deleted
    EXPECT_EQ(Std8(stored->m_files[0].fileId.path), "C:\\x\xF0\x9F\x98\x80");
    ExpectReadApplyReadIsStable(kGetFile);
}

TEST_F(ResponseTasksE2eTest, QuarantineFileKeepsEachDeleteFlag) {
    AddTask<ProductFileResponseTask>("QuarantineFile", "xdr_response_task_type_quarantine_file", &FillFileTask);
    zul::anydescrptr_t task = Read(kQuarantineFile);
    auto& body = BodyOf<pex::QuarantineFile::Settings>(task);
    ASSERT_EQ(body.files.value.size(), 3u);
    EXPECT_TRUE(body.files.value[1].deleteOriginalFile);
    // Only the first flag is changed. The stored 1, 1, 0 shows that the second survives the apply
    // and the third stays clear.
    body.files.value[0].deleteOriginalFile = true;
    ASSERT_EQ(Facade().ApplyTaskSettings(kQuarantineFile, task), 0u);
    const auto* stored = Stored<ProductFileResponseTask>("QuarantineFile");
    EXPECT_EQ(stored->m_files[0].deleteFlag, 1u);
    EXPECT_EQ(stored->m_files[1].deleteFlag, 1u);
    EXPECT_EQ(stored->m_files[2].deleteFlag, 0u);
    ExpectReadApplyReadIsStable(kQuarantineFile);
}

TEST_F(ResponseTasksE2eTest, DeleteFileAndRunProgramRoundTrip) {
    AddTask<ProductDeleteFileTask>("DeleteFile", "xdr_response_task_type_delete_file", &FillDeleteFileTask);
    AddTask<ProductRunProgramTask>("RunProgram", "xdr_response_task_type_run_program", &FillRunProgramTask);
    zul::anydescrptr_t del = Read(kDeleteFile);
    auto& d = BodyOf<pex::DeleteFile::Settings>(del);
    EXPECT_TRUE(d.forceDelete.value);
    // The value comes first, followed by its two flags; the record check below looks at the value
    // alone.
    d.searchInSubfolders = {true, false, true};
    ASSERT_EQ(Facade().ApplyTaskSettings(kDeleteFile, del), 0u);
    EXPECT_EQ(Stored<ProductDeleteFileTask>("DeleteFile")->m_searchInSubfolders, 1u);
    ExpectReadApplyReadIsStable(kDeleteFile);

    zul::anydescrptr_t run = Read(kRunProgram);
    auto& r = BodyOf<pex::RunProgram::Settings>(run);
    // FF and FE never occur in UTF-8, yet the command line passes them through as raw bytes,
    // whereas a file path with such a byte makes the read fail.
    EXPECT_EQ(Std8(r.commandLine.value), "--out \xFF\xFE raw");
    r.image.value = Bytes8("C:\\other.exe");
    ASSERT_EQ(Facade().ApplyTaskSettings(kRunProgram, run), 0u);
    EXPECT_EQ(Std8(Stored<ProductRunProgramTask>("RunProgram")->m_image), "C:\\other.exe");
    ExpectReadApplyReadIsStable(kRunProgram);
}

TEST_F(ResponseTasksE2eTest, KillProcessRefusesANegativePidAndAnIdAbove32Bits) {
    AddTask<ProductKillProcessTask>("KillProcess", "xdr_response_task_type_kill_process", &FillKillProcessTask);
    // Runs first, while the record still holds the filled values; the steps below overwrite it.
    ExpectReadApplyReadIsStable(kKillProcess);
    zul::anydescrptr_t task = Read(kKillProcess);
    BodyOf<pex::KillProcess::Settings>(task).pid.value = -1;
    // A valid change beside the invalid pid: the stored id staying 43 shows that a refused apply
    // writes none of the body, not just that it skips the pid.
    BodyOf<pex::KillProcess::Settings>(task).responseId.value = 1000;
    EXPECT_EQ(Facade().ApplyTaskSettings(kKillProcess, task), kConversionFailed);
    const auto* stored = Stored<ProductKillProcessTask>("KillProcess");
    EXPECT_EQ(stored->m_processId, 4u);
    EXPECT_EQ(stored->m_responseId, 43u);

    // One more than 32 bits can hold. Cutting it down would give process 0, so the read has to
    // fail instead.
    Stored<ProductKillProcessTask>("KillProcess")->m_processId = 0x100000000ull;
    zul::anydescrptr_t refused;
    EXPECT_NE(Facade().GetTaskSettings(kKillProcess, refused), 0u);
    // The largest id that fits in 32 bits is read, as the signed value -1, though applying a pid
    // of -1 is refused above.
    Stored<ProductKillProcessTask>("KillProcess")->m_processId = 0xFFFFFFFFu;
    zul::anydescrptr_t minusOne = Read(kKillProcess);
    EXPECT_EQ(BodyOf<pex::KillProcess::Settings>(minusOne).pid.value, -1);
}

TEST_F(ResponseTasksE2eTest, APathThatIsNotUtf8FailsTheRead) {
    AddTask<ProductDeleteFileTask>("DeleteFile", "xdr_response_task_type_delete_file", &FillDeleteFileTask);
    // Written straight into the record, since a body carries its path as UTF-16 and could not hold
    // this lone byte.
    Stored<ProductDeleteFileTask>("DeleteFile")->m_fileId.path = Bytes8("C:\\\xFF");
    zul::anydescrptr_t out;
    EXPECT_NE(Facade().GetTaskSettings(kDeleteFile, out), 0u);
}

class IocScanE2eTest : public ResponseTasksE2eTest {
protected:
    // The base set-up comes first because it creates the parent profile and registers the
    // services. The scan task then needs its name in three places: the tree, the scheduler and the
    // IOC data service.
    void SetUp() override {
        ResponseTasksE2eTest::SetUp();
        AddTask<ProductIocScanTask>("IocScanTask", "iocscan", &FillIocScanTask);
        scheduler->AddTask("IocScanTask");
        // Six bytes forming two lines, "md5" and "ip", which the tests below count as bytes in the
        // body and as texts in the record.
        ioc->SetData("IocScanTask", {'m', 'd', '5', '\n', 'i', 'p'});
    }
};

TEST_F(IocScanE2eTest, ReadsAppliesAndRoundTripsWithTheIndicatorData) {
    zul::anydescrptr_t task = Read(kIocScan);
    auto& body = BodyOf<pex::IocScanTask::Settings>(task);
    EXPECT_TRUE(body.UseProcessItem.value);
    EXPECT_TRUE(body.HistoricalScan.UseHistoricalScan.value);
    EXPECT_EQ(body.IocData.value.size(), 6u);
    body.UsePortItem.value = true;
    body.FileItem.OnlySystemDrive.value = true;
    ASSERT_EQ(Facade().ApplyTaskSettings(kIocScan, task), 0u);
    const auto* stored = Stored<ProductIocScanTask>("IocScanTask");
    // The mask picks out two bits, 0x10000 and 0x80, so the check also proves that 0x80 stays
    // clear.
    EXPECT_EQ(stored->m_itemBits & 0x10080u, 0x10000u);  // history on: the history port bit only
    EXPECT_EQ(stored->m_fileArea, 3u | 0x100u);
    EXPECT_EQ(stored->m_fixedFileValue, 209715200u);
    // Applying splits the data at the newline: "md5\nip" becomes the texts "md5" and "ip".
    ASSERT_EQ(stored->m_iocTexts.size(), 2u);
    EXPECT_EQ(Std16(stored->m_iocTexts[0]), u"md5");
    ExpectReadApplyReadIsStable(kIocScan);
}

TEST_F(IocScanE2eTest, AFailingServiceFailsBothWaysAndTheTaskStaysAsItWas) {
    // Read while the service still works, so that the apply fails because of the put and not for
    // want of a body.
    const zul::anydescrptr_t task = Read(kIocScan);
    ioc->FailPut(0x80000040u);
    EXPECT_EQ(Facade().ApplyTaskSettings(kIocScan, task), kConversionFailed);
    // A successful apply would have left two texts here.
    EXPECT_TRUE(Stored<ProductIocScanTask>("IocScanTask")->m_iocTexts.empty());
    ioc->FailGet(0x80000040u);
    zul::anydescrptr_t out;
    EXPECT_NE(Facade().GetTaskSettings(kIocScan, out), 0u);
    EXPECT_TRUE(Traced(zul::trace_level::kException, "pex_settings_compatibility::GetIocData"));
}

TEST_F(IocScanE2eTest, AnAbsentServiceFailsBothWays) {
    // The body has to be fetched before the service is unregistered, as a read without it fails
    // too.
    const zul::anydescrptr_t task = Read(kIocScan);
    locator->Unregister(pex::IIocDataService::kIid);
    EXPECT_EQ(Facade().ApplyTaskSettings(kIocScan, task), kConversionFailed);
    EXPECT_EQ(Stored<ProductIocScanTask>("IocScanTask")->m_itemBits, 0x1u | 0x2u | 0x20u | 0x4000u);
    zul::anydescrptr_t out;
    EXPECT_NE(Facade().GetTaskSettings(kIocScan, out), 0u);
}

}  // namespace
