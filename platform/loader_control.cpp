/*
 * Holds the shared loader state, the helpers that search it and the hooks that change it. The
 * hooks take the state's mutex themselves; FindSynthetic takes none and relies on its caller to
 * hold it. Names go through the same lower-casing when stored and when looked up, which is what
 * makes them match.
 */
#include "platform/last_error.h"
#include "platform/loader.h"
#include "platform/loader_state.h"

#include <cstring>

namespace platform {

namespace loader_state {

State& GetState() {
    // Created on first use, so initializers in other source files can call the hooks in any order.
    static State s;
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string NarrowLower(const char16_t* name) {
    std::string narrow;
    // Reads up to the terminator, so name must not be null. Replacing wide units keeps one such as
    // U+0161 from being cut down to the letter 'a'.
    for (const char16_t* p = name; *p; ++p) narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return Lower(std::move(narrow));
}

const std::pair<const std::uint8_t* const, Synthetic>* FindSynthetic(State& s, const void* address) {
    const auto* p = static_cast<const std::uint8_t*>(address);
    // Steps to the nearest base at or below the address, then checks the end of that range. This
    // relies on ranges that do not overlap, since only one candidate is examined.
    auto it = s.synthetic.upper_bound(p);
    if (it == s.synthetic.begin()) return nullptr;
    --it;
    if (p >= it->first && p < it->first + it->second.size) return &*it;
    return nullptr;
}

std::uint32_t CopyModulePath(const std::string& path, char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    // A path of exactly size characters does not fit, because the terminator needs a unit. Size 4
    // holds "abc" and returns 3, while "abcd" is cut to "abc" and returns 4.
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

}  // namespace loader_state

namespace loader_control {

using loader_state::GetState;
using loader_state::Lower;
using loader_state::State;

void SetModuleHidden(const std::string& moduleName, bool hidden) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    if (hidden)
        s.hiddenModules.insert(Lower(moduleName));
    else
        s.hiddenModules.erase(Lower(moduleName));
}

void SetEntryPointHidden(const std::string& moduleName, const std::string& procName, bool hidden) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // The module part is lower-cased but the entry name is kept as given, so a lookup must use the
    // same case for it.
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
    if (headers == nullptr) {
        headers = base;
        headerSize = size;
    }
    // The path is copied, but the header bytes are only pointed to and must outlive the
    // registration.
    s.synthetic[b] = loader_state::Synthetic{size, path, static_cast<const std::uint8_t*>(headers), headerSize};
}

void UnregisterSyntheticModule(const void* base) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.synthetic.erase(static_cast<const std::uint8_t*>(base));
}

// Clears all three containers under one lock, so no other holder of the lock sees a partial reset.
void Reset() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.hiddenModules.clear();
    s.hiddenEntries.clear();
    s.synthetic.clear();
}

}  // namespace loader_control

}  // namespace platform
