// The prevention kind over a "PreventionTask" profile of the host's task manager.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "converters/threat/prevention_settings_converter.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::PreventionSettingsConverter;
using Settings = pex::Prevention::Settings;
using product::prevention::BlockedObject;

// Turns a blob into a vector, which gtest can compare and print.
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.data(), b.data() + b.size()}; }
// Makes n consecutive byte values, wrapping after 0xff. Blob(32, 0xa0) runs from 0xa0 to 0xbf, the
// same sequence the fixture writes into its SHA-256 field, so the two have to stay in step.
zul::blob_t Blob(std::size_t n, std::uint8_t first) {
    zul::blob_t b;
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(first + i));
    return b;
}

// Each test starts with an enabled profile holding two blocked objects that complement each other:
// one has a SHA-256 and no path, the other an MD5 and a path mask.
class Prevention : public ThreatScanTest {
protected:
    Prevention() {
        cPreventionSettings p;
        // The MD5 is left at zeros, the product's way of saying that there is none; the settings
        // side shows an empty blob instead.
        BlockedObject byHash;
        byHash.name = Text16("tool");
        byHash.objectType = 7;
        for (std::size_t i = 0; i < 32; ++i) byHash.sha256[i] = static_cast<std::uint8_t>(0xa0 + i);
        byHash.enabled = 1;
        p.m_blockedObjects.push_back(byHash);
        BlockedObject byPath;
        byPath.name = Text16("scripts");
        byPath.objectType = 2;
        for (std::size_t i = 0; i < 16; ++i) byPath.md5[i] = static_cast<std::uint8_t>(i + 1);
        byPath.pathMask = Text16("C:\\temp\\*.js");
        byPath.enabled = 0;
        p.m_blockedObjects.push_back(byPath);
        p.m_workMode = 1;
        // The arguments after the field are mandatory and locked. The list, the mode and the
        // enabled state get three different pairs, so mixed-up flags are noticed.
        Mark(p, p.m_blockedObjects, true, false);
        Mark(p, p.m_workMode, false, true);
        cTmProfileData& data = AddScanProfile("PreventionTask", "app_ctrl.prevention.PreventionTask", p.object());
        data.m_enabled = 1;
        Mark(data, data.m_enabled, true, true);
    }
    cPreventionSettings& Stored() { return *SettingsOf<cPreventionSettings>("PreventionTask"); }
};

TEST_F(Prevention, ReadsTheProfileStateTheWorkModeAndEveryBlockedObject) {
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kBoth);
    EXPECT_EQ(static_cast<std::uint32_t>(s.workMode.value), 1u);
    EXPECT_EQ(FlagsOf(s.workMode), kLocked);
    EXPECT_EQ(FlagsOf(s.rules), kMandatory);
    ASSERT_EQ(s.rules.value.size(), 2u);
    const auto& byHash = s.rules.value[0];
    EXPECT_EQ(Utf8(byHash.ruleName), "tool");
    EXPECT_EQ(byHash.objectType, 7u);
    EXPECT_TRUE(byHash.md5.empty());  // all sixteen bytes zero
    EXPECT_EQ(Bytes(byHash.sha256), Bytes(Blob(32, 0xa0)));
    EXPECT_TRUE(byHash.enabled);
    const auto& byPath = s.rules.value[1];
    EXPECT_EQ(byPath.objectType, 2u);
    EXPECT_EQ(Bytes(byPath.md5), Bytes(Blob(16, 1)));
    EXPECT_TRUE(byPath.sha256.empty());
    EXPECT_EQ(Utf8(byPath.pathMask), "C:\\temp\\*.js");
    EXPECT_FALSE(byPath.enabled);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(Prevention, AppliesTheStateTheModeAndANewListWithTheFlagsOfEach) {
    Settings s = Read<Converter>();
    s.enabled = {false, false, true};
    s.workMode = {pex::Prevention::WorkMode{0}, true, false};
    // A copy, not a reference: clear() on the next line destroys the element it comes from.
    const pex::Prevention::PreventionRule kept = s.rules.value[1];
    s.rules.value.clear();
    s.rules.value.push_back(kept);
    // The fixed-size product field can't be empty, so an empty blob has to overwrite the sixteen
    // old bytes with zeros. Leaving them would keep blocking by the former hash.
    s.rules.value[0].md5 = zul::blob_t();  // no MD5 any more
    s.rules.value[0].sha256 = Blob(32, 0x10);
    s.rules.mandatory = false;
    s.rules.locked = true;
    Apply<Converter>(s);

    const cTmProfileData& data = DataOf("PreventionTask");
    EXPECT_EQ(data.m_enabled, 0u);
    EXPECT_EQ(FlagsOf(data, data.m_enabled), kLocked);
    const cPreventionSettings& p = Stored();
    EXPECT_EQ(p.m_workMode, 0u);
    EXPECT_EQ(FlagsOf(p, p.m_workMode), kMandatory);
    EXPECT_EQ(FlagsOf(p, p.m_blockedObjects), kLocked);
    ASSERT_EQ(p.m_blockedObjects.size(), 1u);
    EXPECT_EQ(p.m_blockedObjects[0].md5, (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(p.m_blockedObjects[0].sha256[0], 0x10u);
    EXPECT_EQ(p.m_blockedObjects[0].objectType, 2u);
    EXPECT_EQ(p.m_blockedObjects[0].enabled, 0u);
    // Sixteen zero bytes read back as no MD5.
    EXPECT_TRUE(Read<Converter>().rules.value[0].md5.empty());
}

// The rules include one without MD5 and one without SHA-256, so this also covers the step from
// zeros to an empty blob and back.
TEST_F(Prevention, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

// Guards against treating an empty list as nothing to do: the two stored objects must go, and the
// flags must change from mandatory to both.
TEST_F(Prevention, AnEmptyListEmptiesTheProductListAndStillWritesItsFlags) {
    Settings s = Read<Converter>();
    s.rules.value.clear();
    s.rules.mandatory = s.rules.locked = true;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_blockedObjects.size(), 0u);
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_blockedObjects), kBoth);
}

