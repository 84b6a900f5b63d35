#pragma once
// Which chain of kinds serves a settings type: one row per type for the settings operations
// (get, apply, adjust), the supported lists and the descriptions, and one for the task
// operations, which only the two task sources serve. A type without a row is served by no
// chain: the operation fails as not implemented.
#include <array>
#include <cstdint>
#include <optional>

#include "kinds/settings_kinds.h"
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility {

struct SettingsTypeChain {
    SettingsType type;
    SettingsChain chain;
};

inline constexpr std::array<SettingsTypeChain, 7> kSettingsChainOfType{{
    {SettingsType::Local, SettingsChain::Local},
    {SettingsType::Policy, SettingsChain::Policy},
    {SettingsType::LocalTask, SettingsChain::LocalTask},
    {SettingsType::GroupTask, SettingsChain::GroupTask},
    {SettingsType::WebApi, SettingsChain::Policy},
    {SettingsType::UI, SettingsChain::Policy},
    {SettingsType::Console, SettingsChain::Console},
}};

inline constexpr std::array<SettingsTypeChain, 2> kTaskChainOfType{{
    {SettingsType::LocalTask, SettingsChain::LocalTask},
    {SettingsType::GroupTask, SettingsChain::GroupTask},
}};

template <std::size_t N>
constexpr std::optional<SettingsChain> FindChainOfType(const std::array<SettingsTypeChain, N>& rows,
                                                       SettingsType type) {
    for (const SettingsTypeChain& row : rows) {
        if (row.type == type) return row.chain;
    }
    return std::nullopt;
}

// The chain of the settings operations for type; none for a type they do not serve.
constexpr std::optional<SettingsChain> SettingsChainOf(SettingsType type) {
    return FindChainOfType(kSettingsChainOfType, type);
}
// The chain of the task operations for type; none for a type they do not serve.
constexpr std::optional<SettingsChain> TaskChainOf(SettingsType type) { return FindChainOfType(kTaskChainOfType, type); }

// The rows of kSettingsKinds that a chain holds, in its order.
struct ChainRows {
    const std::size_t* rows;
    std::size_t size;

    const std::size_t* begin() const { return rows; }
    const std::size_t* end() const { return rows + size; }
};

constexpr ChainRows RowsOfChain(SettingsChain chain) {
    switch (chain) {
        case SettingsChain::Local:
            return {kSettingsChainRows<SettingsChain::Local>.data(), kSettingsChainRows<SettingsChain::Local>.size()};
        case SettingsChain::Policy:
            return {kSettingsChainRows<SettingsChain::Policy>.data(), kSettingsChainRows<SettingsChain::Policy>.size()};
        case SettingsChain::LocalTask:
            return {kSettingsChainRows<SettingsChain::LocalTask>.data(),
                    kSettingsChainRows<SettingsChain::LocalTask>.size()};
        case SettingsChain::GroupTask:
            return {kSettingsChainRows<SettingsChain::GroupTask>.data(),
                    kSettingsChainRows<SettingsChain::GroupTask>.size()};
        case SettingsChain::Console:
            return {kSettingsChainRows<SettingsChain::Console>.data(),
                    kSettingsChainRows<SettingsChain::Console>.size()};
    }
    return {nullptr, 0};
}

}  // namespace pex_settings_compatibility
