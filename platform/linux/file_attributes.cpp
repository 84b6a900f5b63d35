/*
 * Answers a Windows attribute query from Linux file metadata. The UTF-16 path is turned into a
 * local UTF-8 path, with the configured root put in front where BelowTheRoot yields a remainder.
 * The result of stat then becomes attribute bits, or its errno becomes a Windows error code left
 * in the last error.
 */
#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/file_attributes_shared.h"
#include "platform/last_error.h"

namespace platform {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string ToLocal(std::u16string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char32_t c = path[i];
        // A high surrogate is joined with the low one after it, and the extra increment skips that
        // second unit. For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c == U'\\' ? U'/' : c);
    }
    return out;
}

std::string Root() {
    const char* root = std::getenv(kWindowsRootVariable);
    std::string r = (root && *root) ? root : "/";
    // MapWindowsPath appends the remainder directly, so the root has to end in a slash: /srv
    // becomes /srv/.
    if (r.back() != '/') r.push_back('/');
    return r;
}

std::uint32_t ErrnoToWindowsError(int error, const std::string& path) {
    switch (error) {
        case ENOENT: {
            // Windows tells a missing file from a missing directory on the way to it.
            const std::size_t slash = path.find_last_of('/');
            // A slash at index 0 means the parent is the root directory, which needs no check. For
            // /data/x/f, the result is 3 when /data/x is missing or no directory, otherwise 2.
            if (slash != std::string::npos && slash > 0) {
                struct stat parent {};
                if (::stat(path.substr(0, slash).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return 3;
            }
            return 2;
        }
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM: return 5;
        case ENAMETOOLONG: return 206;
        default: return 31;
    }
}

}  // namespace

std::string MapWindowsPath(std::u16string_view path) {
    const std::optional<std::u16string_view> rest = file_attributes_shared::BelowTheRoot(path);
    if (!rest) return ToLocal(path);
    return Root() + ToLocal(*rest);
}

std::uint32_t GetFileAttributesW(const char16_t* path) {
    if (file_attributes_shared::RefusedBeforeQuery(path)) return INVALID_FILE_ATTRIBUTES;
    const std::string local = MapWindowsPath(path);
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0) {
        SetLastError(ErrnoToWindowsError(errno, local));
        return INVALID_FILE_ATTRIBUTES;
    }
    std::uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that no class of user has a write bit: mode 0444 sets it, 0464 does not. The
    // caller's own access is not considered.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= FILE_ATTRIBUTE_READONLY;
    // The normal attribute stands alone, so it is returned only when no other bit was set.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace platform
