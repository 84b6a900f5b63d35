#pragma once
// Interface ids of the host services that the module calls, and the module's class ids: the
// classes whose factories zulGetObjectFactory hands out.
#include <cstdint>

#include "zul/interface_ids.h"

namespace pex_settings_compatibility::iid {

inline constexpr std::uint32_t IStandaloneModeProvider = 0xc7e15511u;
inline constexpr std::uint32_t IProfileAvailability = 0x534bfc10u;
inline constexpr std::uint32_t IFeatureInstallation = 0x26745b50u;
inline constexpr std::uint32_t ILightAgentMode = 0x7a9b713au;
inline constexpr std::uint32_t ISettingsCompatibilityCustomization = 0x0496d9d4u;
inline constexpr std::uint32_t ILocalizedTextProvider = 0x47a5b0d6u;
inline constexpr std::uint32_t IObjectFactory = zul::iid::IObjectFactory;

}  // namespace pex_settings_compatibility::iid

namespace pex_settings_compatibility::clsid {

inline constexpr std::uint32_t CompatibleSettingsAdapter = 0x6aa505dcu;
inline constexpr std::uint32_t SettingsExporter = 0x7aa5a597u;
inline constexpr std::uint32_t SettingsImporter = 0x18ec03b1u;
inline constexpr std::uint32_t SettingsCompatibilityFacade = 0xf1d5a3fbu;
inline constexpr std::uint32_t SettingsManagerProvider = 0x12cbdfc2u;

}  // namespace pex_settings_compatibility::clsid
