// The server binding, wipe and modify installation task bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/tasks/modify_installation_settings_converter.h"
#include "converters/tasks/pex_server_binding_settings_converter.h"
#include "converters/tasks/wipe_settings_converter.h"
#include "product/tasks/agent_task_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/tasks.h"

namespace threat_test {
namespace {

using Binding = pex::PexServerBindingSettingsConverter;
using Wipe = pex::WipeSettingsConverter;
using Install = pex::ModifyInstallationSettingsConverterQor;
using Action = pex::ModifyInstallation::ActionType;

// An action has three values in these tests: 1 installs, all bits set (-1 as a signed 32-bit
// number) removes, and 0 means that neither mask has the feature's bit.
constexpr Action kRemoveAction{0xffffffffu};
constexpr Action kInstallAction{1};

// Appends a copy of a local string. A failed assignment is reported but does not stop the test, so
// the list still grows by one element and later size checks stay meaningful.
void PushText(cVector<cStringObj>& list, const char* text) {
    cStringObj s;
    EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(s, Text16(text))));
    list.push_back(s);
}

// Every helper opens its own store for the converter, so a read that follows an apply gets its
// values from what was saved and not from a store still holding the changes.
class AgentTasksTest : public ThreatScanTest {
protected:
    template <class X>
    typename X::Settings ReadTask() {
        auto store = StoreFor<X>();
        return X::GetSettings(*store);
    }
    template <class X>
    void ApplyTask(const typename X::Settings& settings) {
        // Applying and saving are two steps: the converter fills the store and SaveChanges commits
        // it. The tests look at the product record only after both.
        auto store = StoreFor<X>();
        X::ApplySettings(settings, *store);
        store->SaveChanges();
    }
    // Returns the failure instead of letting it escape, and never calls SaveChanges. Callers then
    // inspect the product record to see that it kept its old values.
    template <class X>
    CheckFailure ApplyFailure(const typename X::Settings& settings) {
        auto store = StoreFor<X>();
        return CheckFailureOf([&] { X::ApplySettings(settings, *store); });
    }
};

// ---- Server binding ---------------------------------------------------------------------------

TEST_F(AgentTasksTest, ServerBindingMovesTypesAndBytesUnchangedWithTheirOwnFlags) {
    ProductServerBindingSettings s;
    s.m_bindingType = 3;
    s.m_iterations = 100000;
    // The hash holds the bytes 0 to 31, so the size of 32 and the value 31 at the last index
    // together show that no byte was dropped or shifted.
    for (int i = 0; i < 32; ++i) s.m_passwordHash.push_back(static_cast<std::uint8_t>(i));
    AddScanProfile("PexServerBinding", "pex_server_binding", s.object());
    auto read = ReadTask<Binding>();
    EXPECT_EQ(static_cast<std::uint32_t>(read.type.value), 3u);
    EXPECT_EQ(read.passwordHash.value.size(), 32u);
    EXPECT_EQ(read.passwordHash.value[31], 31u);
    EXPECT_TRUE(read.passwordSalt.value.empty());
    EXPECT_EQ(read.iterations.value, 100000u);

    // Types 0 to 3 are the whole accepted range; 4 is refused in the next test. The structure from
    // the first read is reused, so the hash and the iterations travel through each round too.
    for (std::uint32_t type = 0; type < 4; ++type) {
        read.type.value = pex::PexServerBinding::BindingType{type};
        // The braces give the value, then the mandatory flag, then the locked flag. The salt is
        // rebuilt each round so that it stays one byte long instead of growing.
        read.passwordSalt = {zul::blob_t(), false, true};
        read.passwordSalt.value.push_back(0xAB);
        ApplyTask<Binding>(read);
        const auto& stored = *SettingsOf<ProductServerBindingSettings>("PexServerBinding");
        EXPECT_EQ(stored.m_bindingType, type);
        EXPECT_EQ(FlagsOf(stored, stored.m_passwordSalt), kLocked);
        // The salt was locked and the hash was not, so a flag written to the wrong field or to the
        // whole record would show here.
        EXPECT_EQ(FlagsOf(stored, stored.m_passwordHash), kNone);
        // Comparing the JSON covers all fields at once, so the values written must read back as
        // the same structure, flags included where the JSON carries them.
        EXPECT_EQ(Json<Binding>(read), Json<Binding>(ReadTask<Binding>()));
    }
}

