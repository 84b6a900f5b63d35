// This layer's headers come first, as in the other sources of this folder.
#include "platform/last_error.h"
#include "platform/system_time.h"

#include <windows.h>

#include <atomic>
#include <cstddef>

namespace platform {
namespace {

// The layouts this layer declares are the system's own.
static_assert(sizeof(FILETIME) == sizeof(::FILETIME) && offsetof(FILETIME, dwHighDateTime) == offsetof(::FILETIME, dwHighDateTime));
static_assert(sizeof(SYSTEMTIME) == sizeof(::SYSTEMTIME) && offsetof(SYSTEMTIME, wDayOfWeek) == offsetof(::SYSTEMTIME, wDayOfWeek) &&
              offsetof(SYSTEMTIME, wMilliseconds) == offsetof(::SYSTEMTIME, wMilliseconds));

std::atomic<std::uint64_t> g_fixedTime{0};

}  // namespace

void GetSystemTimeAsFileTime(FILETIME* out) {
    if (const std::uint64_t fixed = g_fixedTime.load()) {
        out->dwLowDateTime = static_cast<std::uint32_t>(fixed);
        out->dwHighDateTime = static_cast<std::uint32_t>(fixed >> 32);
        return;
    }
    ::FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    out->dwLowDateTime = now.dwLowDateTime;
    out->dwHighDateTime = now.dwHighDateTime;
}

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out) {
    // The system refuses times at or past 2^63; older emulations of it do not, so the rule is
    // kept here as well.
    if (!fileTime || !out || (fileTime->dwHighDateTime >> 31)) {
        SetLastError(87);
        return false;
    }
    const ::FILETIME in{fileTime->dwLowDateTime, fileTime->dwHighDateTime};
    ::SYSTEMTIME fields{};
    if (!::FileTimeToSystemTime(&in, &fields)) {
        SetLastError(static_cast<std::uint32_t>(::GetLastError()));
        return false;
    }
    *out = SYSTEMTIME{fields.wYear, fields.wMonth, fields.wDayOfWeek, fields.wDay,
                      fields.wHour, fields.wMinute, fields.wSecond, fields.wMilliseconds};
    return true;
}

namespace system_time_control {
void SetFixedTime(std::uint64_t fileTime) { g_fixedTime.store(fileTime); }
}  // namespace system_time_control

}  // namespace platform
