#pragma once
// What the loader's test hooks hold, shared by each system's loader source: hidden modules and
// entry points, and the synthetic modules tests lay over address ranges.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace platform::loader_state {

inline constexpr std::uint32_t kErrorModNotFound = 126;
inline constexpr std::uint32_t kErrorProcNotFound = 127;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;

struct Synthetic {
    std::size_t size;
    std::string path;
    const std::uint8_t* headers;
    std::size_t headerSize;
};

struct State {
    std::mutex mutex;
    std::set<std::string> hiddenModules;
    std::set<std::pair<std::string, std::string>> hiddenEntries;
    std::map<const std::uint8_t*, Synthetic> synthetic;
};

State& GetState();

std::string Lower(std::string s);

// The module name of a wide name, lower-cased; units from 0x80 become '?'.
std::string NarrowLower(const char16_t* name);

// The synthetic module that holds address, if any (caller holds the lock).
const std::pair<const std::uint8_t* const, Synthetic>* FindSynthetic(State& s, const void* address);

// Copies path into buffer with the loader's truncation rules and sets the last error as it does.
std::uint32_t CopyModulePath(const std::string& path, char* buffer, std::uint32_t size);

}  // namespace platform::loader_state
