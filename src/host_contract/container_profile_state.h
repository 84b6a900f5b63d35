#pragma once
// How a container profile's enabled state is changed through the host's task manager: the
// library asks the container's profile configuration for an update of request kind
// kContainerRequestKind and kind value kContainerRequestValue, hands it an
// IProfileStateCompletion, and runs the IConfigurationOperation it gets back; the host's
// operation asks the completion for the requested state and reports its result to it.
// The store (storage/container_profiles_helpers.h) drives it; the host implements the operation.
#include <cstdint>

#include "bridge/tessel/root.h"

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

}  // namespace trunel_common::container_profile_helpers
