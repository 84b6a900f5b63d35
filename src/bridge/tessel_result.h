#pragma once
// Where the older framework's error numbering (tERROR) meets the framework's result codes.
#include <cstdint>

#include "zul/result_text.h"

using tERROR = std::uint32_t;

// The older framework's result codes by name.
namespace tessel {
#define TS_CODE(name, value) inline constexpr tERROR name = value;
#define TS_READ_AS(name, value, code) inline constexpr tERROR name = value;
#define TS_WRITTEN_AS(code, name)
#include "zul/tessel_result_codes.def"
#undef TS_CODE
#undef TS_READ_AS
#undef TS_WRITTEN_AS
}  // namespace tessel

namespace ts_zul {

// Pure mapping; every caller that receives a tERROR from the host passes it through here first.
zul::result_t TesselErrorToZulResult(tERROR error);

}  // namespace ts_zul

namespace app_core::helpers {

// Codes of the host's task manager, task scheduler and settings manager.
#define TM_RESULT(name, value, text) inline constexpr zul::result_t name = value;
#include "bridge/task_management_result_codes.def"
#undef TM_RESULT

// The words for a code of the task manager, task scheduler, settings manager or service
// manager facilities. known is false for any other facility, whose code is written in
// hexadecimal by the caller instead.
zul::ResultTextView GetTaskManagementResultText(zul::result_t rc, bool& known);

}  // namespace app_core::helpers
