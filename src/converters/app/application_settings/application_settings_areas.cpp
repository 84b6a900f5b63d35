#include "converters/app/application_settings/application_settings_areas.h"

#include "converters/app/application_settings/general_areas.h"
#include "converters/app/application_settings/proxy_area.h"

namespace pex_settings_compatibility::app_settings {

void ReadAreas(const ProductSettings& product, zul::ITracer* tracer, ApplicationSettings::Settings& out) {
    ReadOperatingModeAndSelfDefence(product, out);
    ReadPerformance(product, out.performance);
    ReadProxy(product.m_proxy, tracer, out.proxy);
    ReadBasesValidity(product, out.basesValidity);
    ReadBackgroundScan(product, out.backgroundScan);
}

}  // namespace pex_settings_compatibility::app_settings
