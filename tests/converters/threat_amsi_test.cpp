// The AMSI kind: a missing profile or settings record is nothing to convert.
#include <gtest/gtest.h>

#include "converters/threat/amsi_settings_converter.h"
#include "threat_protection_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::AmsiSettingsConverter;
using Settings = pex::AMSI::Settings;

// The cast does no range check, which lets a test build a mode such as 4 that the converter has to
// refuse.
pex::AMSI::WorkMode Mode(std::uint32_t v) { return static_cast<pex::AMSI::WorkMode>(v); }

// The values every read starts from; they are also the level-0 preset.
Settings Initial() {
    Settings s{};
    s.enabled.value = true;
    s.workMode.value = Mode(1);
    s.scanOfficeFiles.value = true;
    s.doNotUnpackArchivesWhenBig.value = true;
    s.doNotUnpackArchivesWhenBiggerThanMb.value = 8;
    s.useMorravel.value = true;
    return s;
}

class AmsiWithoutProfile : public ThreatScanTest {};

// Archive scanning is turned on so that the apply has a real change to deliver, yet it must
// succeed without creating the profile.
TEST_F(AmsiWithoutProfile, ReadsTheInitialValuesAndAppliesNothing) {
    EXPECT_EQ(Json<Converter>(Read<Converter>()), Json<Converter>(Initial()));
    Settings s = Initial();
    s.scanArchives.value = true;
    Apply<Converter>(s);
    EXPECT_EQ(tessel.Find("AMSI"), nullptr);
}

// Without a record the profile's own data is left out as well. It says disabled, but the read
// reports enabled, and applying the initial values must leave both the 0 and the level 7 as they
// are.
TEST_F(AmsiWithoutProfile, AProfileWithoutSettingsRecordReadsAsInitialAndIsNotWritten) {
    cTmProfileData& data = AddScanProfile("AMSI", "amsi", nullptr);
    data.m_enabled = 0;
    data.m_level = 7;
    EXPECT_EQ(Json<Converter>(Read<Converter>()), Json<Converter>(Initial()));
    Apply<Converter>(Initial());
    EXPECT_EQ(DataOf("AMSI").m_enabled, 0u);
    EXPECT_EQ(DataOf("AMSI").m_level, 7u);
}

class Amsi : public ThreatScanTest {
protected:
    // The fields that Initial() sets hold other values here, for instance limit 32 against 8 and
    // mode 3 against 1. A read that fell back to the initial values would therefore fail the test.
    Amsi() {
        cAmsiSettings a;
        a.m_bScanInstallPackages = 1;
        a.m_bScanOffice = 0;
        a.m_bScanArchives = 1;
        a.m_bUseMorravel = 0;
        // The limit is a single stored field made of a switch and a number of megabytes, here off
        // and 32. It has one set of flags, so a read has to show the same flags on both compatible
        // fields.
        a.m_sizeLimit = {0, 32};
        a.m_nWorkMode = 3;
        Mark(a, a.m_sizeLimit, true, true);
        Mark(a, a.m_nWorkMode, false, true);
        cTmProfileData& data = AddScanProfile("AMSI", "amsi", a.object());
        data.m_enabled = 0;
        Mark(data, data.m_enabled, true, false);
    }
    cAmsiSettings& Stored() { return *SettingsOf<cAmsiSettings>("AMSI"); }
};

TEST_F(Amsi, ReadsEveryFieldAndBothSizeFieldsShowTheFlagsOfThePair) {
    const Settings s = Read<Converter>();
    EXPECT_FALSE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kMandatory);
    EXPECT_EQ(static_cast<std::uint32_t>(s.workMode.value), 3u);
    EXPECT_EQ(FlagsOf(s.workMode), kLocked);
    EXPECT_TRUE(s.scanArchives.value);
    EXPECT_TRUE(s.scanInstallPackages.value);
    EXPECT_FALSE(s.scanOfficeFiles.value);
    EXPECT_FALSE(s.doNotUnpackArchivesWhenBig.value);
    EXPECT_EQ(s.doNotUnpackArchivesWhenBiggerThanMb.value, 32);
    EXPECT_EQ(FlagsOf(s.doNotUnpackArchivesWhenBig), kBoth);
    EXPECT_EQ(FlagsOf(s.doNotUnpackArchivesWhenBiggerThanMb), kBoth);
    EXPECT_FALSE(s.useMorravel.value);
}

TEST_F(Amsi, TheSecurityLevelIsThatOfTheFirstMatchingPresetWithTheFlagsOfScanArchives) {
    struct Case {
        const char* name;
        // A plain function pointer can hold these lambdas only while they capture nothing, so each
        // change must work through its Settings argument alone.
        void (*change)(Settings&);
        std::uint32_t level;
    };
    const Case cases[] = {
        {"initial values", [](Settings&) {}, 0},
        {"size 16", [](Settings& s) { s.doNotUnpackArchivesWhenBiggerThanMb.value = 16; }, 1},
        {"office files off", [](Settings& s) { s.scanOfficeFiles.value = false; }, 2},
        {"everything scanned",
         [](Settings& s) {
             s.scanArchives.value = s.scanInstallPackages.value = true;
             s.doNotUnpackArchivesWhenBig.value = s.useMorravel.value = false;
         },
         3},
        // enabled and workMode take no part in the comparison.
        {"disabled, mode 2",
         [](Settings& s) {
             s.enabled.value = false;
             s.workMode.value = Mode(2);
         },
         0},
    };
    for (const Case& c : cases) {
        // Each case starts again from the initial values, so the changes do not add up from one
        // case to the next.
        Settings s = Initial();
        c.change(s);
        // The level has no setting of its own to take flags from. Marking scanArchives as
        // mandatory only must give the stored level exactly kMandatory.
        s.scanArchives.mandatory = true;
        Apply<Converter>(s);
        const cTmProfileData& data = DataOf("AMSI");
        EXPECT_EQ(data.m_level, c.level) << c.name;
        EXPECT_EQ(FlagsOf(data, data.m_level), kMandatory) << c.name;
    }
}

