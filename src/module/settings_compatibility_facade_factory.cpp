/*
 * Builds the facade stack from the inside out: the provider is moved into the facade, and the
 * facade into the wrapper once the locator has handed out a customisation object. An exception
 * from a step of the build becomes the error of the returned value.
 */
#include "module/settings_compatibility_facade_factory.h"

#include "manager/settings_manager_provider.h"
#include "host_contract/host_service_interfaces.h"
#include "module/settings_compatibility_facade_impl.h"
#include "module/settings_compatibility_facade_qmr_customize.h"
#include "zul/exception_to_result.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kTracePrefix[] = "[pex_settings_compatibility::SettingsCompatibilityFacadeFactory] ";

zul::interface_ptr_t<ISettingsCompatibilityFacade> BuildStack(const zul::interface_ptr_t<zul::IServiceLocator>& sl) {
    zul::IServiceLocator* locator = sl.empty() ? nullptr : sl.raw();
    zul::interface_ptr_t<ISettingsManagerProvider> provider =
        zul::interface_ptr_t<ISettingsManagerProvider>::adopt(SettingsManagerProvider::Create({locator}));
    zul::interface_ptr_t<ISettingsCompatibilityFacade> facade =
        SettingsCompatibilityFacadeImpl::Create(zul::interface_ptr_t<zul::IServiceLocator>(sl), std::move(provider));

    // Optional: only whether an interface came back counts, not the lookup's result.
    zul::interface_ptr_t<ISettingsCompatibilityCustomization> customization;
    // A null locator is let through here: the optional lookup is skipped and the plain facade is
    // the answer.
    if (locator) {
        void** slot = customization.put();
        // A failed lookup hands out no reference, whatever it left behind.
        if (zul::Failed(locator->GetInterface(ISettingsCompatibilityCustomization::kIid, 0, slot))) *slot = nullptr;
    }
    if (!customization) return facade;
    return SettingsCompatibilityFacadeQmrCustomize::Create(zul::interface_ptr_t<zul::IServiceLocator>(sl),
                                                           std::move(facade), std::move(customization));
}

}  // namespace

ResultOrObject<ISettingsCompatibilityFacade> SettingsCompatibilityFacadeFactory(
    const zul::interface_ptr_t<zul::IServiceLocator>& serviceLocator) noexcept {
    // BuildStack reports failure only by throwing, so the whole build sits inside this try; an
    // exception leaving a noexcept function would end the process.
    try {
        return ResultOrObject<ISettingsCompatibilityFacade>::Object(BuildStack(serviceLocator));
    } catch (...) {
        // TraceCurrentException takes no exception argument and works on the one being handled, so
        // the call belongs inside the catch block.
        const zul::result_t rc =
            zul::TraceCurrentException(serviceLocator.empty() ? nullptr : serviceLocator.raw(), kTracePrefix);
        return ResultOrObject<ISettingsCompatibilityFacade>::Error(rc);
    }
}

}  // namespace pex_settings_compatibility
