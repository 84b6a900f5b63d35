#pragma once
// Load-time work of the framework runtime: the optional entry points of the system modules and
// the test-mode marker. Everything here is computed once while the library is loaded.
#include "platform/stack_trace.h"
#include "zul/result.h"

namespace zul::detail {

using optional_entry_t = void (*)();

// Optional entry points of "ntdll.dll", in this order; empty when a name does not resolve.
struct NtdllEntryPoints {
    optional_entry_t NtSuspendProcess;
    optional_entry_t NtResumeProcess;
    optional_entry_t NtQueryInformationProcess;
    optional_entry_t NtSetInformationProcess;
    optional_entry_t NtQueryInformationThread;
    optional_entry_t NtSetInformationThread;
    optional_entry_t NtCompareTokens;
    optional_entry_t NtQueryObject;
    optional_entry_t NtQueryInformationFile;
    optional_entry_t NtQueryDirectoryFile;
    optional_entry_t NtSetInformationFile;
    optional_entry_t NtQuerySystemInformation;
    optional_entry_t RtlNtStatusToDosError;
    optional_entry_t RtlCaptureStackBackTrace;
    optional_entry_t RtlAdjustPrivilege;
};

// Optional entry points of "kernel32.dll", in this order.
struct Kernel32EntryPoints {
    optional_entry_t CancelIoEx;
    optional_entry_t GetTickCount64;
    optional_entry_t GetThreadDescription;
    optional_entry_t SetThreadDescription;
    optional_entry_t SetThreadStackGuarantee;
    optional_entry_t InitializeProcThreadAttributeList;
    optional_entry_t UpdateProcThreadAttribute;
    optional_entry_t DeleteProcThreadAttributeList;
    optional_entry_t GetFinalPathNameByHandleW;
    optional_entry_t GetLogicalProcessorInformation;
    optional_entry_t ReOpenFile;
};

extern NtdllEntryPoints g_ntdll;
extern Kernel32EntryPoints g_kernel32;
// The one optional entry point the library calls (from the exception constructors).
extern platform::RtlCaptureStackBackTraceFn g_RtlCaptureStackBackTrace;

// Fill the tables. A module that is not loaded is reported once ("expressionResult"); a name that
// is missing leaves its entry empty.
void ResolveOptionalNtdllEntryPoints();
void ResolveOptionalKernel32EntryPoints();

// The fixed path of the test-mode marker.
inline constexpr char kTestModeMarkerPath[] = "C:\\qor_compatibility.test";

// 0 when the marker exists (file or directory), 1 when it does not, any other code when the
// query fails.
result_t CheckTestModeMarker();

}  // namespace zul::detail
