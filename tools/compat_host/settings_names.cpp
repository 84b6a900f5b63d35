/*
 * Looks up settings types and kinds by name or number, and back again, through linear searches of
 * two tables that are built on first use and then kept unchanged. The Find functions compare names
 * first and parse the text as a number only when no name fits, and they answer only with listed
 * values. The NameOf functions go from number to name and give an empty view for a number outside
 * the table.
 */
#include "tools/compat_host/settings_names.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace compat_host {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A whole unsigned 32-bit number in decimal or, with 0x, hexadecimal.
std::optional<std::uint32_t> ParseNumber(const std::string& text) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return std::nullopt;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    // strtoull skips a leading space and takes a sign, so both are refused again behind the
    // prefix; otherwise "0x+5" would pass as 5.
    if (*begin == '\0' || *begin == ' ' || *begin == '-' || *begin == '+') return std::nullopt;
    char* end = nullptr;
    // strtoull leaves errno alone on success, so an earlier error would otherwise refuse a good
    // number.
    errno = 0;
    // The base is explicit, so a leading zero does not mean octal: "010" is 10 and "0x10" is 16.
    const unsigned long long n = std::strtoull(begin, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || n > 0xffffffffull) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

}  // namespace

const std::vector<SettingsTypeName>& SettingsTypeNames() {
    // The settings sources, as SettingsType numbers them.
    static const std::vector<SettingsTypeName> names = {
        {0, "Local"}, {1, "Policy"}, {2, "LocalTask"}, {3, "GroupTask"}, {4, "WebApi"}, {5, "UI"}, {6, "Console"},
    };
    return names;
}

const std::vector<SettingsKindName>& SettingsKindNames() {
    static const std::vector<SettingsKindName> names = [] {
        std::vector<SettingsKindName> rows = {
#define PEX_SETTINGS_KIND(Converter, family, serid, l, p, lt, gt, c, form, conversion, classKey, name) {serid, name},
#include "kinds/settings_kinds.def"
#undef PEX_SETTINGS_KIND
        };
        std::vector<SettingsKindName> unique;
        for (const SettingsKindName& row : rows) {
            bool seen = false;
            // The first row of a serid wins, so its name is the one kept.
            for (const SettingsKindName& kept : unique) seen = seen || kept.serid == row.serid;
            if (!seen) unique.push_back(row);
        }
        return unique;
    }();
    return names;
}

std::optional<std::uint32_t> FindSettingsType(const std::string& text) {
    for (const SettingsTypeName& type : SettingsTypeNames())
        if (SameName(type.name, text)) return type.value;
    // A number counts only if the table lists it: "0x2" gives 2, while "7" parses but finds no
    // type.
    if (const auto number = ParseNumber(text)) {
        for (const SettingsTypeName& type : SettingsTypeNames())
            if (type.value == *number) return type.value;
    }
    return std::nullopt;
}

std::optional<SettingsKindName> FindSettingsKind(const std::string& text) {
    for (const SettingsKindName& kind : SettingsKindNames())
        if (SameName(kind.name, text)) return kind;
    if (const auto number = ParseNumber(text)) {
        for (const SettingsKindName& kind : SettingsKindNames())
            if (kind.serid == *number) return kind;
    }
    return std::nullopt;
}

std::string_view SettingsKindNameOf(std::uint32_t serid) {
    for (const SettingsKindName& kind : SettingsKindNames())
        if (kind.serid == serid) return kind.name;
    return {};
}

std::string_view SettingsTypeNameOf(std::uint32_t value) {
    for (const SettingsTypeName& type : SettingsTypeNames())
        if (type.value == value) return type.name;
    return {};
}

std::string HexId(std::uint32_t value) {
    char text[16];
    // Zero padding keeps eight digits, so 0x1f becomes "0x0000001f"; MakeTaskId cuts off the two
    // prefix characters and relies on this form.
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

}  // namespace compat_host
