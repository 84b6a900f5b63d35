#pragma once
// What the module's two exports do: hand the host a class factory for one of the module's
// class ids, after binding the older framework's root once for the process, and tell the host
// whether anything of the module is still alive.
#include <cstdint>

#include "zul/host_interfaces.h"
#include "zul/object_factory.h"

namespace pex_settings_compatibility {

// 0 and a new factory in out; 0x80000043 and null for a class id the module does not serve;
// 0x80000041 and null when the factory cannot be allocated; the binding's failure, with out
// untouched, while the root cannot be bound (every class id fails then, and the next call tries
// the binding again). Never throws.
zul::result_t GetObjectFactory(zul::IServiceLocator* serviceLocator, std::uint32_t clsid,
                               zul::IObjectFactory** out) noexcept;

// 0 when no factory or object of the module is alive, else 1.
zul::result_t CanUnloadModule() noexcept;

}  // namespace pex_settings_compatibility
