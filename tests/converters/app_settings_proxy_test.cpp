// The proxy area of the application settings: both authentication rules over the one product
// mode, the texts and the port with their own flags, and the password the store decrypts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_settings_fixture.h"
#include "meta/meta_info.h"
#include "threat_check_failure.h"
#include "schema/gen/schema/application.h"

namespace threat_test {
namespace {


// Searched for in the trace both ways: it must appear for a text that is not base64 and stay away
// for a good or an empty password.
constexpr char kBase64Failed[] = "Conversion from base64 encoded cStringObj to blob_t has been failed";

// A pointer does not convert to a byte, so the braces pick the range constructor and copy the
// blob's bytes; an empty blob gives an empty vector.
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.data(), b.data() + b.size()}; }

class AppSettingsProxyTest : public AppSettingsTest {
protected:
    // A product record whose proxy holds the given mode and stored password text.
    void AddProduct(std::uint32_t mode, const std::string& storedPassword = "") {
        // Inside this class the name AddProduct hides the form that takes a ProductSettings, so
        // the test that needs a default record calls AddScanProfile itself.
        ProductSettings product;
        ProxySettings& proxy = product.m_proxy;
        proxy.m_useProxy = 1;
        proxy.m_autoDetect = 0;
        // Reading 3 as true shows that this field is on for a value other than 1, unlike the
        // enabled field of the password protection.
        proxy.m_bypassForLocalAddresses = 3;
        proxy.m_authenticationEnabled = 1;
        proxy.m_authenticationMode = mode;
        SetText(proxy.m_serverAddress, "proxy.example");
        proxy.m_serverPort = 65535;
        SetText(proxy.m_userAccount, "svc-user");
        // With no password given the field stays as the record's constructor left it.
        if (!storedPassword.empty()) SetText(proxy.m_strProxyPassword, storedPassword.c_str());
        // Two members get different flags and the rest get none, so a converter that took the
        // flags of a neighbour would be caught.
        Mark(proxy, proxy.m_serverPort, false, true);
        Mark(proxy, proxy.m_authenticationMode, true, false);
        AddScanProfile("Product", "Product", product.object());
    }
};