// The list is replaced only when every rule converted; what came before it is written already.
TEST_F(Prevention, ARuleWithAHashOfTheWrongSizeFailsAndLeavesTheListAsItWas) {
    // Twenty bytes fit neither hash, as MD5 takes 16 and SHA-256 takes 32. Both fields are tried
    // because each is converted separately.
    for (const bool md5 : {false, true}) {
        SCOPED_TRACE(md5 ? "md5 of 20 bytes" : "sha256 of 20 bytes");
        Settings s = Read<Converter>();
        // A marker for how far the apply got: the state is 0 in the loaded copy below, while the
        // host's profile still says 1.
        s.enabled.value = false;
        (md5 ? s.rules.value[1].md5 : s.rules.value[1].sha256) = Blob(20, 1);
        // The converter is run on a store held by the test, so the half-changed copy can be
        // inspected after the failure.
        auto store = StoreFor<Converter>();
        const CheckFailure failure = CheckFailureOf([&] { Converter().ApplySettings(s, *store); });
        ASSERT_TRUE(failure.thrown);
        EXPECT_EQ(failure.message, "blob and hash sizes are not equal");
        const cTmProfile& loaded = (*store)[S8("PreventionTask")];
        EXPECT_EQ(loaded.m_data.m_enabled, 0u);
        const auto* record = tessel::RecordCast<cPreventionSettings>(
            static_cast<const zul::SerializableObject*>(loaded.m_data.settings()));
        ASSERT_NE(record, nullptr);
        // The first rule converts without trouble and the second fails. Two objects with their old
        // contents show that the converted first rule was not put into the list.
        ASSERT_EQ(record->m_blockedObjects.size(), 2u);
        EXPECT_EQ(Utf8(record->m_blockedObjects[0].name), "tool");
        EXPECT_EQ(record->m_blockedObjects[1].md5[0], 1u);
        // Through the functor: a conversion failure, and the stored profile untouched.
        EXPECT_TRUE(ApplyFails<Converter>(s));
        EXPECT_EQ(DataOf("PreventionTask").m_enabled, 1u);
        EXPECT_EQ(Stored().m_blockedObjects.size(), 2u);
    }
}

TEST_F(Prevention, AnObjectTypeOutsideTheTableFailsBothWays) {
    Settings s = Read<Converter>();
    // Type 3 is refused while its neighbours 2 and 4 are accepted, so the check is a lookup of
    // known values and not a range test.
    s.rules.value[0].objectType = 3;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    s.rules.value[0].objectType = 4;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_blockedObjects[0].objectType, 4u);

    // Planted directly in the product's record, since the converter would not write it, to reach
    // the same check on the read side.
    Stored().m_blockedObjects[1].objectType = 3;
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
}

TEST_F(Prevention, AProfileWithoutItsRecordFailsWithTheMessageAndOneReportPerSite) {
    // Leaves the profile in place without a settings record, which must fail like a record of the
    // wrong type, as the shared message says.
    DataOf("PreventionTask").m_settings.reset();
    // Two rounds with one read and one apply make four failures. The count of 2 at the end shows
    // that each of the two places reports once, although it throws both times.
    for (int i = 0; i < 2; ++i) {
        const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
        EXPECT_EQ(read.file, "prevention_settings_converter");
        EXPECT_EQ(read.line, 72);
        EXPECT_EQ(read.message, "no settings or wrong settings type");
        auto store = StoreFor<Converter>();
        // Default settings are enough, because the missing record fails the apply whatever they
        // hold.
        const CheckFailure apply = CheckFailureOf([&] { Converter().ApplySettings(Settings{}, *store); });
        EXPECT_EQ(apply.line, 97);
        EXPECT_EQ(apply.message, "no settings or wrong settings type");
    }
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
