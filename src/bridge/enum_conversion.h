#pragma once
// Enumerated settings through rule tables: constant rows {product value, compatible value},
// searched in order, first match wins, in both directions. The type of the value handed in
// decides the direction. ConvertEnum throws on a value without a rule; TryConvertEnum and
// TryConvertEnums trace it and give nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "schema/schema_support.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/types/vector.h"

namespace zul {

// The names that failure texts give a column type, as the run-time type names read: "enum " and
// the qualified name for an enumeration (declared with ZUL_ENUM_TYPE_NAME), "unsigned int", "bool".
template <class T>
struct type_name;

template <>
struct type_name<std::uint32_t> {
    static constexpr const char* value = "unsigned int";
};
template <>
struct type_name<bool> {
    static constexpr const char* value = "bool";
};
template <>
struct type_name<std::uint8_t> {
    static constexpr const char* value = "unsigned char";
};
template <>
struct type_name<std::int32_t> {
    static constexpr const char* value = "int";
};

}  // namespace zul

// Gives an enumeration its run-time type name; use at namespace scope outside any namespace.
#define ZUL_ENUM_TYPE_NAME(Type, qualifiedName)                     \
    template <>                                                     \
    struct zul::type_name<Type> {                                   \
        static constexpr const char* value = "enum " qualifiedName; \
    }

namespace pex_settings_compatibility {

template <class First, class Second>
struct ConversionRule {
    First first;
    Second second;
};

// A row of a multi-valued table: one product key, the compatible values it stands for.
template <class E>
struct MultiValueConversionRule {
    std::uint32_t key;
    zul::types::vector_t<E> values;
};

// The product value with the flags of the PolicyValue it came from.
template <class T>
struct ConvertedPolicyValue {
    T value;
    bool mandatory;
    bool locked;
};

namespace enum_conversion_detail {

// Every throwing conversion of the library, and every converter check that reports the same
// code, counts against this one gate.
ZUL_SHARED_GATE(ConversionReportGate)

inline constexpr char kSource[] = "include/components/compatibility_layer/enum_conversion";
inline constexpr std::int32_t kLine = 59;
inline constexpr std::int32_t kTestModeLine = 55;

// The value as its decimal text: enumerations by their underlying type, so that a negative
// product value keeps its sign.
template <class T>
std::int64_t AsNumber(T value) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return static_cast<std::int64_t>(value);
    }
}

template <class T>
std::uint32_t Bits(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1u : 0u;
    } else {
        return static_cast<std::uint32_t>(value);
    }
}

// Whether the library was loaded in test mode (the marker existed then).
bool IsTestMode();
// For tests of both modes in one process.
void SetTestModeForTesting(bool testMode);

// The first row whose member on the value's side equals value, compared on 32 bits; null when
// no row has it. Forward searches the first column, backward the second.
template <bool Forward, class First, class Second, std::size_t N, class Value>
const ConversionRule<First, Second>* FindRule(const ConversionRule<First, Second> (&rules)[N], Value value) {
    static_assert(!std::is_same_v<First, Second>, "the two columns of a rule table differ in type");
    for (const auto& rule : rules) {
        if constexpr (Forward) {
            if (Bits(rule.first) == Bits(value)) return &rule;
        } else {
            if (Bits(rule.second) == Bits(value)) return &rule;
        }
    }
    return nullptr;
}

[[noreturn]] void ThrowUnsupported(std::int64_t value, const char* sourceName, const char* targetName);
// Writes the trace line of a miss at the failure level when the tracer takes it.
void TraceUnsupported(zul::ITracer* tracer, const char* function, std::int64_t value, const char* sourceName,
                      const char* targetName);

}  // namespace enum_conversion_detail

// Product to compatible.
template <class First, class Second, std::size_t N>
Second ConvertEnum(const ConversionRule<First, Second> (&rules)[N], First value) {
    if (const auto* rule = enum_conversion_detail::FindRule<true>(rules, value)) return rule->second;
    enum_conversion_detail::ThrowUnsupported(enum_conversion_detail::AsNumber(value), zul::type_name<First>::value,
                                             zul::type_name<Second>::value);
}

// Compatible to product.
template <class First, class Second, std::size_t N>
First ConvertEnum(const ConversionRule<First, Second> (&rules)[N], Second value) {
    if (const auto* rule = enum_conversion_detail::FindRule<false>(rules, value)) return rule->first;
    enum_conversion_detail::ThrowUnsupported(enum_conversion_detail::AsNumber(value), zul::type_name<Second>::value,
                                             zul::type_name<First>::value);
}

// The PolicyValue form of applying settings: the value converted back, the flags kept.
template <class First, class Second, std::size_t N>
ConvertedPolicyValue<First> ConvertEnum(const ConversionRule<First, Second> (&rules)[N],
                                        const PolicyValue<Second>& value) {
    return ConvertedPolicyValue<First>{ConvertEnum(rules, value.value), value.mandatory, value.locked};
}

// The PolicyValue form of reading settings: the product value converted, the flags given.
template <class First, class Second, std::size_t N>
PolicyValue<Second> ConvertEnum(const ConversionRule<First, Second> (&rules)[N], First value, bool mandatory,
                                bool locked) {
    return PolicyValue<Second>{ConvertEnum(rules, value), mandatory, locked};
}

template <class First, class Second, std::size_t N>
std::optional<Second> TryConvertEnum(const ConversionRule<First, Second> (&rules)[N], First value,
                                     zul::interface_ptr_t<zul::ITracer> tracer) {
    if (const auto* rule = enum_conversion_detail::FindRule<true>(rules, value)) return rule->second;
    enum_conversion_detail::TraceUnsupported(
        tracer.empty() ? nullptr : tracer.get(), "pex_settings_compatibility::TryConvertEnum",
        enum_conversion_detail::AsNumber(value), zul::type_name<First>::value, zul::type_name<Second>::value);
    return std::nullopt;
}

template <class First, class Second, std::size_t N>
std::optional<First> TryConvertEnum(const ConversionRule<First, Second> (&rules)[N], Second value,
                                    zul::interface_ptr_t<zul::ITracer> tracer) {
    if (const auto* rule = enum_conversion_detail::FindRule<false>(rules, value)) return rule->first;
    enum_conversion_detail::TraceUnsupported(
        tracer.empty() ? nullptr : tracer.get(), "pex_settings_compatibility::TryConvertEnum",
        enum_conversion_detail::AsNumber(value), zul::type_name<Second>::value, zul::type_name<First>::value);
    return std::nullopt;
}

// The values of the first row whose key equals value, owned by the table; null when none.
template <class E, std::size_t N>
const zul::types::vector_t<E>* TryConvertEnums(const MultiValueConversionRule<E> (&rules)[N], std::uint32_t value,
                                               zul::interface_ptr_t<zul::ITracer> tracer) {
    for (const auto& rule : rules) {
        if (rule.key == value) return &rule.values;
    }
    const std::string name =
        std::string("class zul::types::vector_t<") + zul::type_name<E>::value + ",class zul::abi_v1_allocator>";
    enum_conversion_detail::TraceUnsupported(tracer.empty() ? nullptr : tracer.get(),
                                             "pex_settings_compatibility::TryConvertEnums", value, name.c_str(),
                                             name.c_str());
    return nullptr;
}

}  // namespace pex_settings_compatibility
