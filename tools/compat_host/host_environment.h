#pragma once
// The host stand-in that compat-host runs the module in: a Tessel root bound for the whole run,
// the task manager over the profile store's tree, and a service locator with every host service
// the facade and the settings manager ask for (tracer, allocator, meta-info, JSON writer and
// structure serializer, encryptors, persistent data, UI protection, cloud-reputation services,
// the task-manager provider with the host's scheduler behind it, the IOC data service, the task
// option service, the file-backed list targets and the module's own host services). What the
// scheduler and the IOC data service hold is kept in the store's "scheduler" and "iocData"
// sections.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/module_services/ioc_data_service.h"
#include "host/module_services/module_services.h"
#include "host/profile_store/policy_types_recorder.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/zul_scheduler.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tracer.h"
#include "tools/compat_host/key_file.h"
#include "tools/compat_host/list_file_targets.h"
#include "tools/compat_host/scheduler_store_section.h"

namespace compat_host {

// The levels at which the module traces a failure (exceptions, then expected failures): the
// tracer keeps these always, to name the cause of a failed request.
inline const std::set<std::uint32_t> kFailureTraceLevels = {300, 500};

class HostEnvironment {
public:
    HostEnvironment();
    ~HostEnvironment();
    HostEnvironment(const HostEnvironment&) = delete;
    HostEnvironment& operator=(const HostEnvironment&) = delete;

    // Reads the store into the task manager (StoreError on a bad store). A task created later
    // starts, as with the host's task manager, from the defaults of its task type: a record of
    // the type that a profile of that type in the store holds, with the record's own
    // defaults and the records it owns (host/tessel/task_type_defaults.h).
    void LoadStore(const std::string& path);
    // Writes the task manager's tree and the policies back, atomically (StoreError).
    void SaveStore(const std::string& path) { m_store.Save(path, m_tessel, &m_tm, m_recorder.Types()); }

    // Each encryptor gets a key of its own, derived from the key file's key: what one run
    // protects, a run with the same key file reads back.
    void SetKey(const KeyFile::KeyBytes& key);

    zul::IServiceLocator* Locator() { return m_locator.get(); }
    host::TesselTaskManager& Tasks() { return m_tessel; }
    FileListsImporter& ListImporter() { return *m_listImporter; }
    FileListsExporter& ListExporter() { return *m_listExporter; }
    zul::IAllocator* Allocator() { return m_allocator.get(); }
    host::MetaInfoProvider& MetaInfo() { return *m_meta; }
    host::StructSerializer& Serializer() { return *m_serializer; }
    host::JsonFormatFactory& JsonFactory() { return *m_json; }
    const host::Tracer& Tracer() const { return *m_tracer; }
    // The tracer keeps only the failure levels (a call's structures are not dumped and kept
    // for nothing) until this widens it to every level up to level.
    void TraceUpTo(std::uint32_t level) { m_tracer->AcceptLevels(kFailureTraceLevels, level); }

private:
    // Bound before the root is built and released after it is gone: records that the root
    // keeps free their storage through g_root.
    host::ScopedGRoot m_bind{&m_root};
    host::TesselRoot m_root;
    host::TesselTaskManager m_tessel{m_root};
    host::storage::PolicyTaskManager m_tm{m_tessel};
    // What the module is handed: it tells the store which policies an apply wrote.
    host::profile_store::PolicyTypesRecorder m_recorder{m_tm};
    host::profile_store::ProfileStore m_store;

    host::Ref<host::ServiceLocator> m_locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::Tracer> m_tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> m_allocator = host::MakeRef<host::CountingAllocator>();
    host::Ref<host::MetaInfoProvider> m_meta = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::FallbackMetaInfoProvider> m_fallback = host::MakeRef<host::FallbackMetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> m_json = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> m_serializer;
    host::Ref<host::storage::SettingsStringEncryptor> m_encryptor =
        host::MakeRef<host::storage::SettingsStringEncryptor>();
    host::Ref<host::storage::SensitiveDataEncryptor> m_dataEncryptor =
        host::MakeRef<host::storage::SensitiveDataEncryptor>();
    host::Ref<host::storage::PersistentData> m_persistent = host::MakeRef<host::storage::PersistentData>();
    host::Ref<host::storage::UiDataProtector> m_ui = host::MakeRef<host::storage::UiDataProtector>();
    host::Ref<host::storage::WimAgreementProvider> m_wimAgreements =
        host::MakeRef<host::storage::WimAgreementProvider>();
    host::Ref<host::storage::WimServicesConfirmation> m_wimConfirmation =
        host::MakeRef<host::storage::WimServicesConfirmation>();
    host::Ref<host::storage::TaskManagerProvider> m_tmProvider;
    host::module_services::ModuleServices m_services{&m_root};
    host::Ref<FileListsImporter> m_listImporter;
    host::Ref<FileListsExporter> m_listExporter;
    host::Ref<host::Scheduler> m_scheduler = host::MakeRef<host::Scheduler>();
    host::Ref<host::TaskOptionService> m_taskOptions = host::MakeRef<host::TaskOptionService>();
    host::Ref<host::module_services::IocDataService> m_ioc = host::MakeRef<host::module_services::IocDataService>();
    // The task manager the module is handed: the recorder's, and the scheduler's access.
    SchedulingTaskManager m_scheduling{m_recorder, *m_scheduler, *m_ioc};
    // Declared after the meta-info provider and the allocator that make the conditions.
    SchedulerStoreSection m_schedulerSection{*m_scheduler, *m_meta, *m_allocator};
    IocDataStoreSection m_iocSection{*m_ioc};
};

}  // namespace compat_host