TEST_F(AppSettingsProxyTest, ReadsEveryFieldWithTheFlagsOfItsOwnMember) {
    // The store hands the decrypted password as the base64 text of its bytes.
    AddProduct(3, Protect("\x01\x02\x03"));
    const Settings s = ReadSettings();
    const auto& p = s.proxy;
    EXPECT_TRUE(p.useProxy.value);
    EXPECT_FALSE(p.autoDetectSettings.value);
    EXPECT_TRUE(p.bypassForLocalAddresses.value);
    EXPECT_TRUE(p.enableAuthentication.value);
    EXPECT_EQ(Utf8(p.serverAddress.value), "proxy.example");
    EXPECT_EQ(FlagsOf(p.serverAddress), kNone);
    EXPECT_EQ(p.serverPort.value, 65535u);
    EXPECT_EQ(FlagsOf(p.serverPort), kLocked);
    EXPECT_EQ(Utf8(p.userAccount.value), "svc-user");
    // The three raw bytes are expected, not their base64 text "AQID", so the converter has to
    // decode what the store hands it.
    EXPECT_EQ(Bytes(p.userPassword.value), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(static_cast<std::uint32_t>(p.authenticationType.value), 3u);
    EXPECT_EQ(FlagsOf(p.authenticationType), kMandatory);
    // Both authentication fields come from the one product mode, so both carry its mandatory flag.
    EXPECT_EQ(FlagsOf(p.authenticationTypeEx), kMandatory);
    EXPECT_FALSE(TraceMentions(kBase64Failed));
}

TEST_F(AppSettingsProxyTest, OneProductModeReadsThroughBothRules) {
    struct Row {
        std::uint32_t product, type, typeEx;
    };
    AddProduct(0);
    // Modes 0 to 2 read alike through both rules. Modes 5 and 6 fold into 1 and 2 in the first
    // field, while the second keeps them apart as 4 and 5; mode 4 gives 4 and 6.
    for (const Row& row : {Row{0, 0, 0}, Row{1, 1, 1}, Row{2, 2, 2}, Row{4, 4, 6}, Row{5, 1, 4}, Row{6, 2, 5}}) {
        SCOPED_TRACE(row.product);
        SettingsOf<ProductSettings>("Product")->m_proxy.m_authenticationMode = row.product;
        const Settings s = ReadSettings();
        EXPECT_EQ(static_cast<std::uint32_t>(s.proxy.authenticationType.value), row.type);
        EXPECT_EQ(static_cast<std::uint32_t>(s.proxy.authenticationTypeEx.value), row.typeEx);
    }
}

TEST_F(AppSettingsProxyTest, AModeWithoutARuleEndsTheReadNamingTheValueAndTheTypes) {
    AddProduct(7);
    const CheckFailure failure = CheckFailureOf([&] { ReadSettings(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.message,
              "Unsupported value \"7\" for conversion[enum enProxyAuthenticationMode -> enum "
              "pex_settings_compatibility::ApplicationSettings::ProxyAuthenticationMode]");
}

TEST_F(AppSettingsProxyTest, AnEmptyServerAndPasswordStayEmpty) {
    ProductSettings product;
    AddScanProfile("Product", "Product", product.object());
    const Settings s = ReadSettings();
    EXPECT_TRUE(s.proxy.serverAddress.value.empty());
    EXPECT_TRUE(s.proxy.userPassword.value.empty());
    // An empty password is a normal state and must not be reported as a failed decoding.
    EXPECT_FALSE(TraceMentions(kBase64Failed));
}

TEST_F(AppSettingsProxyTest, APasswordThatIsNotBase64ReadsEmptyAndIsTracedWithoutItsText) {
    AddProduct(1, Protect("\x01\x02\x03"));
    auto store = StoreFor<Converter>();
    // The loaded copy's text is spoiled after the store's own transforms ran.
    cTmProfile& loaded = (*store)[S8("Product")];
    ProductSettings* product = tessel::RecordCast<ProductSettings>(loaded.m_data.settings());
    ASSERT_NE(product, nullptr);
    SetText(product->m_proxy.m_strProxyPassword, "n0t*base64!");
    // The edited store is passed in directly, because the spoiled text exists in this loaded copy
    // and not in the "Product" profile behind it.
    const Settings s = pex::app_settings::ReadApplicationSettings(*store, locator.get());
    EXPECT_TRUE(s.proxy.userPassword.value.empty());
    EXPECT_TRUE(TraceMentions(kBase64Failed));
    EXPECT_FALSE(TraceMentions("n0t*base64!"));
    // The rest of the read goes on.
    EXPECT_EQ(s.proxy.serverPort.value, 65535u);
}

TEST_F(AppSettingsProxyTest, TheDumpHidesTheStructureAndNoTraceLineShowsThePassword) {
    // Bytes whose base64 and clear forms are both easy to spot: "pr0xy-s3cret".
    AddProduct(1, Protect("pr0xy-s3cret"));
    const Settings s = ReadSettings();
    // Without this check the searches below would also pass if the password had not been read at
    // all. "pr0xy-s3cret" is 12 bytes long.
    ASSERT_EQ(Bytes(s.proxy.userPassword.value).size(), 12u);
    const zul::anydescrptr_t object =
        compatibility_layer::CreateSettingsObject(locator.get(), pex::ConverterTraits<Converter>::SettingsId);
    *static_cast<Settings*>(object.get()) = s;
    const zul::string8_t dump = meta::helpers::SerializeSettingsForTrace(locator.get(), object);
    EXPECT_EQ(std::string(dump.data(), dump.size()), "<sensitive data was hidden>");
    for (const std::uint32_t level : {300u, 500u, 600u, 700u, 800u}) {
        // Both forms are searched for, since a trace of the stored text would show the base64 and
        // a trace of the decoded bytes the clear text. Twelve bytes encode to 16 characters
        // without padding.
        for (const std::string& line : tracer->Texts(level)) {
            EXPECT_EQ(line.find("pr0xy-s3cret"), std::string::npos) << line;
            EXPECT_EQ(line.find("cHIweHktczNjcmV0"), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace threat_test
