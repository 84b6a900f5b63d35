/*
 * Looks up optional system functions by name at load time and stores their addresses in global
 * tables. A file-scope object's constructor drives the work: ntdll entries first, then the marker
 * check, then the kernel32 entries. Names, local array and destination struct are tied together by
 * position alone. An entry stays null when the running system lacks the function, so users of the
 * tables must test it before calling.
 */
#include "zul/startup.h"

#include <cstring>

#include "platform/file_attributes.h"
#include "platform/loader.h"
#include "zul/checks.h"
#include "zul/result_text.h"
#include "zul/text/string_conversions.h"
#include "zul/types/basic_string.h"

namespace zul::detail {

NtdllEntryPoints g_ntdll{};
Kernel32EntryPoints g_kernel32{};
platform::RtlCaptureStackBackTraceFn g_RtlCaptureStackBackTrace = nullptr;

namespace {

// The order must match the field order of NtdllEntryPoints, since the addresses are copied over as
// one block. Swapping two names would still compile and put each address in the other's field.
constexpr const char* kNtdllNames[] = {
    "NtSuspendProcess",        "NtResumeProcess",        "NtQueryInformationProcess", "NtSetInformationProcess",
    "NtQueryInformationThread", "NtSetInformationThread", "NtCompareTokens",           "NtQueryObject",
    "NtQueryInformationFile",  "NtQueryDirectoryFile",   "NtSetInformationFile",      "NtQuerySystemInformation",
    "RtlNtStatusToDosError",   "RtlCaptureStackBackTrace", "RtlAdjustPrivilege"};
constexpr const char* kKernel32Names[] = {"CancelIoEx",
                                          "GetTickCount64",
                                          "GetThreadDescription",
                                          "SetThreadDescription",
                                          "SetThreadStackGuarantee",
                                          "InitializeProcThreadAttributeList",
                                          "UpdateProcThreadAttribute",
                                          "DeleteProcThreadAttributeList",
                                          "GetFinalPathNameByHandleW",
                                          "GetLogicalProcessorInformation",
                                          "ReOpenFile"};
// Catches a name added without its field, or the reverse, but not a difference in order.
static_assert(sizeof(kNtdllNames) / sizeof(*kNtdllNames) * sizeof(optional_entry_t) == sizeof(NtdllEntryPoints));
static_assert(sizeof(kKernel32Names) / sizeof(*kKernel32Names) * sizeof(optional_entry_t) ==
              sizeof(Kernel32EntryPoints));

template <std::size_t N>
void Resolve(const char16_t* moduleName, const char* const (&names)[N], optional_entry_t* entries) {
    // The module is looked up, never loaded: this runs while the library is being attached.
    const platform::HMODULE module = platform::GetModuleHandleW(moduleName);
    // If the module is not found, every entry is set to null below, so the caller never copies
    // uninitialised values.
    ZUL_VERIFY(module != nullptr);
    for (std::size_t i = 0; i < N; ++i) entries[i] = module ? platform::GetProcAddress(module, names[i]) : nullptr;
}

}  // namespace

void ResolveOptionalNtdllEntryPoints() {
    optional_entry_t entries[sizeof(kNtdllNames) / sizeof(*kNtdllNames)];
    Resolve(u"ntdll.dll", kNtdllNames, entries);
    std::memcpy(&g_ntdll, entries, sizeof g_ntdll);
    // The same address again with its real function type, ready to be called; it is null when the
    // export is absent.
    g_RtlCaptureStackBackTrace = reinterpret_cast<platform::RtlCaptureStackBackTraceFn>(g_ntdll.RtlCaptureStackBackTrace);
}

void ResolveOptionalKernel32EntryPoints() {
    optional_entry_t entries[sizeof(kKernel32Names) / sizeof(*kKernel32Names)];
    Resolve(u"kernel32.dll", kKernel32Names, entries);
    std::memcpy(&g_kernel32, entries, sizeof g_kernel32);
}

// Answers sOk when the path exists, sFalse when the file or its directory is missing, and the
// mapped error otherwise. For example error 2 becomes eFileNotFound and so sFalse, while error 5
// is returned as eAccessDenied. The - 1 in the range keeps the literal's terminating null out of
// the converted path.
result_t CheckTestModeMarker() {
    string16_t path;
    if (const result_t rc = text::NarrowToUtf16(
            types::range_t<const char*>(kTestModeMarkerPath, sizeof kTestModeMarkerPath - 1), path);
        rc != sOk)
        return rc;
    // Only existence counts: the attributes are not looked at, so a directory of that name passes
    // too.
    if (platform::GetFileAttributesW(path.c_str()) != platform::INVALID_FILE_ATTRIBUTES) return sOk;
    const result_t rc = LastErrorToResult();
    if (rc == eFileNotFound || rc == ePathNotFound) return sFalse;
    return rc;
}

namespace {

// The runtime's own load-time work, in the order the library runs it.
struct RuntimeInitializers {
    RuntimeInitializers() {
        ResolveOptionalNtdllEntryPoints();
        // A marker check whose result is not kept.
        static_cast<void>(CheckTestModeMarker());
        ResolveOptionalKernel32EntryPoints();
    }
};
// Its constructor runs during dynamic initialisation, after the globals defined above it. The
// order against other source files is not fixed by the language, so their static initialisers may
// still find the tables null.
const RuntimeInitializers g_runtimeInitializers;

}  // namespace

}  // namespace zul::detail
