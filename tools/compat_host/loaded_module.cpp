#include "tools/compat_host/loaded_module.h"

#include <dlfcn.h>

namespace compat_host {
namespace {

std::string LastLoaderError() {
    const char* text = dlerror();
    return text ? text : "unknown loader error";
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
    // The module keeps its symbols to itself, as it would in the host process.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) throw ModuleError("cannot load the module: " + LastLoaderError());
    m_getObjectFactory = reinterpret_cast<GetObjectFactoryFn>(dlsym(m_handle, "zulGetObjectFactory"));
    m_canUnloadModule = reinterpret_cast<CanUnloadModuleFn>(dlsym(m_handle, "zulCanUnloadModule"));
    if (!m_getObjectFactory || !m_canUnloadModule) {
        const char* missing = !m_getObjectFactory ? "zulGetObjectFactory" : "zulCanUnloadModule";
        dlclose(m_handle);
        m_handle = nullptr;
        throw ModuleError("the module " + path + " does not export " + missing);
    }
}

LoadedModule::~LoadedModule() {
    // A module that still has live objects stays mapped: unloading it would leave them dangling.
    if (m_handle && m_canUnloadModule() == 0) dlclose(m_handle);
}

}  // namespace compat_host
