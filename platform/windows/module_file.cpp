#include <windows.h>

#include <string>

#include "platform/module_file.h"
#include "platform/windows/error_reason.h"

namespace platform::module_file {

const char* const kExtension = ".dll";

namespace {

std::wstring WidePath(const std::string& utf8) {
    std::wstring wide;
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n > 0) {
        wide.resize(static_cast<std::size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    }
    // The loader wants backslashes and, to search the module's own directory, a full path.
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (written == 0 || written >= size) return wide;
    full.resize(written);
    return full;
}

std::string Reason(DWORD error) {
    const std::string message = windows::SystemMessage(error);
    return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

void* Load(const std::string& path, std::string& error) {
    // Only the module itself and the system's directories are searched for what it imports.
    // A bare name is a system module, looked up in the system's directory only.
    const bool bare = path.find_first_of("/\\") == std::string::npos;
    HMODULE module = bare ? ::LoadLibraryExW(std::wstring(path.begin(), path.end()).c_str(), nullptr,
                                             LOAD_LIBRARY_SEARCH_SYSTEM32)
                          : ::LoadLibraryExW(WidePath(path).c_str(), nullptr,
                                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) error = path + ": " + Reason(::GetLastError());
    return module;
}

void* Entry(void* module, const char* name) {
    return module ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

void Unload(void* module) {
    if (module) ::FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace platform::module_file
