#include "platform/file_attributes.h"
#include "platform/last_error.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/windows/utf8_wide.h"

namespace platform {
namespace {

std::atomic<std::uint32_t> g_failWith{0};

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
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        path.remove_prefix(2);
    } else if (path.empty() || (path[0] != u'\\' && path[0] != u'/')) {
        return Utf8(path);
    }
    while (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) path.remove_prefix(1);
    return root + Utf8(path);
}

std::uint32_t GetFileAttributesW(const char16_t* path) {
    if (!path) {
        SetLastError(87);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (const std::uint32_t injected = g_failWith.load()) {
        SetLastError(injected);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::wstring local = windows::Utf8ToWide(MapWindowsPath(path));
    const DWORD attributes = ::GetFileAttributesW(local.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) SetLastError(static_cast<std::uint32_t>(::GetLastError()));
    return attributes;
}

namespace file_attributes_control {
void FailWith(std::uint32_t error) { g_failWith.store(error); }
}  // namespace file_attributes_control

}  // namespace platform
