#pragma once
// The supported-settings check of one kind decided from that kind's own profiles, for the hot
// paths of GetSettings and ApplySettings. The full list reads the whole profile tree and asks the
// host's standalone-mode and availability services for every profile of every kind; for a
// settings type (not a task type) whose check is not traced, the requested kind's profiles alone,
// looked up by name without their settings records, give the same answer whenever they find the
// kind supported. Every other outcome (not supported, a failure, a trace the check would write,
// a task type) is left undecided, so that the caller builds the full list and refuses, fails and
// traces exactly as it does.
#include <cstdint>

#include "bridge/tessel/task_manager.h"
#include "kinds/supported_settings_entry.h"
#include "manager/kept_supported_profiles.h"
#include "module/installed_features.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

// Whether the check of type could be decided without the full list under this tracer: a settings
// type (not a task type, not beyond Console) whose list is not traced at the call level.
bool KindCheckMayStandAlone(zul::ITracer* tracer, SettingsType type);

// True when kept (the kinds of the settings manager's unfiltered list of type) holds settingsId
// and its profiles make it supported, every host service the full list would ask answering;
// false when the full list must decide. Throws nothing and traces nothing.
bool IsKindSupportedAlone(const AvailabilityContext& context, const KeptSupportedProfiles& kept,
                          std::uint32_t settingsId, SettingsType type) noexcept;

}  // namespace pex_settings_compatibility
