/*
 * Looks up the text of a compatibility result code by walking a static table generated from the
 * .def list, and pairs a result code with its text function. The choice of function is made once,
 * in the constructor, so Text() is a plain call through the stored pointer.
 */
#include "bridge/compatibility_result.h"

#include "zul/checks.h"

namespace pex_settings_compatibility {
namespace {

constexpr zul::ResultTextView View(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

zul::ResultTextView GetCompatibilityResultCodeText(zul::result_t rc) {
    static zul::detail::ReportGate gate;
    if (zul::GetResultFacility(rc) != result_facility::Facility && gate.ReportOnce())
        zul::detail::RaiseAssert("ZUL_GET_RESULT_FACILITY(rc) == result_facility::Facility");
    static constexpr struct {
        zul::result_t code;
        std::string_view text;
    } kTexts[] = {
#define COMPAT_RESULT(name, value, text) {name, text},
#include "zul/compatibility_result_codes.def"
#undef COMPAT_RESULT
    };
    for (const auto& entry : kTexts) {
        if (entry.code == rc) return View(entry.text);
    }
    return View("Unknown compatibility result code");
}

}  // namespace pex_settings_compatibility

namespace zul {

// Only codes of facility 0x207f get the table lookup; the rest go to the system text function and
// so do not reach the facility assertion.
ResultCodeText::ResultCodeText(result_t rc)
    : code(rc),
      textFunction(HasFacility(rc, pex_settings_compatibility::result_facility::Facility)
                       ? &pex_settings_compatibility::GetCompatibilityResultCodeText
                       : &GetSystemResultCodeText) {}

}  // namespace zul
