// This layer's headers come first: <windows.h> defines the flag names of loader.h as macros of
// the same values, which would break their declarations.
#include "platform/last_error.h"
#include "platform/loader.h"
#include "platform/loader_state.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace platform {
namespace {

using loader_state::GetState;
using loader_state::kErrorInvalidParameter;
using loader_state::kErrorModNotFound;
using loader_state::kErrorProcNotFound;
using loader_state::State;

// The system's error of the call that just failed, kept where this layer's callers read it.
void KeepSystemError(std::uint32_t fallback) {
    const DWORD error = ::GetLastError();
    SetLastError(error != 0 ? static_cast<std::uint32_t>(error) : fallback);
}

// The lower-cased base name of a loaded module ("ntdll.dll"), for the hidden-name checks.
std::string ModuleBaseName(HMODULE module) {
    char path[MAX_PATH + 1];
    const DWORD n = ::GetModuleFileNameA(static_cast<::HMODULE>(module), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::string name(path, n);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return loader_state::Lower(std::move(name));
}

}  // namespace

HMODULE GetModuleHandleW(const char16_t* moduleName) {
    if (!moduleName) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        if (s.hiddenModules.count(loader_state::NarrowLower(moduleName))) {
            SetLastError(kErrorModNotFound);
            return nullptr;
        }
    }
    const ::HMODULE module = ::GetModuleHandleW(reinterpret_cast<const wchar_t*>(moduleName));
    if (!module) KeepSystemError(kErrorModNotFound);
    return module;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    if (!module || !procName) {
        SetLastError(module ? kErrorProcNotFound : kErrorModNotFound);
        return nullptr;
    }
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        if (!s.hiddenEntries.empty() && s.hiddenEntries.count({ModuleBaseName(module), procName})) {
            SetLastError(kErrorProcNotFound);
            return nullptr;
        }
    }
    const ::FARPROC entry = ::GetProcAddress(static_cast<::HMODULE>(module), procName);
    if (!entry) KeepSystemError(kErrorProcNotFound);
    return reinterpret_cast<FARPROC>(entry);
}

bool GetModuleHandleExA(std::uint32_t flags, const char* moduleNameOrAddress, HMODULE* module) {
    if (!module) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    *module = nullptr;
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
        if (!moduleNameOrAddress) {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        std::u16string wide(moduleNameOrAddress, moduleNameOrAddress + std::char_traits<char>::length(moduleNameOrAddress));
        *module = GetModuleHandleW(wide.c_str());
        return *module != nullptr;
    }
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        if (const auto* synthetic = loader_state::FindSynthetic(s, moduleNameOrAddress)) {
            *module = const_cast<std::uint8_t*>(synthetic->first);
            return true;
        }
    }
    ::HMODULE found = nullptr;
    // No reference is taken: the caller only names the module of an address it already holds.
    if (!moduleNameOrAddress ||
        !::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              moduleNameOrAddress, &found)) {
        KeepSystemError(kErrorModNotFound);
        return false;
    }
    *module = found;
    return true;
}

std::uint32_t GetModuleFileNameA(HMODULE module, char* buffer, std::uint32_t size) {
    {
        State& s = GetState();
        std::unique_lock lock(s.mutex);
        const auto it = s.synthetic.find(static_cast<const std::uint8_t*>(module));
        if (it != s.synthetic.end()) return loader_state::CopyModulePath(it->second.path, buffer, size);
    }
    if (!module) {
        // The system would name the program itself; this layer names only modules it was given.
        SetLastError(kErrorModNotFound);
        return 0;
    }
    if (size == 0 || !buffer) return loader_state::CopyModulePath({}, buffer, size);
    ::SetLastError(0);
    const DWORD n = ::GetModuleFileNameA(static_cast<::HMODULE>(module), buffer, size);
    if (n == 0) {
        KeepSystemError(kErrorModNotFound);
        return 0;
    }
    if (n >= size) {
        // Older loaders fill the whole buffer and leave it unterminated: callers get the newer
        // form on every loader.
        buffer[size - 1] = '\0';
        SetLastError(loader_state::kErrorInsufficientBuffer);
        return size;
    }
    return n;
}

ImageView GetModuleImage(HMODULE module) {
    if (!module) return {};
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        const auto it = s.synthetic.find(static_cast<const std::uint8_t*>(module));
        if (it != s.synthetic.end()) return {it->second.headers, it->second.headerSize};
    }
    // The committed, readable pages of the image from its base on, up to the first that is not.
    const auto* base = static_cast<const std::uint8_t*>(module);
    std::size_t size = 0;
    for (;;) {
        MEMORY_BASIC_INFORMATION info{};
        if (::VirtualQuery(base + size, &info, sizeof info) != sizeof info) break;
        if (info.AllocationBase != module || info.State != MEM_COMMIT) break;
        const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        if (!(info.Protect & readable) || (info.Protect & PAGE_GUARD)) break;
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(info.BaseAddress) + info.RegionSize - base);
    }
    if (size == 0) return {};
    return {base, size};
}

}  // namespace platform