// 4 is the first value past the accepted range. The input also sets iterations to 7 while the
// record still has 0; finding 0 afterwards shows that the type is checked before any other field
// is written.
TEST_F(AgentTasksTest, ServerBindingTypeFourFailsBothWaysBeforeAnyWrite) {
    ProductServerBindingSettings s;
    s.m_bindingType = 4;
    AddScanProfile("PexServerBinding", "pex_server_binding", s.object());
    EXPECT_TRUE(CheckFailureOf([&] { ReadTask<Binding>(); }).thrown);
    pex::PexServerBinding::Settings in{};
    in.type.value = pex::PexServerBinding::BindingType{4};
    in.iterations.value = 7;
    EXPECT_TRUE(ApplyFailure<Binding>(in).thrown);
    EXPECT_EQ(SettingsOf<ProductServerBindingSettings>("PexServerBinding")->m_iterations, 0u);
}

// ---- Wipe -------------------------------------------------------------------------------------

class WipeTest : public AgentTasksTest {
protected:
    // Builds a record, attaches it to the profile and returns the record looked up through that
    // profile, since the local one ends with this function. The auto wipe switch is stored as 5,
    // neither 0 nor 1, to show that any such value reads as true. The masks are marked mandatory
    // to follow flags through the nested scope.
    ProductWipeSettings& AddWipe(std::vector<std::uint32_t> objects, std::uint32_t algorithm = 1) {
        ProductWipeSettings s;
        s.m_wipeAlgorithm = algorithm;
        s.m_allowAutoWipe = 5;
        s.m_autoWipeAfterNoConnection = 30;
        PushText(s.m_scope.m_paths, "C:\\Users");
        PushText(s.m_scope.m_masks, "*.docx");
        PushText(s.m_scope.m_masks, "*.pdf");
        for (const std::uint32_t o : objects) s.m_scope.m_wellKnowns.push_back(o);
        Mark(s.m_scope, s.m_scope.m_masks, true, false);
        AddScanProfile("Wipe", "wipe", s.object());
        return *SettingsOf<ProductWipeSettings>("Wipe");
    }
};

TEST_F(WipeTest, KeepsMasksAndPathsApartAndWellKnownObjectsInOrder) {
    // Holds each accepted object, 0 to 8, once and out of numeric order, so sorting them, or
    // dropping one, would be noticed.
    AddWipe({8, 0, 4, 1, 2, 3, 5, 6, 7});
    auto read = ReadTask<Wipe>();
    EXPECT_TRUE(read.allowAutoWipe.value);
    ASSERT_EQ(read.wipeScope.masks.value.size(), 2u);
    EXPECT_EQ(Utf8(read.wipeScope.masks.value[1]), "*.pdf");
    EXPECT_EQ(FlagsOf(read.wipeScope.masks), kMandatory);
    ASSERT_EQ(read.wipeScope.paths.value.size(), 1u);
    EXPECT_EQ(Utf8(read.wipeScope.paths.value[0]), "C:\\Users");
    ASSERT_EQ(read.wipeScope.wellKnowns.value.size(), 9u);
    EXPECT_EQ(static_cast<std::uint32_t>(read.wipeScope.wellKnowns.value[0]), 8u);

    // Emptying the paths while the masks stay tells the two lists apart on writing: the stored
    // record must end with 0 paths and 2 masks, and the lock must land on the paths alone.
    read.wipeScope.paths.value.clear();
    read.wipeScope.paths.locked = true;
    ApplyTask<Wipe>(read);
    const ProductWipeSettings& stored = *SettingsOf<ProductWipeSettings>("Wipe");
    // The 5 in the record was read as true and is written back as 1, so the original number does
    // not survive a round trip.
    EXPECT_EQ(stored.m_allowAutoWipe, 1u);
    EXPECT_EQ(stored.m_scope.m_paths.size(), 0u);
    EXPECT_EQ(stored.m_scope.m_masks.size(), 2u);
    EXPECT_EQ(FlagsOf(stored.m_scope, stored.m_scope.m_paths), kLocked);
    EXPECT_EQ(stored.m_scope.m_wellKnowns[0], 8u);
    EXPECT_EQ(Json<Wipe>(read), Json<Wipe>(ReadTask<Wipe>()));
}

