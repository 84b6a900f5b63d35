#pragma once
// UTF-8 text (profile names and types) into UTF-16, strictly: overlong forms, surrogates, values
// above 0x10FFFF and cut sequences are refused.
#include <cstddef>

#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

// std::bad_cast for text that is not UTF-8, zul::bad_alloc when memory runs out.
zul::string16_t Utf8ToUtf16(const char* text, std::size_t length);
inline zul::string16_t Utf8ToUtf16(const zul::string8_t& text) { return Utf8ToUtf16(text.data(), text.size()); }

}  // namespace pex_settings_compatibility
