#pragma once
// Binds a converter class to its row of the kinds table. Each converter header names its class
// once with PEX_SETTINGS_KIND_OF; a test converter may instead specialise ConverterKind with a
// row of its own (kRow: a SettingsKindRow).
#include "kinds/settings_kinds.h"

namespace pex_settings_compatibility {

// Specialised per converter class; the primary template is left undefined so that a converter
// without a row does not compile.
template <class X>
struct ConverterKind;

template <SettingsKindIndex Index>
struct SettingsKindBinding {
    static constexpr const SettingsKindRow& kRow = SettingsKindAt(Index);
};

}  // namespace pex_settings_compatibility

// At namespace pex_settings_compatibility, after the class definition.
#define PEX_SETTINGS_KIND_OF(Converter) \
    template <>                         \
    struct ConverterKind<Converter> : SettingsKindBinding<SettingsKindIndex::Converter> {}
