// The traffic monitor kind over "Product" (its traffic limiting switch) and the optional
// "TrafficMonitor" profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/threat/trafmon_settings_converter.h"
#include "product/tessel/storage_records.h"
#include "threat_protection_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::TrafficMonitorSettingsConverter;
using Settings = pex::TrafficMonitorSettings::Settings;
namespace Tm = pex::TrafficMonitorSettings;

// Turns the mode into a plain number, so that the tests can compare it with the numbers in their
// case tables.
std::uint32_t U(Tm::DecodingMode m) { return static_cast<std::uint32_t>(m); }

// The constructor adds the "Product" profile and nothing else. Tests that need the optional
// "TrafficMonitor" profile call AddTrafficMonitor first, and the first test leaves it out on
// purpose. Product() and Stored() look the record up anew on each call, so the tests don't hold a
// reference across an apply that may replace it.
class TrafficMonitor : public ThreatScanTest {
protected:
    TrafficMonitor() {
        // The root's services trace the conversions of certificate texts.
        root.SetServiceLocator(locator.get());
        ProductSettings product;
        product.m_bLimitTraffic = 0;
        // Mark takes mandatory first and locked second, so the switch starts as mandatory and not
        // locked. The first test reads exactly that.
        Mark(product, product.m_bLimitTraffic, true, false);
        AddScanProfile("Product", "Product", product.object());
    }
    // Several values are the opposite of what a read without the profile gives: the SSLv2 switch,
    // the Mozilla check and the use of includes are 0 here and true there, and the decoding error
    // action is 0 against 1. A read that skipped the record would therefore show up. Call this
    // before Stored(), which dereferences the record it finds without a test.
    void AddTrafficMonitor() {
        cTrafficMonitorSettings tm;
        tm.m_bAllPorts = 1;
        // One port is enabled and one is disabled, so a read that gave all elements the same
        // switch would be caught.
        for (const auto& [enabled, port, text] :
             {std::tuple<std::uint32_t, std::uint16_t, const char*>{1, 443, "https"}, {0, 8080, "proxy"}}) {
            cTrafficMonitorPort p;
            p.m_bEnabled = enabled;
            p.m_nPort = port;
            SetText(p.m_strDescription, text);
            tm.m_vPorts.push_back(p);
        }
        tm.m_bDecode = 1;
        tm.m_bDecodeAll = 1;
        tm.m_bUseIncludes = 0;
        tm.m_bIncludesEnabled = 1;
        // Its enabled switch is left as the constructor sets it, because the read test checks that
        // starting value.
        cTrafficMonitorInclude include;
        SetText(include.m_strImagePath, "C:\\browser.exe");
        SetText(include.m_strDescription, "browser");
        tm.m_vIncludes.push_back(include);
        cTrafficMonitorDomainExclusion exclusion;
        exclusion.m_bEnabled = 0;
        SetText(exclusion.m_strDomain, "bank.example");
        tm.m_vDomainExclusions.push_back(exclusion);
        tm.m_nInvalidCertificateAction = 1;
        tm.m_nDecodingErrorAction = 0;
        tm.m_bBreakSSLv2 = 0;
        tm.m_bDecodeEvCertificate = 1;
        tm.m_bEmbeddedScript = 1;
        tm.m_bCheckMozilla = 0;
        tm.m_nCertificateStorage = 1;
        cTrafficMonitorRootCA ca;
        SetText(ca.m_strName, "corporate root");
        // Ten characters carry 60 bits: seven whole bytes and four spare zero bits. With padding
        // the text would end in "==", and the round trip test relies on it coming back without.
        SetText(ca.m_strCertificate, "MIIBCgKCAQ");  // 7 bytes, unpadded
        tm.m_vRootCertificates.push_back(ca);
        tm.m_breakSSLv3 = 1;
        tm.m_breakTLSv1 = 1;
        // The ports get both flags, the decode switch gets locked and the certificates get
        // mandatory, so flags copied from the wrong field give a different result.
        Mark(tm, tm.m_vPorts, true, true);
        // The decoding mode is read from two words, and just this one is marked. The read test
        // expects the mode to be locked all the same.
        Mark(tm, tm.m_bDecode, false, true);
        Mark(tm, tm.m_vRootCertificates, true, false);
        AddScanProfile("TrafficMonitor", "mc_tm", tm.object());
    }
    // This body runs before the base fixture's members are destroyed, so root lets go of the
    // locator pointer while both still exist.
    ~TrafficMonitor() override { root.SetServiceLocator(nullptr); }
    ProductSettings& Product() { return *SettingsOf<ProductSettings>("Product"); }
    cTrafficMonitorSettings& Stored() { return *SettingsOf<cTrafficMonitorSettings>("TrafficMonitor"); }
};

