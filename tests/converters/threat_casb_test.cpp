// The cloud control kind over a "CloudControl" profile of the host's task manager.
#include <gtest/gtest.h>

#include <vector>

#include "converters/threat/casb_settings_converter.h"
#include "threat_protection_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::CASBSettingsConverter;
using Settings = pex::CloudControl::Settings;

// Runs the converter against one seeded settings record, both ways. Read turns the record into a
// compatible Settings, Apply writes such a structure back, and the tests compare values together
// with the mandatory and locked flags kept beside them. Each test starts from the constructor's
// record and reaches it through Stored(), so a change made there is what the next Read sees. The
// failing cases also check that the record and the enabled state stay as they were.
pex::CloudControl::ModeType Mode(std::uint32_t v) { return static_cast<pex::CloudControl::ModeType>(v); }

class CloudControl : public ThreatScanTest {
protected:
    // The seed is chosen to expose mix-ups: a non-zero mode sits in a disabled profile, id 7
    // appears twice, and the mode is mandatory only while the groups list is locked only, so
    // swapped flags would show.
    CloudControl() {
        cCloudControlSettings cc;
        cc.m_nEngineMode = 3;
        for (const std::uint32_t id : {7u, 7u, 12u}) cc.m_vServicesToBlock.push_back(id);
        cc.m_bTrafficStatistics = 0;
        Mark(cc, cc.m_nEngineMode, true, false);
        Mark(cc, cc.m_vGroupsToBlock, false, true);
        AddScanProfile("CloudControl", "cloudctl", cc.object()).m_enabled = 0;
    }
    cCloudControlSettings& Stored() { return *SettingsOf<cCloudControlSettings>("CloudControl"); }
};

TEST_F(CloudControl, ReadsTheModeOfADisabledProfileAndTheListsWithTheirFlags) {
    const Settings s = Read<Converter>();
    EXPECT_EQ(static_cast<std::uint32_t>(s.mode.value), 3u);  // the enabled state plays no part
    EXPECT_EQ(FlagsOf(s.mode), kMandatory);
    EXPECT_EQ(Std(s.servicesToBlock.value), (std::vector<std::uint32_t>{7, 7, 12}));
    EXPECT_EQ(FlagsOf(s.servicesToBlock), kNone);
    EXPECT_TRUE(s.groupsToBlock.value.empty());
    EXPECT_EQ(FlagsOf(s.groupsToBlock), kLocked);
    EXPECT_FALSE(s.enableTrafficStatistics.value);
}

TEST_F(CloudControl, ModeZeroDisablesTheProfileAndAnyOtherModeEnablesIt) {
    struct Case {
        std::uint32_t mode;
        std::uint32_t enabled;
    };
    // The rounds share one profile. Mode 0 comes first on the seeded disabled state and again
    // last, after mode 1 has enabled the profile, so switching off is tested from both states.
    for (const Case c : {Case{0, 0}, Case{2, 1}, Case{1, 1}, Case{0, 0}}) {
        Settings s = Read<Converter>();
        s.mode = {Mode(c.mode), true, true};
        Apply<Converter>(s);
        const cTmProfileData& data = DataOf("CloudControl");
        EXPECT_EQ(data.m_enabled, c.enabled) << c.mode;
        // The enabled state has no flags of its own in Settings; it takes those given with the
        // mode.
        EXPECT_EQ(FlagsOf(data, data.m_enabled), kBoth) << c.mode;
        EXPECT_EQ(Stored().m_nEngineMode, c.mode);
        EXPECT_EQ(FlagsOf(Stored(), Stored().m_nEngineMode), kBoth);
    }
}

TEST_F(CloudControl, AppliesTheListsInOrderWithDuplicatesAndTheirOwnFlags) {
    Settings s = Read<Converter>();
    s.servicesToBlock = {{}, true, false};
    s.groupsToBlock.value.push_back(5);
    s.groupsToBlock.value.push_back(1);
    s.groupsToBlock.value.push_back(5);
    // The list was seeded as locked, so clearing both flags shows that an apply also removes
    // flags.
    s.groupsToBlock.mandatory = false;
    s.groupsToBlock.locked = false;
    s.enableTrafficStatistics = {true, false, true};
    Apply<Converter>(s);
    const cCloudControlSettings& cc = Stored();
    EXPECT_EQ(cc.m_vServicesToBlock.size(), 0u);
    EXPECT_EQ(FlagsOf(cc, cc.m_vServicesToBlock), kMandatory);
    ASSERT_EQ(cc.m_vGroupsToBlock.size(), 3u);
    EXPECT_EQ(cc.m_vGroupsToBlock[0], 5u);
    EXPECT_EQ(cc.m_vGroupsToBlock[1], 1u);
    EXPECT_EQ(cc.m_vGroupsToBlock[2], 5u);
    EXPECT_EQ(FlagsOf(cc, cc.m_vGroupsToBlock), kNone);
    EXPECT_EQ(cc.m_bTrafficStatistics, 1u);
    EXPECT_EQ(FlagsOf(cc, cc.m_bTrafficStatistics), kLocked);
}

TEST_F(CloudControl, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(CloudControl, ModeSevenFailsTheApplyAndNothingIsSaved) {
    Settings s = Read<Converter>();
    s.mode.value = Mode(7);
    // A valid change goes along with the bad mode, so a partly saved apply would be noticed.
    s.enableTrafficStatistics.value = true;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(DataOf("CloudControl").m_enabled, 0u);
    EXPECT_EQ(Stored().m_nEngineMode, 3u);
    EXPECT_EQ(Stored().m_bTrafficStatistics, 0u);
}

TEST_F(CloudControl, AnUnknownProductModeFailsTheRead) {
    Stored().m_nEngineMode = 4;
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
}

TEST_F(CloudControl, ASettingsRecordOfAnotherTypeFailsBothWaysAtTheirLines) {
    cAmsiSettings other;
    ASSERT_EQ(tessel.SetSettings("CloudControl", *other.object()), 0u);
    // The expected text includes the position of the check in the converter's source, so moving
    // that check means updating this string.
    EXPECT_EQ(FailedCheckOf([&] { Read<Converter>(); }), "casb_settings_converter:41");
    EXPECT_EQ(FailedCheckOf([&] {
                  auto store = StoreFor<Converter>();
                  Converter().ApplySettings(Settings{}, *store);
              }),
              "casb_settings_converter:66");
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
    EXPECT_EQ(DataOf("CloudControl").m_enabled, 0u);
}

}  // namespace
}  // namespace threat_test
