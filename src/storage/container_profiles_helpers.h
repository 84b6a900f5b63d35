#pragma once
// The container profiles "Protection" and "Controls" stay enabled while at least one of their
// child profiles is enabled.
#include <cstdint>
#include <functional>

#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "zul/host_interfaces.h"

namespace trunel_common::container_profile_helpers {

// The completion object that a container's configuration update calls back: it hands out the
// requested enabled state and takes the request's result.
class IProfileStateCompletion : public tessel::cObject {
public:
    static constexpr std::uint32_t kIid = 0x5ae6bc1a;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual std::uint32_t QueryInterface(std::uint32_t iid, void** out) = 0;
    // The requested state: 1 enable, 0 disable.
    virtual std::uint32_t GetRequestedState(std::uint8_t* out) = 0;
    // The request's result and a second value.
    virtual std::uint32_t Complete(std::uint32_t result, std::uint32_t value) = 0;

protected:
    ~IProfileStateCompletion() = default;
};

// The operation object a configuration update gives back; Run carries the request out.
class IConfigurationOperation : public tessel::cObject {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual std::uint32_t QueryInterface(std::uint32_t iid, void** out) = 0;
    virtual std::uint32_t Run() = 0;

protected:
    ~IConfigurationOperation() = default;
};

// Request kind and kind value of a container's enabled-state update.
inline constexpr std::uint32_t kContainerRequestKind = 2;
inline constexpr std::uint32_t kContainerRequestValue = 1;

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
