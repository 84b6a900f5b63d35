#pragma once
// Loading a module from its file as a host does (dlopen on Linux, LoadLibraryW on Windows), then
// reaching its exports by name. For the host stand-in and its tests; the library never loads a
// module.
#include <string>

namespace platform::module_file {

// The module's extension on this system (".so", ".dll").
extern const char* const kExtension;

// The loaded module, its symbols kept to itself; null, with the loader's reason in error, when it
// cannot be loaded.
void* Load(const std::string& path, std::string& error);

// An export by name; null when the module has none of that name.
void* Entry(void* module, const char* name);

void Unload(void* module);

}  // namespace platform::module_file
