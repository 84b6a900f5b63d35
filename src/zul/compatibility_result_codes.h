#pragma once
// The compatibility layer's own result codes (facility 0x207f) by name. They sit with the
// framework's codes because the framework's exceptions default to one of them; their texts
// are in bridge/compatibility_result.h.
#include <cstdint>

#include "zul/result.h"

namespace pex_settings_compatibility {

namespace result_facility {
inline constexpr std::uint32_t Facility = 0x207f;
}

#define COMPAT_RESULT(name, value, text) inline constexpr zul::result_t name = value;
#include "zul/compatibility_result_codes.def"
#undef COMPAT_RESULT

}  // namespace pex_settings_compatibility