TEST_F(TrafficMonitor, WithoutItsProfileReadsTheInitialValuesAndAppliesOnlyTheLimitSwitch) {
    const Settings s = Read<Converter>();
    EXPECT_FALSE(s.trafficDecoding.limitTraffic.value);
    EXPECT_EQ(FlagsOf(s.trafficDecoding.limitTraffic), kMandatory);
    // Mode 1 is decode on with decode-all off, as the table in the decoding mode test shows.
    EXPECT_EQ(U(s.trafficDecoding.decodingMode.value), 1u);
    EXPECT_TRUE(s.trafficDecoding.breakSSLv2Connections.value);
    EXPECT_TRUE(s.trafficDecoding.checkMozillaProduct.value);
    EXPECT_TRUE(s.portsMonitoring.includesSettings.useTrafmonIncludes.value);
    EXPECT_EQ(static_cast<std::uint32_t>(s.trafficDecoding.decodingErrorAction.value), 1u);

    Settings changed = s;
    // The order in the braces is value, mandatory, locked. The mandatory flag set by the fixture
    // has to go away and the locked one has to appear.
    changed.trafficDecoding.limitTraffic = {true, false, true};
    Apply<Converter>(changed);
    EXPECT_EQ(Product().m_bLimitTraffic, 1u);
    EXPECT_EQ(FlagsOf(Product(), Product().m_bLimitTraffic), kLocked);
    // Applying full settings must not create the optional profile when the host doesn't have it.
    EXPECT_EQ(tessel.Find("TrafficMonitor"), nullptr);
}

TEST_F(TrafficMonitor, ReadsEveryFieldAndTheRootCertificateBytes) {
    AddTrafficMonitor();
    const Settings s = Read<Converter>();
    const auto& ports = s.portsMonitoring;
    EXPECT_TRUE(ports.allPorts.value);
    ASSERT_EQ(ports.ports.value.size(), 2u);
    // These are the flags of the list as a whole; the elements are checked by their values alone.
    EXPECT_EQ(FlagsOf(ports.ports), kBoth);
    EXPECT_EQ(ports.ports.value[0].port, 443u);
    EXPECT_EQ(Utf8(ports.ports.value[0].description), "https");
    EXPECT_FALSE(ports.ports.value[1].enabled);
    EXPECT_FALSE(ports.includesSettings.useTrafmonIncludes.value);
    EXPECT_TRUE(ports.includesSettings.enabled.value);
    ASSERT_EQ(ports.includesSettings.includes.value.size(), 1u);
    EXPECT_TRUE(ports.includesSettings.includes.value[0].enabled);  // a new element is enabled
    EXPECT_EQ(Utf8(ports.includesSettings.includes.value[0].imagePath), "C:\\browser.exe");
    const auto& d = s.trafficDecoding;
    // Both m_bDecode and m_bDecodeAll are 1 in the record, which makes mode 2.
    EXPECT_EQ(U(d.decodingMode.value), 2u);
    EXPECT_EQ(FlagsOf(d.decodingMode), kLocked);
    EXPECT_EQ(static_cast<std::uint32_t>(d.invalidCertificateAction.value), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(d.decodingErrorAction.value), 0u);
    ASSERT_EQ(d.domainExclusions.value.size(), 1u);
    EXPECT_EQ(Utf8(d.domainExclusions.value[0].domain), "bank.example");
    EXPECT_FALSE(d.breakSSLv2Connections.value);
    EXPECT_TRUE(d.decodeSslWithEvCertificate.value);
    EXPECT_TRUE(d.embededScript.value);
    EXPECT_FALSE(d.checkMozillaProduct.value);
    EXPECT_EQ(static_cast<std::uint32_t>(d.certificateStorage.value), 1u);
    EXPECT_TRUE(d.breakSSLv3Connections.value);
    EXPECT_TRUE(d.breakTLSv1Connections.value);
    const auto& cas = s.customRootCA.certificates;
    ASSERT_EQ(cas.value.size(), 1u);
    EXPECT_EQ(FlagsOf(cas), kMandatory);
    EXPECT_EQ(Utf8(cas.value[0].name), "corporate root");
    // "MIIB" gives 30 82 01, "CgKC" gives 0a 02 82, and the last two characters "AQ" give 01.
    EXPECT_EQ(Std(cas.value[0].certificate), (std::vector<std::uint8_t>{0x30, 0x82, 0x01, 0x0a, 0x02, 0x82, 0x01}));
    EXPECT_EQ(reports.Count(), 0u);
}

