#include "zul/checks.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "host/report_recorder.h"
#include "platform/os_exception.h"

namespace {

// A helper used from many call sites holds one gate for all of them.
void CheckPositive(int value) { ZUL_ASSERT(value > 0); }

template <class T>
void CheckNonZero(T value) {
    ZUL_ASSERT_SHARED(zul::detail::ExpressionResultGate(), value != T{}, "expressionResult");
}

TEST(Checks, TwoFailuresAtOnePlaceReportOnce) {
    host::ReportRecorder reports;
    for (int i = 0; i < 3; ++i) ZUL_ASSERT(i < 0);
    ASSERT_EQ(reports.Count(), 1u);
    const auto r = reports.Reports().front();
    EXPECT_EQ(r.code, platform::kCheckReportCode);
    EXPECT_EQ(r.argumentCount, 1u);
    EXPECT_EQ(r.text, "i < 0");
}

TEST(Checks, CallSitesOfOneHelperShareItsGate) {
    host::ReportRecorder reports;
    CheckPositive(-1);
    CheckPositive(0);
    EXPECT_EQ(reports.CountOf("value > 0"), 1u);
}

TEST(Checks, ExpressionResultIsOneGateAcrossTemplatesAndVerify) {
    host::ReportRecorder reports;
    CheckNonZero<int>(0);
    CheckNonZero<double>(0.0);
    ZUL_VERIFY(false);
    EXPECT_EQ(reports.CountOf("expressionResult"), 1u);
}

TEST(Checks, PassingChecksTouchNothingAndExecutionGoesOn) {
    host::ReportRecorder reports;
    int after = 0;
    ZUL_ASSERT(1 + 1 == 2);
    EXPECT_EQ(reports.Count(), 0u);
    ZUL_ASSERT(after == 1);
    after = 1;  // runs although the check above failed
    EXPECT_EQ(after, 1);
    EXPECT_EQ(reports.Count(), 1u);
    // The gate was not spent by the passing check: a later failure at a fresh place reports.
    ZUL_ASSERT_TEXT(after == 2, "false");
    EXPECT_EQ(reports.CountOf("false"), 1u);
}

TEST(Checks, ConcurrentFailuresAtOnePlaceReportExactlyOnce) {
    host::ReportRecorder reports;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) ZUL_ASSERT_TEXT(false, "concurrent");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(reports.CountOf("concurrent"), 1u);
}

// One place per instance: each N has a gate of its own.
template <int N>
void FailAtPlace() {
    ZUL_ASSERT_TEXT(false, "place");
}

template <int... N>
void FailAtEveryPlace(std::integer_sequence<int, N...>) {
    (FailAtPlace<N>(), ...);
}

using SixteenPlaces = std::make_integer_sequence<int, 16>;

TEST(Checks, TheTestOnlyResetLetsEveryFiredPlaceReportOnceMore) {
    host::ReportRecorder reports;
    // Many places fire for the first time at once, so all of them join the list together.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([] { FailAtEveryPlace(SixteenPlaces{}); });
    for (auto& t : threads) t.join();
    ZUL_VERIFY(false);
    EXPECT_EQ(reports.CountOf("place"), 16u);
    EXPECT_EQ(reports.CountOf("expressionResult"), 1u);

    zul::detail::ResetReportGatesForTesting();
    FailAtEveryPlace(SixteenPlaces{});
    FailAtEveryPlace(SixteenPlaces{});
    ZUL_VERIFY(false);
    EXPECT_EQ(reports.CountOf("place"), 32u) << "every place reports again, once";
    EXPECT_EQ(reports.CountOf("expressionResult"), 2u) << "shared gates too";

    // Without a reset a place stays silent: the library's gates are once per process.
    FailAtEveryPlace(SixteenPlaces{});
    EXPECT_EQ(reports.CountOf("place"), 32u);
}

TEST(Checks, RaiseAssertResultWritesLowercaseHexWithoutLeadingZeros) {
    struct Case {
        zul::result_t rc;
        const char* text;
    } cases[] = {{0x80000046, "80000046"}, {0x0000000a, "a"}, {0x8000004b, "8000004b"}, {0xa07f0001, "a07f0001"},
                 {0x00abcdef, "abcdef"},   {0, ""}};
    for (const auto& c : cases) {
        host::ReportRecorder reports;
        zul::detail::RaiseAssertResult(c.rc);
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports().front().text, c.text);
    }
}

}  // namespace
