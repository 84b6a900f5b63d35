#pragma once
// The settings compatibility module as the host loads it: dlopen, then only its two exported
// entry points by name. The module stays loaded until the object is destroyed, and is unloaded
// only when it says it can be.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "zul/host_interfaces.h"
#include "zul/object_factory.h"

namespace compat_host {

// The module cannot be loaded or lacks an entry point; the text is the whole message.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoadedModule {
public:
    using GetObjectFactoryFn = zul::result_t (*)(zul::IServiceLocator* serviceLocator, std::uint32_t clsid,
                                                 zul::IObjectFactory** out);
    using CanUnloadModuleFn = zul::result_t (*)();

    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    zul::result_t GetObjectFactory(zul::IServiceLocator* serviceLocator, std::uint32_t clsid,
                                   zul::IObjectFactory** out) const {
        return m_getObjectFactory(serviceLocator, clsid, out);
    }
    zul::result_t CanUnloadModule() const { return m_canUnloadModule(); }

private:
    void* m_handle = nullptr;
    GetObjectFactoryFn m_getObjectFactory = nullptr;
    CanUnloadModuleFn m_canUnloadModule = nullptr;
};

}  // namespace compat_host
