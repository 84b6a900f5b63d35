// compat-host over the sample store's application settings (the "Product" profile and its
// "TrustedZoneTask" child): get prints the filled structure, which applies back unchanged; the
// e-mail notification password is stored in the UI data protection's form, under the key file.
#include <json/writer.h>

#include <array>
#include <cstring>
#include <functional>
#include <sstream>

#include "compat_host_process.h"
#include "host/storage/storage_services.h"
#include "platform/crypto/crypto.h"
#include "zul/text/base64.h"

namespace {

using compat_host_test::CompatHostTest;

// Turns an edited structure back into the JSON text that the apply helpers take.
std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, v);
}

TEST_F(CompatHostTest, GetPrintsTheSampleApplicationSettings) {
    const Json::Value s = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(s.isObject());
    // Settings are wrapped in an object with the value under this key. Because the parameter is
    // const, looking up a missing member yields a null value instead of creating one, so an absent
    // setting fails its comparison rather than crashing the test.
    const auto value = [](const Json::Value& setting) { return setting["ZRPRSS_Val"]; };
    EXPECT_EQ(value(s["operatingMode"]["runAtSystemStartup"]), true);
    EXPECT_EQ(value(s["selfDefense"]["enableSelfDefence"]), true);
    EXPECT_EQ(value(s["performance"]["enableBatterySafeMode"]), true);
    EXPECT_EQ(value(s["performance"]["cpuUpperLimit"]), 50);
    EXPECT_EQ(value(s["proxy"]["serverAddress"]), "proxy.example.org");
    EXPECT_EQ(value(s["proxy"]["authenticationType"]), 1);
    EXPECT_EQ(value(s["proxy"]["authenticationTypeEx"]), 4);
    EXPECT_EQ(value(s["syslogReports"]["primaryServer"]), "10.0.0.5");
    // The port is served as text, unlike the numeric settings around it, so a comparison with the
    // number 514 would fail.
    EXPECT_EQ(value(s["syslogReports"]["primaryPort"]), "514");
    EXPECT_EQ(value(s["reports"]["limitMaxStorePeriod"]["period"]), 30);
    EXPECT_EQ(value(s["backupStorage"]["limitMaxStorePeriod"]["enabled"]), true);
    EXPECT_EQ(value(s["userInteraction"]["enableLocalInterface"]), true);
    EXPECT_EQ(value(s["notifications"]["presetType"]), 2);
    EXPECT_EQ(value(s["notifications"]["email"]["enabled"]), true);
    EXPECT_EQ(value(s["notifications"]["email"]["smtpServer"]), "smtp.example.org");
    const Json::Value critical = value(s["notifications"]["preset"]["fileMonitoring"]["critical"]);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_EQ(critical[0]["id"], 302);
    EXPECT_EQ(critical[0]["sendEmail"], true);
    EXPECT_EQ(value(s["notifications"]["defaultPreset"]["networkThreatProtection"]["critical"]).size(), 1u);
    EXPECT_EQ(value(s["warnings"]["rebootRequired"]), true);
    EXPECT_EQ(value(s["passwordProtection"]["login"]), "admin");
    EXPECT_EQ(value(s["passwordProtection"]["areas"]["exitPolicy"]), true);
    EXPECT_EQ(value(s["support"]["links"]).size(), 1u);
    EXPECT_EQ(value(s["removableDrivesScan"]["onConnectScanAction"]), 2);
    EXPECT_EQ(value(s["quarantineStorage"]["quarantineLimitMB"]), 500);
    EXPECT_EQ(value(s["taskControl"]["allowLocalTasks"]), true);
}

