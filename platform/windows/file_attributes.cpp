/*
 * Queries file attributes on the real system, with paths optionally moved below a test's root. A
 * path passes the shared refusal check, is mapped as UTF-8 and is widened again for the system
 * call, whose error is then copied to this layer's last error.
 */
#include "platform/file_attributes.h"
#include "platform/file_attributes_shared.h"
#include "platform/last_error.h"

#include <windows.h>

#include <cstdlib>
#include <optional>

#include "platform/windows/utf8_wide.h"

namespace platform {
namespace {

// The first call measures and the second fills. Lengths are explicit, so no terminator is needed
// or counted; empty text gives an empty string.
std::string Utf8(std::u16string_view text) {
    std::string out;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()),
                                        static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        ::WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()), static_cast<int>(text.size()),
                              out.data(), n, nullptr, nullptr);
    }
    return out;
}

// The root a test set, with a separator at its end; empty when none is set.
std::string Root() {
    // Read on each call, so a changed variable counts from the next query.
    const char* root = std::getenv(kWindowsRootVariable);
    if (!root || !*root) return {};
    std::string r = root;
    if (r.back() != '\\' && r.back() != '/') r.push_back('\\');
    return r;
}

}  // namespace

std::string MapWindowsPath(std::u16string_view path) {
    const std::string root = Root();
    if (root.empty()) return Utf8(path);
    const std::optional<std::u16string_view> rest = file_attributes_shared::BelowTheRoot(path);
    if (!rest) return Utf8(path);
    // With root C:\t and a rest of a\b this gives C:\t\a\b.
    return root + Utf8(*rest);
}

std::uint32_t GetFileAttributesW(const char16_t* path) {
    if (file_attributes_shared::RefusedBeforeQuery(path)) return INVALID_FILE_ATTRIBUTES;
    const std::wstring local = windows::Utf8ToWide(MapWindowsPath(path));
    const DWORD attributes = ::GetFileAttributesW(local.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) SetLastError(static_cast<std::uint32_t>(::GetLastError()));
    return attributes;
}

}  // namespace platform
