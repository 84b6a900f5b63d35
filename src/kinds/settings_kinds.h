#pragma once
// The settings kinds as data: one row per converter class (settings_kinds.def), and the five
// chains derived from the rows when the library is built. Nothing here names a converter type,
// so the table sits below the converters, which bind themselves to their rows (converter_kind.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pex_settings_compatibility {

// How the functors build a kind's converter.
enum class ConstructionForm : std::uint8_t {
    None,                        // default construction
    ServiceLocator,              // a counted locator reference; a null one is reported once
    ServiceLocatorRequired,      // as ServiceLocator, but a null locator is refused
    Tracer,                      // the host tracer taken from the locator
    AllocatorAndServiceLocator,  // the host allocator, then a counted locator reference
    ServiceLocatorUncounted,     // the bare locator pointer, no reference of its own
    HipsProductStep,             // a counted locator in a virtual base, the product step on
    HipsAndFirewallParts,        // the HIPS and firewall parts over one virtual locator base
};

// What the functors run for a kind.
enum class Conversion : std::uint8_t {
    Converter,         // the converter's GetSettings and ApplySettings
    HeaderOnly,        // nothing: the structure keeps the defaults of its descriptor
    SpecialRead,       // a reading step written into the kind's reading functor
    SpecialReadApply,  // reading and applying steps written into the kind's functors
};

enum class SettingsChain : std::uint8_t { Local, Policy, LocalTask, GroupTask, Console };
inline constexpr std::size_t kSettingsChainCount = 5;

struct SettingsKindRow {
    std::uint32_t serid;
    std::string_view converter;                                // the class name without namespace
    std::string_view family;                                   // the converters/ folder
    std::array<std::uint32_t, kSettingsChainCount> positions;  // from 1; 0: not in the chain
    ConstructionForm form;
    Conversion conversion;
    std::string_view classKey;  // "struct" or "class", as the trace texts spell the class
    std::string_view name;      // the settings name

    constexpr bool InChain(SettingsChain chain) const { return positions[static_cast<std::size_t>(chain)] != 0; }
};

// One enumerator per row, named after the converter, so a converter finds its row by name.
enum class SettingsKindIndex : std::size_t {
#define PEX_SETTINGS_KIND(Converter, ...) Converter,
#include "kinds/settings_kinds.def"
};

inline constexpr SettingsKindRow kSettingsKinds[] = {
#define PEX_SETTINGS_KIND(Converter, family, serid, l, p, lt, gt, c, form, conversion, classKey, name) \
    {serid, #Converter, #family, {l, p, lt, gt, c}, ConstructionForm::form, Conversion::conversion, #classKey, name},
#include "kinds/settings_kinds.def"
};
inline constexpr std::size_t kSettingsKindRowCount = std::size(kSettingsKinds);

constexpr const SettingsKindRow& SettingsKindAt(SettingsKindIndex index) {
    return kSettingsKinds[static_cast<std::size_t>(index)];
}

namespace settings_kinds_detail {

constexpr std::size_t CountInChain(SettingsChain chain) {
    std::size_t n = 0;
    for (const SettingsKindRow& row : kSettingsKinds) n += row.InChain(chain) ? 1 : 0;
    return n;
}

// The rows of a chain in chain order. A position out of range or taken twice gives all zeros,
// a repeated row that the checks below reject.
template <SettingsChain Chain>
constexpr auto BuildChain() {
    constexpr std::size_t n = CountInChain(Chain);
    std::array<std::size_t, n> rows{};
    for (std::size_t& r : rows) r = kSettingsKindRowCount;
    for (std::size_t i = 0; i < kSettingsKindRowCount; ++i) {
        const std::uint32_t position = kSettingsKinds[i].positions[static_cast<std::size_t>(Chain)];
        if (position == 0) continue;
        if (position > n || rows[position - 1] != kSettingsKindRowCount) return std::array<std::size_t, n>{};
        rows[position - 1] = i;
    }
    return rows;
}

template <std::size_t N>
constexpr bool IsWellFormed(const std::array<std::size_t, N>& rows) {
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i] >= kSettingsKindRowCount) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (rows[j] == rows[i] || kSettingsKinds[rows[j]].serid == kSettingsKinds[rows[i]].serid) return false;
        }
    }
    return N > 0;
}

}  // namespace settings_kinds_detail

// The rows of each chain (indexes into kSettingsKinds), in chain order.
template <SettingsChain Chain>
inline constexpr auto kSettingsChainRows = settings_kinds_detail::BuildChain<Chain>();

static_assert(kSettingsChainRows<SettingsChain::Local>.size() == 11);
static_assert(kSettingsChainRows<SettingsChain::Policy>.size() == 36);
static_assert(kSettingsChainRows<SettingsChain::LocalTask>.size() == 54);
static_assert(kSettingsChainRows<SettingsChain::GroupTask>.size() == 19);
static_assert(kSettingsChainRows<SettingsChain::Console>.size() == 25);
// Each position is taken once and no serid repeats within a chain.
static_assert(settings_kinds_detail::IsWellFormed(kSettingsChainRows<SettingsChain::Local>));
static_assert(settings_kinds_detail::IsWellFormed(kSettingsChainRows<SettingsChain::Policy>));
static_assert(settings_kinds_detail::IsWellFormed(kSettingsChainRows<SettingsChain::LocalTask>));
static_assert(settings_kinds_detail::IsWellFormed(kSettingsChainRows<SettingsChain::GroupTask>));
static_assert(settings_kinds_detail::IsWellFormed(kSettingsChainRows<SettingsChain::Console>));

namespace settings_kinds_detail {
constexpr bool EveryRowServesAChainAndNoSeridIsZero() {
    for (const SettingsKindRow& row : kSettingsKinds) {
        bool any = false;
        for (std::uint32_t p : row.positions) any = any || p != 0;
        if (!any || row.serid == 0) return false;
    }
    return true;
}
}  // namespace settings_kinds_detail
static_assert(settings_kinds_detail::EveryRowServesAChainAndNoSeridIsZero());
// 62 kinds: one serid has two converters.
static_assert(kSettingsKindRowCount == 63);

}  // namespace pex_settings_compatibility
