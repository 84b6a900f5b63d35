#include "module/tessel_root_binding.h"

#include <atomic>

#include "bridge/messages/groot_provider.h"
#include "module/source_locations.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kTracePrefix[] = "groot_initializer\t";

// g_root is read plainly by the library's code, always after a factory request of the same
// thread; only the binding itself may meet another thread's binding.
std::atomic_ref<tessel::cRoot*> BoundRoot() { return std::atomic_ref<tessel::cRoot*>(g_root); }

void Bind(zul::IServiceLocator* serviceLocator) {
    ZUL_ASSERT_SHARED(zul::detail::GetInterfaceLocatorGate(), serviceLocator != nullptr, "sl && iface");
    zul::interface_ptr_t<ts_zul::IGRootProvider> provider;
    void** slot = provider.put();
    const zul::result_t rc =
        serviceLocator ? serviceLocator->GetInterface(ts_zul::IGRootProvider::kIid, 0, slot) : zul::eInvalidArgument;
    if (zul::Failed(rc)) provider.put();  // whatever a failed lookup left there is not a reference
    ZUL_CHECK_RESULT_AT(source::kTesselInitializer, 20, zul::Failed(rc) || provider ? rc : zul::eNoInterface);
    tessel::cRoot* root = nullptr;
    ZUL_CHECK_RESULT_AT(source::kTesselInitializer, 21, provider->GetRoot(&root));
    // A root of null would be used as bound by every later request.
    ZUL_CHECK_AT(source::kTesselInitializer, 21, root != nullptr);
    BoundRoot().store(root, std::memory_order_release);
}

}  // namespace

zul::result_t BindTesselRoot(zul::IServiceLocator* serviceLocator) noexcept {
    if (BoundRoot().load(std::memory_order_acquire) != nullptr) return zul::sOk;
    try {
        Bind(serviceLocator);
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(serviceLocator, kTracePrefix);
    }
}

}  // namespace pex_settings_compatibility