TEST_F(CompatHostTest, TheSampleApplicationSettingsApplyBackUnchangedAndTakeAChange) {
    Json::Value s = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(s.isObject());
    // Compares the whole structure, so a field that changes as a side effect of the apply fails
    // here even though no expectation names it.
    EXPECT_EQ(ApplyThenGet("Local", "Miscellaneous", Text(s)), s);
    // The edits keep the JSON type of each value: text for the port, a number for the limit. The
    // lock flag is set as well, since it has to survive the round trip separately from its value.
    s["syslogReports"]["primaryPort"]["ZRPRSS_Val"] = "1514";
    s["performance"]["cpuUpperLimit"]["ZRPRSS_Val"] = 35;
    s["performance"]["cpuUpperLimit"]["ZRPRSS_ValLck"] = true;
    EXPECT_EQ(ApplyThenGet("Local", "Miscellaneous", Text(s)), s);
}

// The UI data protection of the host compat-host stands for, under the store's key file: its key
// is derived from the file's key for that use, as compat-host derives it.
class CompatHostMailPasswordTest : public CompatHostTest {
protected:
    // Gets its key in UseKeyFile and nowhere else, so a test has to call that before Opened,
    // ForTheUi or FromTheUi.
    host::Ref<host::storage::UiDataProtector> ui = host::MakeRef<host::storage::UiDataProtector>();

    // Rebuilds the key on the test's side instead of asking the tool for it. A successful open
    // then shows that the stored text really is in the UI protection's form under the key file.
    void UseKeyFile() {
        std::istringstream lines(compat_host_test::ReadFile(KeyFile()));
        std::string marker;
        std::string hex;
        // The file is read as two lines, and the key is on the second. The first has to be
        // present, but its content isn't compared.
        ASSERT_TRUE(std::getline(lines, marker) && std::getline(lines, hex));
        ASSERT_EQ(hex.size(), 64u);
        std::array<std::uint8_t, 32> key{};
        // Two hex digits make one byte: i = 0 takes characters 0 and 1, and i = 31 takes 62 and
        // 63. The length check above keeps substr within the text.
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        host::storage::AeadKey::Key derived{};
        const char label[] = "compat-host ui data";
        // HMAC-SHA256 with the file's key as key and the label as message; its 32-byte result
        // fills derived. strlen leaves out the terminating zero, which would otherwise change the
        // key. The label has to match the tool's byte for byte, or nothing it stored will open.
        ASSERT_TRUE(platform::crypto::HmacSha256(key.data(), key.size(), reinterpret_cast<const std::uint8_t*>(label),
                                                 std::strlen(label), derived.data()));
        ui->SetKey(derived);
    }
    // The mail password as the "Product" profile stores it.
    std::string StoredMailPassword() const {
        std::string found;
        // A std::function, because the lambda has to call itself. It searches the profiles at any
        // depth, so the test doesn't depend on where the record nests. If the member occurred more
        // than once the last one visited would win, and with none the result is empty.
        const std::function<void(const Json::Value&)> walk = [&](const Json::Value& v) {
            if (v.isObject()) {
                if (v["m_strMailPassword"].isString()) found = v["m_strMailPassword"].asString();
                for (const std::string& key : v.getMemberNames()) walk(v[key]);
            } else if (v.isArray()) {
                for (const Json::Value& e : v) walk(e);
            }
        };
        // Parses the store file anew on each call, so the result reflects what the last apply
        // wrote.
        walk(compat_host_test::ParseJson(compat_host_test::ReadFile(store))["profiles"]);
        return found;
    }
    // TransformString (1) of a stored text; empty when it does not open.
    std::string Opened(const std::string& stored) {
        // Widens one char to one UTF-16 unit, which is enough for ASCII text. TransformString then
        // replaces text in place.
        const std::u16string wide(stored.begin(), stored.end());
        zul::string16_t text(wide.data(), wide.data() + wide.size());
        if (ui->TransformString(text, 1) != 0) return {};
        return std::string(text.begin(), text.end());
    }
    // The password as the user interface hands it and shows it: base64 of its UI-protected bytes.
    std::string ForTheUi(const std::string& plain) {
        const std::u16string wide(plain.begin(), plain.end());
        const auto* first = reinterpret_cast<const std::uint8_t*>(wide.data());
        zul::blob_t bytes;
        // Protects the UTF-16 bytes of the password, two per unit: the nine characters of
        // "Ma1l-UI-8" give 18 bytes. FromTheUi reverses the same steps.
        EXPECT_EQ(ui->ProtectText(first, first + wide.size() * 2, bytes), 0u);
        const zul::string8_t text = zul::text::Base64Encode(bytes.data(), bytes.data() + bytes.size());
        return std::string(text.data(), text.size());
    }
    std::string FromTheUi(const std::string& shown) {
        const zul::blob_t bytes = zul::text::Base64Decode(shown.data(), shown.data() + shown.size());
        zul::string16_t plain;
        // Returns a marker text instead of an empty string, so a failed open stands out in the
        // assertion output and can't be taken for an empty password.
        if (ui->UnprotectText(bytes.data(), bytes.data() + bytes.size(), plain) != 0) return "<does not open>";
        return std::string(plain.begin(), plain.end());
    }
    // Returns a reference into the document, so assigning to it edits the structure that is
    // applied next. The read-only variant below works on const documents and returns a copy.
    static Json::Value& MailPassword(Json::Value& settings) {
        return settings["notifications"]["email"]["userPassword"]["ZRPRSS_Val"];
    }
    static std::string MailPasswordOf(const Json::Value& settings) {
        return settings["notifications"]["email"]["userPassword"]["ZRPRSS_Val"].asString();
    }
};

