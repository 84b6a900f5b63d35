#pragma once
// Texts of the compatible rows as Tessel strings; a string that cannot be made fails with
// zul::bad_alloc rather than leaving an empty text behind.
#include "bridge/tessel/string.h"
#include "bridge/tessel/types.h"
#include "zul/std_exceptions.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::hips {

inline cStringObj ToTesselString(const zul::string16_t& text) {
    cStringObj out;
    if (text.empty()) return out;
    const std::u16string whole(text.data(), text.size());
    if (tessel::Failed(out.assign(whole.c_str(), tessel::cCP_UNICODE))) throw zul::bad_alloc();
    return out;
}

}  // namespace pex_settings_compatibility::hips
