#include "tools/compat_host/host_environment.h"

#include "host/profile_store/store_records.h"

namespace compat_host {

HostEnvironment::HostEnvironment() {
    host::profile_store::RegisterStoreRecords(m_root);
    m_meta->RegisterSchema();
    m_meta->RegisterProductRecords();
    m_serializer = host::Ref<host::StructSerializer>(new host::StructSerializer(m_meta.get()));
    m_tmProvider = host::Ref<host::storage::TaskManagerProvider>(new host::storage::TaskManagerProvider(&m_recorder));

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
    m_services.Register(locator);
    m_root.SetServiceLocator(m_locator.get());
}

HostEnvironment::~HostEnvironment() { m_root.SetServiceLocator(nullptr); }

}  // namespace compat_host
