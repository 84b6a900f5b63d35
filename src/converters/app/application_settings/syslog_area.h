#pragma once
// The syslog reporting area of the application settings, from the product's syslog record.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema.h"

namespace pex_settings_compatibility::app_settings {

// Every field with the flags of its own member of the syslog record; ports become decimal text.
// Throws on a format or protocol other than 0 and 1.
void ReadSyslog(const ProductSyslogReportingSettings& syslog, ApplicationSettings::SyslogReports& out);

}  // namespace pex_settings_compatibility::app_settings
