/*
 * Checks module lookup by name and by address, entry point lookup, module paths and images, and
 * stack captures. A lookup gives a handle, and the other queries take that handle. The hiding
 * switches and synthetic modules live in state shared by the whole process, so each test that
 * changes them puts them back before it ends. Failures are read from the last error right after
 * the call that sets it.
 */
#include "platform/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/stack_trace.h"

namespace {

TEST(Loader, SystemModulesResolveByNameAndOnlyTheirOwnEntryPoints) {
    // Module names match without regard to case: both spellings must give the same handle.
    platform::HMODULE ntdll = platform::GetModuleHandleW(u"NTDLL.DLL");
    ASSERT_NE(ntdll, nullptr);
    EXPECT_EQ(ntdll, platform::GetModuleHandleW(u"ntdll.dll"));
    EXPECT_NE(platform::GetModuleHandleW(u"kernel32.dll"), nullptr);
#if defined(_WIN32)
    // The system's own ntdll: its capture function, which reports at least this frame.
    const auto capture = reinterpret_cast<platform::RtlCaptureStackBackTraceFn>(
        platform::GetProcAddress(ntdll, "RtlCaptureStackBackTrace"));
    ASSERT_NE(capture, nullptr);
    void* frames[4] = {};
    EXPECT_GE(capture(0, 4, frames, nullptr), 1u);
#else
    // The simulated ntdll offers only what this layer implements.
    EXPECT_EQ(platform::GetProcAddress(ntdll, "RtlCaptureStackBackTrace"),
              reinterpret_cast<platform::FARPROC>(&platform::RtlCaptureStackBackTrace));
    // The two failures have codes of their own: 127 for an entry point missing from a known
    // module, 126 for a module that is not found.
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetProcAddress(ntdll, "NtSuspendProcess"), nullptr);
    EXPECT_EQ(platform::GetLastError(), 127u);
    EXPECT_EQ(platform::GetModuleHandleW(u"user32.dll"), nullptr);
    EXPECT_EQ(platform::GetLastError(), 126u);
#endif

    platform::SetLastError(0);
    EXPECT_EQ(platform::GetProcAddress(ntdll, "CompatNoSuchEntryPoint"), nullptr);
    EXPECT_EQ(platform::GetLastError(), 127u);
    EXPECT_EQ(platform::GetModuleHandleW(u"compat-no-such-module.dll"), nullptr);
    EXPECT_EQ(platform::GetLastError(), 126u);
}

TEST(Loader, HiddenModulesAndEntryPointsAreMissing) {
    platform::loader_control::SetModuleHidden("ntdll.dll", true);
    EXPECT_EQ(platform::GetModuleHandleW(u"ntdll.dll"), nullptr);
    platform::loader_control::SetModuleHidden("ntdll.dll", false);
    platform::HMODULE ntdll = platform::GetModuleHandleW(u"ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    // Hiding acts at lookup time, so a handle obtained earlier stays valid while the entry point
    // behind it goes missing. Reset then brings the entry point back for the same handle.
    platform::loader_control::SetEntryPointHidden("ntdll.dll", "RtlCaptureStackBackTrace", true);
    EXPECT_EQ(platform::GetProcAddress(ntdll, "RtlCaptureStackBackTrace"), nullptr);
    platform::loader_control::Reset();
    EXPECT_NE(platform::GetProcAddress(ntdll, "RtlCaptureStackBackTrace"), nullptr);
}

TEST(Loader, HandleOfRealCodeNamesTheModuleAndCutsLongPaths) {
    platform::HMODULE module = nullptr;
    // With the from-address flag the name argument is read as an address, hence the cast of a
    // function pointer. The unchanged-refcount flag means there is no reference to give back
    // afterwards.
    ASSERT_TRUE(platform::GetModuleHandleExA(platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                 platform::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                             reinterpret_cast<const char*>(&platform::RtlCaptureStackBackTrace),
                                             &module));
    ASSERT_NE(module, nullptr);
    char path[4096];
    const std::uint32_t n = platform::GetModuleFileNameA(module, path, sizeof path);
    ASSERT_GT(n, 0u);
    // An answer equal to the buffer size means the path was cut, so only a smaller one proves that
    // the path is whole. The length leaves out the terminator.
    ASSERT_LT(n, sizeof path);
    EXPECT_EQ(std::strlen(path), n);
    EXPECT_NE(std::string(path).find("test_platform"), std::string::npos) << path;

    // Too small: cut to size - 1 with its terminator, the whole size as the answer.
    char small[4];
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetModuleFileNameA(module, small, sizeof small), 4u);
    EXPECT_EQ(platform::GetLastError(), 122u);
    EXPECT_EQ(std::string(small), std::string(path, 3));

    const platform::ImageView image = platform::GetModuleImage(module);
    // The handle of a real module is the address where its image begins, so both pointers must
    // agree.
    EXPECT_EQ(image.data, module);
    EXPECT_GE(image.size, 4u);
}

