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
    switch (rc) {
        case eConversionFailed:
            return View("Conversion failed");
        case eNotSupportedOrNotInstalled:
            return View("Not supported or not installed");
        case eCompatibilitySpecificNotFound:
            return View("Compatibility specific not found");
        case eCompatibilitySpecificMetaInfoNotFound:
            return View("Compatibility specific MetaInfo not found");
        case eOperationNotCompatible:
            return View("Operation not compatible");
        default:
            return View("Unknown compatibility result code");
    }
}

}  // namespace pex_settings_compatibility

namespace zul {

ResultCodeText::ResultCodeText(result_t rc)
    : code(rc),
      textFunction(HasFacility(rc, pex_settings_compatibility::result_facility::Facility)
                       ? &pex_settings_compatibility::GetCompatibilityResultCodeText
                       : &GetSystemResultCodeText) {}

}  // namespace zul
