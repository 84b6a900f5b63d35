#pragma once
// The conversion tables of device control, shared by both directions: rule tables {product,
// compatible} looked up by TryConvertEnum, and the wireless list tables, where one product value
// stands for several compatible values. All of them are constant data.
#include <cstdint>
#include <optional>
#include <span>

#include "bridge/enum_conversion.h"
#include "schema/gen/schema/device_control.h"

// The product's enumerations of the device-control records: plain value sets.
enum tDcAction : std::uint32_t {};
enum tDcPrincipalType : std::uint32_t {};
enum tDcNetworkConnectionType : std::uint32_t {};
enum tDcWirelessEncryptionType : std::uint32_t {};
enum tDcWirelessAuthenticationMode : std::uint32_t {};

ZUL_ENUM_TYPE_NAME(tDcAction, "tDcAction");
ZUL_ENUM_TYPE_NAME(tDcPrincipalType, "tDcPrincipalType");
ZUL_ENUM_TYPE_NAME(tDcNetworkConnectionType, "tDcNetworkConnectionType");
ZUL_ENUM_TYPE_NAME(tDcWirelessEncryptionType, "tDcWirelessEncryptionType");
ZUL_ENUM_TYPE_NAME(tDcWirelessAuthenticationMode, "tDcWirelessAuthenticationMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::BusType,
                   "pex_settings_compatibility::DeviceControl::BusType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::Verdict,
                   "pex_settings_compatibility::DeviceControl::Verdict");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::DeviceType,
                   "pex_settings_compatibility::DeviceControl::DeviceType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::PrincipalType,
                   "pex_settings_compatibility::DeviceControl::PrincipalType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::NetworkConnectionType,
                   "pex_settings_compatibility::DeviceControl::NetworkConnectionType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::WirelessEncryptionType,
                   "pex_settings_compatibility::DeviceControl::WirelessEncryptionType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::DeviceControl::WirelessAuthenticationMode,
                   "pex_settings_compatibility::DeviceControl::WirelessAuthenticationMode");

