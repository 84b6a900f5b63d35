#pragma once
// The converter of the settings kind "Hips" (0xe92ddab6).
#include <vector>

#include "converters/converter_support.h"
#include "converters/hips/hips_interface.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility {

class CHipsSettingsConverter : public virtual ServiceLocatorConverter,
                               public ConversionNotBuiltYet<Hips::HipsSettings> {
public:
    // skipHipsProduct: leave the product-wide profile "HipsProduct" unwritten when applying.
    CHipsSettingsConverter(zul::IServiceLocator* serviceLocator, bool skipHipsProduct)
        : ServiceLocatorConverter(serviceLocator), m_skipHipsProduct(skipHipsProduct) {}

    static std::vector<DependentProfile> GetDependentProfiles() {
        return MakeDependentProfiles(
            {{"HipsTask", "hipstask", false}, {"Hips", "hips", false}, {"HipsProduct", "hipsProduct", false}});
    }

protected:
    bool m_skipHipsProduct;
};
PEX_SETTINGS_KIND_OF(CHipsSettingsConverter);

}  // namespace pex_settings_compatibility
