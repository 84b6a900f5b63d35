/*
 * Thin wrapper over dlopen that resolves all symbols at load time, keeps them local to the module,
 * and lets Entry and Unload accept a null module.
 */
#include <dlfcn.h>

#include "platform/module_file.h"

namespace platform::module_file {

const char* const kExtension = ".so";

void* Load(const std::string& path, std::string& error) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror clears its message when read, so it is called once and the text kept.
        const char* text = dlerror();
        error = text ? text : "unknown loader error";
    }
    return module;
}

void* Entry(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void Unload(void* module) {
    if (module) dlclose(module);
}

}  // namespace platform::module_file
