#include "converters/detection/vemo_server_url.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/split.hpp>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ip_text_forms.h"
#include "zul/checks.h"

namespace pex_settings_compatibility::vemo_url {

namespace {

constexpr char16_t kScheme[] = u"https://";
constexpr char16_t kAgentPath[] = u"/apt/agent/";
constexpr char16_t kSchemeSeparator[] = u"://";
constexpr std::size_t kMaxIpV6Text = ts_zul::ip_text::kAddressTextCapacity;

ServerAddress Invalid() { return ServerAddress{kDefaultPort, zul::string16_t()}; }

// Decimal digits only, of value 1 to 65535; leading zeros are digits like any other.
std::optional<std::uint16_t> ParsePort(std::u16string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
        if (value > 0xFFFF) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> CheckedPort(std::u16string_view text) {
    const std::optional<std::uint16_t> port = ParsePort(text);
    // The product would connect to another port than the text says: the address is invalid.
    ZUL_ASSERT_TEXT(port.has_value(), "1 <= port && port <= 65535");
    return port;
}

// An IPv6 literal without brackets, port or zone text beyond what the address reader accepts.
bool IsIpV6Literal(std::u16string_view text) {
    if (text.empty() || text.size() >= kMaxIpV6Text || text.find(u':') == std::u16string_view::npos) return false;
    char narrow[kMaxIpV6Text] = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'[' || c == u']' || c >= 0x80 || c == 0) return false;
        narrow[i] = static_cast<char>(c);
    }
    ts_zul::IpV6Halves halves{};
    return ts_zul::ip_text::ParseIpV6Text(narrow, narrow + text.size(), halves) == zul::sOk;
}

// A URL scheme: a letter, then letters, digits, '+', '-' or '.'.
bool IsSchemeName(std::u16string_view text) {
    const auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.empty() || !isLetter(text.front())) return false;
    return std::all_of(text.begin(), text.end(), [&](char16_t c) {
        return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    });
}

zul::string16_t ToString16(std::u16string_view text) { return zul::string16_t(text.data(), text.data() + text.size()); }

// "[" literal "]" ":" port, what is left of a URL with an IPv6 host.
ServerAddress ParseBracketed(std::u16string_view rest) {
    const std::size_t close = rest.find(u']');
    if (close == std::u16string_view::npos) return Invalid();
    const std::u16string_view literal = rest.substr(1, close - 1);
    const std::u16string_view after = rest.substr(close + 1);
    if (!IsIpV6Literal(literal) || after.empty() || after.front() != u':') return Invalid();
    const std::optional<std::uint16_t> port = CheckedPort(after.substr(1));
    if (!port) return Invalid();
    return ServerAddress{*port, ToString16(literal)};
}

}  // namespace

ServerAddress ParseServerAddress(const zul::string16_t& url) {
    std::u16string text(url.data(), url.size());
    boost::algorithm::erase_all(text, kScheme);
    // Another scheme ("http://") and any path, the agent's or another, leave host and port as
    // they are: neither is part of the address. The path is cut where it starts rather than the
    // agent path erased wherever it stands, so that what follows the agent path ("/apt/agent/v2")
    // is never joined to the port.
    const std::size_t schemeEnd = text.find(kSchemeSeparator);
    if (schemeEnd != std::u16string::npos && IsSchemeName(std::u16string_view(text).substr(0, schemeEnd))) {
        text.erase(0, schemeEnd + std::char_traits<char16_t>::length(kSchemeSeparator));
    }
    const std::size_t pathStart = text.find_first_of(u"/?#");
    if (pathStart != std::u16string::npos) text.erase(pathStart);
    if (!text.empty() && text.front() == u'[') return ParseBracketed(text);
    // Without brackets a port cannot follow an IPv6 literal: the whole text is the host.
    if (std::count(text.begin(), text.end(), u':') > 1 && IsIpV6Literal(text)) {
        return ServerAddress{kDefaultPort, ToString16(text)};
    }

    std::vector<std::u16string> pieces;
    boost::algorithm::split(pieces, text, boost::algorithm::is_any_of(u":"), boost::algorithm::token_compress_on);
    if (pieces.size() != 2 || pieces[0].empty()) return Invalid();
    const std::optional<std::uint16_t> port = CheckedPort(pieces[1]);
    if (!port) return Invalid();
    return ServerAddress{*port, ToString16(pieces[0])};
}

std::optional<zul::string16_t> BuildServerUrl(const zul::string16_t& host, std::uint16_t port) {
    if (host.size() == 0) return zul::string16_t();
    if (port == 0) return std::nullopt;
    std::u16string_view name(host.data(), host.size());
    bool bracket = false;
    if (name.front() == u'[' && name.back() == u']' && name.size() > 2) {
        name = name.substr(1, name.size() - 2);
        if (!IsIpV6Literal(name)) return std::nullopt;
        bracket = true;
    } else if (IsIpV6Literal(name)) {
        bracket = true;
    } else if (name.find_first_of(u"/?#@:[]") != std::u16string_view::npos) {
        return std::nullopt;
    }

    std::u16string url(kScheme);
    if (bracket) url += u'[';
    url += name;
    if (bracket) url += u']';
    url += u':';
    for (char c : std::to_string(port)) url += static_cast<char16_t>(c);
    url += kAgentPath;
    return ToString16(url);
}

}  // namespace pex_settings_compatibility::vemo_url
