#pragma once
// The names that the command line accepts for settings types and kinds: a type by its name
// ("Local", "Policy", ...) or number, a kind by its settings name ("File_Monitoring") or its
// serid (hexadecimal with 0x, or decimal). Names match without regard to ASCII case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compat_host {

struct SettingsTypeName {
    std::uint32_t value;
    std::string_view name;
};

struct SettingsKindName {
    std::uint32_t serid;
    std::string_view name;
};

const std::vector<SettingsTypeName>& SettingsTypeNames();
// One entry per kind (a kind served by two converters is listed once), in table order.
const std::vector<SettingsKindName>& SettingsKindNames();

std::optional<std::uint32_t> FindSettingsType(const std::string& text);
std::optional<SettingsKindName> FindSettingsKind(const std::string& text);
// The kind's name, or "" for a serid that names no kind.
std::string_view SettingsKindNameOf(std::uint32_t serid);
std::string_view SettingsTypeNameOf(std::uint32_t value);

// "0x4b741d57".
std::string HexId(std::uint32_t value);

}  // namespace compat_host
