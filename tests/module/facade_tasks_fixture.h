/*
 * Builds the facade over host objects that the test owns, so a test can shape profiles, call the
 * facade and then check what was returned, traced and reported. The constructor fills the root and
 * the meta-info and registers the services in the locator; the facade is made from that locator on
 * the first Facade() call, which leaves room to set up profiles before it. AddTask and
 * SetStatistics write to the task manager directly, past the facade. Lines and Traced read the
 * tracer that the facade finds through the locator.
 */
#pragma once
// The facade over the host stand-in's task manager, linked in (not loaded): the root with its
// records and the statistics records, the host's meta-info (with the task record and the
// statistics layer structures), the services the facade asks for, and helpers to shape task
// profiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/module_services/module_services.h"
#include "host/module_services/settings_info_descriptors.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/report_recorder.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/service_locator.h"
#include "host/statistics/statistics_registration.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "manager/settings_manager_provider.h"
#include "module/settings_compatibility_facade_impl.h"
#include "module/task_info.h"
#include "product/statistics/statistics_records.h"
#include "product/tessel/storage_records.h"
#include "host_contract/host_services.h"

namespace facade_tasks_test {

using pex_settings_compatibility::ISettingsCompatibilityFacade;
using pex_settings_compatibility::TaskInfo;

inline constexpr std::uint32_t kIntegrityCheck = 0x16eaacfeu;  // a task kind that converts only its header
// Kind, type and profile name, separated by '@'. The kind is kIntegrityCheck written in
// hexadecimal without 0x; GetTaskSettings refuses an id whose kind has that prefix.
inline constexpr char kIntegrityTaskId[] = "16eaacfe@integrity_check@IntegrityCheck";

class FacadeTasksTest : public ::testing::Test {
protected:
    // Standing ahead of root, the binding is built first and destroyed last, so it is in place for
    // the whole life of root and of the members below. Only the address of root is taken here, as
    // root itself is not built yet.
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    host::TesselTaskManager tm{root};
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::MetaInfoProvider> meta = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> json = host::MakeRef<host::JsonFormatFactory>();
    // Takes a pointer from meta, so it has to stay below it; tmProvider and services depend on tm
    // and root in the same way.
    host::Ref<host::StructSerializer> serializer = host::MakeRef<host::StructSerializer>(meta.get());
    host::Ref<host::storage::SettingsStringEncryptor> encryptor =
        host::MakeRef<host::storage::SettingsStringEncryptor>();
    host::Ref<host::storage::UiDataProtector> uiProtector = host::MakeRef<host::storage::UiDataProtector>();
    host::Ref<host::storage::TaskManagerProvider> tmProvider = host::MakeRef<host::storage::TaskManagerProvider>(&tm);
    host::module_services::ModuleServices services{&root};
    host::ReportRecorder reports;
    zul::interface_ptr_t<ISettingsCompatibilityFacade> facade;

    FacadeTasksTest() {
        // Record types have to be known to the root before a test can create a record by its type
        // id, as SetStatistics does.
        for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
        host::RegisterStatisticsRecords(root);
        meta->RegisterSchema();
        meta->RegisterProductRecords();
        host::module_services::RegisterSettingsInfoDescriptors(*meta);
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
        // The fixture keeps its own references to what it registers, so a test looks into the same
        // tracer, meta-info and task manager that the facade works with.
        locator->Register<zul::ITracer>(tracer.get());
        locator->Register<zul::IAllocator>(allocator.get());
        locator->Register<zul::IMetaInfoProvider>(meta.get());
        locator->Register<zul::IJsonFormatFactory>(json.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<::ISettingsStringEncryptor>(encryptor.get());
        locator->Register<::IUiDataProtector>(uiProtector.get());
        locator->Register<::ITaskManagerProvider>(tmProvider.get());
        services.Register(*locator);
    }
    // Lets go of the facade while the locator, the services and the task manager are still alive,
    // whatever the order of the members.
    ~FacadeTasksTest() override { facade.reset(); }

    ISettingsCompatibilityFacade& Facade() {
        // Later calls in a test get the same object, so one-time behaviour such as a report made
        // once can be seen across calls.
        if (facade.empty()) {
            using namespace pex_settings_compatibility;
            auto provider = zul::interface_ptr_t<ISettingsManagerProvider>::adopt(
                SettingsManagerProvider::Create({locator.get()}));
            facade = SettingsCompatibilityFacadeImpl::Create(zul::interface_ptr_t<zul::IServiceLocator>(locator.get()),
                                                             std::move(provider));
        }
        return *facade;
    }

    // A task profile as the host lists tasks: flags bit 0 set, bit 1 clear.
    cTmProfileTree* AddTask(const char* name, const char* type, const char* parent = nullptr) {
        cTmProfileTree* task = tm.AddProfile(name, type, parent);
        // EXPECT and not ASSERT, because ASSERT_NE can return only from a void function; the null
        // check below therefore guards the write.
        EXPECT_NE(task, nullptr);
        // Replaces the whole flags word. A test that needs other bits sets them afterwards through
        // the returned pointer.
        if (task) task->m_profile.m_base.m_flags = 1;
        return task;
    }
    // A statistics record of the type with its header values.
    void SetStatistics(const char* name, std::uint32_t typeId, std::uint32_t value16, std::uint32_t value20,
                       std::uint32_t time24 = 0, std::uint32_t time28 = 0) {
        cSerObj holder;
        // A failed ASSERT leaves only this helper; the calling test goes on without the
        // statistics.
        ASSERT_EQ(holder.create(typeId), 0u);
        // The cast treats the start of the record as a cTaskStatistics header, so typeId must name
        // a record type that begins with one.
        auto* record = reinterpret_cast<cTaskStatistics*>(holder.get());
        record->m_value16 = value16;
        record->m_value20 = value20;
        record->m_time24 = time24;
        record->m_time28 = time28;
        ASSERT_EQ(tm.SetStatistics(name, *holder.get()), 0u);
    }

    // Keeps just the lines that begin with the prefix, which makes it the one to use for counting
    // or for looking at a whole line.
    std::vector<std::string> Lines(std::uint32_t level, const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : tracer->Texts(level))
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }
    // Finds the text anywhere in a line. Lines traced by earlier calls in the same test count too,
    // so a match does not tell which call wrote it.
    bool Traced(std::uint32_t level, const std::string& text) const {
        for (const std::string& line : tracer->Texts(level))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string Text(const zul::string8_t& s) { return std::string(s.begin(), s.end()); }
};

}  // namespace facade_tasks_test
