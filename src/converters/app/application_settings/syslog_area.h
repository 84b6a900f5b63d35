#pragma once
// The syslog reporting area of the application settings, from the product's syslog record.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

// Every field with the flags of its own member of the syslog record; ports become decimal text.
// Throws on a format or protocol other than 0 and 1.
void ReadSyslog(const ProductSyslogReportingSettings& syslog, ApplicationSettings::SyslogReports& out);

// Every field into its own member with its own flags. A port is decimal digits only, 0 to 65535:
// anything else (a sign, a blank, an empty text, a larger number) throws and ends the apply.
// Throws on a format or protocol other than 0 and 1.
void ApplySyslog(const ApplicationSettings::SyslogReports& in, ProductSyslogReportingSettings& syslog);
// The port of a compatible port text; throws zul::RuntimeError naming field (the compatible
// member, as the caller's structure spells it) when the text is not one.
std::uint16_t ParsePort(const zul::string16_t& text, const char16_t* field);

}  // namespace pex_settings_compatibility::app_settings
