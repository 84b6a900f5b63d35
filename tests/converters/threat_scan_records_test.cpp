// The scan-family product records as the host registers them, and where their lock and mandatory
// bits lie.
#include <gtest/gtest.h>

#include "../support/record_group_checks.h"
#include "threat_scan_fixture.h"

namespace threat_test {
namespace {

TEST(ThreatScanRecords, EveryRecordIsRegisteredOnceWithADescriptorOfItsLayout) {
    EXPECT_TRUE(
        test_support::CheckRecordGroup(tessel::registry::kThreatScanTypes, tessel::descriptors::kThreatScanDescriptors)
            .empty());
    EXPECT_EQ(std::size(tessel::registry::kThreatScanTypes), 9u);
}

TEST(ThreatScanRecords, TheCommonScanFieldsLieAtOnePlaceInTheThreeScanRecords) {
    EXPECT_EQ(offsetof(cScanSettings, m_bTryDisinfect), offsetof(cOasSettings, m_bTryDisinfect));
    EXPECT_EQ(offsetof(cScanSettings, m_bTryDisinfect), offsetof(cMailScanSettings, m_bTryDisinfect));
    EXPECT_EQ(offsetof(cScanSettings, m_compoundFlags), offsetof(cMailScanSettings, m_compoundFlags));
    EXPECT_EQ(offsetof(cScanSettings, m_nEmulScriptValue), offsetof(cOasSettings, m_nEmulScriptValue));
}

class ThreatScanRecordFlags : public ThreatScanTest {};

TEST_F(ThreatScanRecordFlags, EachFieldHasItsOwnBitsAndAPairOrTheLinkRecordOnePairForAll) {
    cOasSettings oas;
    MarkField(oas, oas.m_bTryDelete, kMandatory);
    MarkField(oas, oas.m_bTryDeleteContainer, kLocked);
    EXPECT_EQ(FlagsOf(oas, oas.m_bTryDelete), kMandatory);
    EXPECT_EQ(FlagsOf(oas, oas.m_bTryDeleteContainer), kLocked);
    EXPECT_EQ(FlagsOf(oas, oas.m_bTryDisinfect), kNone);
    // Positions follow the member order after the bitmaps.
    EXPECT_EQ(oas.m_policy.m_mandatory[0], 1u << 10);
    EXPECT_EQ(oas.m_policy.m_locked[0], 1u << 11);

    // Both words of a pair share one bit pair.
    pex::SetProductFieldFlags(oas.object(), &oas.m_sizeLimit, sizeof oas.m_sizeLimit, true, true);
    EXPECT_EQ(FlagsOf(oas, oas.m_sizeLimit), kBoth);
    EXPECT_EQ(FlagsOf(oas, oas.m_timeLimit), kNone);

    // The link record is one leaf of the web record.
    cHttpScanSettings http;
    pex::SetProductFieldFlags(http.object(), &http.m_link, sizeof http.m_link, false, true);
    EXPECT_EQ(FlagsOf(http, http.m_link), kLocked);
    EXPECT_EQ(FlagsOf(http, http.m_nAction), kNone);
    EXPECT_EQ(http.m_policy.m_locked[0], 1u);

    // The sleep mode's words have a bit pair each.
    cTmSleepMode sleep;
    MarkField(sleep, sleep.m_scheduleTo, kBoth);
    EXPECT_EQ(FlagsOf(sleep, sleep.m_scheduleTo), kBoth);
    EXPECT_EQ(FlagsOf(sleep, sleep.m_scheduleFrom), kNone);
}

}  // namespace
}  // namespace threat_test
