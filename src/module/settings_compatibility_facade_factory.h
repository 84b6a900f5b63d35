#pragma once
// The facade stack that the facade's class factory hands out: a settings-manager provider of its
// own, the facade over it, and, when the host offers the customisation service, the customised
// wrapper around the facade (the facade is then reachable only through the wrapper).
#include "module/result_or_object.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/settings_compatibility_facade.h"

namespace pex_settings_compatibility {

// Never throws: a failure is traced with the prefix
// "[pex_settings_compatibility::SettingsCompatibilityFacadeFactory] " through the locator's
// tracer and returned as the error of the value; whatever was built is released again.
ResultOrObject<ISettingsCompatibilityFacade> SettingsCompatibilityFacadeFactory(
    const zul::interface_ptr_t<zul::IServiceLocator>& serviceLocator) noexcept;

}  // namespace pex_settings_compatibility
