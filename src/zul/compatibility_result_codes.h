#pragma once
// The compatibility layer's own result codes (facility 0x207f) by name. They sit with the
// framework's codes because the framework's exceptions default to one of them; the layer
// reaches them as pex_settings_compatibility::<name>, with their texts, through
// bridge/compatibility_result.h.
#include "zul/result.h"

namespace zul::compatibility_codes {

#define COMPAT_RESULT(name, value, text) inline constexpr result_t name = value;
#include "zul/compatibility_result_codes.def"
#undef COMPAT_RESULT

}  // namespace zul::compatibility_codes
