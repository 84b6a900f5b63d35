#pragma once
// The proxy server area of the application settings, from the product's proxy record.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::app_settings {

// Every field with the flags of its own member of the proxy record. A stored password that is
// not base64 reads as empty and is traced as a failed conversion (never with its text); tracer
// may be null.
void ReadProxy(const ProxySettings& proxy, zul::ITracer* tracer, ApplicationSettings::ProxyServer& out);

}  // namespace pex_settings_compatibility::app_settings
