// Spot checks of the encryption structures: the two settings roots that the library describes
// itself are all zero at every depth, an account command copies deeply, and the task roots are
// left to the host.
#include <set>

#include "schema/gen/schema/encryption.h"
#include "schema_test_support.h"

namespace {

namespace fe = pex_settings_compatibility::FileEncryption;
namespace de = pex_settings_compatibility::DiskEncryption;
namespace fa = pex_settings_compatibility::FdeAccountsTask;
namespace bp = pex_settings_compatibility::BitlockerProtection;
using schema_test::Constructed;
using schema_test::Text;

// The empty list passed to each check means no field is expected to differ from zero. A field
// given a non-zero default later must be listed there by name and value, or this test fails.
TEST(EncryptionSchema, DescribedSettingsRootsHoldOnlyZeroFalseAndEmpty) {
    // Every leaf at every depth, both flags of every PolicyValue included.
    schema_test::ExpectDefaults<fe::Settings>({});
    schema_test::ExpectDefaults<de::Settings>({});

    // The two roots are described and registered by the library itself.
    EXPECT_FALSE(schema_test::psc::SchemaTraits<fe::Settings>::kHostRoot);
    EXPECT_FALSE(schema_test::psc::SchemaTraits<de::Settings>::kHostRoot);
    // The ids are spelled out as literals instead of being read from the generated header, so a
    // regenerated schema that changes one is caught here.
    EXPECT_EQ(schema_test::psc::SchemaTraits<fe::Settings>::kSerid, 0x7ac1dbaau);
    EXPECT_EQ(schema_test::psc::SchemaTraits<de::Settings>::kSerid, 0x895edee6u);
    EXPECT_STREQ(schema_test::DescriptorOf<de::Settings>().name, "pex_settings_compatibility__DiskEncryption__Settings");
}

TEST(EncryptionSchema, DefaultAccountCommandIsEmptyThroughout) {
    Constructed<fa::AccountCommand> command;
    const fa::FdeAccount& a = command->account;
    EXPECT_TRUE(a.winLogonName.empty());
    EXPECT_TRUE(a.encryptedPassword.empty());
    EXPECT_TRUE(a.credentials.login.empty());
    EXPECT_TRUE(a.credentials.password.empty());
    EXPECT_TRUE(a.credentials.sid.empty());
    EXPECT_TRUE(a.credentials.certificate.empty());
    // The times are compared through value(), so the low and high halves must both be zero.
    EXPECT_EQ(a.createdTime.value(), 0u);
    EXPECT_EQ(a.passwordChangedTime.value(), 0u);
    for (bool b : {a.policy.accountDisabled, a.policy.loginByPasswordAllowed, a.policy.loginByCertificateAllowed,
                   a.policy.shouldChangePassword})
        EXPECT_FALSE(b);
    const fa::ReplaceOptions& r = command->replaceOptions;
    for (bool b : {r.replaceName, r.replaceLoginByPasswordAllowed, r.replacePassword, r.replaceShouldChangePassword,
                   r.replaceLoginByCertificateAllowed, r.replaceCertificate, r.replaceDescription,
                   r.replaceAccountDisabled})
        EXPECT_FALSE(b);
    EXPECT_EQ(command->operation, 0u);
    EXPECT_FALSE(command->replaceExistingAccount);
}

TEST(EncryptionSchema, CopiedAccountCommandOwnsItsCertificate) {
    fa::AccountCommand source{};
    // The cast keeps the low byte of i * 7. Because 7 is odd, the pattern repeats only after 256
    // elements (index 37 gives 259, stored as 3), so a copy that shifts or repeats a short run of
    // bytes differs from the source.
    for (int i = 0; i < 1000; ++i) source.account.credentials.certificate.push_back(static_cast<unsigned char>(i * 7));
    source.account.credentials.login = zul::string16_t(u"fde-user");
    source.account.encryptedPassword = schema_test::Bytes({0xde, 0xad});
    // The two halves are non-zero and unlike each other, so a copy that loses or swaps one no
    // longer equals the source.
    source.account.createdTime.low = 0x89abcdef;
    source.account.createdTime.high = 0x01d00000;
    source.operation = 2;

    Constructed<fa::AccountCommand> copy(source);
    // This is a reference into the copy, not a snapshot, so the last check reads the copy's live
    // buffer after the source has changed.
    const zul::blob_t& cert = copy->account.credentials.certificate;
    // A fatal check, because element 500 is read further down.
    ASSERT_EQ(cert.size(), 1000u);
    EXPECT_NE(cert.data(), source.account.credentials.certificate.data());
    EXPECT_EQ(schema_test::Elements(cert), schema_test::Elements(source.account.credentials.certificate));
    EXPECT_EQ(Text(copy->account.credentials.login), u"fde-user");
    EXPECT_EQ(copy->account.createdTime, source.account.createdTime);
    EXPECT_EQ(copy->operation, 2u);

    // 500 * 7 is 3500, stored as 0xac; the flip turns the source byte into 0x53. The copy must
    // still hold 0xac, which it would not if the two shared a buffer.
    source.account.credentials.certificate[500] ^= 0xff;
    EXPECT_EQ(cert[500], static_cast<unsigned char>(500 * 7));
}

TEST(EncryptionSchema, TaskRootsComeFromTheHost) {
    EXPECT_TRUE(schema_test::psc::SchemaTraits<fa::Settings>::kHostRoot);
    EXPECT_TRUE(schema_test::psc::SchemaTraits<bp::Settings>::kHostRoot);
    EXPECT_EQ(schema_test::psc::SchemaTraits<bp::Settings>::kSerid, 0x57ca5a03u);
    // The key lists are compared as vectors, so a reordered field fails just as a missing or extra
    // one does.
    EXPECT_EQ(schema_test::Keys(schema_test::DescriptorOf<bp::Settings>()),
              (std::vector<std::string>{"mode", "rebootCount", "disableProtectionUntil", "disableProtectionUntilTime"}));
    // One root layout for both account tasks.
    EXPECT_EQ(schema_test::Keys(schema_test::DescriptorOf<fa::Settings>()), (std::vector<std::string>{"accountCommands"}));
}

}  // namespace
