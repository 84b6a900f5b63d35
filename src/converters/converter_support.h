#pragma once
// What every converter is built from: its profile list from rows of literals and the bases of
// the construction forms that keep host services.
//
//   struct WipeSettingsConverter {
//       using Settings = WipeData::Settings;
//       static std::vector<DependentProfile> GetDependentProfiles() {
//           return MakeDependentProfiles({{"Wipe", "wipe", true}});
//       }
//       Settings GetSettings(ISettingsStorage& storage);
//       void ApplySettings(const Settings& settings, ISettingsStorage& storage);
//   };
//   PEX_SETTINGS_KIND_OF(WipeSettingsConverter);
#include <initializer_list>
#include <vector>

#include "bridge/dependent_profile.h"
#include "kinds/converter_kind.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

// One profile of a converter's list: product profile name, component or task type id, flag.
struct DependentProfileRow {
    const char* name;
    const char* type;
    bool flag;
};

// A new list with one record per row, in order.
std::vector<DependentProfile> MakeDependentProfiles(std::initializer_list<DependentProfileRow> rows);
// Appends the records of more whose name and type are not in list yet, in order.
void AppendMissingProfiles(std::vector<DependentProfile>& list, const std::vector<DependentProfile>& more);

// The service-locator form: one counted reference, released with the converter. A null locator
// is reported once ("m_serviceLocator") and construction goes on.
class ServiceLocatorConverter : public zul::ServiceLocatorHolder {
public:
    explicit ServiceLocatorConverter(zul::IServiceLocator* serviceLocator)
        : zul::ServiceLocatorHolder(zul::interface_ptr_t<zul::IServiceLocator>(serviceLocator)) {}
};

// The allocator-and-service-locator form: the host allocator first (a missing service throws
// zul::GetInterfaceException; an empty one is reported once, "m_alloc"), then a counted locator
// reference; both released with the converter.
class AllocatorServiceLocatorConverter {
public:
    explicit AllocatorServiceLocatorConverter(zul::IServiceLocator* serviceLocator);

protected:
    zul::interface_ptr_t<zul::IAllocator> m_alloc;
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
};

}  // namespace pex_settings_compatibility
