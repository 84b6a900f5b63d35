/*
 * Answers questions about modules from three sources: simulated system modules with fixed tables,
 * synthetic modules registered over address ranges, and real objects known to the dynamic linker.
 * Where a handle or address could belong to more than one, the simulated or synthetic answer is
 * tried before the linker. One state object behind a mutex holds the synthetic modules and the
 * hidden names, which loader_control edits and the lookups read. The lock is released before the
 * dynamic linker is asked.
 */
#include "platform/loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/last_error.h"
#include "platform/stack_trace.h"

namespace platform {
namespace {

constexpr std::uint32_t kErrorModNotFound = 126;
constexpr std::uint32_t kErrorProcNotFound = 127;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;
constexpr std::uint32_t kErrorInvalidParameter = 87;

// The address is stored under a generic function type, so a caller must cast it back to the real
// signature before calling it.
struct EntryPoint {
    const char* name;
    FARPROC address;
};

// The name must be lower case, since lookups compare it with a lower-cased request. Instances are
// function statics, so the address used as the handle stays valid and unique.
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
    // With an empty table, every GetProcAddress on this handle ends in error 127.
    static SystemModule m{"kernel32.dll", "C:\\Windows\\System32\\kernel32.dll", {}, 0};
    return m;
}

// A function, not an array, so that initializers of other units may use the loader.
SystemModule* const* SystemModules() {
    // The loops over this list stop at the null entry, so a new module goes before it.
    static SystemModule* const modules[] = {&Ntdll(), &Kernel32(), nullptr};
    return modules;
}

// The size decides which addresses belong to the module, while headers and headerSize describe the
// bytes GetModuleImage returns. Those bytes are pointed to, not copied.
struct Synthetic {
    std::size_t size;
    std::string path;
    const std::uint8_t* headers;
    std::size_t headerSize;
};

// The mutex guards all three containers. Module names are stored in lower case and entry names as
// given; synthetic modules are keyed by base address, which the range search depends on.
struct State {
    std::mutex mutex;
    std::set<std::string> hiddenModules;
    std::set<std::pair<std::string, std::string>> hiddenEntries;
    std::map<const std::uint8_t*, Synthetic> synthetic;
};

State& GetState() {
    static State s;
    return s;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The handle is only compared, not read through, so an arbitrary pointer may be passed. Hiding is
// not considered here: a handle obtained earlier keeps working after its module is hidden.
SystemModule* FindSystemModule(HMODULE handle) {
    for (SystemModule* const* m = SystemModules(); *m; ++m)
        if (handle == &(*m)->handleByte) return *m;
    return nullptr;
}

// The synthetic module that holds address, if any (caller holds the lock).
const std::pair<const std::uint8_t* const, Synthetic>* FindSynthetic(State& s, const void* address) {
    const auto* p = static_cast<const std::uint8_t*>(address);
    // This finds the first base above the address, so the entry before it is the only candidate as
    // long as ranges do not overlap. With a module at 0x1000 of size 0x100, address 0x1080 steps
    // back to it and matches; 0x1100 steps back too but fails, because the end is exclusive.
    auto it = s.synthetic.upper_bound(p);
    if (it == s.synthetic.begin()) return nullptr;
    --it;
    if (p >= it->first && p < it->first + it->second.size) return &*it;
    return nullptr;
}

std::string RealModulePath(HMODULE handle) {
    Dl_info info{};
    // An address inside an object is not a handle; only its load base is accepted, and anything
    // else gives an empty path.
    if (!dladdr(handle, &info) || info.dli_fbase != handle) return {};
    std::string path = info.dli_fname ? info.dli_fname : "";
    // The main program is often reported without a usable path.
    if (path.empty() || path.find('/') == std::string::npos) {
        char buffer[4096];
        // readlink writes no terminator, so the length comes from its result. If it fails, the
        // path found above stays.
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
        if (n > 0) path.assign(buffer, static_cast<std::size_t>(n));
    }
    return path;
}

// Carries the base into the dl_iterate_phdr callback and the size back out; a size still 0 means
// no segment held the base.
struct SegmentSearch {
    const std::uint8_t* base;
    std::size_t size;
};

// Called once per loaded object; returning 1 ends the iteration and 0 moves on to the next object.
int FindSegment(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<SegmentSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        // Only PT_LOAD entries describe memory mapped for the object; others may describe parts of
        // the same ranges.
        if (ph.p_type != PT_LOAD) continue;
        const auto* start = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + ph.p_vaddr);
        if (search->base >= start && search->base < start + ph.p_memsz) {
            // Counts from the base to the end of its segment, not the whole object. For a segment
            // at 0x1000 of 0x500 bytes, base 0x1000 gives 0x500 and base 0x1200 gives 0x300.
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
    std::string name;
    // Units outside ASCII become '?', which no simulated name contains, so they cannot be cut down
    // to a matching letter.
    for (const char16_t* p = moduleName; *p; ++p) name.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    name = Lower(name);
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    for (SystemModule* const* m = SystemModules(); *m; ++m) {
        // A hidden module is passed over and ends in the same error as an unknown name.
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
    // A null name skips the search and reports 127, like a name that is missing or hidden. Entry
    // names match by exact case, unlike module names.
    if (procName) {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        for (const EntryPoint& e : m->entries) {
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
    // Without the address flag the argument is a name, so only simulated modules can be found this
    // way.
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
        if (!moduleNameOrAddress) {
            SetLastError(kErrorInvalidParameter);
            return false;
        }
        // Bytes are widened one by one. Those from 0x80 stay at or above 0x80 as units, whether
        // char is signed or not, and so become '?' in the lookup.
        std::u16string wide(moduleNameOrAddress, moduleNameOrAddress + std::strlen(moduleNameOrAddress));
        *module = GetModuleHandleW(wide.c_str());
        return *module != nullptr;
    }
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        // Synthetic ranges come first because they may lie over real code, which dladdr would
        // credit to the object that contains it.
        if (const auto* synthetic = FindSynthetic(s, moduleNameOrAddress)) {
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
            // The path search below needs nothing from the shared state, so other threads need not
            // wait for it.
            lock.unlock();
            path = RealModulePath(module);
            if (path.empty()) {
                SetLastError(kErrorModNotFound);
                return 0;
            }
        }
    }
    // Checked after the path is found, so an unknown handle gives 126 even when no buffer is
    // passed.
    if (size == 0 || !buffer) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    // Strictly less, to leave room for the terminator. A path of 10 characters needs size 11; with
    // size 10, 9 characters are copied and 10 is returned. A full copy returns less than size, so
    // a result equal to size marks truncation.
    if (path.size() < size) {
        std::memcpy(buffer, path.data(), path.size());
        buffer[path.size()] = '\0';
        return static_cast<std::uint32_t>(path.size());
    }
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(kErrorInsufficientBuffer);
    return size;
}

ImageView GetModuleImage(HMODULE module) {
    // Simulated modules have a handle but no image, so they give an empty view, as null does.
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

namespace loader_control {

void SetModuleHidden(const std::string& moduleName, bool hidden) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // Hiding is a set entry, not a count: one call with false undoes any number of calls with
    // true.
    if (hidden)
        s.hiddenModules.insert(Lower(moduleName));
    else
        s.hiddenModules.erase(Lower(moduleName));
}

void SetEntryPointHidden(const std::string& moduleName, const std::string& procName, bool hidden) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (hidden)
        s.hiddenEntries.insert({Lower(moduleName), procName});
    else
        s.hiddenEntries.erase({Lower(moduleName), procName});
}

void RegisterSyntheticModule(const void* base, std::size_t size, const std::string& path, const void* headers,
                             std::size_t headerSize) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    const auto* b = static_cast<const std::uint8_t*>(base);
    // Without separate headers the module's own range serves as its image, and the headerSize
    // passed in is ignored.
    if (headers == nullptr) {
        headers = base;
        headerSize = size;
    }
    // Registering the same base again replaces the earlier module.
    s.synthetic[b] = Synthetic{size, path, static_cast<const std::uint8_t*>(headers), headerSize};
}

void UnregisterSyntheticModule(const void* base) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // Only the exact base removes a module; an address inside it, or an unknown one, changes
    // nothing.
    s.synthetic.erase(static_cast<const std::uint8_t*>(base));
}

void Reset() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.hiddenModules.clear();
    s.hiddenEntries.clear();
    s.synthetic.clear();
}

}  // namespace loader_control

}  // namespace platform
