/*
 * Rejects a settings id that the facade does not list for the given type, and formats ids for such
 * messages.
 */
#include "module/supported_settings.h"

#include <cstdio>

#include "bridge/compatibility_result.h"
#include "module/source_locations.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

// Eight digits and the terminator fit the 12 characters: 0x0000001f gives "1f" and 0 gives "0".
ShortHexId::ShortHexId(std::uint32_t id) { std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(id)); }

namespace {

// A result-code failure with the place that raised it.
class NotSupportedException : public zul::ResultCodeException {
public:
    NotSupportedException(const char* file, std::int32_t line, zul::result_t rc)
        : zul::ResultCodeException(file, line, rc, zul::string16_t()) {}
};

}  // namespace

}  // namespace pex_settings_compatibility

namespace compatibility_layer {

void ThrowIfSettingsNotSupported(std::uint32_t settingsId, pex_settings_compatibility::SettingsType type,
                                 pex_settings_compatibility::ISettingsCompatibilityFacade& facade) {
    namespace psc = pex_settings_compatibility;
    zul::types::vector_t<psc::SupportedSettingsEntry> supported;
    // A failed query stops here with its own result, so it is not mistaken for a kind that is
    // missing from the list.
    ZUL_CHECK_RESULT_AT(psc::source::kUtils, 18, facade.GetSupportedSettings(supported, type))
        << "compatibility_layer::ThrowIfSettingsNotSupported"
        << " GetSupportedSettings failed";
    for (const psc::SupportedSettingsEntry& entry : supported)
        if (entry.id == settingsId) return;
    // Reached when no entry matched, which includes an empty list.
    throw psc::NotSupportedException(psc::source::kUtils, 26, psc::eNotSupportedOrNotInstalled)
        << psc::kNotSupportedSettingsMessage << psc::ShortHexId(settingsId).text;
}

}  // namespace compatibility_layer