TEST_F(WipeTest, ObjectNineAndAlgorithmTwoFail) {
    ProductWipeSettings& s = AddWipe({9});
    EXPECT_NE(CheckFailureOf([&] { ReadTask<Wipe>(); }).message.find("Unsupported value \"9\""), std::string::npos);
    // The bad object is removed before the bad algorithm is set, so the second failure can come
    // from the algorithm alone.
    s.m_scope.m_wellKnowns.clear();
    s.m_wipeAlgorithm = 2;
    EXPECT_TRUE(CheckFailureOf([&] { ReadTask<Wipe>(); }).thrown);

    // 0 is an accepted algorithm, which lets this read succeed and supplies a valid structure to
    // spoil for the apply below.
    s.m_wipeAlgorithm = 0;
    auto in = ReadTask<Wipe>();
    in.wipeAlgorithm.value = pex::WipeData::WipeAlgorithm{2};
    // Changed from 30 to 1 as a probe: the record must still say 30 afterwards, which shows that
    // the refused algorithm stopped the apply before this field was written.
    in.autoWipeAfterNoConnection.value = 1;
    EXPECT_TRUE(ApplyFailure<Wipe>(in).thrown);
    EXPECT_EQ(SettingsOf<ProductWipeSettings>("Wipe")->m_autoWipeAfterNoConnection, 30u);
}

// ---- Modify installation ----------------------------------------------------------------------

class ModifyInstallationTest : public AgentTasksTest {
protected:
    // Sets up one case of each kind. In the first pair bit 35 is in the install mask alone, while
    // bits 17 and 2 are in both masks; in the second pair bit 43 is to be installed and bit 26
    // belongs to no feature. The lock is put on a whole mask and the mandatory mark on the whole
    // password record, so the tests can see how both spread to the single fields.
    ProductModifyInstallationTask& AddTask() {
        ProductModifyInstallationTask s;
        s.m_installMask1 = (std::uint64_t{1} << 35) | (std::uint64_t{1} << 2) | (std::uint64_t{1} << 17);
        s.m_removeMask1 = (std::uint64_t{1} << 17) | (std::uint64_t{1} << 2);
        s.m_installMask2 = std::uint64_t{1} << 43;
        s.m_removeMask2 = std::uint64_t{1} << 26;  // a bit no feature covers
        s.m_checkIncompatibleApplications = 1;
        s.m_vdiMode = 7;
        s.m_passwordProtection.m_usePassword = 1;
        EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(s.m_passwordProtection.m_login, Text16("ZRAdmin"))));
        EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(s.m_passwordProtection.m_password, Text16("crypted"))));
        EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(s.m_exclusions, Text16("x"))));
        Mark(s, s.m_installMask1, false, true);
        Mark(s, s.m_passwordProtection, true, false);
        AddScanProfile("ModifyInstallation", "modifyinst", s.object());
        return Stored();
    }
    // Looks the record up again on each call, so a test that calls it after an apply sees the
    // profile's current record.
    ProductModifyInstallationTask& Stored() { return *SettingsOf<ProductModifyInstallationTask>("ModifyInstallation"); }
};

TEST_F(ModifyInstallationTest, ReadsSwitchesAndActionsFromTheMaskPairs) {
    AddTask();
    const auto s = ReadTask<Install>();
    const auto& f = s.productFeatures;
    EXPECT_TRUE(f.FileThreatProtection.value);  // a switch set in both masks reads as set
    EXPECT_EQ(f.AmsiIoav.value, kRemoveAction);  // an action set in both reads as remove
    EXPECT_EQ(f.SystemIntegrityMonitor.value, kInstallAction);
    EXPECT_EQ(f.FileIntegrityMonitor.value, kInstallAction);  // the same bit
    // Neither mask has this feature's bit, which gives 0, a third state beside install and remove.
    EXPECT_EQ(f.LogInspector.value, Action{0});
    EXPECT_FALSE(f.ProactiveDefense.value);
    EXPECT_FALSE(f.MDR.value);
    EXPECT_EQ(FlagsOf(f.FileThreatProtection), kLocked);  // the install mask's flags
    EXPECT_EQ(FlagsOf(f.AmsiIoav), kLocked);
    // Comes from bit 43 of the second install mask: the workstation features have a mask pair of
    // their own.
    EXPECT_EQ(s.productFeaturesWorkstation.NDR.value, kInstallAction);
    EXPECT_TRUE(s.checkIncompatibleApplications.value);
    EXPECT_TRUE(s.vdiMode.value);
    EXPECT_TRUE(s.passwordProtectionSettings.usePasswordProtection.value);
    EXPECT_EQ(Utf8(s.passwordProtectionSettings.login.value), "ZRAdmin");
    // The mark was set on the password record as a whole, and the field inside it reports the same
    // flag.
    EXPECT_EQ(FlagsOf(s.passwordProtectionSettings.encryptedUnlockPassword), kMandatory);
}

