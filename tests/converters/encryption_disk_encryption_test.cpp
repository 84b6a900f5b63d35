// Disk encryption over the "DiskEncryption" profile: the product's own encryption of fixed and
// removable disks, its accounts and password policy, and the operating system's encryption.
#include <gtest/gtest.h>

#include "converters/control/disk_encryption_settings_converter.h"
#include "encryption_fixture.h"
#include "schema/gen/schema/encryption.h"

namespace encryption_test {
namespace {

using Converter = pex::DiskEncryptionSettingsConverter;
using Settings = pex::DiskEncryption::Settings;
namespace de = pex::DiskEncryption;

// Puts one filled disk encryption record behind the "DiskEncryption" profile before each test.
// Tests read it through the converter, change either the compatible structure or the stored
// record, and compare the two sides. The record built in the constructor is gone when the test
// body runs, so stored values are reached through Stored().
class DiskEncryptionTest : public EncryptionTest {
protected:
    DiskEncryptionTest() {
        cDiskEncryptionSettings s;
        FillDiskEncryptionSettings(s);
        AddScanProfile("DiskEncryption", "fde", s.object());
    }
    // Dereferences the record without a check, so it must not be called once a test has reset the
    // profile's settings.
    cDiskEncryptionSettings& Stored() { return *SettingsOf<cDiskEncryptionSettings>("DiskEncryption"); }
};

TEST_F(DiskEncryptionTest, ReadsEveryFieldWithTheFlagsOfTheRecordThatHoldsIt) {
    const Settings s = Read<Converter>();
    EXPECT_EQ(U(s.fixedDisksEncryptionTechnology), 1u);
    const auto& own = s.tervaluneFdeFixedDisksSettings;
    // The two sides number the modes differently: product 2 is compatible 0 here, and a rule mode
    // of 0 is written back as 2 further down.
    EXPECT_EQ(U(own.encryptionMode), 0u);  // product 2
    EXPECT_TRUE(own.encryptOnlyUsedSpace.value);
    EXPECT_FALSE(own.useUsbLegacySupport.value);
    // The number in the record is 4, so a switch reads as true for a value other than 1 too.
    EXPECT_TRUE(own.addAccountsForProfiles.value);  // 4
    ASSERT_EQ(own.exclusions.value.size(), 1u);
    EXPECT_EQ(Utf8(own.exclusions.value[0].serialId), "SN-1");
    EXPECT_EQ(FlagsOf(own.exclusions), kLocked);
    EXPECT_TRUE(own.prebootSettings.saveUserName.value);
    EXPECT_EQ(Utf8(own.prebootSettings.logonText.value), "Welcome");
    EXPECT_EQ(Utf8(own.prebootSettings.passwordChangeText.value), "Change it");
    EXPECT_EQ(Utf8(own.prebootSettings.passwordRecoveryText.value), "Call the desk");

    // Inclusion bits 0x45: all local profiles, all local users and the service account.
    const auto& g = own.accountsGenerationSettings;
    // 0x45 is 0x40 + 0x04 + 0x01, three bits for three switches that read true. The other four
    // switches checked here must read false, which catches a bit mapped to the wrong switch.
    EXPECT_TRUE(g.enableInclusion.value);
    EXPECT_TRUE(g.allLocalProfiles.include.value);
    EXPECT_FALSE(g.domainLocalProfiles.include.value);
    EXPECT_TRUE(g.allLocalUsers.include.value);
    EXPECT_FALSE(g.includeLocalAdministrator.value);
    EXPECT_FALSE(g.includeHostManager.value);
    EXPECT_FALSE(g.includeActiveUsers.value);
    EXPECT_TRUE(g.includeServiceAccount.value);
    // The inclusion switches are bits of one stored number, so they can only share its flags.
    // enableInclusion reads kNone, so its flags come from elsewhere.
    for (const FieldFlags f : {FlagsOf(g.allLocalProfiles.include), FlagsOf(g.includeHostManager),
                               FlagsOf(g.includeServiceAccount)})
        EXPECT_EQ(f, kMandatory);
    EXPECT_EQ(FlagsOf(g.enableInclusion), kNone);
    EXPECT_EQ(g.allLocalProfiles.lastActivityDays.value, 30u);
    EXPECT_TRUE(g.allLocalProfiles.shouldBeActive.value);
    EXPECT_EQ(g.domainLocalProfiles.lastActivityDays.value, 60u);
    EXPECT_FALSE(g.domainLocalProfiles.shouldBeActive.value);
    EXPECT_EQ(g.allLocalUsers.lastActivityDays.value, 90u);
    EXPECT_EQ(Utf8(g.serviceAccountName.value), "svc");

    const auto& w = own.passwordPolicySettings;
    EXPECT_TRUE(w.enableSingleSignOn.value);
    EXPECT_TRUE(w.checkComplexity.value);
    EXPECT_TRUE(w.forceUseDigits.value);
    EXPECT_FALSE(w.forceUseCapitalSymbols.value);
    EXPECT_FALSE(w.askActiveUserToChangeDefaultPassword.value);
    EXPECT_TRUE(w.autoWrapSingleSignOn.value);
    EXPECT_EQ(w.minimumLength.value, 8u);
    EXPECT_EQ(w.forceChangePasswordAfterDays.value, 90u);
    EXPECT_EQ(w.maximumInputAttempts.value, 5u);
    // The policy is an embedded record that carries one pair of flags as a whole, which is why two
    // unrelated fields of it both read kBoth.
    EXPECT_EQ(FlagsOf(w.maximumInputAttempts), kBoth);
    EXPECT_EQ(FlagsOf(w.enableSingleSignOn), kBoth);

    const auto& b = s.bitlockerFixedDisksSettings;
    EXPECT_EQ(U(b.encryptionMode), 1u);
    // One stored number supplies both of these values: the record holds 2, which reads as mode 0
    // with the password failover on.
    EXPECT_EQ(U(b.authenticationMode), 0u);
    EXPECT_TRUE(b.allowPasswordFailover.value);
    EXPECT_TRUE(b.usePin.value);
    EXPECT_EQ(FlagsOf(b.usePin), kLocked);
    EXPECT_TRUE(b.allowEnhancedPin.value);
    EXPECT_FALSE(b.allowInputProtectorsOnSlates.value);
    EXPECT_TRUE(b.useHardwareEncryption.value);
    EXPECT_EQ(b.minimumPinLength.value, 6u);
    EXPECT_EQ(b.minimumPasswordLength.value, 10u);
    EXPECT_TRUE(b.autoRenewPassword.value);
    EXPECT_EQ(b.autoRenewPasswordDays.value, 14u);
    EXPECT_FALSE(b.autoRenewRecovery.value);
    EXPECT_EQ(b.autoRenewRecoveryDays.value, 28u);

    const auto& r = s.tervaluneFdeRemovableDisksSettings;
    EXPECT_EQ(U(r.encryptionMode), 2u);
    EXPECT_TRUE(r.enableDelayedRecoveryDelivering.value);
    EXPECT_FALSE(r.encryptOnlyUsedSpace.value);
    ASSERT_EQ(r.specificRules.value.size(), 1u);
    const de::RemovableDiskEncryptionRule& rule = r.specificRules.value[0];
    EXPECT_EQ(Utf8(rule.deviceId), "USB-42");
    EXPECT_EQ(Utf8(rule.deviceName), "Backup disk");
    EXPECT_EQ(rule.deviceIdType, 1u);
    EXPECT_EQ(rule.encryptionMode, 1u);
    EXPECT_TRUE(rule.encryptOnlyUsedSpace);
    // A read that succeeds must leave no failure report behind.
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(DiskEncryptionTest, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
    // A round trip would also pass if reading and writing were wrong in the same way, so two
    // stored numbers are pinned as well.
    EXPECT_EQ(Stored().m_systemFixedDisks.m_nAuthenticationMode, 2u);
    EXPECT_EQ(Stored().m_fixedDisks.m_nEncryptionMode, 2u);
}

TEST_F(DiskEncryptionTest, AuthenticationModesAndThePasswordFailover) {
    const struct {
        std::uint32_t mode;
        bool failover;
        std::uint32_t stored;
    } cases[] = {{0, true, 2}, {0, false, 0}, {1, true, 1}, {1, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.failover);
        Settings s = Read<Converter>();
        // The braces hold value, mandatory, locked. The mode is mandatory and the failover locked,
        // so kMandatory on the stored number shows whose flags were taken.
        s.bitlockerFixedDisksSettings.authenticationMode = {de::AuthenticationMode{c.mode}, true, false};
        s.bitlockerFixedDisksSettings.allowPasswordFailover = {c.failover, false, true};
        Apply<Converter>(s);
        const cBitLockerFixedDisksSettings& b = Stored().m_systemFixedDisks;
        EXPECT_EQ(b.m_nAuthenticationMode, c.stored);
        EXPECT_EQ(FlagsOf(b, b.m_nAuthenticationMode), kMandatory);  // the failover's flags are not written
    }
}

TEST_F(DiskEncryptionTest, InclusionSwitchesWriteExactlyTheirBitsWithTheFirstSwitchsFlags) {
    Settings s = Read<Converter>();
    auto& g = s.tervaluneFdeFixedDisksSettings.accountsGenerationSettings;
    // The three switches behind 0x45 go off and two others go on, leaving 0x12. The flags differ
    // between switches on purpose: allLocalProfiles is locked only and includeHostManager is both,
    // yet the stored number ends up kLocked because the first switch decides.
    g.allLocalProfiles.include = {false, false, true};
    g.allLocalUsers.include = {false, true, true};
    g.includeServiceAccount.value = false;
    g.includeHostManager = {true, true, true};
    g.domainLocalProfiles.include.value = true;
    Apply<Converter>(s);
    const cFdeAccountsGeneration& a = Stored().m_accounts;
    EXPECT_EQ(a.m_nInclusion, 0x12u);
    EXPECT_EQ(FlagsOf(a, a.m_nInclusion), kLocked);
}

TEST_F(DiskEncryptionTest, ALockedSingleSignOnLocksThePolicyAndPolicyBitsFollowTheirSwitches) {
    Settings s = Read<Converter>();
    auto& w = s.tervaluneFdeFixedDisksSettings.passwordPolicySettings;
    // Single sign-on is locked but switched off, so its lock has to reach the policy even though
    // its value is false. The mandatory flag on minimumLength is dropped, while its value 12 is
    // still written.
    w.enableSingleSignOn = {false, false, true};
    w.minimumLength = {12, true, false};
    w.askActiveUserToChangeDefaultPassword.value = true;
    w.limitInputAttempts.value = true;
    w.checkComplexity.value = false;
    Apply<Converter>(s);
    const cFdePasswordPolicy& p = Stored().m_passwordPolicy;
    // The exact match on 0xc4 also shows that switches turned off leave no bit behind.
    EXPECT_EQ(p.m_nPolicy, 0x80u | 0x40u | 0x4u);
    EXPECT_EQ(p.m_nMinimumLength, 12u);
    EXPECT_EQ(FlagsOf(Stored(), p), kLocked);
    const auto back = Read<Converter>().tervaluneFdeFixedDisksSettings.passwordPolicySettings;
    // After a round trip these fields report the lock of the whole policy, including
    // minimumLength, which was applied as mandatory and not locked.
    for (const FieldFlags f : {FlagsOf(back.enableSingleSignOn), FlagsOf(back.minimumLength),
                               FlagsOf(back.maximumInputAttempts), FlagsOf(back.forceChange)})
        EXPECT_EQ(f, kLocked);
}

TEST_F(DiskEncryptionTest, ListsAreReplacedWholeAndWrittenAsTheProductKeepsThem) {
    Settings s = Read<Converter>();
    auto& own = s.tervaluneFdeFixedDisksSettings;
    own.exclusions.value.clear();
    own.exclusions.value.push_back(de::FixedDiskDescriptor{Text16("ABC")});
    auto& rules = s.tervaluneFdeRemovableDisksSettings.specificRules;
    // Compatible 0 is stored as device id type 1 and as encryption mode 2, so neither zero is
    // copied through as it is.
    rules.value[0].deviceIdType = 0;
    rules.value[0].encryptionMode = 0;
    Apply<Converter>(s);
    const cFdeFixedDisksSettings& f = Stored().m_fixedDisks;
    ASSERT_EQ(f.m_vecExclusions.size(), 1u);
    EXPECT_EQ(Text(f.m_vecExclusions[0].m_strSerialId), "ABC");
    EXPECT_EQ(Text(f.m_vecExclusions[0].m_strText32), "");
    // This reference points into the list, so it must not be used after the second apply replaces
    // the entries. The checks after that apply fetch the list again.
    const cFdeRemovableDiskRule& rule = Stored().m_removableDisks.m_vecRules[0];
    EXPECT_EQ(rule.m_nDeviceIdType, 1u);
    EXPECT_EQ(rule.m_nEncryptionMode, 2u);
    EXPECT_EQ(rule.m_nValue56, 255u);
    EXPECT_EQ(Utf8(Read<Converter>().tervaluneFdeFixedDisksSettings.exclusions.value[0].serialId), "ABC");

    // The list is emptied but made mandatory: flags belong to the list itself and are written even
    // when it has no entries.
    rules.value.clear();
    rules.mandatory = true;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_removableDisks.m_vecRules.size(), 0u);
    EXPECT_EQ(FlagsOf(Stored().m_removableDisks, Stored().m_removableDisks.m_vecRules), kMandatory);
}

TEST_F(DiskEncryptionTest, ValuesOutsideTheirTablesFail) {
    // Stored device id types start at 1, so 0 has no compatible value. Each bad number is put back
    // to a good one before the next is set, otherwise a later check could fail for an earlier
    // reason.
    Stored().m_removableDisks.m_vecRules[0].m_nDeviceIdType = 0;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
    Stored().m_removableDisks.m_vecRules[0].m_nDeviceIdType = 1;
    Stored().m_systemFixedDisks.m_nAuthenticationMode = 3;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
    Stored().m_systemFixedDisks.m_nAuthenticationMode = 1;
    Stored().m_nFixedDisksTechnology = 3;
    EXPECT_TRUE(FailsCheck([&] { Read<Converter>(); }));
    Stored().m_nFixedDisksTechnology = 0;

    // This read has to succeed, which confirms that the earlier bad values were all restored
    // before the apply direction is tried.
    Settings s = Read<Converter>();
    s.tervaluneFdeFixedDisksSettings.encryptionMode.value = de::EncryptionMode{3};
    EXPECT_TRUE(ApplyFails<Converter>(s));
    // The rejected mode must leave the stored one at its filled value of 2.
    EXPECT_EQ(Stored().m_fixedDisks.m_nEncryptionMode, 2u);
}

TEST_F(DiskEncryptionTest, AMissingRecordFailsAndTheProfileIsDeclaredWithFlagZero) {
    // With no record behind the profile the converter's own check has to fail, and the file name
    // shows that it was raised there and not deeper down.
    DataOf("DiskEncryption").m_settings.reset();
    const auto read = threat_test::CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "disk_encryption_settings_converter");
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
    const auto profiles = Converter::GetDependentProfiles();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(std::string(profiles[0].name.data(), profiles[0].name.size()), "DiskEncryption");
    EXPECT_FALSE(profiles[0].required);
}

}  // namespace
}  // namespace encryption_test
