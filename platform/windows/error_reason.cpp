/*
 * Turns system error numbers into words. ErrorReason folds related codes into one C library error;
 * the others go through SystemMessage, and the bare number is the last resort.
 */
#include "platform/windows/error_reason.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace platform::windows {

std::string ErrorReason(std::uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::strerror(EACCES);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::strerror(EEXIST);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::strerror(ENOSPC);
        default:
            break;
    }
    std::string reason = SystemMessage(error);
    // A code without a system text, say 123456, becomes "system error 123456".
    if (reason.empty()) return "system error " + std::to_string(error);
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

std::string SystemMessage(std::uint32_t error) {
    char* text = nullptr;
    // With the allocate flag the system stores a new buffer's address in text, hence the cast of
    // &text and the LocalFree below. No arguments are passed, so placeholders such as %1 must be
    // left alone.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : std::string();
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

}  // namespace platform::windows
