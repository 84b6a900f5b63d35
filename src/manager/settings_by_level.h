#pragma once
// Compatible settings and the task manager's protection levels, both ways: the settings of a
// kind as a level prescribes them, and the level whose preset some settings match (or the level
// that an active policy fixes). Every request builds its own settings managers, which run the
// converters' dispatch (a test hands a dispatch of its own as the last argument), and its own
// by-level store over the task manager; nothing is kept between calls but the re-entrance
// registry of the level search.
//
// Compatible levels are 0 to 4; the task manager numbers them 0, 2, 3, 1 and 0xfffffffe. Every
// trace line of the level search begins with "compatibility_layer::GetLevelBySettings".
#include <cstdint>
#include <memory>

#include "bridge/tessel/task_manager.h"
#include "manager/settings_dispatch_table.h"
#include "meta/any_ptr.h"
#include "meta/descriptors.h"
#include "storage/legacy_settings_facade.h"
#include "storage/settings_by_level_tm_accessor.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"

namespace compatibility_layer {

// Whether the host's policy-state service says that a policy is in force. Never throws: a
// missing service or a failed call is traced with "[compatibility_layer::IsPolicyActive] " and
// counts as no policy.
bool IsPolicyActive(zul::IServiceLocator* serviceLocator) noexcept;

// The level of settings: with an active policy whose first profile of the kind holds a
// mandatory level, that level; otherwise the first of the presets 0, 1, 2 that the settings
// equal once adjusted to it, else 3 (also for a search re-entered on the same thread).
// Failures leave as exceptions.
std::uint32_t GetLevelBySettings(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                                 pex_settings_compatibility::SettingsType type,
                                 const pex_settings_compatibility::SettingsDispatchTable& dispatch =
                                     pex_settings_compatibility::ConverterDispatchTable());

// The kind serid as level prescribes it, read for the user interface (type 5). Levels 5, 6 and
// 7 read 0, 1 and 2 without forcing the profiles enabled. The caller owns the result.
zul::anydescrptr_t GetSettingsByLevel(zul::IServiceLocator* serviceLocator, zul::types::serid_t serid,
                                      std::uint32_t level,
                                      const pex_settings_compatibility::SettingsDispatchTable& dispatch =
                                          pex_settings_compatibility::ConverterDispatchTable());

// settings applied over the level's preset without saving and read back: every profile read
// shows the level's preset again, so what comes back is what the level makes of the settings.
// The caller owns the result.
zul::anydescrptr_t AdjustSettingsToLevel(zul::IServiceLocator* serviceLocator,
                                         pex_settings_compatibility::SettingsType type,
                                         const zul::anydescrptr_t& settings, std::uint32_t level,
                                         const pex_settings_compatibility::SettingsDispatchTable& dispatch =
                                             pex_settings_compatibility::ConverterDispatchTable());

// A by-level store of level (the caller has applied the 5/6/7 rule) over profiles.
std::unique_ptr<SettingsByLevelAccessor> MakeSettingsByLevelAccessor(
    std::uint32_t level, zul::IServiceLocator* serviceLocator, pex_settings_compatibility::SettingsType type,
    const pex_settings_compatibility::AllowedProfiles& profiles, tessel::cTaskManager* tm, bool forceEnabled);

// What the steps of GetLevelBySettings share.
struct LevelSearchContext {
    const zul::anydescrptr_t& settings;
    zul::ITracer* tracer;  // may be null: nothing is traced
    zul::IServiceLocator* serviceLocator;
    pex_settings_compatibility::SettingsType type;
    // What the search's managers run (settings_dispatch_table.h).
    const pex_settings_compatibility::SettingsDispatchTable& dispatch;
};

// The comparison step: the first of the levels 0, 1, 2 whose adjusted settings equal the
// settings, else 3. A thread that is already searching gets 3 at once (" Reentrance guard"). A
// level for which the task manager keeps no settings of the kind's profiles matches nothing
// (" no settings of level "), so a host without presets gives 3 rather than a failure.
std::uint32_t FindMatchingLevel(const LevelSearchContext& context);

}  // namespace compatibility_layer
