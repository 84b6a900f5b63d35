/*
 * Sets up the services that the module runs against, publishes them in one service locator, and
 * later fills them from a store file and a key. The constructor registers record types and
 * descriptors first, then makes the serializer and the list targets that use it, and gives the
 * filled locator to the Tessel root last. LoadStore reads the store and then walks the loaded
 * profile tree twice, once for task type defaults and once for IOC-scan schedules. SetKey gives
 * three encryptors their own keys, derived from a single one.
 */
#include "tools/compat_host/host_environment.h"

#include <set>
#include <string>

#include "bridge/tessel/string.h"
#include "host/module_services/settings_info_descriptors.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/profile_store/store_records.h"
#include "host/scheduler/header_only_task_descriptors.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "host/tessel/task_type_defaults.h"
#include "host_contract/host_service_interfaces.h"
#include "host_contract/task_header.h"
#include "platform/secure_zero.h"

namespace compat_host {

HostEnvironment::HostEnvironment() {
    m_tracer->AcceptLevels(kFailureTraceLevels);
    host::profile_store::RegisterStoreRecords(m_root);
    m_meta->RegisterSchema();
    m_meta->RegisterProductRecords();
    // The facade dumps its supported-settings entries into its traces.
    host::module_services::RegisterSettingsInfoDescriptors(*m_meta);
    // The task verbs read and write task settings and task infos as JSON.
    host::RegisterTaskSettingsDescriptor(*m_meta);
    host::RegisterHeaderOnlyTaskDescriptors(*m_meta);
    host::module_services::RegisterTaskInfoDescriptor(*m_meta);
    // The IOC scan's schedule is the scheduler's: its conditions are made from these.
    host::RegisterSchedulerDescriptors(*m_meta);
    // Both sections are added before LoadStore or SaveStore can be called, so that each call on
    // the store already knows them.
    m_store.AddSection(&m_schedulerSection);
    m_store.AddSection(&m_iocSection);
    // The serializer takes the meta-info provider, and the list targets take the serializer
    // through ListFileServices, so the order matters: a ListFileServices filled any earlier would
    // carry an unset serializer.
    m_serializer = host::Ref<host::StructSerializer>(new host::StructSerializer(m_meta.get()));
    const ListFileServices lists{m_meta.get(), m_serializer.get(), m_json.get(), m_allocator.get()};
    m_listImporter = host::Ref<FileListsImporter>(new FileListsImporter(lists));
    m_listExporter = host::Ref<FileListsExporter>(new FileListsExporter(lists));
    // The provider gets m_scheduling, not m_tm. It wraps m_recorder, whose Types() SaveStore hands
    // to the store; a policy written straight to m_tm would bypass that record.
    m_tmProvider = host::Ref<host::storage::TaskManagerProvider>(new host::storage::TaskManagerProvider(&m_scheduling));

    host::ServiceLocator& locator = *m_locator;
    locator.Register<zul::ITracer>(m_tracer.get());
    locator.Register<zul::IAllocator>(m_allocator.get());
    locator.Register<zul::IMetaInfoProvider>(m_meta.get());
    locator.Register<zul::IFallbackMetaInfoProvider>(m_fallback.get());
    locator.Register<zul::IJsonFormatFactory>(m_json.get());
    locator.Register<zul::IStructSerializer>(m_serializer.get());
    locator.Register<ISettingsStringEncryptor>(m_encryptor.get());
    locator.Register<ISensitiveDataEncryptor>(m_dataEncryptor.get());
    locator.Register<IPersistentData>(m_persistent.get());
    locator.Register<IUiDataProtector>(m_ui.get());
    locator.Register<IWimAgreementProvider>(m_wimAgreements.get());
    locator.Register<IWimServicesConfirmation>(m_wimConfirmation.get());
    locator.Register<ITaskManagerProvider>(m_tmProvider.get());
    locator.Register<pex_settings_compatibility::ITaskOptionService>(m_taskOptions.get());
    locator.Register<pex_settings_compatibility::IIocDataService>(m_ioc.get());
    locator.Register<compatibility_layer::ISettingsListsImporter>(m_listImporter.get());
    locator.Register<compatibility_layer::ISettingsListsExporter>(m_listExporter.get());
    // The machine compat-host stands for has every optional feature the module asks about.
    m_services.features->Install(pex_settings_compatibility::kBitLockerFeatureName);
    m_services.Register(locator);
    // Comes last, so that the root sees the locator only once the services above are registered.
    m_root.SetServiceLocator(m_locator.get());
}

// Members are destroyed in reverse order of declaration, so m_locator is released before m_root.
// Detaching it here keeps the root from holding the locator's pointer while it is torn down.
HostEnvironment::~HostEnvironment() { m_root.SetServiceLocator(nullptr); }

namespace {

// Gives each task type the defaults made from one profile of that type. The set seen is shared by
// the whole recursion, so the first profile with settings decides for its type; the tree passed in
// is not looked at itself, only what lies below it.
void SetTaskTypeDefaults(host::TesselTaskManager& tm, const cTmProfileTree& tree, std::set<std::string>& seen) {
    for (std::uint32_t i = 0; i < tree.ChildCount(); ++i) {
        const cTmProfileTree* child = tree.Child(i);
        if (!child) continue;
        // Children go first, so a nested profile wins over its parent: if a profile and its child
        // have the same type and both have settings, the child's are used.
        SetTaskTypeDefaults(tm, *child, seen);
        const zul::SerializableObject* settings = child->m_profile.m_data.settings();
        zul::string8_t type;
        tessel::ToString8(type, child->m_profile.m_base.m_componentType);
        const std::string name(type.data() ? type.data() : "", type.size());
        // The order of the tests matters: insert runs last, so a profile without settings does not
        // use up its type's name, and a later one with settings can still supply the defaults.
        if (!settings || name.empty() || !seen.insert(name).second) continue;
        cSerObj defaults;
        if (host::MakeTaskTypeDefaults(*settings, defaults) == tessel::errOK)
            tm.SetTaskTypeDefaults(name.c_str(), *defaults.get());
    }
}

// The host's scheduler holds a scheduled task for every IOC-scan task profile; a store that
// keeps none for one (written before the store kept the scheduler) gets the scheduler's defaults.
void ScheduleIocScanTasks(host::Scheduler& scheduler, const cTmProfileTree& tree) {
    for (std::uint32_t i = 0; i < tree.ChildCount(); ++i) {
        const cTmProfileTree* child = tree.Child(i);
        if (!child) continue;
        ScheduleIocScanTasks(scheduler, *child);
        zul::string8_t type;
        tessel::ToString8(type, child->m_profile.m_base.m_componentType);
        if (!pex_settings_compatibility::IsIocScanType(type)) continue;
        zul::string8_t name;
        tessel::ToString8(name, child->m_profile.m_base.m_name);
        const std::string profile(name.data() ? name.data() : "", name.size());
        // A name the scheduler already holds is left alone, so a schedule read from the store is
        // not replaced by the defaults. A profile without a name is passed over, since the name is
        // the key here.
        if (!profile.empty() && !scheduler.Settings(profile)) scheduler.AddTask(profile);
    }
}

}  // namespace

// Load must come first: the two walks read the tree it fills, and ScheduleIocScanTasks must see
// the stored schedules to know which profiles lack one.
void HostEnvironment::LoadStore(const std::string& path) {
    m_store.Load(path, m_tessel, &m_tm);
    std::set<std::string> seen;
    SetTaskTypeDefaults(m_tessel, m_tessel.Root(), seen);
    ScheduleIocScanTasks(*m_scheduler, m_tessel.Root());
}

void HostEnvironment::SetKey(const KeyFile::KeyBytes& key) {
    // The labels name the use; a new label (never a reused one) for any new encryptor.
    KeyFile::KeyBytes derived = DeriveServiceKey(key, "compat-host settings strings");
    // A label is part of what protects the data: with another label the same key file gives
    // another key, and what earlier runs encrypted could not be read back.
    m_encryptor->SetKey(derived);
    derived = DeriveServiceKey(key, "compat-host sensitive data");
    m_dataEncryptor->SetKey(derived);
    derived = DeriveServiceKey(key, "compat-host ui data");
    m_ui->SetKey(derived);
    // The one array held all three keys in turn, each overwriting the one before, so this wipes
    // the last of them.
    platform::SecureZeroMemory(derived.data(), derived.size());
}

}  // namespace compat_host
