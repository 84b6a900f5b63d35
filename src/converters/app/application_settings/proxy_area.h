#pragma once
// The proxy server area of the application settings, from the product's proxy record.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::app_settings {

// Every field with the flags of its own member of the proxy record. A stored password that is
// not base64 reads as empty and is traced as a failed conversion (never with its text); tracer
// may be null.
void ReadProxy(const ProxySettings& proxy, zul::ITracer* tracer, ApplicationSettings::ProxyServer& out);

// Every field into its own member with its own flags; a non-zero extended authentication mode
// wins over the plain one. The password is stored as base64 text of its bytes (the storage
// encrypts it on save); an encoding failure throws. An empty password over a stored text that
// does not decode (which reads as empty) keeps the stored text. Throws on a mode without a rule.
void ApplyProxy(const ApplicationSettings::ProxyServer& in, ProxySettings& proxy);

}  // namespace pex_settings_compatibility::app_settings
