// The targeted-attack platform's server ("AntiAPT"): the agent URL taken apart into host and port
// and built back, and the converter over the profile.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "converters/detection/vemo_server_url.h"
#include "converters/detection/vemo_settings_converter.h"
#include "product/detection/platform_link_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/edr.h"

namespace threat_test {
namespace {

using Converter = pex::VEMOSettingsConverter;
using Settings = pex::VEMO::Settings;
namespace url = pex::vemo_url;

// The text of the condition behind a port report, used to count the reports of this check alone.
constexpr char kPortReport[] = "1 <= port && port <= 65535";

// One URL with the host, the port and the presence of a port report that parsing it must give.
struct ParseCase {
    const char* url;
    const char* host;
    std::uint16_t port;
    bool reportsPort;
};

class VemoUrlTest : public ThreatScanTest {};

TEST_F(VemoUrlTest, ParsesHostAndPortAndTreatsEverythingElseAsNoAddress) {
    // A URL that gives no address reads as an empty host with port 443. Two rows need care:
    // "fe80::1:8443" is itself a valid IPv6 address, so 8443 stays in the host, and
    // 18446744073709551617 is 2^64 + 1, which would pass as port 1 if the number wrapped around.
    const ParseCase cases[] = {
        {"https://h:8443/apt/agent/", "h", 8443, false},
        {"h:8443/apt/agent/", "h", 8443, false},
        {"https://h:8443", "h", 8443, false},
        {"https://h::8443/apt/agent/", "h", 8443, false},   // a run of ':' counts once
        {"fe80::1", "fe80::1", 443, false},                 // unbracketed IPv6: a host without a port
        {"https://fe80::1:8443/apt/agent/", "fe80::1:8443", 443, false},
        {"https://2001:db8::5/apt/agent/", "2001:db8::5", 443, false},
        {"https://h:08443/apt/agent/", "h", 8443, false},
        {"https://h:65535/apt/agent/", "h", 65535, false},
        {"https://[fe80::1]:8443/apt/agent/", "fe80::1", 8443, false},
        {"https://[::ffff:10.0.0.1]:1/apt/agent/", "::ffff:10.0.0.1", 1, false},
        {"", "", 443, false},
        {"https://h/apt/agent/", "", 443, false},           // no port at all
        {"http://h:1/apt/agent/", "h", 1, false},           // another scheme is no part of the address
        {"ftp://h:21", "h", 21, false},
        {"http://[fe80::1]:8443/apt/agent/", "fe80::1", 8443, false},
        {"https://h:1/other/path", "h", 1, false},          // another path neither
        {"https://h:1?query", "h", 1, false},
        {"https://h:1#part", "h", 1, false},
        {"h:1/x://y", "h", 1, false},                        // "h:1/x" names no scheme
        {"https://h:1/apt/agent/v2", "h", 1, false},         // what follows the agent path is path too
        {"h:84/apt/agent/43", "h", 84, false},               // never joined to the port
        {"https://fe80::1::2/apt/agent/", "", 443, false},  // two runs
        {":8443", "", 443, false},                           // an empty host is no address
        {"https://:8443/apt/agent/", "", 443, false},
        {"http://:8443", "", 443, false},
        {"https://[fe80::1]/apt/agent/", "", 443, false},
        {"https://[fe80::1]x:1/apt/agent/", "", 443, false},
        {"https://[not-v6]:1/apt/agent/", "", 443, false},
        {"https://[fe80::1:1/apt/agent/", "", 443, false},
        // Ports the product would not connect to as written: no address, and a report.
        {"https://h:/apt/agent/", "", 443, true},
        {"https://h:0/apt/agent/", "", 443, true},
        {"https://h:70000/apt/agent/", "", 443, true},
        {"https://h:-1/apt/agent/", "", 443, true},
        {"https://h:+1/apt/agent/", "", 443, true},
        {"https://h: 1/apt/agent/", "", 443, true},
        {"https://h:abc/apt/agent/", "", 443, true},
        {"https://h:443abc/apt/agent/", "", 443, true},
        {"https://h:18446744073709551617/apt/agent/", "", 443, true},
        {"https://[fe80::1]:99999/apt/agent/", "", 443, true},
    };
    for (const ParseCase& c : cases) {
        // Cleared for each row, so the count below belongs to this URL alone.
        reports.Clear();
        const url::ServerAddress parsed = url::ParseServerAddress(Text16(c.url));
        EXPECT_EQ(Utf8(parsed.host), c.host) << c.url;
        EXPECT_EQ(parsed.port, c.port) << c.url;
        EXPECT_EQ(ReportsOf(kPortReport), c.reportsPort ? 1u : 0u) << c.url;
        // Several rows in turn expect a report of the same condition. The gates are reset after
        // each row so that an earlier report doesn't hold back the next one.
        zul::detail::ResetReportGatesForTesting();
    }
}

// The builder has three outcomes: a URL, an empty text when there is no host, and nullopt when it
// refuses. Hosts with characters such as '/', '?', '#' or '@' are refused because they would move
// the border between host, port and path.
TEST_F(VemoUrlTest, BuildsTheAgentUrlAndRefusesHostsThatWouldChangeIt) {
    struct BuildCase {
        const char* host;
        std::uint16_t port;
        std::optional<std::string> url;
    };
    // A bare IPv6 host gets brackets and a bracketed one keeps them, so both spellings give the
    // same URL. Brackets around a name, or one bracket without the other, are refused.
    const BuildCase cases[] = {
        {"h", 8443, "https://h:8443/apt/agent/"},
        {"10.0.0.1", 1, "https://10.0.0.1:1/apt/agent/"},
        {"h", 65535, "https://h:65535/apt/agent/"},
        {"fe80::1", 8443, "https://[fe80::1]:8443/apt/agent/"},
        {"[fe80::1]", 8443, "https://[fe80::1]:8443/apt/agent/"},
        {"", 8443, ""},  // no server: no URL, whatever the port
        {"", 0, ""},
        {"h", 0, std::nullopt},
        {"h/x", 1, std::nullopt},
        {"h?x", 1, std::nullopt},
        {"h#x", 1, std::nullopt},
        {"user@h", 1, std::nullopt},
        {"h:1", 1, std::nullopt},
        {"[h]", 1, std::nullopt},
        {"[fe80::1", 1, std::nullopt},
        {"fe80::1]", 1, std::nullopt},
        {"https://h", 1, std::nullopt},
    };
    for (const BuildCase& c : cases) {
        const std::optional<zul::string16_t> built = url::BuildServerUrl(Text16(c.host), c.port);
        // Stops the test on a mismatch, which is what makes it valid to dereference both optionals
        // further down.
        ASSERT_EQ(built.has_value(), c.url.has_value()) << c.host;
        if (!built) continue;
        EXPECT_EQ(Utf8(*built), *c.url) << c.host;
        // An empty URL can't be compared by reading it back: it would give port 443 and not the
        // row's port, and front() below needs a text that isn't empty.
        if (c.url->empty()) continue;
        // What is built reads back as written (an IPv6 host without its brackets).
        const url::ServerAddress back = url::ParseServerAddress(*built);
        std::string host = c.host;
        // "[fe80::1]" has 9 characters, so substr(1, 7) leaves "fe80::1", the form in which the
        // parser returns it.
        if (host.front() == '[') host = host.substr(1, host.size() - 2);
        EXPECT_EQ(Utf8(back.host), host);
        EXPECT_EQ(back.port, c.port);
    }
    // A refusal by the builder makes no report, not even for port 0, and the URLs it did build
    // parse without one.
    EXPECT_EQ(reports.Count(), 0u);
}

class VemoSettingsTest : public ThreatScanTest {
protected:
    // Creates the profile with the given URL, locked, and sets the profile's switch, which is kept
    // outside the record.
    void AddAntiApt(const char* serverUrl, std::uint32_t enabled = 1) {
        ProductAntiAptSettings s;
        s.m_serverUrl = Text16(serverUrl);
        Mark(s, s.m_serverUrl, false, true);
        // A reference to the profile's data, so setting the switch here changes the added profile.
        cTmProfileData& data = AddScanProfile("AntiAPT", "antiapt", s.object());
        data.m_enabled = enabled;
    }
    ProductAntiAptSettings& Stored() { return *SettingsOf<ProductAntiAptSettings>("AntiAPT"); }
};

// Address and port are two settings over one product field, so both show the lock set on the URL.
TEST_F(VemoSettingsTest, ReadsHostAndPortWithTheUrlsFlags) {
    AddAntiApt("https://apt.example:8443/apt/agent/");
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(Utf8(s.ServerAddress.value), "apt.example");
    EXPECT_EQ(s.ServerPort.value, 8443);
    EXPECT_EQ(FlagsOf(s.ServerAddress), kLocked);
    EXPECT_EQ(FlagsOf(s.ServerPort), kLocked);
}

TEST_F(VemoSettingsTest, AppliesTheUrlWithTheAddressFlagsAndReadsItBack) {
    AddAntiApt("", 0);
    Settings s = Read<Converter>();
    // The empty stored URL gives the default port, although no server is set.
    EXPECT_EQ(s.ServerPort.value, 443);
    s.enabled = {true, true, false};
    // The flags differ from those given to the port, so the check on the stored URL shows that the
    // address decides.
    s.ServerAddress = {Text16("fe80::1"), true, false};
    s.ServerPort = {8443, false, true};  // the port's own flags have no product field
    Apply<Converter>(s);
    // The brackets are added when the URL is built and are gone again from the address read back
    // below.
    EXPECT_EQ(Utf8(Stored().m_serverUrl), "https://[fe80::1]:8443/apt/agent/");
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_serverUrl), kMandatory);
    EXPECT_EQ(DataOf("AntiAPT").m_enabled, 1u);