TEST_F(CompatHostMailPasswordTest, IsStoredInTheUisFormOnEveryTypeAndReadsBackInANewProcess) {
    // The Local type is given the password in clear.
    Json::Value local = GetSettings("Local", "Miscellaneous");
    ASSERT_TRUE(local.isObject());
    MailPassword(local) = "Ma1l-Local-7";
    const compat_host_test::Outcome localApplied = ApplySettings("Local", "Miscellaneous", Text(local));
    ASSERT_EQ(localApplied.exitCode, 0) << localApplied.err;
    // ui takes its key here, before the stored text is opened for the first time.
    UseKeyFile();
    std::string stored = StoredMailPassword();
    // Two checks belong together: the clear password must not appear in the stored text, and that
    // text must open to it. The first alone would also pass if nothing had been stored.
    EXPECT_EQ(stored.find("Ma1l-Local-7"), std::string::npos);
    EXPECT_EQ(Opened(stored), "Ma1l-Local-7");
    EXPECT_EQ(MailPasswordOf(GetSettings("Local", "Miscellaneous")), "Ma1l-Local-7");

    // The UI type shows it protected for the UI, and is given a new one in that form.
    Json::Value fromUi = GetSettings("UI", "Miscellaneous");
    ASSERT_TRUE(fromUi.isObject());
    // The password was set through Local and is shown here through UI, so both types have to work
    // on the same stored value.
    EXPECT_EQ(FromTheUi(MailPasswordOf(fromUi)), "Ma1l-Local-7");
    MailPassword(fromUi) = ForTheUi("Ma1l-UI-8");
    const compat_host_test::Outcome uiApplied = ApplySettings("UI", "Miscellaneous", Text(fromUi));
    ASSERT_EQ(uiApplied.exitCode, 0) << uiApplied.err;
    // Read again, because the earlier copy still holds the form of the previous password.
    stored = StoredMailPassword();
    EXPECT_EQ(stored.find("Ma1l-UI-8"), std::string::npos);
    EXPECT_EQ(Opened(stored), "Ma1l-UI-8");
    // The reverse direction: a password given in protected form through UI reads in clear through
    // Local, and the UI type still shows it protected.
    EXPECT_EQ(MailPasswordOf(GetSettings("Local", "Miscellaneous")), "Ma1l-UI-8");
    EXPECT_EQ(FromTheUi(MailPasswordOf(GetSettings("UI", "Miscellaneous"))), "Ma1l-UI-8");
}

}  // namespace
