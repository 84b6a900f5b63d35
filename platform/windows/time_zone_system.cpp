// This layer's headers come first, as in the other sources of this folder.
#include "platform/last_error.h"
#include "platform/time_zone_system.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace platform::time_zone_system {
namespace {

// The layout this layer declares is the system's own, so the rules are copied whole.
static_assert(sizeof(TIME_ZONE_INFORMATION) == sizeof(::TIME_ZONE_INFORMATION));
// Equal sizes alone would not show that the fields line up; these offsets cover the parts a plain
// memory copy relies on.
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardDate) == offsetof(::TIME_ZONE_INFORMATION, StandardDate));
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightName) == offsetof(::TIME_ZONE_INFORMATION, DaylightName));
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightBias) == offsetof(::TIME_ZONE_INFORMATION, DaylightBias));

void KeepSystemError() { SetLastError(static_cast<std::uint32_t>(::GetLastError())); }

using ForYearFn = BOOL(WINAPI*)(USHORT, PDYNAMIC_TIME_ZONE_INFORMATION, LPTIME_ZONE_INFORMATION);

// Looked up by name: older systems do not have it.
ForYearFn SystemForYear() {
    // The lookup runs once, on the first call, and a null result is kept too. Initialization of a
    // local static is thread-safe.
    static const ForYearFn entry = [] {
        // GetModuleHandleW adds no reference to the module, so there is nothing to free.
        const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
        return kernel32 ? reinterpret_cast<ForYearFn>(reinterpret_cast<void*>(
                              ::GetProcAddress(kernel32, "GetTimeZoneInformationForYear")))
                        : nullptr;
    }();
    return entry;
}

}  // namespace

// This says nothing about the per-year call, which can still fail with ERROR_PROC_NOT_FOUND.
bool Available() { return true; }

bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* out) {
    ::SYSTEMTIME in{};
    std::memcpy(&in, systemTime, sizeof in);
    ::FILETIME result{};
    // Fields that form no real date, such as 30 February, fail here, and out keeps its old value.
    // The day of the week is ignored.
    if (!::SystemTimeToFileTime(&in, &result)) {
        KeepSystemError();
        return false;
    }
    *out = FILETIME{result.dwLowDateTime, result.dwHighDateTime};
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* out) {
    const ::FILETIME in{fileTime->dwLowDateTime, fileTime->dwHighDateTime};
    ::FILETIME result{};
    // The system applies the offset in force now, not the one at the given time: in a UTC+1 zone
    // during summer time, a January time also moves by two hours.
    if (!::FileTimeToLocalFileTime(&in, &result)) {
        KeepSystemError();
        return false;
    }
    *out = FILETIME{result.dwLowDateTime, result.dwHighDateTime};
    return true;
}

std::uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION* out) {
    ::TIME_ZONE_INFORMATION rules{};
    const DWORD answer = ::GetTimeZoneInformation(&rules);
    // The error is saved before anything else runs. The copy below happens on failure too, so
    // callers must check the answer before using the rules.
    if (answer == TIME_ZONE_ID_INVALID) KeepSystemError();
    if (out) std::memcpy(static_cast<void*>(out), &rules, sizeof rules);
    return answer;
}

bool GetTimeZoneInformationForYear(std::uint16_t year, TIME_ZONE_INFORMATION* out) {
    const ForYearFn forYear = SystemForYear();
    if (!forYear) {
        // The lookup may have happened long ago, so GetLastError would not describe it and the
        // code is set directly.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    ::TIME_ZONE_INFORMATION rules{};
    // A null second argument selects the current time zone.
    if (!forYear(year, nullptr, &rules)) {
        KeepSystemError();
        return false;
    }
    // Unlike in GetTimeZoneInformation, out must not be null here; it is written only on success.
    std::memcpy(static_cast<void*>(out), &rules, sizeof rules);
    return true;
}

}  // namespace platform::time_zone_system
