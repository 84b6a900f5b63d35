// The agent URL of the targeted-attack platform's server over outside texts: the input, read as
// UTF-16 units, is parsed as a URL, and (its first unit the port) built as a host. Properties:
// neither throws; a parsed port is never 0 (no address reads as port 443, no host); a host
// that is built reads back as the same host (without IPv6 brackets) and port.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "converters/detection/vemo_server_url.h"
#include "fuzz_check.h"
#include "fuzz_host.h"

namespace {

namespace url = pex_settings_compatibility::vemo_url;

std::u16string_view View(const zul::string16_t& text) { return std::u16string_view(text.data(), text.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzHost::Get().reports.Clear();
    std::vector<char16_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (static_cast<unsigned>(data[2 * i + 1]) << 8));
    const zul::string16_t text(units.data(), units.data() + units.size());

    const url::ServerAddress parsed = url::ParseServerAddress(text);
    FUZZ_CHECK(parsed.port != 0);

    if (units.empty()) return 0;
    const std::uint16_t port = units[0];
    const zul::string16_t host(units.data() + 1, units.data() + units.size());
    const std::optional<zul::string16_t> built = url::BuildServerUrl(host, port);
    if (!built) return 0;
    if (host.size() == 0) {
        FUZZ_CHECK(built->size() == 0);
        return 0;
    }
    const url::ServerAddress back = url::ParseServerAddress(*built);
    std::u16string_view expected = View(host);
    if (expected.front() == u'[') expected = expected.substr(1, expected.size() - 2);
    FUZZ_CHECK(View(back.host) == expected);
    FUZZ_CHECK(back.port == port);
    return 0;
}