TEST_F(ModifyInstallationTest, ApplyResetsTheWholeProductPairAndLeavesTheOthersUncoveredBits) {
    AddTask();
    auto s = ReadTask<Install>();
    // FileIntegrityMonitor and SystemIntegrityMonitor share bit 35. The two requests contradict
    // each other on purpose; the checks below find the bit in the install mask and not in the
    // remove mask, so SystemIntegrityMonitor decides.
    s.productFeatures.FileIntegrityMonitor.value = kRemoveAction;  // read only: ignored
    s.productFeatures.SystemIntegrityMonitor.value = kInstallAction;
    // Bit 17 was in both masks. The value 0 has to clear it from both, not just from the remove
    // mask that decided how it was read.
    s.productFeatures.AmsiIoav.value = Action{0};
    s.productFeatures.StandaloneNDR = {kRemoveAction, true, false};
    // The same feature name exists in both groups and is given opposite flags here, so that the
    // flags of the first and second mask pairs can be told apart.
    s.productFeaturesWorkstation.StandaloneNDR = {Action{0}, false, true};
    ApplyTask<Install>(s);
    const ProductModifyInstallationTask& stored = Stored();
    const auto bit = [](std::uint32_t b) { return std::uint64_t{1} << b; };
    EXPECT_NE(stored.m_installMask1 & bit(35), 0u);
    EXPECT_EQ(stored.m_removeMask1 & bit(35), 0u);
    EXPECT_EQ(stored.m_installMask1 & bit(17), 0u);
    EXPECT_EQ(stored.m_removeMask1 & bit(17), 0u);
    EXPECT_EQ(stored.m_removeMask1 & bit(2), 0u);  // a switch always clears its remove bit
    EXPECT_NE(stored.m_removeMask1 & bit(42), 0u);
    // None of these bits was set by AddTask, so finding them in the first remove mask means that
    // applying fills that mask anew instead of editing the old one. The third remove mask must not
    // gain them.
    for (const std::uint32_t uncovered : {26u, 28u, 31u, 38u, 41u, 45u, 50u, 52u, 63u}) {
        EXPECT_NE(stored.m_removeMask1 & bit(uncovered), 0u) << uncovered;
        EXPECT_EQ(stored.m_removeMask3 & bit(uncovered), 0u) << uncovered;
    }
    EXPECT_NE(stored.m_removeMask2 & bit(26), 0u);  // kept from before
    // The last write of a group, StandaloneNDR, decides its mask fields' flags.
    EXPECT_EQ(FlagsOf(stored, stored.m_installMask1), kMandatory);
    // The first install mask was locked by AddTask and is mandatory now, so the old flags of a
    // mask are replaced and not merged with the new ones.
    EXPECT_EQ(FlagsOf(stored, stored.m_removeMask1), kMandatory);
    EXPECT_EQ(FlagsOf(stored, stored.m_installMask2), kLocked);
    // Stored as 7, read as true, written as 1.
    EXPECT_EQ(stored.m_vdiMode, 1u);
    EXPECT_EQ(Utf8(pex::ToString16(stored.m_passwordProtection.m_login)), "ZRAdmin");

    // The remove request for the read-only feature was not kept, so it reads as install again. A
    // plain round trip of this structure therefore differs in that one field, and the same value
    // is put into both structures before they are compared.
    auto back = ReadTask<Install>();
    EXPECT_EQ(back.productFeatures.FileIntegrityMonitor.value, kInstallAction);
    back.productFeatures.FileIntegrityMonitor.value = kRemoveAction;
    ApplyTask<Install>(back);
    auto again = ReadTask<Install>();
    again.productFeatures.FileIntegrityMonitor.value = kRemoveAction;
    EXPECT_EQ(Json<Install>(back), Json<Install>(again));
}

// The profile has the right name and type but holds a wipe record. Both directions must refuse it,
// and the wipe record keeps its 0, so nothing was written into a structure of another layout.
TEST_F(ModifyInstallationTest, AnotherSettingsRecordFailsBeforeAnyWrite) {
    ProductWipeSettings other;
    AddScanProfile("ModifyInstallation", "modifyinst", other.object());
    EXPECT_EQ(CheckFailureOf([&] { ReadTask<Install>(); }).file, "modify_installation_settings_converter");
    EXPECT_TRUE(ApplyFailure<Install>(pex::ModifyInstallation::Settings{}).thrown);
    EXPECT_EQ(SettingsOf<ProductWipeSettings>("ModifyInstallation")->m_allowAutoWipe, 0u);
}

}  // namespace
}  // namespace threat_test