    const Settings back = Read<Converter>();
    EXPECT_EQ(Utf8(back.ServerAddress.value), "fe80::1");
    EXPECT_EQ(back.ServerPort.value, 8443);
    // The port was applied as locked but reads as mandatory, since its flags come back from the
    // URL.
    EXPECT_EQ(FlagsOf(back.ServerPort), kMandatory);
    // Applying what was just read must leave the structure as it is, flags included.
    Apply<Converter>(back);
    EXPECT_EQ(Json<Converter>(back), Json<Converter>(Read<Converter>()));
}

// With an empty address the whole URL is removed, and the port goes with it: 9000 has nowhere to
// be stored, so the next read gives 443.
TEST_F(VemoSettingsTest, AnEmptyAddressStoresNoUrlWhateverThePort) {
    AddAntiApt("https://apt.example:8443/apt/agent/");
    Settings s = Read<Converter>();
    s.ServerAddress.value = zul::string16_t();
    s.ServerPort.value = 9000;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_serverUrl.size(), 0u);
    EXPECT_EQ(Read<Converter>().ServerPort.value, 443);
}

TEST_F(VemoSettingsTest, ARefusedHostFailsTheApplyAndChangesNothing) {
    AddAntiApt("https://apt.example:8443/apt/agent/", 0);
    // Each of these hosts would alter the URL: the first brings a path and a query, the second a
    // user part, the third a port of its own.
    for (const char* host : {"evil.example/x?", "user@apt.example", "apt.example:1"}) {
        Settings s = Read<Converter>();
        // The profile starts switched off, so a switch written before the host was refused would
        // show up as 1 below.
        s.enabled.value = true;
        s.ServerAddress.value = Text16(host);
        EXPECT_TRUE(ApplyFails<Converter>(s)) << host;
        EXPECT_EQ(Utf8(Stored().m_serverUrl), "https://apt.example:8443/apt/agent/") << host;
        EXPECT_EQ(DataOf("AntiAPT").m_enabled, 0u) << host;
    }
}

