#pragma once
// The compatibility layer's own result codes (facility 0x207f) and the pair that chooses the
// text function of a code when it is written into a trace or a message.
#include "zul/compatibility_result_codes.h"
#include "zul/result_text.h"

namespace pex_settings_compatibility {

namespace result_facility {
inline constexpr std::uint32_t Facility = 0x207f;
}

// The codes of zul/compatibility_result_codes.def by name here too: eConversionFailed, ...
#define COMPAT_RESULT(name, value, text) using ::zul::compatibility_codes::name;
#include "zul/compatibility_result_codes.def"
#undef COMPAT_RESULT

// Never fails; a code of another facility reports once and reads unknown.
zul::ResultTextView GetCompatibilityResultCodeText(zul::result_t rc);

}  // namespace pex_settings_compatibility

namespace zul {

using ResultTextFunction = ResultTextView (*)(result_t);

// A result code together with the text function of its facility.
struct ResultCodeText {
    result_t code;
    ResultTextFunction textFunction;

    explicit ResultCodeText(result_t rc);
    ResultTextView Text() const { return textFunction(code); }
};

}  // namespace zul
