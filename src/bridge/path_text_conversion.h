#pragma once
// The path texts of the response tasks between the product's UTF-8 and the compatible UTF-16.
// Both directions are strict, so that what one accepts the other gives back byte for byte:
// the decoder takes only well-formed UTF-8 (no overlong form, no encoded surrogate, no value
// above 0x10FFFF, every continuation byte of the form 10xxxxxx, no sequence cut short) and the
// encoder refuses a surrogate half without its partner. Each counts first, sizes the new text
// once and fills it; out changes only on success.
//
//   zul::string16_t path;
//   if (const zul::result_t rc = ConvertUtf8ToUtf16(p.data(), p.size(), path); zul::Failed(rc)) ...
#include <cstddef>

#include "zul/result.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility::response_task {

// 0; eInvalidArgument (0x80000046) for text that is not well-formed UTF-8; eOutOfMemory
// (0x80000041) when the new text cannot be had.
zul::result_t ConvertUtf8ToUtf16(const char* text, std::size_t length, zul::string16_t& out);
// 0; eInvalidArgument for an unpaired surrogate half; eOutOfMemory when the new text cannot be had.
zul::result_t ConvertUtf16ToUtf8(const char16_t* text, std::size_t length, zul::string8_t& out);

}  // namespace pex_settings_compatibility::response_task