TEST(Loader, SyntheticModuleCoversItsRangeAndLendsItsHeaders) {
    // The module covers offsets 0 to 63 and its handle is the start of the range. The image view
    // points at the headers array itself, not at a copy, so both arrays must outlive the
    // registration.
    std::vector<std::uint8_t> range(64, 0);
    const std::uint8_t headers[] = {'M', 'Z'};
    platform::loader_control::RegisterSyntheticModule(range.data(), range.size(), "C:\\x\\fake.dll", headers,
                                                      sizeof headers);
    platform::HMODULE module = nullptr;
    ASSERT_TRUE(platform::GetModuleHandleExA(platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                             reinterpret_cast<const char*>(range.data() + 63), &module));
    EXPECT_EQ(module, range.data());
    char path[64];
    EXPECT_EQ(platform::GetModuleFileNameA(module, path, sizeof path), 13u);
    EXPECT_STREQ(path, "C:\\x\\fake.dll");
    const platform::ImageView image = platform::GetModuleImage(module);
    EXPECT_EQ(image.data, headers);
    EXPECT_EQ(image.size, sizeof headers);

    // One past the range is not the module.
    platform::HMODULE other = nullptr;
    // Whatever lies after the range may belong to another module, so the lookup may succeed; it
    // just must not give this one.
    if (platform::GetModuleHandleExA(platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<const char*>(range.data() + 64), &other)) {
        EXPECT_NE(other, range.data());
    }
    // Must come before the vector and the headers go out of scope, or the loader would keep
    // pointers to dead memory.
    platform::loader_control::UnregisterSyntheticModule(range.data());
}

// Kept out of line so that it has a frame of its own for a skip of 1 to drop.
__attribute__((noinline)) std::uint16_t CaptureHere(void** frames, std::uint32_t skip, std::uint32_t n) {
    return platform::RtlCaptureStackBackTrace(skip, n, frames, nullptr);
}

TEST(StackTrace, CapturesInnermostFirstAndHonoursSkipAndLimit) {
    void* all[64] = {};
    void* skipped[64] = {};
    const std::uint16_t n = CaptureHere(all, 0, 64);
    ASSERT_GE(n, 3u);
    const std::uint16_t m = CaptureHere(skipped, 1, 64);
    ASSERT_EQ(m + 1, n);
    // The same stack one frame shorter: the outer frames are the same ones.
    for (std::uint16_t k = 0; k + 3 < m; ++k) EXPECT_EQ(skipped[m - 1 - k], all[n - 1 - k]) << k;
    EXPECT_EQ(CaptureHere(all, 0, 2), 2u);
    // A skip beyond the depth of the stack gives no frames rather than an error.
    EXPECT_EQ(CaptureHere(all, 10000, 8), 0u);
    // Starts at 7 to show that a capture of no frames still writes the hash, as 0.
    std::uint32_t hash = 7;
    EXPECT_EQ(platform::RtlCaptureStackBackTrace(0, 0, all, &hash), 0u);
    EXPECT_EQ(hash, 0u);
}

}  // namespace
