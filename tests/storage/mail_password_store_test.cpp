// The e-mail notification password of the "Product" profile through the profile store, on every
// settings type: stored in the UI data protection's form (TransformString), which the product
// reads; a stored text in that form, in the settings-string encryptor's form of an earlier
// version, or in clear reads as its password, and the next save stores it in the UI's form; a
// protected text this host cannot open reads as empty and an unchanged save writes it back as
// stored. The UI sees the password protected for it and hands it back so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage_fixture.h"
#include "zul/text/base64.h"

namespace storage_test {
namespace {

namespace cu = product::cryptoutils;
using pex_settings_compatibility::SettingsTypeName;

constexpr SettingsType kTypes[] = {SettingsType::Local, SettingsType::WebApi, SettingsType::Console, SettingsType::UI};

class MailPasswordTest : public StorageTest {
protected:
    // Another host's services: keys of their own.
    host::Ref<host::storage::UiDataProtector> otherUi{new host::storage::UiDataProtector};
    host::Ref<host::storage::SettingsStringEncryptor> otherEncryptor{new host::storage::SettingsStringEncryptor};

    void SetUp() override {
        ProductSettings product;
        AddProfile("Product", "Product", product.object());
    }
    cStringObj& StoredMail() { return SettingsOf<ProductSettings>("Product")->m_strMailPassword; }
    std::unique_ptr<LegacySettingsFacade> Store(SettingsType type) {
        return MakeStore(type, Allowed({{"Product", "Product"}}));
    }
    static cStringObj& MailOf(cTmProfile& p) {
        return tessel::RecordCast<ProductSettings>(p.m_data.settings())->m_strMailPassword;
    }

    // The password as a converter of the type sees it: the UI's as base64 of UI-protected bytes.
    std::string Shown(SettingsType type, const cStringObj& mail) {
        const std::string text = Text(mail);
        if (type != SettingsType::UI || text.empty()) return text;
        zul::blob_t bytes = zul::text::Base64Decode(text.data(), text.data() + text.size());
        zul::string16_t plain;
        EXPECT_EQ(ui->UnprotectText(bytes.data(), bytes.data() + bytes.size(), plain), 0u);
        return std::string(plain.begin(), plain.end());
    }
    // The password as a converter of the type hands it back.
    std::string AsGiven(SettingsType type, const std::string& plain) {
        if (type != SettingsType::UI) return plain;
        const std::u16string wide(plain.begin(), plain.end());
        zul::blob_t bytes;
        const auto* first = reinterpret_cast<const std::uint8_t*>(wide.data());
        EXPECT_EQ(ui->ProtectText(first, first + wide.size() * 2, bytes), 0u);
        const zul::string8_t text = zul::text::Base64Encode(bytes.data(), bytes.data() + bytes.size());
        return std::string(text.data(), text.size());
    }
    std::string ForeignUiForm(const std::string& plain) {
        const zul::string16_t s = otherUi->StoredForm(std::u16string(plain.begin(), plain.end()));
        return std::string(s.begin(), s.end());
    }
    std::string EncryptedBy(host::storage::SettingsStringEncryptor& by, const std::string& plain) {
        cStringObj s;
        Set(s, plain.c_str());
        EXPECT_EQ(cu::detail::MakeEncryptFunction(&by)(s), 0);
        return Text(s);
    }
};

TEST_F(MailPasswordTest, EveryStoredFormReadsAndAnUnchangedSaveStoresTheUisForm) {
    struct Case {
        const char* name;
        std::string stored;
        bool opens;  // false: protected under another key, read as empty and kept as stored
    };
    const Case cases[] = {
        {"the UI's stored form", UiStored("Ma1l-1"), true},
        {"the encryptor's form of an earlier version", Protect("Ma1l-1"), true},
        {"an older clear text", "Ma1l-1", true},
        {"the UI's form under another key", ForeignUiForm("Ma1l-1"), false},
        {"the encryptor's form under another key", EncryptedBy(*otherEncryptor, "Ma1l-1"), false},
    };
    for (const SettingsType type : kTypes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(SettingsTypeName(type)) + ": " + c.name);
            Set(StoredMail(), c.stored.c_str());
            {
                auto store = Store(type);
                cTmProfile& profile = (*store)[S8("Product")];
                EXPECT_EQ(Shown(type, MailOf(profile)), c.opens ? "Ma1l-1" : "");
                store->SaveChanges();
            }
            const std::string saved = Text(StoredMail());
            if (c.opens) {
                EXPECT_EQ(saved.find("Ma1l-1"), std::string::npos);
                EXPECT_EQ(UiOpened(saved), "Ma1l-1");
            } else {
                EXPECT_EQ(saved, c.stored);
            }
        }
    }
    EXPECT_FALSE(TraceMentions("Ma1l-1"));
}

TEST_F(MailPasswordTest, AGivenPasswordIsStoredInTheUisFormAndOneInThatFormAsGiven) {
    for (const SettingsType type : kTypes) {
        SCOPED_TRACE(SettingsTypeName(type));
        Set(StoredMail(), UiStored("old").c_str());
        {
            auto store = Store(type);
            Set(MailOf((*store)[S8("Product")]), AsGiven(type, "New-1").c_str());
            store->SaveChanges();
        }
        EXPECT_EQ(UiOpened(Text(StoredMail())), "New-1");
        EXPECT_EQ(Text(StoredMail()).find("New-1"), std::string::npos);
        if (type == SettingsType::UI) continue;
        // A caller of another type may hand the stored form itself: it is never wrapped twice.
        const std::string given = UiStored("New-2");
        {
            auto store = Store(type);
            Set(MailOf((*store)[S8("Product")]), given.c_str());
            store->SaveChanges();
        }
        EXPECT_EQ(Text(StoredMail()), given);
    }
    EXPECT_FALSE(TraceMentions("New-1"));
}

// A password the UI service cannot open on load reads as empty, traced without its text, and
// is written back as stored; one it cannot protect on save fails the save, which writes nothing.
TEST_F(MailPasswordTest, TheUiServiceFailingLosesNothingAndStoresNothingInClear) {
    for (const SettingsType type : kTypes) {
        SCOPED_TRACE(SettingsTypeName(type));
        const std::string stored = UiStored("Ma1l-2");
        Set(StoredMail(), stored.c_str());
        const std::size_t traced = TraceCount("Clear the password for email notifications as it cannot be decrypted");
        ui->FailTransform(zul::eAccessDenied);
        {
            auto store = Store(type);
            EXPECT_TRUE(MailOf((*store)[S8("Product")]).empty());
            store->SaveChanges();
        }
        EXPECT_EQ(Text(StoredMail()), stored);
        EXPECT_EQ(TraceCount("Clear the password for email notifications as it cannot be decrypted"), traced + 1);

        ui->FailTransform(0);
        auto store = Store(type);
        cTmProfile& profile = (*store)[S8("Product")];
        Set(MailOf(profile), AsGiven(type, "New-3").c_str());
        ui->FailTransform(zul::eAccessDenied);
        EXPECT_EQ(ResultOf([&] { store->SaveChanges(); }), zul::eAccessDenied);
        ui->FailTransform(0);
        EXPECT_EQ(Text(StoredMail()), stored);
    }
    EXPECT_FALSE(TraceMentions("Ma1l-2"));
    EXPECT_FALSE(TraceMentions("New-3"));
}

}  // namespace
}  // namespace storage_test
