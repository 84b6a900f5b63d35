// The module's only exports. Everything else of the library is hidden; the host reaches it
// through the factories handed out here.
#include <cstdint>

#include "module/object_factories.h"

extern "C" {

__attribute__((visibility("default"))) std::uint32_t zulGetObjectFactory(zul::IServiceLocator* serviceLocator,
                                                                         std::uint32_t classId,
                                                                         zul::IObjectFactory** out) {
    return pex_settings_compatibility::GetObjectFactory(serviceLocator, classId, out);
}

__attribute__((visibility("default"))) std::uint32_t zulCanUnloadModule() {
    return pex_settings_compatibility::CanUnloadModule();
}

}  // extern "C"
