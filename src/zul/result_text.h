#pragma once
// Texts of result codes and the mappings between Windows errors, result codes and the older
// framework's codes. Texts are static; nothing here allocates or fails.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zul/result.h"

namespace zul {

// A view on static 8-bit text. The empty view (null, 0) appends nothing when written.
struct ResultTextView {
    const char* data = nullptr;
    std::size_t length = 0;

    constexpr std::string_view view() const { return data ? std::string_view(data, length) : std::string_view(); }
};

// Texts of the framework facility; a code of another facility reports once and reads unknown.
ResultTextView GetResultCodeText(result_t rc);
// Framework and operating-system facilities; every other facility reads "Unknown result code".
ResultTextView GetSystemResultCodeText(result_t rc);
// The service-manager facility (0x2644); an unknown value reports "false" once and is empty.
ResultTextView GetServiceManagerResultCodeText(result_t rc);

// A Windows error code or HRESULT as a result code.
result_t Win32ErrorToResult(std::uint32_t error);
// Win32ErrorToResult of the calling thread's last error.
result_t LastErrorToResult();

}  // namespace zul

// The code that the older framework's message system expects for a result handed back to it.
std::uint32_t RemapResultCode(zul::result_t rc);
