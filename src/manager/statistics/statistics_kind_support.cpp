/*
 * Gives the kinds' converters one way to refuse a type, carrying the offending id, and turns texts
 * into UTF-16 strings and back.
 */
#include "manager/statistics/statistics_kind_support.h"

#include "bridge/tessel/types.h"
#include "bridge/tessel_result.h"
#include "zul/result.h"
#include "zul/std_exceptions.h"

namespace pex_settings_compatibility::statistics::kinds::support {

void ThrowMismatch(std::uint32_t typeId) {
    throw zul::exception(zul::kAnyPtrSourceFile, zul::kAnyPtrTypeMismatchLine, zul::kAnyPtrTypeMismatchMessage,
                         sizeof(zul::kAnyPtrTypeMismatchMessage) - 1, zul::type_id_t{typeId});
}

zul::string16_t ToString16(const cStringObj& text) {
    // The end pointer comes from the length, so a zero inside the text does not end it here.
    return zul::string16_t(text.c_str(), text.c_str() + text.length());
}

cStringObj ToStringObj(const zul::string16_t& text) {
    cStringObj out;
    const tERROR e = out.assign(text.c_str(), tessel::cCP_UNICODE);
    // Tested before the general case, which would turn it into a ResultCodeException.
    if (e == tessel::errNOT_ENOUGH_MEMORY) throw zul::bad_alloc();
    if (tessel::Failed(e)) throw zul::ResultCodeException(ts_zul::TesselErrorToZulResult(e), zul::string16_t());
    return out;
}

}  // namespace pex_settings_compatibility::statistics::kinds::support
