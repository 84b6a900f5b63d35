#pragma once
// The source names that the HIPS code's checks carry in their exceptions, and their gates.
#include <cstdint>

#include "zul/checks.h"

namespace pex_settings_compatibility::hips {

inline constexpr char kConverterSource[] =
    "compatibility_layer/sources/lib/converters/firewall_and_chips_settings_converter";
inline constexpr char kRecordsSource[] = "application_control/hips/structs/s_hips";
// The line that the failed check of a missing firewall root carries in its trace.
inline constexpr std::int32_t kFirewallRootsCheckLine = 0;

}  // namespace pex_settings_compatibility::hips