// One mode is spread over two stored words: 2 is decode and decode-all, 1 is decode alone, 0 is
// neither. Each case is applied, checked in the record and then read back, so the two directions
// must agree on the same table.
TEST_F(TrafficMonitor, DecodingModesWriteAndReadBothSwitches) {
    AddTrafficMonitor();
    struct Case {
        std::uint32_t mode;
        std::uint32_t decode;
        std::uint32_t decodeAll;
    };
    for (const Case c : {Case{2, 1, 1}, Case{1, 1, 0}, Case{0, 0, 0}}) {
        Settings s = Read<Converter>();
        s.trafficDecoding.decodingMode = {static_cast<Tm::DecodingMode>(c.mode), true, false};
        Apply<Converter>(s);
        EXPECT_EQ(Stored().m_bDecode, c.decode) << c.mode;
        EXPECT_EQ(Stored().m_bDecodeAll, c.decodeAll) << c.mode;
        // m_bDecodeAll was not marked by the fixture, so this shows that the mode's flags are
        // written to the second word too.
        EXPECT_EQ(FlagsOf(Stored(), Stored().m_bDecodeAll), kMandatory) << c.mode;
        EXPECT_EQ(U(Read<Converter>().trafficDecoding.decodingMode.value), c.mode);
    }
    // Only 1 counts as set: decode 2 reads as off, decode-all without decode too.
    Stored().m_bDecode = 2;
    // The last case left decode-all at 0, so if 2 counted as on, the mode would read as 1 here.
    EXPECT_EQ(U(Read<Converter>().trafficDecoding.decodingMode.value), 0u);
    Stored().m_bDecode = 0;
    Stored().m_bDecodeAll = 1;
    EXPECT_EQ(U(Read<Converter>().trafficDecoding.decodingMode.value), 0u);
}

TEST_F(TrafficMonitor, RootCertificatesRoundTripThroughUnpaddedBase64AndInvalidTextReadsEmpty) {
    AddTrafficMonitor();
    Settings s = Read<Converter>();
    Tm::CustomRootCA second;
    second.name = Text16("one byte");
    // 0xfb is 11111011. The first six bits, 111110, are 62 or "+"; the remaining 11 is filled up
    // with zeros to 110000, which is 48 or "w". That is the "+w" expected below.
    second.certificate.push_back(0xfb);
    s.customRootCA.certificates.value.push_back(second);
    Apply<Converter>(s);
    ASSERT_EQ(Stored().m_vRootCertificates.size(), 2u);
    EXPECT_EQ(Text(Stored().m_vRootCertificates[0].m_strCertificate), "MIIBCgKCAQ");
    EXPECT_EQ(Text(Stored().m_vRootCertificates[1].m_strCertificate), "+w");
    // The comparison covers the whole structure, so the added certificate must not disturb other
    // fields or flags.
    EXPECT_EQ(Json<Converter>(s), Json<Converter>(Read<Converter>()));

    SetText(Stored().m_vRootCertificates[1].m_strCertificate, "+w=");    // padding that does not complete
    SetText(Stored().m_vRootCertificates[0].m_strCertificate, "MIIBC");  // one character over
    // Text that can't be decoded does not fail the read. The certificate stays in the list with
    // empty bytes, and the failure is left in the trace, which is why the fixture gives root its
    // services.
    const Settings bad = Read<Converter>();
    EXPECT_TRUE(bad.customRootCA.certificates.value[0].certificate.empty());
    EXPECT_TRUE(bad.customRootCA.certificates.value[1].certificate.empty());
    EXPECT_TRUE(TraceMentions("Conversion from base64 encoded cStringObj to blob_t has been failed"));
}

TEST_F(TrafficMonitor, ReadApplyReadGivesTheSameStructure) {
    AddTrafficMonitor();
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(TrafficMonitor, APortBeyondSixteenBitsFailsTheApplyInsteadOfWatchingAnotherPort) {
    AddTrafficMonitor();
    Settings s = Read<Converter>();
    // Cut to sixteen bits, 70000 would become 4464 and a different port would be watched without a
    // word.
    s.portsMonitoring.ports.value[0].port = 70000;
    // This value belongs to the other profile. It is changed as well so that the checks below show
    // that a failed apply saves neither record.
    s.trafficDecoding.limitTraffic.value = true;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Stored().m_vPorts[0].m_nPort, 443u);
    EXPECT_EQ(Product().m_bLimitTraffic, 0u);
    // The largest port that fits must still pass, so the limit lies between 65535 and 70000.
    s.portsMonitoring.ports.value[0].port = 65535;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vPorts[0].m_nPort, 65535u);
}