// As for every kind whose profile is missing: the storage's access fails, nothing is created.
TEST_F(VemoSettingsTest, WithoutTheProfileApplyingFailsAndCreatesNothing) {
    auto store = StoreFor<Converter>();
    // Host and port are valid, so what makes the apply throw is the missing profile.
    Settings s{};
    s.ServerAddress.value = Text16("h");
    s.ServerPort.value = 1;
    EXPECT_THROW(Converter::ApplySettings(s, *store), zul::CheckResultFailedException);
    EXPECT_EQ(tessel.Find("AntiAPT"), nullptr);
    EXPECT_THROW(Read<Converter>(), zul::CheckResultFailedException);  // reading fails alike
}

// Host and port that the stored URL reads as leave it byte for byte; a changed one builds the
// agent URL.
TEST_F(VemoSettingsTest, AnUnchangedApplyKeepsTheStoredUrlWhateverItsForm) {
    AddAntiApt("");
    for (const char* stored : {"https://apt.example:8443/apt/agent/", "http://apt.example:8080/apt/agent/",
                               "https://apt.example:8443/agent/v2/", "https://fe80::1/apt/agent/",
                               "apt.example:8443", "https://apt.example/apt/agent/",
                               "https://apt.example:70000/apt/agent/", ""}) {
        SCOPED_TRACE(stored);
        Stored().m_serverUrl = Text16(stored);
        Settings s = Read<Converter>();
        s.enabled.value = false;  // the switch has a field of its own
        // The stored URL is locked at this point. Flags are written even when the text is left
        // alone, hence kNone below.
        s.ServerAddress.locked = false;
        Apply<Converter>(s);
        EXPECT_EQ(Utf8(Stored().m_serverUrl), stored);
        EXPECT_EQ(FlagsOf(Stored(), Stored().m_serverUrl), kNone);
        EXPECT_EQ(DataOf("AntiAPT").m_enabled, 0u);
        // Puts the lock back for the next pass, which would otherwise start without a flag to
        // clear.
        Mark(Stored(), Stored().m_serverUrl, false, true);
    }
    // Changing just the port rebuilds the URL completely: the "http" scheme and the "/other/" path
    // give way to the agent URL's own.
    Stored().m_serverUrl = Text16("http://apt.example:8080/other/");
    Settings s = Read<Converter>();
    s.ServerPort.value = 8081;
    Apply<Converter>(s);
    EXPECT_EQ(Utf8(Stored().m_serverUrl), "https://apt.example:8081/apt/agent/");
    s = Read<Converter>();
    // The port isn't touched this time and keeps the 8081 stored by the previous apply.
    s.ServerAddress.value = Text16("other.example");
    Apply<Converter>(s);
    EXPECT_EQ(Utf8(Stored().m_serverUrl), "https://other.example:8081/apt/agent/");
}

// The profile exists but holds a record of another type, which both directions must refuse.
TEST_F(VemoSettingsTest, ASettingsRecordOfAnotherTypeFailsBothWays) {
    ProductNdrEventTransferSettings other;
    AddScanProfile("AntiAPT", "antiapt", other.object());
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "vemo_settings_converter");
    auto store = StoreFor<Converter>();
    const CheckFailure apply = CheckFailureOf([&] { Converter::ApplySettings(Settings{}, *store); });
    EXPECT_TRUE(apply.thrown);
    // Different line numbers show that reading and applying each have a check of their own and
    // don't share one place of failure.
    EXPECT_NE(apply.line, read.line);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
