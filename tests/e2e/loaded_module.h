#pragma once
// The built module loaded as the host loads it: dlopen of the module file, then only its two
// exports by name. Each LoadedModule is a private copy of the file, so every test starts with a
// module of its own (nothing bound, no live objects, fresh report places), whatever ran before
// it in the same process.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "zul/host_interfaces.h"
#include "zul/object_factory.h"

namespace e2e {

// The module file that the build made (passed by CMake).
inline const char* ModulePath() { return COMPAT_MODULE_PATH; }

class LoadedModule {
public:
    using GetObjectFactoryFn = std::uint32_t (*)(zul::IServiceLocator*, std::uint32_t, zul::IObjectFactory**);
    using CanUnloadModuleFn = std::uint32_t (*)();

    LoadedModule() {
        static std::atomic<int> sequence{0};
        m_copy = std::filesystem::temp_directory_path() / ("settings_compatibility_e2e_" + std::to_string(::getpid()) +
                                                           "_" + std::to_string(++sequence) + ".so");
        std::filesystem::copy_file(ModulePath(), m_copy, std::filesystem::copy_options::overwrite_existing);
        m_handle = ::dlopen(m_copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        getObjectFactory = reinterpret_cast<GetObjectFactoryFn>(::dlsym(m_handle, "zulGetObjectFactory"));
        canUnloadModule = reinterpret_cast<CanUnloadModuleFn>(::dlsym(m_handle, "zulCanUnloadModule"));
        if (!getObjectFactory || !canUnloadModule) throw std::runtime_error("the module lacks an export");
    }
    ~LoadedModule() {
        if (m_handle) ::dlclose(m_handle);
        std::error_code ignored;
        std::filesystem::remove(m_copy, ignored);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The private copy that was loaded.
    const std::filesystem::path& Path() const { return m_copy; }

    GetObjectFactoryFn getObjectFactory = nullptr;
    CanUnloadModuleFn canUnloadModule = nullptr;

private:
    std::filesystem::path m_copy;
    void* m_handle = nullptr;
};

}  // namespace e2e
