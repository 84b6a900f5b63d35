#pragma once
// The container profiles "Protection" and "Controls" stay enabled while at least one of their
// child profiles is enabled. The state changes through the host's container configurations
// (host_contract/container_profile_state.h).
#include <cstdint>
#include <functional>

#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "host_contract/container_profile_state.h"
#include "zul/host_interfaces.h"

namespace trunel_common::container_profile_helpers {

// Told a container profile's enabled state before a helper changes it, so that a failed save can
// put the state back.
using EnabledStateNote = std::function<void(const char* containerName, std::uint32_t previous)>;

void EnableContainerProfilesIfNecessary(tessel::cTaskManager* tm, const char* profileName, zul::ITracer* tracer,
                                        const EnabledStateNote& note = {});
void EnableContainerProfiles(tessel::cTaskManager* tm, zul::ITracer* tracer, const EnabledStateNote& note = {});

namespace detail {
void EnableContainerProfileIfChildEnabled(tessel::cTaskManager* tm, cTmProfileTree& container,
                                          const char* containerName, const char* profileName, zul::ITracer* tracer,
                                          const EnabledStateNote& note = {});
bool AreAnyChildrenEnabled(tessel::cTaskManager* tm, cTmProfileTree& container, zul::ITracer* tracer);
void SetEnabledForContainerProfile(tessel::cTaskManager* tm, cTmProfileTree& container, const char* containerName,
                                   zul::ITracer* tracer, const EnabledStateNote& note = {});
}  // namespace detail

}  // namespace trunel_common::container_profile_helpers
