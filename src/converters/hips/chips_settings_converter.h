#pragma once
// The converter of the settings kind "Hips" (0xe92ddab6): the HIPS component's switch from the
// profile "HipsTask", the trees, rules and options of the HIPS settings record. Reading takes
// the record of "HipsProduct"; applying writes "Hips" and then copies it into "HipsProduct"
// (unless the combined firewall-and-HIPS kind, which updates that profile itself, built it).
#include <vector>

#include "converters/converter_support.h"
#include "converters/hips/hips_interface.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility {

class CHipsSettingsConverter : public virtual ServiceLocatorConverter {
public:
    using Settings = Hips::HipsSettings;

    // skipHipsProduct: leave the product-wide profile "HipsProduct" unwritten when applying.
    CHipsSettingsConverter(zul::IServiceLocator* serviceLocator, bool skipHipsProduct)
        : ServiceLocatorConverter(serviceLocator), m_skipHipsProduct(skipHipsProduct) {}

    // Missing "HipsTask" or "HipsProduct" profiles are no error: what they would give stays
    // false, zero or empty. A record whose groups 0x80000006 or 0x80000007 are missing fails
    // with zul::CheckResultFailedException (0x8000006a).
    Settings GetSettings(ISettingsStorage& storage);
    // Without a "Hips" profile only the switch of "HipsTask" is written. A failure part-way leaves
    // what was written in the loaded profiles; saving is the caller's.
    void ApplySettings(const Settings& settings, ISettingsStorage& storage);

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"HipsTask", "hipstask", false}, {"Hips", "hips", false}, {"HipsProduct", "hipsProduct", false}});
    }

protected:
    bool m_skipHipsProduct;
};
PEX_SETTINGS_KIND_OF(CHipsSettingsConverter);

}  // namespace pex_settings_compatibility
