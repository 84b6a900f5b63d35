// The module's only exports. Everything else of the library is hidden; the host reaches it
// through the factories handed out here.
#include <cstdint>

#include "module/object_factories.h"

#if defined(_WIN32)
#define COMPAT_MODULE_EXPORT __declspec(dllexport)
#else
#define COMPAT_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

COMPAT_MODULE_EXPORT std::uint32_t zulGetObjectFactory(zul::IServiceLocator* serviceLocator, std::uint32_t classId,
                                                      zul::IObjectFactory** out) {
    return pex_settings_compatibility::GetObjectFactory(serviceLocator, classId, out);
}

COMPAT_MODULE_EXPORT std::uint32_t zulCanUnloadModule() {
    return pex_settings_compatibility::CanUnloadModule();
}

}  // extern "C"