TEST_F(Amsi, AppliesEveryFieldAndTheLimitPairTakesOnlyTheSwitchFlags) {
    Settings s = Initial();
    s.enabled = {false, false, true};
    s.workMode = {Mode(2), true, false};
    s.scanArchives = {true, true, true};
    s.scanInstallPackages = {false, true, false};
    s.scanOfficeFiles = {false, false, true};
    s.doNotUnpackArchivesWhenBig = {true, false, false};
    // The megabytes carry both flags while the switch carries none, so the stored {1, 64} with
    // kNone shows which of the two decides. Flags set on the megabytes alone are lost at the next
    // read.
    s.doNotUnpackArchivesWhenBiggerThanMb = {64, true, true};
    s.useMorravel = {true, true, false};
    Apply<Converter>(s);
    const cTmProfileData& data = DataOf("AMSI");
    EXPECT_EQ(data.m_enabled, 0u);
    EXPECT_EQ(FlagsOf(data, data.m_enabled), kLocked);
    // Level 1 is also what an apply writes when the settings match no preset, as the last test of
    // this fixture shows with a switch held as the byte 2.
    EXPECT_EQ(data.m_level, 1u);
    const cAmsiSettings& a = Stored();
    EXPECT_EQ(a.m_nWorkMode, 2u);
    EXPECT_EQ(FlagsOf(a, a.m_nWorkMode), kMandatory);
    EXPECT_EQ(a.m_bScanArchives, 1u);
    EXPECT_EQ(FlagsOf(a, a.m_bScanArchives), kBoth);
    EXPECT_EQ(a.m_bScanInstallPackages, 0u);
    EXPECT_EQ(a.m_bScanOffice, 0u);
    EXPECT_EQ(FlagsOf(a, a.m_bScanOffice), kLocked);
    EXPECT_EQ(a.m_sizeLimit, (product::limit_pair{1, 64}));
    EXPECT_EQ(FlagsOf(a, a.m_sizeLimit), kNone);  // the megabytes' own flags are not applied
    EXPECT_EQ(a.m_bUseMorravel, 1u);
    EXPECT_EQ(FlagsOf(a, a.m_bUseMorravel), kMandatory);
}

TEST_F(Amsi, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

// Modes 1, 2 and 3 are accepted by the other tests, so 0 and 4 probe just outside on each side.
// Unlike a switch byte, an unknown mode is an error and is not passed through.
TEST_F(Amsi, WorkModesOutsideTheTableFailBothWays) {
    Settings s = Read<Converter>();
    s.workMode.value = Mode(4);
    // Office scanning is changed along with the bad mode. The stored switch must still be 0
    // afterwards, which shows that the failure keeps back the valid fields too.
    s.scanOfficeFiles.value = true;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Stored().m_nWorkMode, 3u);
    EXPECT_EQ(Stored().m_bScanOffice, 0u);

    Stored().m_nWorkMode = 0;
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
}

TEST_F(Amsi, ASettingsRecordOfAnotherTypeIsRefusedAndNeverReadOrWritten) {
    cCloudControlSettings other;
    other.m_nEngineMode = 2;
    ASSERT_EQ(tessel.SetSettings("AMSI", *other.object()), 0u);
    EXPECT_EQ(FailedCheckOf([&] { Read<Converter>(); }), "amsi_settings_converter:37");
    // The initial values would switch the kind on, so the enabled word staying 0 shows that the
    // apply stopped before saving profile data, not only before touching the foreign record.
    EXPECT_TRUE(ApplyFails<Converter>(Initial()));
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
    EXPECT_EQ(DataOf("AMSI").m_enabled, 0u);
    const auto* kept = SettingsOf<cCloudControlSettings>("AMSI");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_nEngineMode, 2u);
}

TEST_F(Amsi, TheArchiveBytesAreCopiedAsStoredAndAByteOtherThanOneMatchesNoPreset) {
    // The switches keep the raw byte instead of reducing it to true or false: a stored 2 reads as
    // the byte 2 and is written back as 2, so reading and applying does not alter odd values.
    for (const std::uint8_t byte : {0, 1, 2, 0xff}) {
        SCOPED_TRACE(byte);
        Stored().m_bScanArchives = byte;
        Stored().m_bScanOffice = byte;
        const Settings s = Read<Converter>();
        EXPECT_EQ(s.scanArchives.value.Byte(), byte);
        EXPECT_EQ(s.scanOfficeFiles.value.Byte(), byte);
        Apply<Converter>(s);
        EXPECT_EQ(Stored().m_bScanArchives, byte);
        EXPECT_EQ(Stored().m_bScanOffice, byte);
    }
    // The level-3 preset, but its archives switch held as the byte 2: no preset matches.
    Settings s = Initial();
    s.scanArchives.value = s.scanInstallPackages.value = true;
    s.doNotUnpackArchivesWhenBig.value = s.useMorravel.value = false;
    Apply<Converter>(s);
    // This first apply proves that the settings match the level-3 preset. When only the byte then
    // changes from 1 to 2, the drop to level 1 can come from nothing but the byte-wise comparison.
    EXPECT_EQ(DataOf("AMSI").m_level, 3u);
    s.scanArchives.value = pex::bool_t::FromByte(2);
    Apply<Converter>(s);
    EXPECT_EQ(DataOf("AMSI").m_level, 1u);
}

}  // namespace
}  // namespace threat_test
