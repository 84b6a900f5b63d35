#pragma once
// GetFileAttributesW: the system's own query on Windows, over stat elsewhere. Absolute Windows
// paths can be moved onto a root directory: "X:\a\b" (any drive) and "\a\b" become <root>/a/b,
// where the root is the value of the environment variable COMPAT_WINDOWS_ROOT. Where it is not
// set, the root is "/" on Linux and Windows paths stand as they are on Windows (a test sets it
// so that files it plants never reach the drive that other programs run on). Relative paths are
// taken relative to the working directory (with backslashes as separators on Linux).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xffffffffu;
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

inline constexpr char kWindowsRootVariable[] = "COMPAT_WINDOWS_ROOT";

// The attributes of an existing file or directory; INVALID_FILE_ATTRIBUTES with the last error
// set (2 file not found, 3 path not found, 5 access denied, ...) otherwise.
std::uint32_t GetFileAttributesW(const char16_t* path);

// The local path that a Windows path stands for (UTF-16 in, UTF-8 out).
std::string MapWindowsPath(std::u16string_view path);

namespace file_attributes_control {
// Every query fails with this Windows error while it is not 0 (a file that cannot be queried).
void FailWith(std::uint32_t error);
}  // namespace file_attributes_control

}  // namespace platform
