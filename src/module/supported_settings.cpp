#include "module/supported_settings.h"

#include <cstdio>

#include "bridge/compatibility_result.h"
#include "module/source_locations.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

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

using namespace pex_settings_compatibility;

void ThrowIfSettingsNotSupported(std::uint32_t settingsId, SettingsType type, ISettingsCompatibilityFacade& facade) {
    zul::types::vector_t<SupportedSettingsEntry> supported;
    ZUL_CHECK_RESULT_AT(source::kUtils, 18, facade.GetSupportedSettings(supported, type))
        << "compatibility_layer::ThrowIfSettingsNotSupported"
        << " GetSupportedSettings failed";
    for (const SupportedSettingsEntry& entry : supported)
        if (entry.id == settingsId) return;
    throw NotSupportedException(source::kUtils, 26, eNotSupportedOrNotInstalled)
        << kNotSupportedSettingsMessage << ShortHexId(settingsId).text;
}

}  // namespace compatibility_layer
