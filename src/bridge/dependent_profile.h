#pragma once
// A product profile that a converter reads and writes: its name, its component or task type,
// whether the settings kind cannot do without it, and whether the installation has it.
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

struct DependentProfile {
    // Takes over both strings (their allocators and storage); available starts false.
    DependentProfile(zul::string8_t profileName, zul::string8_t typeName, bool isRequired)
        : name(std::move(profileName)), type(std::move(typeName)), required(isRequired) {}
    DependentProfile(const DependentProfile&) = default;
    DependentProfile(DependentProfile&&) noexcept = default;
    DependentProfile& operator=(const DependentProfile&) = default;
    DependentProfile& operator=(DependentProfile&&) noexcept = default;

    // Byte for byte, case included.
    bool Matches(const char* profileName, std::size_t length) const {
        return name.size() == length && (length == 0 || std::memcmp(name.data(), profileName, length) == 0);
    }
    bool Matches(const zul::string8_t& profileName) const { return Matches(profileName.data(), profileName.size()); }

    zul::string8_t name;
    zul::string8_t type;
    bool required;
    bool available = false;
};

// Byte-wise order of names, a prefix before the longer name: the order of the facade's sets.
struct DependentProfileNameLess {
    bool operator()(const DependentProfile& a, const DependentProfile& b) const {
        const std::size_t n = a.name.size() < b.name.size() ? a.name.size() : b.name.size();
        const int order = n ? std::memcmp(a.name.data(), b.name.data(), n) : 0;
        return order != 0 ? order < 0 : a.name.size() < b.name.size();
    }
};

// A kind with required profiles needs every one of them available; a kind with none required
// needs any one available.
inline bool IsSupported(std::span<const DependentProfile> profiles) {
    bool anyRequired = false;
    bool allRequiredAvailable = true;
    bool anyAvailable = false;
    for (const DependentProfile& p : profiles) {
        anyAvailable = anyAvailable || p.available;
        if (p.required) {
            anyRequired = true;
            allRequiredAvailable = allRequiredAvailable && p.available;
        }
    }
    return anyRequired ? allRequiredAvailable : anyAvailable;
}

}  // namespace pex_settings_compatibility
