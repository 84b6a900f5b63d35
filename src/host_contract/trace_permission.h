#pragma once
// The host's optional trace-permission service, which the settings manager asks before it traces
// the data of the application settings. Interfaces are declared in the order of their slots.
#include <cstdint>

#include "zul/host_interfaces.h"

namespace pex_settings_compatibility {

// The host's optional say on whether the data of the application settings may be traced.
class ITracePermission : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x2b6ab0fbu;
    // 3: 0 allows tracing the data of the kind of settings named by what (the manager asks
    // with 1, the application settings); anything else forbids it.
    virtual std::uint32_t IsTraceForbidden(std::uint32_t what) = 0;

protected:
    ~ITracePermission() = default;
};

}  // namespace pex_settings_compatibility
