#pragma once
// The source locations that the module's failures carry: fixed texts, so a failure names the
// same place on every build.
namespace pex_settings_compatibility::source {

inline constexpr char kFacade[] = "compatibility_layer/sources/lib/settings_compatibility_facade_impl";
inline constexpr char kUtils[] = "compatibility_layer/sources/lib/utils";
inline constexpr char kStandaloneModeHelpers[] = "include/common/standalone_mode_helpers";
inline constexpr char kLightAgentHelpers[] = "include/common/plavo_helpers";
inline constexpr char kFeatureInstallationHelpers[] = "include/common/feature_installation_helpers";
inline constexpr char kTesselInitializer[] = "component\\zul\\include\\component/zul/rtl/zul_factory_tessel_initializer";

}  // namespace pex_settings_compatibility::source
