#pragma once
// The areas of the application settings that come from the "Product" record, read in the order
// in which their failures are to come.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::app_settings {

// Fills the areas of out that the product record carries; the trusted-zone switches are the
// caller's. Throws on a value that has no compatible counterpart; tracer (may be null) takes the
// failures that do not end the read.
void ReadAreas(const ProductSettings& product, zul::ITracer* tracer, ApplicationSettings::Settings& out);

// Writes the areas of in that the product record carries, in the order in which their failures
// are to come; the trusted-zone switches are the caller's. A failure throws and leaves the members
// written before it written.
void ApplyAreas(const ApplicationSettings::Settings& in, ProductSettings& product);

}  // namespace pex_settings_compatibility::app_settings
