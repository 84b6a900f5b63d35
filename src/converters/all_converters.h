#pragma once
// Every converter of the kinds table, for the code that walks all kinds (the dispatch, the
// supported lists, tests): ForEachSettingsKindConverter calls fn(std::type_identity<X>{}) once
// per row of the table, in the table's order; ConverterOfRow<row>::type names the converter of a
// row, so a chain (kSettingsChainRows) expands into its converter types when the library is built.
//
// The converters' headers come from the table too: converters/all_converter_headers.h is written
// when the build is configured, one include per row, the header of the row's family folder that
// binds the row's converter (its PEX_SETTINGS_KIND_OF; cmake/ConverterHeaders.cmake). A row
// whose converter no header binds stops the configuration with the row's name, and a converter
// header without a row fails its PEX_SETTINGS_KIND_OF (no SettingsKindIndex).
#include <cstddef>
#include <type_traits>

#include "converters/all_converter_headers.h"
#include "kinds/settings_kinds.h"

namespace pex_settings_compatibility {

template <std::size_t Row>
struct ConverterOfRow;
#define PEX_SETTINGS_KIND(Converter, ...)                                           \
    template <>                                                                     \
    struct ConverterOfRow<static_cast<std::size_t>(SettingsKindIndex::Converter)> { \
        using type = Converter;                                                     \
    };
#include "kinds/settings_kinds.def"

template <class Fn>
constexpr void ForEachSettingsKindConverter(Fn&& fn) {
#define PEX_SETTINGS_KIND(Converter, ...) fn(std::type_identity<Converter>{});
#include "kinds/settings_kinds.def"
}

}  // namespace pex_settings_compatibility
