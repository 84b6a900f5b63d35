#pragma once
// A read-only profile store that shows the converters the settings of a protection level: every
// read fetches the level's settings from the task manager over the cached profile; saving and
// creating tasks are refused.
#include <cstdint>

#include "storage/legacy_settings_facade.h"

namespace compatibility_layer {

class SettingsByLevelAccessor : public pex_settings_compatibility::LegacySettingsFacade {
public:
    SettingsByLevelAccessor(zul::IServiceLocator* serviceLocator, pex_settings_compatibility::SettingsType settingsType,
                            const pex_settings_compatibility::AllowedProfiles& allowedProfiles,
                            tessel::cTaskManager* tm, std::uint32_t level, bool forceEnabled);
    ~SettingsByLevelAccessor() override;

    using LegacySettingsFacade::operator[];
    const cTmProfile& operator[](const zul::string8_t& profileName) const override;
    // Refused with 0x80000042; nothing is written or created.
    void SaveChanges() override;
    bool EnsureTaskExists(const pex_settings_compatibility::Task::Header& task) override;

private:
    std::uint32_t m_level;
    std::uint8_t m_forceEnabled;
};

}  // namespace compatibility_layer