// Breaking TLSv1 without breaking SSLv3 is an unexpected pair, but it is reported and not refused
// or corrected. Applying and reading each have their own report, whose text is the condition that
// did not hold.
TEST_F(TrafficMonitor, TLSv1WithoutSSLv3IsAppliedAsItIsWithOneReport) {
    AddTrafficMonitor();
    Settings s = Read<Converter>();
    s.trafficDecoding.breakSSLv3Connections.value = false;
    Apply<Converter>(s);
    // The second apply meets the same condition again, and the count below must still be 1.
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_breakSSLv3, 0u);
    EXPECT_EQ(Stored().m_breakTLSv1, 1u);
    EXPECT_EQ(reports.CountOf("!settings.trafficDecoding.breakTLSv1Connections.value || "
                              "settings.trafficDecoding.breakSSLv3Connections.value"),
              1u);
    // The record now holds the odd pair itself, so this read makes the reading side's report. The
    // read at the top of the test saw both switches on and had nothing to say.
    Read<Converter>();
    EXPECT_EQ(reports.CountOf("!srcSettings.m_breakTLSv1 || srcSettings.m_breakSSLv3"), 1u);
}

TEST_F(TrafficMonitor, EmptyListsEmptyTheProductListsWithTheirFlags) {
    AddTrafficMonitor();
    Settings s = Read<Converter>();
    // The fixture gave the ports both flags. An empty list still carries its own flags, so
    // mandatory must be cleared and locked kept.
    s.portsMonitoring.ports = {{}, false, true};
    s.customRootCA.certificates = {{}, false, false};
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_vPorts.size(), 0u);
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_vPorts), kLocked);
    EXPECT_EQ(Stored().m_vRootCertificates.size(), 0u);
    EXPECT_EQ(FlagsOf(Stored(), Stored().m_vRootCertificates), kNone);
}

TEST_F(TrafficMonitor, MissingOrMistypedSettingsRecordsFailAtTheirLines) {
    AddTrafficMonitor();
    cAmsiSettings other;
    // The profile stays in place and just its record changes type. A missing profile is accepted,
    // as the first test shows, but a wrong record is not.
    ASSERT_EQ(tessel.SetSettings("TrafficMonitor", *other.object()), 0u);
    // The expected text holds the line of the failing check, so moving that check inside the
    // converter means changing the number here and in the apply case below.
    EXPECT_EQ(FailedCheckOf([&] { Read<Converter>(); }), "trafmon_settings_converter:548");
    EXPECT_EQ(FailedCheckOf([&] {
                  auto store = StoreFor<Converter>();
                  // The converter is called directly, without the functor around it, so that its
                  // own check is the one that fails.
                  Converter(locator.get()).ApplySettings(Settings{}, *store);
              }),
              "trafmon_settings_converter:657");
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
    // "Product" of another type fails too, even with "TrafficMonitor" complete (the store's own
    // check of the profile comes first).
    ASSERT_EQ(tessel.SetSettings("Product", *other.object()), 0u);
    EXPECT_NE(FailedCheckOf([&] { Read<Converter>(); }), "");
}

// Each round makes one later allocation fail, until an apply gets through with none failing. After
// a failed round the product must hold its old values, and the stored certificate text must be
// intact after each round, the successful one included.
TEST_F(TrafficMonitor, ExhaustedMemoryAtAnyStepFailsTheApplyAndNeverStoresAnEmptyCertificate) {
    AddTrafficMonitor();
    Settings s = Read<Converter>();
    s.portsMonitoring.allPorts.value = false;
    int failures = 0;
    for (std::uint64_t k = 1; k < 400; ++k) {
        auto store = StoreFor<Converter>();
        // The store, the object and the copied settings are made before the failure is armed, so
        // the count covers the apply and the save and not the preparation.
        const zul::anydescrptr_t object = compatibility_layer::CreateSettingsObject(locator.get(), 0x44e2b601);
        *static_cast<Settings*>(object.get()) = s;
        root.FailAllocationNumber(k);
        bool failed = false;
        try {
            pex::ApplySettingsFunctor<pex::ConverterTraits<Converter>>::Call(locator.get(), object, *store);
            // The save is inside the try block too, so allocations made while saving are among
            // those that fail.
            store->SaveChanges();
        } catch (...) {
            failed = true;
        }
        // The failure is switched off before the checks, which may need memory themselves.
        root.FailAllocationNumber(0);
        ASSERT_EQ(Text(Stored().m_vRootCertificates[0].m_strCertificate), "MIIBCgKCAQ") << k;
        // The first success means that k has passed the last allocation of the call, so larger
        // numbers would add nothing. The limit of 400 just keeps the loop finite.
        if (!failed) break;
        ++failures;
        EXPECT_EQ(Stored().m_bAllPorts, 1u) << k;
    }
    // Guards against a test that passes without testing: if the failures never reached the
    // converter, the first round would succeed.
    EXPECT_GT(failures, 3);
    // The round that succeeded must have written the changed switch, which also proves that the
    // loop did not simply run out.
    EXPECT_EQ(Stored().m_bAllPorts, 0u);
}

}  // namespace
}  // namespace threat_test