namespace pex_settings_compatibility::device_control {

namespace dc = DeviceControl;

template <class E, std::uint32_t... N>
constexpr ConversionRule<std::uint32_t, E> kIdentity[] = {{N, E{N}}...};

template <class E, std::uint32_t... N>
constexpr auto IdentityRows(std::integer_sequence<std::uint32_t, N...>) -> const ConversionRule<std::uint32_t, E> (&)[sizeof...(N)] {
    return kIdentity<E, N...>;
}

inline constexpr const auto& kBusTypeRules = IdentityRows<dc::BusType>(std::make_integer_sequence<std::uint32_t, 6>{});
inline constexpr const auto& kDeviceTypeRules =
    IdentityRows<dc::DeviceType>(std::make_integer_sequence<std::uint32_t, 23>{});

inline constexpr ConversionRule<tDcAction, dc::Verdict> kActionRules[] = {
    {tDcAction{0}, dc::Verdict{0}}, {tDcAction{1}, dc::Verdict{1}}, {tDcAction{2}, dc::Verdict{5}},
    {tDcAction{3}, dc::Verdict{3}}, {tDcAction{4}, dc::Verdict{2}}, {tDcAction{5}, dc::Verdict{4}},
};
inline constexpr ConversionRule<tDcPrincipalType, dc::PrincipalType> kPrincipalTypeRules[] = {
    {tDcPrincipalType{0}, dc::PrincipalType{0}},
    {tDcPrincipalType{1}, dc::PrincipalType{1}},
    {tDcPrincipalType{2}, dc::PrincipalType{2}},
};
inline constexpr ConversionRule<tDcNetworkConnectionType, dc::NetworkConnectionType> kConnectionTypeRules[] = {
    {tDcNetworkConnectionType{0}, dc::NetworkConnectionType{0}},
    {tDcNetworkConnectionType{1}, dc::NetworkConnectionType{1}},
    {tDcNetworkConnectionType{2}, dc::NetworkConnectionType{2}},
};

// The device types that have lists of their own beside the ordinary devices and rules.
inline constexpr std::uint32_t kNetworkPrinterType = 20;
constexpr bool IsHidType(std::uint32_t type) { return type == 21 || type == 22; }
constexpr bool IsSpecialDeviceType(std::uint32_t type) { return type == kNetworkPrinterType || IsHidType(type); }

// The two readings of a product flag word: some fields test for a non-zero word, others for 1,
// so a stored 2 reads as true by the first and as false by the second.
constexpr bool FlagIsSet(std::uint32_t word) { return word != 0; }
constexpr bool FlagIsOne(std::uint32_t word) { return word == 1; }
// The file-operation word: 0 writes, 1 removals, 2 both; any other value neither.
constexpr bool MonitorsWrites(std::uint32_t operations) { return operations == 0 || operations == 2; }
constexpr bool MonitorsRemovals(std::uint32_t operations) { return operations == 1 || operations == 2; }

// The word an apply stores for a compatible flag: the stored word as it is while it reads as
// that flag (a word the compatible side cannot show survives an unchanged apply), else 1 or 0.
constexpr std::uint32_t FlagWord(std::uint32_t stored, bool (*reads)(std::uint32_t), bool value) {
    return reads(stored) == value ? stored : (value ? 1u : 0u);
}

// A wireless list table: per product value, the compatible values it stands for.
struct ListRule {
    std::uint32_t product;
    std::span<const std::uint32_t> compatible;
};

namespace lists {
inline constexpr std::uint32_t kValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
inline constexpr std::uint32_t kEncryptionAny[] = {2, 3, 4};
inline constexpr std::uint32_t kSeven[] = {7};
inline constexpr std::uint32_t kEight[] = {8};
inline constexpr std::uint32_t kAuthAny[] = {2, 3, 4, 5, 6, 7, 8};
inline constexpr std::uint32_t kAuthAnyExtended[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::span<const std::uint32_t> One(std::uint32_t n) { return std::span<const std::uint32_t>(kValues + n, 1); }
}  // namespace lists

inline constexpr ListRule kEncryptionTypeRules[] = {
    {0, lists::One(0)}, {1, lists::One(1)}, {2, lists::One(2)},
    {3, lists::One(3)}, {4, lists::One(4)}, {5, lists::kEncryptionAny},
};
inline constexpr ListRule kEncryptionTypeRulesV3[] = {
    {0, lists::One(0)}, {1, lists::One(1)}, {2, lists::One(2)},
    {3, lists::One(3)}, {4, lists::One(4)}, {5, lists::One(5)},
};
inline constexpr ListRule kAuthenticationModeRules[] = {
    {0, lists::One(0)}, {1, lists::One(1)}, {2, lists::One(2)}, {3, lists::One(3)}, {4, lists::One(4)},
    {5, lists::One(5)}, {6, lists::One(6)}, {7, lists::One(7)}, {8, lists::One(8)}, {9, lists::kSeven},
    {10, lists::kSeven}, {11, lists::kEight}, {12, lists::kAuthAny},
};
inline constexpr ListRule kAuthenticationModeRulesExtended[] = {
    {0, lists::One(0)}, {1, lists::One(1)}, {2, lists::One(2)}, {3, lists::One(3)}, {4, lists::One(4)},
    {5, lists::One(5)}, {6, lists::One(6)}, {7, lists::One(7)}, {8, lists::One(8)}, {9, lists::One(9)},
    {10, lists::One(10)}, {11, lists::One(11)}, {12, lists::kAuthAnyExtended},
};
inline constexpr ListRule kAuthenticationModeRulesV3[] = {
    {0, lists::One(0)}, {1, lists::One(1)}, {2, lists::One(2)}, {3, lists::One(3)}, {4, lists::One(4)},
    {5, lists::One(5)}, {6, lists::One(6)}, {7, lists::One(7)}, {8, lists::One(8)}, {9, lists::One(9)},
    {10, lists::One(10)}, {11, lists::One(11)}, {12, lists::One(12)},
};

// The list of the first row for value; nothing when no row has it.
inline std::optional<std::span<const std::uint32_t>> FindList(std::span<const ListRule> rules, std::uint32_t value) {
    for (const ListRule& rule : rules) {
        if (rule.product == value) return rule.compatible;
    }
    return std::nullopt;
}

// The compatible-to-product lookup of a list table: the product value of the first row that
// stands for value alone; rows standing for several values never match.
inline std::optional<std::uint32_t> FindSingleProduct(std::span<const ListRule> rules, std::uint32_t value) {
    for (const ListRule& rule : rules) {
        if (rule.compatible.size() == 1 && rule.compatible[0] == value) return rule.product;
    }
    return std::nullopt;
}

}  // namespace pex_settings_compatibility::device_control
