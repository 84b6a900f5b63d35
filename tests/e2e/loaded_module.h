#pragma once
// The built module loaded as the host loads it: the system's loader on the module file (dlopen,
// LoadLibraryW), then only its two
// exports by name. Each LoadedModule is a private copy of the file, so every test starts with a
// module of its own (nothing bound, no live objects, fresh report places), whatever ran before
// it in the same process.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/module_file.h"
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
        // Named for this process (a random tag: tests of several processes share the directory).
        static const std::string process = std::to_string(std::random_device{}());
        m_copy = std::filesystem::temp_directory_path() / ("settings_compatibility_e2e_" + process + "_" +
                                                           std::to_string(++sequence) + platform::module_file::kExtension);
        std::filesystem::copy_file(ModulePath(), m_copy, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        m_handle = platform::module_file::Load(m_copy.string(), error);
        if (!m_handle) throw std::runtime_error("cannot load the module: " + error);
        getObjectFactory = reinterpret_cast<GetObjectFactoryFn>(platform::module_file::Entry(m_handle, "zulGetObjectFactory"));
        canUnloadModule = reinterpret_cast<CanUnloadModuleFn>(platform::module_file::Entry(m_handle, "zulCanUnloadModule"));
        if (!getObjectFactory || !canUnloadModule) throw std::runtime_error("the module lacks an export");
    }
    ~LoadedModule() {
        platform::module_file::Unload(m_handle);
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
