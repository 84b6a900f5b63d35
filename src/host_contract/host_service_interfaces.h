#pragma once
// The host services that the module calls, as it calls them: standalone mode, profile
// availability, feature installation, light-agent mode, the optional customisation service and
// the localised texts. Operations are declared in the order of their slots after the three
// counting ones; destructors are protected and not virtual, so the tables hold exactly these
// slots. The Tessel root provider is ts_zul::IGRootProvider (bridge/messages/groot_provider.h).
// Only the module and the host include this header.
#include <cstdint>

#include "bridge/dependent_profile.h"
#include "host_contract/module_interface_ids.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"
#include "zul/settings_compatibility_facade.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

class IStandaloneModeProvider : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = iid::IStandaloneModeProvider;
    // 0: not standalone; bits 0 and 1 name the standalone modes that keep the management agent.
    virtual zul::result_t GetStandaloneMode(std::uint32_t* mode) = 0;

protected:
    ~IStandaloneModeProvider() = default;
};

class IProfileAvailability : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = iid::IProfileAvailability;
    // Whether the host offers the profile (its component is installed and licensed).
    virtual zul::result_t IsProfileAvailable(const DependentProfile& profile, bool* available) = 0;

protected:
    ~IProfileAvailability() = default;
};

// The feature whose presence decides the disk-encryption task kind, as the host names it.
inline constexpr char kBitLockerFeatureName[] = "MSBitLockerFeature";

class IFeatureInstallation : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = iid::IFeatureInstallation;
    // Whether the operating-system feature of that name is installed.
    virtual zul::result_t IsFeatureInstalled(const char* featureName, bool* installed) = 0;

protected:
    ~IFeatureInstallation() = default;
};

class ILightAgentMode : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = iid::ILightAgentMode;
    virtual zul::result_t IsLightAgentMode(bool* lightAgent) = 0;

protected:
    ~ILightAgentMode() = default;
};

// Lets a deployment veto applies and trim the lists that the facade reports. A failing result
// refuses (the facade returns it); the lists are changed in place.
class ISettingsCompatibilityCustomization : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = iid::ISettingsCompatibilityCustomization;
    // 3
    virtual zul::result_t CheckApplySettings(const zul::anydescrptr_t& settings, SettingsType type) = 0;
    // 4: the arguments of ApplyTaskSettings.
    virtual zul::result_t CheckApplyTaskSettings(const zul::string8_t& taskId, const zul::anydescrptr_t& settings) = 0;
    // 5
    virtual zul::result_t AdjustCurrentTaskList(zul::types::vector_t<TaskInfo>& tasks) = 0;
    // 6
    virtual zul::result_t AdjustSupportedSettings(zul::types::vector_t<SupportedSettingsEntry>& settings,
                                                  SettingsType type) = 0;

protected:
    ~ISettingsCompatibilityCustomization() = default;
};

// The substitutions of one formatted text, handed by the module to the localisation service,
// which asks it for each placeholder it meets. It has no interface id of its own: it answers 0.
class ILocalizedTextResolver : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = zul::iid::IObject;
    // 0 and the text, or 0x8000004c when the name has no substitution.
    virtual zul::result_t Resolve(const zul::string16_t& name, zul::string16_t& out) = 0;

protected:
    ~ILocalizedTextResolver() = default;
};

class ILocalizedTextProvider : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = iid::ILocalizedTextProvider;
    // 3: the text of key in section, as stored.
    virtual zul::result_t GetText(const zul::string16_t& section, const zul::string16_t& key,
                                  zul::string16_t& out) = 0;
    // 4: the text with its placeholders replaced through the resolver.
    virtual zul::result_t GetFormattedText(const zul::string16_t& section, const zul::string16_t& key,
                                           ILocalizedTextResolver* resolver, zul::string16_t& out) = 0;

protected:
    ~ILocalizedTextProvider() = default;
};

}  // namespace pex_settings_compatibility
