#pragma once
// Where the older framework's error numbering (tERROR) meets the framework's result codes.
#include <cstdint>

#include "zul/result_text.h"

using tERROR = std::uint32_t;

namespace ts_zul {

// Pure mapping; every caller that receives a tERROR from the host passes it through here first.
zul::result_t TesselErrorToZulResult(tERROR error);

}  // namespace ts_zul

namespace app_core::helpers {

// The words for a code of the task manager, task scheduler, settings manager or service
// manager facilities. known is false for any other facility, whose code is written in
// hexadecimal by the caller instead.
zul::ResultTextView GetTaskManagementResultText(zul::result_t rc, bool& known);

}  // namespace app_core::helpers
