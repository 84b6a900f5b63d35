#pragma once
// The host's policy-state service, as settings by level asks it whether a policy is in force.
// Only the operation in slot 4 is called; the one in slot 3 keeps the table's shape.
#include <cstdint>

#include "zul/host_interfaces.h"
#include "zul/result.h"

namespace compatibility_layer {

class IPolicyState : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x972e09ffu;

    // 3: not called by this library.
    virtual zul::result_t Reserved3() = 0;
    // 4: fills state; 0 means that a policy is in force. state is left as the caller set it
    // when the call fails.
    virtual zul::result_t GetPolicyState(std::uint32_t* state) = 0;

protected:
    ~IPolicyState() = default;
};

}  // namespace compatibility_layer
