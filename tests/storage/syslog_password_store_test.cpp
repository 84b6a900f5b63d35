// The syslog client password through the profile store: a save that cannot rebuild the stored
// form from the host form keeps the stored form the record was loaded with, whichever profile
// holds the record and whether or not the load gave it a host form.
#include <gtest/gtest.h>

#include "storage_fixture.h"

namespace storage_test {
namespace {

namespace cu = product::cryptoutils;

class SyslogStoreTest : public StorageTest {
protected:
    // A syslog record with the password in its stored form and, when asked, in the host's form.
    ProductSyslogReportingSettings Record(const std::string& stored, const char* hostPlain) {
        ProductSyslogReportingSettings syslog;
        Set(syslog.clientPKSPasswordTesvaOriginal, stored.c_str());
        Set(syslog.m_primaryServer, "logs.example");
        if (hostPlain) {
            cStringObj plain;
            Set(plain, hostPlain);
            EXPECT_EQ(cu::EncryptSensitiveString(plain, locator.get(), syslog.clientPKSPasswordEncrypted), 0);
        }
        return syslog;
    }
    void AddPolicy(const char* name, const char* type, const ProductSyslogReportingSettings& syslog) {
        cTmRecordNode node;
        ASSERT_EQ(node.m_componentType.assign(type, tessel::cCP_ANSI), tessel::errOK);
        ASSERT_EQ(node.m_name.assign(name, tessel::cCP_ANSI), tessel::errOK);
        ASSERT_EQ(node.m_data.m_settings.assign(*syslog.object()), tessel::errOK);
        ASSERT_EQ(tm.SetPolicy(type, node), tessel::errOK);
    }
    // The record as the save left it: the profile "Syslog", or the policy of its type "syslog".
    const ProductSyslogReportingSettings* Written(SettingsType type) {
        if (type != SettingsType::Policy) return SettingsOf<ProductSyslogReportingSettings>("Syslog");
        const cTmRecordNode* policy = tm.Policy("syslog");
        return policy ? tessel::RecordCast<ProductSyslogReportingSettings>(policy->m_data.settings()) : nullptr;
    }
    static ProductSyslogReportingSettings& Of(cTmProfile& p) {
        return *tessel::RecordCast<ProductSyslogReportingSettings>(p.m_data.settings());
    }
};

// Loaded, touched and saved: the host's data encryptor refuses once while the save rebuilds the
// stored form, or the record never had a host form. Either way nobody changed the password.
struct UnchangedCase {
    const char* name;
    SettingsType type;
    const char* hostPlain;  // the host form the stored record holds; none when null
    bool failHostDecryptOnSave;
    std::uint32_t encryptFailures;  // counted by the save
    bool sameStoredText;  // false where the load gave a host form that the save protects anew
};

class UnchangedSyslogPasswordTest : public SyslogStoreTest, public ::testing::WithParamInterface<UnchangedCase> {};

TEST_P(UnchangedSyslogPasswordTest, KeepsItsStoredFormWhenTheSaveCannotRebuildIt) {
    const UnchangedCase& c = GetParam();
    const std::string stored = Protect("syslog secret");
    const ProductSyslogReportingSettings record = Record(stored, c.hostPlain);
    // Not the "Product" profile: the walk reaches the record wherever it is.
    AddProfile("Syslog", "syslog", record.object());
    if (c.type == SettingsType::Policy) {
        AddProfile("Protection", "container", nullptr);  // a policy save brings the containers into line
        AddPolicy("Syslog", "syslog", record);
    }
    {
        auto store = MakeStore(c.type, Allowed({{"Syslog", "syslog"}}), 0);
        cTmProfile& profile = (*store)[S8("Syslog")];
        Of(profile).m_primaryPort = 6514;  // another change, the password untouched
        dataEncryptor->FailDecrypt(c.failHostDecryptOnSave ? 0x80000046 : 0);
        store->SaveChanges();
        dataEncryptor->FailDecrypt(0);
    }
    const ProductSyslogReportingSettings* written = Written(c.type);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->m_primaryPort, 6514u);
    if (c.sameStoredText) {
        EXPECT_EQ(Text(written->clientPKSPasswordTesvaOriginal), stored);
    }
    EXPECT_EQ(Unprotect(Text(written->clientPKSPasswordTesvaOriginal)), "syslog secret");
    EXPECT_EQ(Count("EncryptSensitiveDataFailCount"), c.encryptFailures);
    EXPECT_EQ(TraceCount("DecryptSensitiveString is failed, result: "), c.encryptFailures);
    EXPECT_FALSE(persistent->Has("DecryptSensitiveDataFailCount"));
    EXPECT_FALSE(TraceMentions("syslog secret"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnchangedSyslogPasswordTest,
    ::testing::Values(UnchangedCase{"LocalHostDecryptionFails", SettingsType::Local, "syslog secret", true, 1, true},
                      UnchangedCase{"LocalNoHostForm", SettingsType::Local, nullptr, false, 0, true},
                      UnchangedCase{"PolicyHostDecryptionFails", SettingsType::Policy, "syslog secret", true, 1, true},
                      UnchangedCase{"PolicyNoHostForm", SettingsType::Policy, nullptr, false, 0, false}),
    [](const ::testing::TestParamInfo<UnchangedCase>& info) { return std::string(info.param.name); });

// The mend keeps only what was stored: a new password still replaces it, a cleared one is
// cleared, and plaintext that cannot be protected is not written.
TEST_F(SyslogStoreTest, ChangedPasswordsAreStillSavedAndPlaintextNeverIs) {
    const std::string stored = Protect("old secret");
    AddProfile("Syslog", "syslog", Record(stored, "old secret").object());
    {
        auto store = MakeStore(SettingsType::Local, Allowed({{"Syslog", "syslog"}}));
        cTmProfile& profile = (*store)[S8("Syslog")];
        cStringObj fresh;
        Set(fresh, "new secret");
        ASSERT_EQ(cu::EncryptSensitiveString(fresh, locator.get(), Of(profile).clientPKSPasswordEncrypted), 0);
        store->SaveChanges();
    }
    EXPECT_EQ(Unprotect(Text(Written(SettingsType::Local)->clientPKSPasswordTesvaOriginal)),
              "new secret");

    // A password cleared in the host form is cleared, also where the load gave no host form.
    ASSERT_EQ(tessel.SetSettings("Syslog", *Record(stored, "old secret").object()), 0u);
    {
        auto store = MakeStore(SettingsType::Local, Allowed({{"Syslog", "syslog"}}));
        cTmProfile& profile = (*store)[S8("Syslog")];
        Of(profile).clientPKSPasswordEncrypted = zul::blob_t();
        store->SaveChanges();
    }
    EXPECT_TRUE(Written(SettingsType::Local)->clientPKSPasswordTesvaOriginal.empty());

    // A record holding plaintext where the stored form belongs, saved while it cannot be
    // protected: the field is emptied rather than written in the clear.
    ASSERT_EQ(tessel.SetSettings("Syslog", *Record("plain words", nullptr).object()), 0u);
    encryptor->FailEncrypt(0x80000046);
    {
        auto store = MakeStore(SettingsType::Local, Allowed({{"Syslog", "syslog"}}));
        (*store)[S8("Syslog")];
        dataEncryptor->FailDecrypt(0x80000046);
        store->SaveChanges();
        dataEncryptor->FailDecrypt(0);
    }
    encryptor->FailEncrypt(0);
    EXPECT_TRUE(Written(SettingsType::Local)->clientPKSPasswordTesvaOriginal.empty());
    EXPECT_FALSE(TraceMentions("plain words"));
    EXPECT_FALSE(TraceMentions("secret"));
}

}  // namespace
}  // namespace storage_test
