// Spot checks of the encryption structures: the two settings roots that the library describes
// itself are all zero at every depth, an account command copies deeply, and the task roots are
// left to the host.
#include <set>

#include "schema_spot_checks.h"

namespace {

namespace fe = pex_settings_compatibility::FileEncryption;
namespace de = pex_settings_compatibility::DiskEncryption;
namespace fa = pex_settings_compatibility::FdeAccountsTask;
namespace bp = pex_settings_compatibility::BitlockerProtection;
using spot::Built;
using spot::Text;

// Walks the leaves of a described structure and reports every byte that is not zero, except the
// inline-buffer pointer of an empty string and its capacity, which an empty string must have.
void ExpectAllZero(const zul::StructDescriptor& d, const unsigned char* object, const std::string& path) {
    for (const zul::FieldDescriptor* f = d.fields; !f->IsEnd(); ++f) {
        const std::string here = path + "." + (f->name ? f->name : "<base>");
        const unsigned char* at = object + f->offset;
        if (const zul::TypeExtension* ext = f->typeExtension()) {
            ASSERT_NE(*ext->slot, nullptr) << here;
            ExpectAllZero(**ext->slot, at, here);
            continue;
        }
        if (f->flags & zul::field_flags::Container) {
            for (int i = 0; i < 32; ++i) EXPECT_EQ(at[i], 0) << here << " byte " << i;
        } else if (f->type == zul::field_type::String16 || f->type == zul::field_type::String8) {
            const auto* s = reinterpret_cast<const zul::string16_t*>(at);
            EXPECT_EQ(s->size(), 0u) << here;
        } else {
            for (std::uint64_t i = 0; i < f->size; ++i) EXPECT_EQ(at[i], 0) << here << " byte " << i;
        }
    }
}

TEST(EncryptionSchema, DescribedSettingsRootsHoldOnlyZeroFalseAndEmpty) {
    Built<fe::Settings> file;
    ExpectAllZero(spot::DescriptorOf<fe::Settings>(), reinterpret_cast<const unsigned char*>(&*file), "FileEncryption");
    Built<de::Settings> disk;
    ExpectAllZero(spot::DescriptorOf<de::Settings>(), reinterpret_cast<const unsigned char*>(&*disk), "DiskEncryption");

    // The two roots are described and registered by the library itself.
    EXPECT_FALSE(spot::psc::SchemaTraits<fe::Settings>::kHostRoot);
    EXPECT_FALSE(spot::psc::SchemaTraits<de::Settings>::kHostRoot);
    EXPECT_EQ(spot::psc::SchemaTraits<fe::Settings>::kSerid, 0x7ac1dbaau);
    EXPECT_EQ(spot::psc::SchemaTraits<de::Settings>::kSerid, 0x895edee6u);
    EXPECT_STREQ(spot::DescriptorOf<de::Settings>().name, "pex_settings_compatibility__DiskEncryption__Settings");
}

TEST(EncryptionSchema, DefaultAccountCommandIsEmptyThroughout) {
    Built<fa::AccountCommand> command;
    const fa::FdeAccount& a = command->account;
    EXPECT_TRUE(a.winLogonName.empty());
    EXPECT_TRUE(a.encryptedPassword.empty());
    EXPECT_TRUE(a.credentials.login.empty());
    EXPECT_TRUE(a.credentials.password.empty());
    EXPECT_TRUE(a.credentials.sid.empty());
    EXPECT_TRUE(a.credentials.certificate.empty());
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
    for (int i = 0; i < 1000; ++i) source.account.credentials.certificate.push_back(static_cast<unsigned char>(i * 7));
    source.account.credentials.login = zul::string16_t(u"fde-user");
    source.account.encryptedPassword = spot::Bytes({0xde, 0xad});
    source.account.createdTime.low = 0x89abcdef;
    source.account.createdTime.high = 0x01d00000;
    source.operation = 2;

    Built<fa::AccountCommand> copy(source);
    const zul::blob_t& cert = copy->account.credentials.certificate;
    ASSERT_EQ(cert.size(), 1000u);
    EXPECT_NE(cert.data(), source.account.credentials.certificate.data());
    EXPECT_EQ(spot::Elements(cert), spot::Elements(source.account.credentials.certificate));
    EXPECT_EQ(Text(copy->account.credentials.login), u"fde-user");
    EXPECT_EQ(copy->account.createdTime, source.account.createdTime);
    EXPECT_EQ(copy->operation, 2u);

    source.account.credentials.certificate[500] ^= 0xff;
    EXPECT_EQ(cert[500], static_cast<unsigned char>(500 * 7));
}

TEST(EncryptionSchema, TaskRootsComeFromTheHost) {
    EXPECT_TRUE(spot::psc::SchemaTraits<fa::Settings>::kHostRoot);
    EXPECT_TRUE(spot::psc::SchemaTraits<bp::Settings>::kHostRoot);
    EXPECT_EQ(spot::psc::SchemaTraits<bp::Settings>::kSerid, 0x57ca5a03u);
    EXPECT_EQ(spot::Keys(spot::DescriptorOf<bp::Settings>()),
              (std::vector<std::string>{"mode", "rebootCount", "disableProtectionUntil", "disableProtectionUntilTime"}));
    // One root layout for both account tasks.
    EXPECT_EQ(spot::Keys(spot::DescriptorOf<fa::Settings>()), (std::vector<std::string>{"accountCommands"}));
}

}  // namespace
