// Every converter can be built the way its row of the kinds table says, and every converter
// with a conversion of its own offers both operations on its root type: checked once, when the
// library is built.
#include <type_traits>
#include <utility>

#include "converters/all_converters.h"
#include "kinds/converter_traits.h"

namespace pex_settings_compatibility {
namespace {

template <class X>
constexpr bool IsBuiltInItsForm() {
    using Traits = ConverterTraits<X>;
    switch (Traits::kForm) {
        case ConstructionForm::None:
            return std::is_default_constructible_v<X>;
        case ConstructionForm::HipsProductStep:
            return std::is_constructible_v<X, zul::IServiceLocator*, bool>;
        case ConstructionForm::HipsAndFirewallParts:
            return std::is_constructible_v<X, zul::IServiceLocator*, bool, bool>;
        default:
            return std::is_constructible_v<X, zul::IServiceLocator*>;
    }
}

template <class X>
constexpr bool OffersItsOperations() {
    using Traits = ConverterTraits<X>;
    if constexpr (Traits::kHasRootType && Traits::kConversion != Conversion::SpecialReadApply) {
        using T = typename Traits::Settings;
        return requires(X & x, const T& t, ISettingsStorage& s) {
            { x.GetSettings(s) } -> std::same_as<T>;
            x.ApplySettings(t, s);
        };
    } else {
        return true;
    }
}

constexpr bool CheckEveryConverter() {
    bool ok = true;
    ForEachSettingsKindConverter(
        [&ok]<class X>(std::type_identity<X>) { ok = ok && IsBuiltInItsForm<X>() && OffersItsOperations<X>(); });
    return ok;
}
static_assert(CheckEveryConverter());

// A row's converter is bound to that same row.
template <std::size_t... Rows>
constexpr bool RowsBindTheirConverters(std::index_sequence<Rows...>) {
    return ((&ConverterTraits<typename ConverterOfRow<Rows>::type>::kRow == &kSettingsKinds[Rows]) && ...);
}
static_assert(RowsBindTheirConverters(std::make_index_sequence<kSettingsKindRowCount>{}));

}  // namespace
}  // namespace pex_settings_compatibility
