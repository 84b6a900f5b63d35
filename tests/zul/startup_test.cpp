/*
 * These tests cover two things the library sets up at load: the test mode flag, taken from a
 * marker in the Windows root directory, and the table of optional system entry points. The marker
 * tests point that root at a temporary directory and call the check directly. The entry point
 * tests first look at the slots filled at load, then hide modules or names from the loader and run
 * the resolve functions again. Those functions write to global slots, so a test that hides
 * something changes what later code in the process sees until they are resolved again.
 */
#include "zul/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../support/temp_windows_root.h"
#include "host/report_recorder.h"
#include "platform/file_attributes.h"
#include "platform/loader.h"
#include "platform/stack_trace.h"
#include "zul/test_mode.h"

namespace {

class TestModeMarker : public test_support::TempWindowsRoot {
protected:
    std::string Marker() const { return m_root + "/qor_compatibility.test"; }
};

TEST_F(TestModeMarker, AbsentFileOrDirectoryAndUnqueryable) {
    host::ReportRecorder reports;
    EXPECT_EQ(zul::detail::CheckTestModeMarker(), zul::sFalse);

    // Only the marker's existence counts, so an empty file is enough. The temporary stream closes
    // at the end of the statement, before the check runs.
    std::ofstream(Marker()) << "";
    EXPECT_EQ(zul::detail::CheckTestModeMarker(), zul::sOk);
    // The file has to go first, since the directory made next takes the same name.
    std::remove(Marker().c_str());

    ASSERT_TRUE(test_support::MakeDirectory(Marker()));
    EXPECT_EQ(zul::detail::CheckTestModeMarker(), zul::sOk) << "a directory named like the marker counts";

    // A marker that cannot be queried leaves test mode off and passes the query's result on.
    platform::file_attributes_control::FailWith(5);
    EXPECT_EQ(zul::detail::CheckTestModeMarker(), zul::eAccessDenied);
    // Error 3 means that the path was not found, which counts as an absent marker and not as a
    // failure. Error 5 above is passed on instead.
    platform::file_attributes_control::FailWith(3);
    EXPECT_EQ(zul::detail::CheckTestModeMarker(), zul::sFalse);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(TestModeMarker, MissingRootDirectoryIsPathNotFound) {
    // Here the root itself is missing, not just the marker inside it, and the answer is still a
    // plain no.
    test_support::SetEnv(platform::kWindowsRootVariable, (m_root + "/nowhere").c_str());
    EXPECT_EQ(zul::detail::CheckTestModeMarker(), zul::sFalse);
}

TEST(TestModeFlag, UnitFlagIsTheMarkerCheckAtLoad) {
    // The process was started without a marker setting, so the unit's flag says what the default
    // root showed at load.
    EXPECT_EQ(g_zulTestMode, zul::detail::CheckTestModeMarker() == zul::sOk);
}

TEST(OptionalEntryPoints, ResolvedAtLoadInTheirSlots) {
#if defined(_WIN32)
    // The system's own modules: each slot holds what the system's loader has for its name.
    const platform::HMODULE ntdll = platform::GetModuleHandleW(u"ntdll.dll");
    const platform::HMODULE kernel32 = platform::GetModuleHandleW(u"kernel32.dll");
    ASSERT_NE(ntdll, nullptr);
    ASSERT_NE(kernel32, nullptr);
    // Going through void pointers lets entries of different function types be compared with the
    // loader's answer.
    const auto entry = [](platform::HMODULE m, const char* name) {
        return reinterpret_cast<void*>(platform::GetProcAddress(m, name));
    };
    // Checked on its own, because the comparisons below would also hold if both sides were null.
    EXPECT_NE(reinterpret_cast<void*>(zul::detail::g_RtlCaptureStackBackTrace), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(zul::detail::g_ntdll.RtlCaptureStackBackTrace),
              entry(ntdll, "RtlCaptureStackBackTrace"));
    EXPECT_EQ(reinterpret_cast<void*>(zul::detail::g_RtlCaptureStackBackTrace),
              entry(ntdll, "RtlCaptureStackBackTrace"));
    EXPECT_EQ(reinterpret_cast<void*>(zul::detail::g_ntdll.NtSuspendProcess), entry(ntdll, "NtSuspendProcess"));
    EXPECT_EQ(reinterpret_cast<void*>(zul::detail::g_ntdll.RtlAdjustPrivilege), entry(ntdll, "RtlAdjustPrivilege"));
    EXPECT_EQ(reinterpret_cast<void*>(zul::detail::g_kernel32.CancelIoEx), entry(kernel32, "CancelIoEx"));
#else
    EXPECT_EQ(reinterpret_cast<void*>(zul::detail::g_ntdll.RtlCaptureStackBackTrace),
              reinterpret_cast<void*>(&platform::RtlCaptureStackBackTrace));
    EXPECT_EQ(reinterpret_cast<void*>(zul::detail::g_RtlCaptureStackBackTrace),
              reinterpret_cast<void*>(&platform::RtlCaptureStackBackTrace));
    // Names this platform does not provide stay empty.
    EXPECT_EQ(zul::detail::g_ntdll.NtSuspendProcess, nullptr);
    EXPECT_EQ(zul::detail::g_ntdll.RtlAdjustPrivilege, nullptr);
    EXPECT_EQ(zul::detail::g_kernel32.CancelIoEx, nullptr);
#endif
}

TEST(OptionalEntryPoints, MissingModuleReportsOnceAndLeavesEveryEntryEmpty) {
    host::ReportRecorder reports;
    platform::loader_control::SetModuleHidden("ntdll.dll", true);
    platform::loader_control::SetModuleHidden("kernel32.dll", true);
    zul::detail::ResolveOptionalNtdllEntryPoints();
    zul::detail::ResolveOptionalKernel32EntryPoints();
    // The slots were filled earlier, so null here shows that a failed run clears old addresses and
    // does not leave them in place. The separate capture pointer has to follow its table entry.
    EXPECT_EQ(zul::detail::g_ntdll.RtlCaptureStackBackTrace, nullptr);
    EXPECT_EQ(zul::detail::g_RtlCaptureStackBackTrace, nullptr);
    // Both share the common verification gate: one report for the two.
    EXPECT_EQ(reports.CountOf("expressionResult"), 1u);
    EXPECT_EQ(reports.Count(), 1u);

    // Once the modules are visible again, a new run fills the slots, so the missing state does not
    // last beyond one attempt.
    platform::loader_control::Reset();
    zul::detail::ResolveOptionalNtdllEntryPoints();
    EXPECT_NE(zul::detail::g_RtlCaptureStackBackTrace, nullptr);
}

TEST(OptionalEntryPoints, MissingNameLeavesOnlyItsEntryEmptyWithoutReport) {
    host::ReportRecorder reports;
    platform::loader_control::SetEntryPointHidden("ntdll.dll", "RtlCaptureStackBackTrace", true);
    zul::detail::ResolveOptionalNtdllEntryPoints();
    EXPECT_EQ(zul::detail::g_RtlCaptureStackBackTrace, nullptr);
    // A name may be missing on some systems, so unlike a missing module it is not worth a report.
    EXPECT_EQ(reports.Count(), 0u);
    platform::loader_control::Reset();
}

}  // namespace
