// Password protection and the master passwords of the application settings: the area bits, the
// hash and salt only while the protection is on, the principals and the master-password times.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app_settings_fixture.h"
#include "converters/app/application_settings/password_area.h"
#include "threat_check_failure.h"
#include "zul/exceptions.h"

namespace threat_test {
namespace {

using pex::app_settings::ToCompatibleTime;

// Each test starts from one default "Product" record, edits it in place through Product() or
// Protection(), then calls ReadSettings() and compares the result. The next ReadSettings() sees
// later edits, so a test may change the record and read again.
class AppSettingsPasswordTest : public AppSettingsTest {
protected:
    AppSettingsPasswordTest() { AddProduct(ProductSettings{}); }
    ProductSettings& Product() { return *SettingsOf<ProductSettings>("Product"); }
    ProductPasswordProtection& Protection() { return Product().m_passwordProtection; }

    // A failed ASSERT_EQ leaves this helper but not the calling test, which would go on with a
    // shorter list.
    void AddAcl(const char* sid, std::uint32_t mask) {
        ProductAclEntry entry;
        SetText(entry.m_sid, sid);
        entry.m_areaMask = mask;
        ASSERT_EQ(Protection().m_acl.push_back(entry), tessel::errOK);
    }
};

TEST_F(AppSettingsPasswordTest, TheHashAndSaltAreReadOnlyWhileTheProtectionIsExactlyOn) {
    SetText(Protection().m_login, "admin");
    SetText(Protection().m_passwordHash, "c2rjUwT8ACtyk9h=");
    SetText(Protection().m_passwordSalt, "c2FsdA==");
    // The flags are set on the protection as a member of the product record, so the fields read
    // from it share them. The two arguments are mandatory, then locked: true, false reads back as
    // kMandatory.
    Mark(Product(), Protection(), true, false);
    // The value 2 is the telling case: it is not zero, yet it must not count as on. A plain test
    // for non-zero would hand out the hash and salt here.
    for (const auto& [onOff, readsHash] : {std::pair{1u, true}, {2u, false}, {0u, false}}) {
        SCOPED_TRACE(onOff);
        Protection().m_enabled = onOff;
        const Settings s = ReadSettings();
        const auto& p = s.passwordProtection;
        EXPECT_EQ(Utf8(p.login.value), "admin");
        EXPECT_EQ(Utf8(p.passwordHash.value), readsHash ? "c2rjUwT8ACtyk9h=" : "");
        EXPECT_EQ(Utf8(p.passwordSalt.value), readsHash ? "c2FsdA==" : "");
        // An empty text keeps its flags, so the reader of the settings still learns that the
        // member is mandatory.
        EXPECT_EQ(FlagsOf(p.passwordHash), kMandatory);
        EXPECT_EQ(FlagsOf(p.login), kMandatory);
    }
}

TEST_F(AppSettingsPasswordTest, TheAreaMaskSetsItsAreasWithTheMembersFlagsAndLeavesRemoteConnection) {
    // 0x80000021 has bits 0, 5 and 31 set: three bits for the three areas expected on below, the
    // top bit of the 32-bit mask among them.
    Protection().m_areaMask = 0x80000021u;
    Mark(Product(), Protection(), false, true);
    Settings s = ReadSettings();
    const auto& a = s.passwordProtection.areas;
    EXPECT_TRUE(a.saveSettings.value);
    EXPECT_TRUE(a.exitPolicy.value);
    EXPECT_TRUE(a.changeZRAdmin.value);
    for (const auto* off : {&a.exitApplication, &a.stopProtection, &a.stopControl, &a.uninstall, &a.startFDERecovery,
                            &a.openReports, &a.restoreFromBackup, &a.manageBackup, &a.manageParentControl,
                            &a.exportSettings})
        EXPECT_FALSE(off->value);
    EXPECT_EQ(FlagsOf(a.restoreFromBackup), kLocked);
    // The mask conversion passes this area by: it keeps its default of true and has no flags,
    // although the member was marked locked.
    EXPECT_TRUE(a.remoteConnection.value);
    EXPECT_EQ(FlagsOf(a.remoteConnection), kNone);

    // A bit the table does not name turns nothing on, not even an area whose default is on.
    Protection().m_areaMask = 0x40u;
    s = ReadSettings();
    EXPECT_FALSE(s.passwordProtection.areas.exitPolicy.value);
    EXPECT_FALSE(s.passwordProtection.areas.saveSettings.value);
    EXPECT_TRUE(s.passwordProtection.areas.remoteConnection.value);
}

TEST_F(AppSettingsPasswordTest, PrincipalsAndCustomProtectionsKeepTheirOrderAndMasks) {
    AddAcl("S-1-5-32-544", 0x800u);
    AddAcl("S-1-5-18", 0x1u);
    ProductCustomProtection custom;
    SetText(custom.m_login, "operator");
    SetText(custom.m_passwordHash, "aGFzaA==");
    SetText(custom.m_passwordSalt, "c2FsdDI=");
    custom.m_areaMask = 0x2000u;
    ASSERT_EQ(Protection().m_customProtection.push_back(custom), tessel::errOK);
    Protection().m_expiredPasswordKeepPeriod = 7;
    Mark(Product(), Protection(), true, true);
    const Settings s = ReadSettings();
    const auto& p = s.passwordProtection;
    ASSERT_EQ(p.acl.value.size(), 2u);
    const auto& first = p.acl.value[0];
    // A binary SID takes 8 bytes plus 4 for each sub-authority. S-1-5-32-544 has two, which gives
    // 16, and S-1-5-18 has one, which gives 12, so the sizes also prove the order.
    EXPECT_EQ(first.principal.sid.size(), 16u);
    EXPECT_TRUE(first.allowedAreas.startFDERecovery);
    EXPECT_FALSE(first.allowedAreas.remoteConnection);
    EXPECT_FALSE(first.allowedAreas.saveSettings);
    EXPECT_EQ(p.acl.value[1].principal.sid.size(), 12u);
    EXPECT_TRUE(p.acl.value[1].allowedAreas.saveSettings);
    EXPECT_EQ(FlagsOf(p.acl), kBoth);
    ASSERT_EQ(p.customProtection.value.size(), 1u);
    EXPECT_EQ(Utf8(p.customProtection.value[0].login), "operator");
    EXPECT_EQ(Utf8(p.customProtection.value[0].passwordHash), "aGFzaA==");
    EXPECT_EQ(Utf8(p.customProtection.value[0].passwordSalt), "c2FsdDI=");
    EXPECT_TRUE(p.customProtection.value[0].allowedAreas.restoreFromBackup);
    EXPECT_EQ(static_cast<std::uint32_t>(p.howLongStoreExpiredPassword.value), 7u);
    EXPECT_EQ(FlagsOf(p.howLongStoreExpiredPassword), kBoth);
}

TEST_F(AppSettingsPasswordTest, AnEmptyAccessListStillCarriesTheMembersFlags) {
    Mark(Product(), Protection(), false, true);
    const Settings s = ReadSettings();
    EXPECT_TRUE(s.passwordProtection.acl.value.empty());
    EXPECT_EQ(FlagsOf(s.passwordProtection.acl), kLocked);
}

TEST_F(AppSettingsPasswordTest, ASidThatIsNoSidEndsTheRead) {
    // The first SID is valid, so the failure comes from the second entry: one bad SID fails the
    // whole read instead of being skipped.
    AddAcl("S-1-5-32-544", 0);
    AddAcl("not a sid", 0);
    EXPECT_THROW(ReadSettings(), zul::CheckResultFailedException);
}

TEST_F(AppSettingsPasswordTest, MasterPasswordTimesMoveToTheCompatibleEpoch) {
    struct Row {
        std::uint64_t product, compatible;
    };
    // The end values 0 and ~0 pass unchanged. A time in between loses 5049112320000000000 and is
    // divided by 10, so 1234567890 past that point gives 123456789. An earlier time gives 0, where
    // a bare unsigned subtraction would wrap to a huge value.
    for (const Row& row : {Row{0, 0}, Row{~0ull, ~0ull}, Row{5049112320000000000ull, 0},
                           Row{5049112320000000000ull + 1234567890ull, 123456789ull},
                           Row{5049112320000000000ull - 10, 0}}) {
        SCOPED_TRACE(row.product);
        EXPECT_EQ(ToCompatibleTime(row.product), row.compatible);
    }

    ProductMasterPassword master;
    master.m_creationTime = 5049112320000000000ull;
    master.m_expirationTime = ~0ull;
    master.m_areaMask = 0x4u;
    SetText(master.m_passwordHash, "bWFzdGVy");
    master.m_status = 3;
    ASSERT_EQ(Product().m_masterPasswords.push_back(master), tessel::errOK);
    Mark(Product(), Product().m_masterPasswords, true, false);
    const Settings s = ReadSettings();
    ASSERT_EQ(s.masterPasswords.value.size(), 1u);
    const auto& m = s.masterPasswords.value[0];
    EXPECT_EQ(m.passwordCreationDate.value(), 0u);
    EXPECT_EQ(m.passwordExpirationDate.value(), ~0ull);
    EXPECT_TRUE(m.allowedAreas.uninstall);
    EXPECT_EQ(Utf8(m.passwordHash), "bWFzdGVy");
    EXPECT_EQ(m.status, 3u);
    EXPECT_EQ(FlagsOf(s.masterPasswords), kMandatory);

    // Status 3 was accepted above. Changing the stored entry in place makes the second read differ
    // from the first in this one value.
    Product().m_masterPasswords.begin()->m_status = 4;
    const CheckFailure failure = CheckFailureOf([&] { ReadSettings(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.message.find("Unsupported value \"4\""), std::string::npos) << failure.message;
}

}  // namespace
}  // namespace threat_test
