#pragma once
// The source names that the HIPS code's checks carry in their exceptions, and their gates.
#include "zul/checks.h"

namespace pex_settings_compatibility::hips {

inline constexpr char kConverterSource[] = "compatibility_layer/sources/lib/converters/firewall_and_chips_settings_converter";
inline constexpr char kRecordsSource[] = "application_control/hips/structs/s_hips";

}  // namespace pex_settings_compatibility::hips
