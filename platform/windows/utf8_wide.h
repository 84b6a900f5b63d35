#pragma once
// UTF-8 paths and arguments in the UTF-16 form the wide Windows calls take.
#include <windows.h>

#include <string>

namespace platform::windows {

inline std::wstring Utf8ToWide(const std::string& utf8) {
    std::wstring wide;
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n > 0) {
        wide.resize(static_cast<std::size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    }
    return wide;
}

}  // namespace platform::windows
