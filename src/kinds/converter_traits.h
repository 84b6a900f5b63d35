#pragma once
// ConverterTraits<X>: what the per-kind functors know of a kind, taken from the converter's row of
// the kinds table (its serid, construction form, conversion and names) and from the converter
// class itself (its root structure type `Settings`, its GetDependentProfiles and its operations).
//
// What a converter X offers the functors:
//   using Settings = <root structure>;                       (absent: no root type to convert)
//   static std::vector<DependentProfile> GetDependentProfiles();
//   Settings GetSettings(ISettingsStorage& storage);
//   void ApplySettings(const Settings& settings, ISettingsStorage& storage);
// and a constructor of its form: X(), X(IServiceLocator*), or X(IServiceLocator*, bool) for the
// HIPS product step.
#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "kinds/converter_kind.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility {

namespace converter_traits_detail {

// The kind's compatible root type; a header-only kind has none.
template <class X>
struct RootOf {
    using type = void;
};
template <class X>
requires requires { typename X::Settings; }
struct RootOf<X> {
    using type = typename X::Settings;
};

// A dependent false, for a static_assert that fires only where a template is instantiated.
template <class X>
inline constexpr bool kNeverInstantiated = false;

template <std::size_t N>
struct TraceText {
    std::array<char, N + 1> text{};
    constexpr const char* c_str() const { return text.data(); }
    constexpr std::string_view view() const { return {text.data(), N}; }
};

template <std::size_t K>
constexpr std::size_t TotalLength(const std::array<std::string_view, K>& parts) {
    std::size_t n = 0;
    for (std::string_view p : parts) n += p.size();
    return n;
}

template <std::size_t N, std::size_t K>
constexpr TraceText<N> Join(const std::array<std::string_view, K>& parts) {
    TraceText<N> out;
    std::size_t at = 0;
    for (std::string_view p : parts) {
        for (char c : p) out.text[at++] = c;
    }
    out.text[at] = '\0';
    return out;
}

// "[pex_settings_compatibility::<Functor><struct pex_settings_compatibility::ConverterTraits<
// <key> pex_settings_compatibility::<Converter>> >::Call] ", as the host's traces have always
// spelled the instance (the class key is the converter's own: "struct" or "class").
constexpr std::array<std::string_view, 7> FunctorTracePrefixParts(std::string_view functor,
                                                                  const SettingsKindRow& row) {
    return {"[pex_settings_compatibility::",
            functor,
            "<struct pex_settings_compatibility::ConverterTraits<",
            row.classKey,
            " pex_settings_compatibility::",
            row.converter,
            "> >::Call] "};
}

inline constexpr std::string_view kApplySettingsFunctorName = "ApplySettingsFunctor";

}  // namespace converter_traits_detail

template <class X>
struct ConverterTraits {
    using Converter = X;
    using Settings = typename converter_traits_detail::RootOf<X>::type;

    static constexpr const SettingsKindRow& kRow = ConverterKind<X>::kRow;
    static constexpr zul::types::serid_t SettingsId = kRow.serid;
    static constexpr ConstructionForm kForm = kRow.form;
    static constexpr Conversion kConversion = kRow.conversion;
    // Whether the kind has a root type of its own to convert (header-only kinds have none).
    static constexpr bool kHasRootType = kConversion != Conversion::HeaderOnly;
    static_assert(!kHasRootType || !std::is_void_v<Settings>,
                  "a kind that converts names its compatible root type as Settings");

    // Builds the converter in its form. The locator is borrowed; the forms that keep it add
    // their own reference.
    static X MakeConverter(zul::IServiceLocator* serviceLocator) {
        if constexpr (kForm == ConstructionForm::None) {
            return X();
        } else if constexpr (kForm == ConstructionForm::HipsProductStep) {
            return X(serviceLocator, false);
        } else {
            return X(serviceLocator);
        }
    }
    // Header-only kinds in the form None build no converter at all.
    static constexpr bool kBuildsConverter =
        !(kConversion == Conversion::HeaderOnly && kForm == ConstructionForm::None);
    // Whether the generic functors call the converter's GetSettings, ApplySettings.
    static constexpr bool kGetCallsConverter = kHasRootType && kConversion == Conversion::Converter;
    static constexpr bool kApplyCallsConverter =
        kHasRootType && (kConversion == Conversion::Converter || kConversion == Conversion::SpecialRead);

    // A functor's part for a kind whose converter it does not call: a header-only kind builds
    // (and drops) its converter. For any other kind this is the general functor instantiated
    // where the kind's own functor specialisation (in its converter's header) is not seen: the
    // unit must include that header.
    static void RunWithoutConversion(zul::IServiceLocator* serviceLocator) {
        if constexpr (kConversion != Conversion::HeaderOnly) {
            static_assert(converter_traits_detail::kNeverInstantiated<X>,
                          "the general functor of a kind whose steps are written into its functors: include the "
                          "converter's header, which specialises them");
        } else if constexpr (kBuildsConverter) {
            X converter = MakeConverter(serviceLocator);
            static_cast<void>(converter);
        }
    }

    // The prefix of the apply functor's failure trace.
    static constexpr auto kApplyTracePrefixParts =
        converter_traits_detail::FunctorTracePrefixParts(converter_traits_detail::kApplySettingsFunctorName, kRow);
    static constexpr auto kApplyTracePrefix =
        converter_traits_detail::Join<converter_traits_detail::TotalLength(kApplyTracePrefixParts)>(
            kApplyTracePrefixParts);
};

}  // namespace pex_settings_compatibility
