#pragma once
// The host service that hands out the older framework's root object.
#include "bridge/tessel/root.h"
#include "zul/host_interfaces.h"

namespace ts_zul {

class IGRootProvider : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0xEF9425BBu;
    virtual tERROR GetRoot(tessel::cRoot** out) = 0;

protected:
    ~IGRootProvider() = default;
};

}  // namespace ts_zul
