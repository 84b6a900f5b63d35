/*
 * Emulates the Windows module functions over three kinds of handle: built-in system modules,
 * synthetic modules registered in the shared loader state, and real ELF modules known by their
 * load address. Lookups by handle try the built-in and synthetic kinds before asking the dynamic
 * linker. The state's mutex guards the synthetic table and the sets of hidden names, and it is
 * released before any call into the dynamic linker.
 */
#include "platform/loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/last_error.h"
#include "platform/loader_state.h"
#include "platform/stack_trace.h"

namespace platform {
namespace {

using loader_state::GetState;
using loader_state::kErrorInvalidParameter;
using loader_state::kErrorModNotFound;
using loader_state::kErrorProcNotFound;
using loader_state::State;

struct EntryPoint {
    const char* name;
    FARPROC address;
};

// The objects live in function-local statics and are never copied, because a handle is the address
// of handleByte inside one of them.
struct SystemModule {
    const char* name;
    const char* path;
    std::vector<EntryPoint> entries;
    char handleByte;  // its address is the module's handle
};

// Only what this platform layer implements is exported; every other name is absent.
SystemModule& Ntdll() {
    static SystemModule m{"ntdll.dll",
                          "C:\\Windows\\System32\\ntdll.dll",
                          {{"RtlCaptureStackBackTrace", reinterpret_cast<FARPROC>(&RtlCaptureStackBackTrace)}},
                          0};
    return m;
}

SystemModule& Kernel32() {
    static SystemModule m{"kernel32.dll", "C:\\Windows\\System32\\kernel32.dll", {}, 0};
    return m;
}

// A function, not an array, so that initializers of other units may use the loader.
SystemModule* const* SystemModules() {
    // The null at the end is what stops the loops over this list, so new modules go before it.
    static SystemModule* const modules[] = {&Ntdll(), &Kernel32(), nullptr};
    return modules;
}

// Only addresses are compared and the handle is never dereferenced, so null or a foreign handle
// simply yields null.
SystemModule* FindSystemModule(HMODULE handle) {
    for (SystemModule* const* m = SystemModules(); *m; ++m)
        if (handle == &(*m)->handleByte) return *m;
    return nullptr;
}

std::string RealModulePath(HMODULE handle) {
    Dl_info info{};
    // dladdr accepts an address anywhere inside a module, but only the load base counts as a
    // handle. Other addresses give an empty path, which GetModuleFileNameA reports as module not
    // found.
    if (!dladdr(handle, &info) || info.dli_fbase != handle) return {};
    std::string path = info.dli_fname ? info.dli_fname : "";
    // The main program is often reported without a usable path.
    if (path.empty() || path.find('/') == std::string::npos) {
        char buffer[4096];
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
        // readlink writes no terminator, so the length has to come from its result.
        if (n > 0) path.assign(buffer, static_cast<std::size_t>(n));
    }
    return path;
}

// Carries the address into FindSegment and the size back out. A size still 0 after the walk means
// that no loaded segment holds the address.
struct SegmentSearch {
    const std::uint8_t* base;
    std::size_t size;
};

// Callback for dl_iterate_phdr; returning 1 ends the walk. The size runs from the address to the
// end of its own segment, not of the whole module: a segment at 0x1000 of 0x3000 bytes and an
// address of 0x1800 give 0x2800.
int FindSegment(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<SegmentSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const auto* start = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + ph.p_vaddr);
        if (search->base >= start && search->base < start + ph.p_memsz) {
            search->size = static_cast<std::size_t>(start + ph.p_memsz - search->base);
            return 1;
        }
    }
    return 0;
}

}  // namespace

HMODULE GetModuleHandleW(const char16_t* moduleName) {
    if (!moduleName) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    const std::string name = loader_state::NarrowLower(moduleName);
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    for (SystemModule* const* m = SystemModules(); *m; ++m) {
        // A hidden module is reported exactly like one that does not exist.
        if (name == (*m)->name && !s.hiddenModules.count((*m)->name)) return &(*m)->handleByte;
    }
    SetLastError(kErrorModNotFound);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    SystemModule* m = FindSystemModule(module);
    if (!m) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    if (procName) {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        for (const EntryPoint& e : m->entries) {
            // Entries are hidden per module, so the key is the pair of module name and entry name.
            if (std::strcmp(e.name, procName) == 0 && !s.hiddenEntries.count({m->name, e.name})) return e.address;
        }
    }
    SetLastError(kErrorProcNotFound);
    return nullptr;
}

bool GetModuleHandleExA(std::uint32_t flags, const char* moduleNameOrAddress, HMODULE* module) {
    if (!module) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    *module = nullptr;
    // Lookup by name has to finish before the lock below is taken, since GetModuleHandleW locks
    // the same mutex itself.
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
        if (!moduleNameOrAddress) {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        std::u16string wide(moduleNameOrAddress, moduleNameOrAddress + std::strlen(moduleNameOrAddress));
        *module = GetModuleHandleW(wide.c_str());
        return *module != nullptr;
    }
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        // Synthetic modules come first: their memory may lie inside or outside a real module, and
        // dladdr knows nothing of them.
        if (const auto* synthetic = loader_state::FindSynthetic(s, moduleNameOrAddress)) {
            *module = const_cast<std::uint8_t*>(synthetic->first);
            return true;
        }
    }
    Dl_info info{};
    if (!moduleNameOrAddress || !dladdr(moduleNameOrAddress, &info) || !info.dli_fbase) {
        SetLastError(kErrorModNotFound);
        return false;
    }
    *module = info.dli_fbase;
    return true;
}

std::uint32_t GetModuleFileNameA(HMODULE module, char* buffer, std::uint32_t size) {
    std::string path;
    if (SystemModule* m = FindSystemModule(module)) {
        path = m->path;
    } else {
        State& s = GetState();
        std::unique_lock lock(s.mutex);
        const auto it = s.synthetic.find(static_cast<const std::uint8_t*>(module));
        if (it != s.synthetic.end()) {
            path = it->second.path;
        } else {
            // The table is no longer needed, and dladdr and readlink should not run with the mutex
            // held.
            lock.unlock();
            path = RealModulePath(module);
            if (path.empty()) {
                SetLastError(kErrorModNotFound);
                return 0;
            }
        }
    }
    return loader_state::CopyModulePath(path, buffer, size);
}

ImageView GetModuleImage(HMODULE module) {
    // A built-in handle points at a byte in this program's own data. Without this test FindSegment
    // would find the segment around that byte and return it as an image.
    if (!module || FindSystemModule(module)) return {};
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        const auto it = s.synthetic.find(static_cast<const std::uint8_t*>(module));
        if (it != s.synthetic.end()) return {it->second.headers, it->second.headerSize};
    }
    SegmentSearch search{static_cast<const std::uint8_t*>(module), 0};
    dl_iterate_phdr(&FindSegment, &search);
    if (search.size == 0) return {};
    return {search.base, search.size};
}

}  // namespace platform
