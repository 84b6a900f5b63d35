#include "tools/compat_host/loaded_module.h"

#include "platform/module_file.h"

namespace compat_host {

LoadedModule::LoadedModule(const std::string& path) {
    // The module keeps its symbols to itself, as it would in the host process.
    std::string error;
    m_handle = platform::module_file::Load(path, error);
    if (!m_handle) throw ModuleError("cannot load the module: " + error);
    m_getObjectFactory =
        reinterpret_cast<GetObjectFactoryFn>(platform::module_file::Entry(m_handle, "zulGetObjectFactory"));
    m_canUnloadModule =
        reinterpret_cast<CanUnloadModuleFn>(platform::module_file::Entry(m_handle, "zulCanUnloadModule"));
    if (!m_getObjectFactory || !m_canUnloadModule) {
        const char* missing = !m_getObjectFactory ? "zulGetObjectFactory" : "zulCanUnloadModule";
        platform::module_file::Unload(m_handle);
        m_handle = nullptr;
        throw ModuleError("the module " + path + " does not export " + missing);
    }
}

LoadedModule::~LoadedModule() {
    // A module that still has live objects stays mapped: unloading it would leave them dangling.
    if (m_handle && m_canUnloadModule() == 0) platform::module_file::Unload(m_handle);
}

}  // namespace compat_host
