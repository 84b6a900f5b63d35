#pragma once
// The compatibility layer's own result codes (facility 0x207f) and the pair that chooses the
// text function of a code when it is written into a trace or a message.
#include "zul/result_text.h"

namespace pex_settings_compatibility {

namespace result_facility {
inline constexpr std::uint32_t Facility = 0x207f;
}

inline constexpr zul::result_t eConversionFailed = 0xa07f0001;
inline constexpr zul::result_t eNotSupportedOrNotInstalled = 0xa07f0002;
inline constexpr zul::result_t eCompatibilitySpecificNotFound = 0xa07f0003;
inline constexpr zul::result_t eCompatibilitySpecificMetaInfoNotFound = 0xa07f0004;
inline constexpr zul::result_t eOperationNotCompatible = 0xa07f0005;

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
