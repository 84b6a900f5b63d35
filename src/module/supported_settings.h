#pragma once
// The check that every read and apply of a kind runs first: the kind must be among the
// facade's supported settings of the type (installed and offered on this machine).
#include <cstdint>

#include "kinds/supported_settings_entry.h"
#include "host_contract/settings_storage.h"
#include "zul/settings_compatibility_facade.h"

namespace compatibility_layer {

// Returns when the facade's GetSupportedSettings of type lists settingsId. A failing list throws
// zul::CheckResultFailedException with its result; a kind that is not listed throws
// zul::ResultCodeException 0xa07f0002 " Not supported or not installed settings. id = <hex>".
void ThrowIfSettingsNotSupported(std::uint32_t settingsId, pex_settings_compatibility::SettingsType type,
                                 pex_settings_compatibility::ISettingsCompatibilityFacade& facade);

}  // namespace compatibility_layer

namespace pex_settings_compatibility {

// The message tail of a kind that a type does not offer, the id in lower-case hexadecimal
// without prefix or leading zeros.
inline constexpr char kNotSupportedSettingsMessage[] = " Not supported or not installed settings. id = ";

// The id as the messages write it: lower-case hexadecimal, no prefix, no leading zeros.
struct ShortHexId {
    explicit ShortHexId(std::uint32_t id);
    char text[12];
};

}  // namespace pex_settings_compatibility
