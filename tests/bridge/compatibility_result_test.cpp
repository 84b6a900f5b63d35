/*
 * Checks how result codes become texts and how Tessel error codes are translated to zul result
 * codes. The facility part of a code selects the text function, and that function then looks for
 * the exact code, with a fixed "Unknown" text for codes it does not list. Recorded reports show
 * whether a function was handed a code of another facility. The translation leaves codes outside
 * its table unchanged.
 */
#include "bridge/compatibility_result.h"

#include <gtest/gtest.h>

#include "bridge/tessel_result.h"
#include "host/report_recorder.h"

namespace {

// The codes 0 and 6 next to the valid range read as unknown. So does 0x207f0001, which differs
// from the first row only in bit 31: the facility fits, so nothing is reported, but the text needs
// the whole code to match.
TEST(CompatibilityResult, Texts) {
    struct Case {
        zul::result_t rc;
        const char* text;
    } cases[] = {
        {0xa07f0001u, "Conversion failed"},
        {0xa07f0002u, "Not supported or not installed"},
        {0xa07f0003u, "Compatibility specific not found"},
        {0xa07f0004u, "Compatibility specific MetaInfo not found"},
        {0xa07f0005u, "Operation not compatible"},
        {0xa07f0000u, "Unknown compatibility result code"},
        {0xa07f0006u, "Unknown compatibility result code"},
        {0x207f0001u, "Unknown compatibility result code"},
    };
    host::ReportRecorder reports;
    for (const auto& c : cases)
        EXPECT_EQ(pex_settings_compatibility::GetCompatibilityResultCodeText(c.rc).view(), c.text) << std::hex << c.rc;
    EXPECT_EQ(reports.Count(), 0u);
}

// Both codes belong to a foreign facility and both read as unknown, but the check reports only the
// first time, so the count stays at one.
TEST(CompatibilityResult, CodeOfAnotherFacilityReportsOnceAndReadsUnknown) {
    host::ReportRecorder reports;
    EXPECT_EQ(pex_settings_compatibility::GetCompatibilityResultCodeText(0x80000046u).view(),
              "Unknown compatibility result code");
    EXPECT_EQ(pex_settings_compatibility::GetCompatibilityResultCodeText(0x8000004cu).view(),
              "Unknown compatibility result code");
    EXPECT_EQ(reports.CountOf("ZUL_GET_RESULT_FACILITY(rc) == result_facility::Facility"), 1u);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST(CompatibilityResult, TextPairChoosesTheFunctionByFacility) {
    host::ReportRecorder reports;
    EXPECT_EQ(zul::ResultCodeText(0xa07f0002u).Text().view(), "Not supported or not installed");
    // Bit 31 is not part of the facility test.
    EXPECT_EQ(zul::ResultCodeText(0x207f0002u).textFunction, &pex_settings_compatibility::GetCompatibilityResultCodeText);
    EXPECT_EQ(zul::ResultCodeText(0x8000004cu).Text().view(), "Not found");
    EXPECT_EQ(zul::ResultCodeText(0x80010116u).Text().view(), "Network error");
    EXPECT_EQ(reports.Count(), 0u);
}

// 0x8000d002 and 0x800000c5 share one result, 1 and 2 both become 0, and 3 becomes 1. Codes such
// as 0x8000d003 and 4 pass through as they are.
TEST(TesselErrorToZulResult, Table) {
    struct Case {
        std::uint32_t tessel;
        zul::result_t rc;
    } cases[] = {{0x8000d002u, 0x8000004cu}, {0x800000c5u, 0x8000004cu}, {0x800000c2u, 0x8000006bu},
                 {0x800000d1u, 0x80010105u}, {0x80000046u, 0x80000046u}, {1u, 0u},
                 {2u, 0u},                   {3u, 1u},                   {0x8000d003u, 0x8000d003u},
                 {0x80000001u, 0x80000001u}, {0u, 0u},                   {4u, 4u}};
    for (const auto& c : cases) EXPECT_EQ(ts_zul::TesselErrorToZulResult(c.tessel), c.rc) << std::hex << c.tessel;
}

// Only codes with a way back are listed. 0x8000d002 is left out because it shares 0x8000004c with
// 0x800000c5, and that result maps back to 0x800000c5.
TEST(TesselErrorToZulResult, RemapGoesBackForTheCodesBothKnow) {
    for (std::uint32_t tessel : {0x800000c5u, 0x800000c2u, 0x800000d1u, 3u})
        EXPECT_EQ(RemapResultCode(ts_zul::TesselErrorToZulResult(tessel)), tessel) << std::hex << tessel;
}

// The flag says whether the facility is handled, not whether the code has a text: 0xa641000b reads
// as unknown and still sets it to true. Bit 31 counts here, as 0x26410001 is "Request accepted"
// and 0xa6410001 "Pending removal".
TEST(TaskManagementResultText, FacilitiesAndTheirUnknowns) {
    struct Case {
        zul::result_t rc;
        const char* text;
    } cases[] = {
        {0x26410001u, "Request accepted"},
        {0xa6410001u, "Pending removal"},
        {0xa6410002u, "Task already exists"},
        {0xa6410003u, "Task is disabled"},
        {0xa6410004u, "Wrong task kind"},
        {0xa6410005u, "Unknown task"},
        {0xa6410006u, "Unknown task type"},
        {0xa6410007u, "Unknown task session"},
        {0xa6410008u, "Invalid task state"},
        {0xa6410009u, "Storage error"},
        {0xa641000au, "Task configuration error"},
        {0xa641000bu, "Unknown TaskManager result code"},
        {0x26410000u, "Unknown TaskManager result code"},
        {0x26410002u, "Unknown TaskManager result code"},
        {0xa6420001u, "Schedule not set"},
        {0xa6420002u, "Unknown schedule time"},
        {0xa6420003u, "Unknown TaskScheduler result code"},
        {0xa6430001u, "Settings not found"},
        {0xa6430002u, "Settings serialization failed"},
        {0xa6430003u, "Settings deserialization failed"},
        {0x26430001u, "Unknown SettingsManager result code"},
        {0xa6440003u, "Can't find service specified"},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the function has to write it; the check
        // after the loop does the same with true.
        bool known = false;
        EXPECT_EQ(app_core::helpers::GetTaskManagementResultText(c.rc, known).view(), c.text) << std::hex << c.rc;
        EXPECT_TRUE(known);
    }
    bool known = true;
    // A foreign facility gives a null text, so callers have to test the flag or the pointer before
    // using it.
    EXPECT_EQ(app_core::helpers::GetTaskManagementResultText(0x80000046u, known).data, nullptr);
    EXPECT_FALSE(known);
}

}  // namespace
