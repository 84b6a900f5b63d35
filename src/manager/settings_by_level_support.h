#pragma once
// The pieces of settings by level: the two level numberings, the profile set of a by-level
// store, the task manager of the host, the profile names of a kind as the facade lists them, and
// the bit position of a field of the task manager's records by name.
#include <cstdint>
#include <vector>

#include "bridge/tessel/task_manager.h"
#include "kinds/supported_settings_entry.h"
#include "host_contract/host_services.h"
#include "storage/legacy_settings_facade.h"
#include "zul/object.h"
#include "zul/settings_compatibility_facade.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace compatibility_layer {

// The answer when no preset matches, when the search is re-entered, and for a policy's stored
// level that the numbering does not know.
inline constexpr std::uint32_t kNoMatchingLevel = 3;

// Levels 5, 6 and 7 are other forms of 0, 1 and 2 that leave the profiles' enabled words as the
// task manager gives them; every other level stays as it is and forces the profiles enabled.
std::uint32_t RequestedPresetLevel(std::uint32_t level);
bool ForcesProfilesEnabled(std::uint32_t level);

// The compatible level of a level stored by the task manager: 0->0, 2->1, 3->2, 1->3,
// 0xfffffffe->4; another value reports "false" once and gives 3.
std::uint32_t CompatibleLevelOf(std::uint32_t taskManagerLevel);

// Every profile of every entry, in list order, in a set by name: the first record of a name wins.
pex_settings_compatibility::AllowedProfiles BuildProfileSet(
    const zul::types::vector_t<pex_settings_compatibility::SupportedSettingsEntry>& supported);

// The host's task-manager provider and the task manager that it gave; the provider's reference
// goes with the holder, the task manager is the host's.
struct TaskManagerHolder {
    zul::interface_ptr_t<ITaskManagerProvider> provider;
    tessel::cTaskManager* tm = nullptr;
};

// No provider: zul::GetInterfaceException. A failed GetTaskManager: zul::CheckResultFailedException
// with its result; none given: zul::CheckFailedException after the one-time report of 0x8000004b.
TaskManagerHolder AcquireTaskManager(zul::IServiceLocator* serviceLocator);

// The profile names of the first entry for serid in the facade's supported settings of type, in
// order; empty when the kind is not listed. A failed list throws zul::CheckResultFailedException
// with its result.
std::vector<zul::string8_t> GetDependentProfileNames(pex_settings_compatibility::ISettingsCompatibilityFacade& facade,
                                                     std::uint32_t serid,
                                                     pex_settings_compatibility::SettingsType type);

// Whether the record structure serid has a leaf member named name (exact, case-sensitive);
// counter then holds its bit position in the record's flag sets. Embedded structures are walked
// in place with the same counter; members with flag 0x800 take no position. A serid that has no
// descriptor gives false.
bool FindLeafFieldIndex(std::uint32_t serid, const char* name, std::uint32_t& counter);

}  // namespace compatibility_layer
