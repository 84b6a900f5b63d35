#pragma once
// The framework's class factory as the host calls it: one factory per class id, handed out by
// zulGetObjectFactory. A factory answers interface ids 0 and IObjectFactory with itself.
#include <cstdint>

#include "module/module_interface_ids.h"
#include "zul/host_interfaces.h"

namespace zul {

class IObjectFactory : public IObject {
public:
    static constexpr std::uint32_t kIid = pex_settings_compatibility::iid::IObjectFactory;
    // 3: creates one object of the factory's class with the service locator and answers it cast
    // to iid; the caller holds the only reference. An id the object does not answer gives
    // 0x80000001 and leaves out untouched.
    virtual result_t CreateInstance(IServiceLocator* serviceLocator, std::uint32_t iid, void** out) = 0;

protected:
    ~IObjectFactory() = default;
};

}  // namespace zul
