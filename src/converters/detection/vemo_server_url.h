#pragma once
// The agent URL of the targeted-attack platform's server: "https://" host ":" port "/apt/agent/".
// The product keeps the URL whole; the compatible settings keep host and port apart.
//
// Reading is lenient about the form (the scheme and the path may be missing or be others, a run
// of ':' counts once) but strict about what the product would connect to: an empty host or a
// port other than decimal 1 to 65535 makes the address invalid, an IPv6 host is read back from
// its brackets, and an unbracketed IPv6 literal is a host without a port. Building refuses a
// host that would change the URL.
#include <cstdint>
#include <optional>

#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::vemo_url {

struct ServerAddress {
    std::uint16_t port;
    zul::string16_t host;
};

// The port the product uses when the URL names no valid address.
inline constexpr std::uint16_t kDefaultPort = 443;

// Host and port of the URL; {kDefaultPort, ""} when they cannot be told apart, the host is
// empty or the port is invalid (an invalid port is reported once); {kDefaultPort, literal} for
// an IPv6 literal without brackets.
ServerAddress ParseServerAddress(const zul::string16_t& url);

// The URL for host and port; the empty text for an empty host. Nothing when the host holds '/',
// '?', '#', '@', brackets or ':' (an IPv6 literal excepted, which is written in brackets), or when
// a host comes with port 0.
std::optional<zul::string16_t> BuildServerUrl(const zul::string16_t& host, std::uint16_t port);

}  // namespace pex_settings_compatibility::vemo_url
