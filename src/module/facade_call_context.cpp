/*
 * Prepares what one settings call works with: the host's task manager and a profile store over the
 * admitted profiles. GetHostTaskManager asks the service locator for a provider and the provider
 * for the manager, turning a failure at either step into an exception. The two MakeCallStorage
 * forms pass that manager on to a new store and differ in whether the profiles are moved in or
 * shared.
 */
#include "module/facade_call_context.h"

#include <optional>
#include <utility>

#include "module/source_locations.h"
#include "host_contract/host_services.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

tessel::cTaskManager* GetHostTaskManager(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<ITaskManagerProvider> provider;
    void** slot = provider.put();
    // A null locator becomes an invalid-argument result here, so it fails through the same check
    // as a failed lookup.
    zul::result_t rc =
        serviceLocator ? serviceLocator->GetInterface(ITaskManagerProvider::kIid, 0, slot) : zul::eInvalidArgument;
    if (zul::Failed(rc)) *slot = nullptr;  // a failed lookup hands out no reference
    // A provider handed out as found but null is as good as missing.
    if (zul::Succeeded(rc) && !provider) rc = zul::eNoInterface;
    ZUL_CHECK_RESULT_AT(source::kFacade, 61, rc);
    tessel::cTaskManager* tm = nullptr;
    ZUL_CHECK_RESULT_AT(source::kFacade, 64, provider->GetTaskManager(&tm));
    ZUL_CHECK_AT(source::kFacade, 65, tm != nullptr);
    return tm;
}

std::unique_ptr<LegacySettingsFacade> MakeCallStorage(zul::IServiceLocator* serviceLocator, SettingsType type,
                                                      AllowedProfiles profiles, tessel::cTaskManager* tm,
                                                      bool write, std::uint32_t level) {
    // The two empty optionals stand where the task operations pass their task profile and header.
    return std::make_unique<LegacySettingsFacade>(serviceLocator, type, std::move(profiles), tm, std::nullopt,
                                                  std::nullopt, static_cast<std::uint8_t>(write ? 1 : 0), level);
}

std::unique_ptr<LegacySettingsFacade> MakeCallStorage(zul::IServiceLocator* serviceLocator, SettingsType type,
                                                      std::shared_ptr<const KeptProfileSet> profiles,
                                                      tessel::cTaskManager* tm, bool write, std::uint32_t level) {
    return std::make_unique<LegacySettingsFacade>(serviceLocator, type, std::move(profiles), tm,
                                                  static_cast<std::uint8_t>(write ? 1 : 0), level);
}

}  // namespace pex_settings_compatibility
