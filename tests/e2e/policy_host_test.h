#pragma once
// The fixture of the facade tests whose host keeps policies as compat-host does: the policies by
// component type in front of the task manager (what the "Policy" settings type reads and writes),
// and, for the tests that run over it, the bundled sample store with the task descriptors and the
// trusted zone's records it needs.
#include <string>

#include "compat_host_process.h"
#include "facade_host_test.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/profile_store/profile_store.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/storage/storage_services.h"
#include "host/tessel/trusted_zone_records_registration.h"

namespace e2e {

class PolicyHostTest : public FacadeHostTest {
protected:
    host::storage::PolicyTaskManager policies{tm};
    host::Ref<host::storage::TaskManagerProvider> policyProvider =
        host::MakeRef<host::storage::TaskManagerProvider>(&policies);

    PolicyHostTest() { locator->Register<ITaskManagerProvider>(policyProvider.get()); }

    // The descriptors of the task information, the task settings and the header-only tasks.
    void RegisterTaskDescriptors() {
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        host::RegisterHeaderOnlyTaskDescriptors(*meta);
    }
    // The bundled sample store into the tree and the policies, through store (which a test keeps
    // to save with). The store's profiles hold the trusted zone's records, as compat-host
    // registers them.
    void LoadSampleStore(host::profile_store::ProfileStore& store) {
        host::RegisterTrustedZoneRecords(root);
        store.Load(compat_host_test::BundledSampleStore().string(), tm, &policies);
    }
    void LoadSampleStore() {
        host::profile_store::ProfileStore store;
        LoadSampleStore(store);
    }
};

}  // namespace e2e
