// The cloud reputation kind over the "Product" and "WimInfoProvider" profiles of the host's task
// manager, through the kind's own functors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/threat/wim_settings_converter.h"
#include "product/tessel/storage_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::WimSettingsConverter;
using Settings = pex::Wim::Settings;
using Severity = pex::Wim::AccessStateSeverity;

template <class T>
std::uint32_t U(const pex::PolicyValue<T>& v) {
    return static_cast<std::uint32_t>(v.value);
}

// Two profiles feed one settings structure. The fixture marks the fields with different flag
// pairs, and the stored values are chosen to show conversions: a switch stored as 5, a negative
// revision in an unsigned field, and an agreement whose two copies disagree.
class WimTest : public ThreatScanTest {
protected:
    WimTest() {
        ProductSettings product;
        // Bit 0 is the proxy choice and bit 1 the server choice, so 2 means servers without proxy.
        product.m_wimFlags = 2;
        product.m_cloudAvMode = 5;
        product.m_wimInaccessibleSeverity = 1;
        product.m_wimInaccessibleCloudAvModeSeverity = 2;
        Mark(product, product.m_wimFlags, true, false);
        Mark(product, product.m_cloudAvMode, false, true);
        Mark(product, product.m_wimInaccessibleCloudAvModeSeverity, true, true);
        AddScanProfile("Product", "Product", product.object());

        cTsWimInfoProviderSettings wim;
        wim.m_agreedMd5s.push_back(Text16("0123456789abcdef0123456789abcdef"));
        wim.m_agreedMd5s.push_back(Text16("fedcba9876543210fedcba9876543210"));
        wim.m_requestsAgreement.m_accepted = 3;
        wim.m_requestsAgreement.m_acceptedCopy = 9;  // differs: the first one counts
        wim.m_statisticsAgreement.m_accepted = 1;
        wim.m_statisticsAgreement.m_acceptedCopy = 1;
        wim.m_showStatisticsAgreement = 1;
        // The field is unsigned, so -7 is stored as 2 to the power of 64 minus 7. The read must
        // give the signed value back.
        wim.m_settingsRevision = static_cast<std::uint64_t>(std::int64_t{-7});
        Mark(wim, wim.m_agreedMd5s, false, true);
        // The agreement is a record of its own inside the settings, so its flags are marked on it
        // and not on wim.
        Mark(wim.m_requestsAgreement, wim.m_requestsAgreement.m_accepted, true, false);
        Mark(wim, wim.m_settingsRevision, true, true);
        AddScanProfile("WimInfoProvider", "wim_info_provider", wim.object());
    }
    ProductSettings& StoredProduct() { return *SettingsOf<ProductSettings>("Product"); }
    cTsWimInfoProviderSettings& StoredWim() { return *SettingsOf<cTsWimInfoProviderSettings>("WimInfoProvider"); }
};

TEST_F(WimTest, ReadsBothProfilesAndGivesBothChoicesTheFlagsOfTheirWord) {
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enableCloudAVMode.value);  // 5
    EXPECT_EQ(FlagsOf(s.enableCloudAVMode), kLocked);
    EXPECT_EQ(U(s.wimInaccessibleSeverity), 1u);
    EXPECT_EQ(FlagsOf(s.wimInaccessibleSeverity), kNone);
    EXPECT_EQ(U(s.wimInaccessibleCloudAvModeSeverity), 2u);
    EXPECT_EQ(FlagsOf(s.wimInaccessibleCloudAvModeSeverity), kBoth);
    // The word 2: no proxy, the maker's servers.
    EXPECT_FALSE(s.useWimProxy.value);
    EXPECT_TRUE(s.useZrServers.value);
    EXPECT_EQ(FlagsOf(s.useWimProxy), kMandatory);
    EXPECT_EQ(FlagsOf(s.useZrServers), kMandatory);
    ASSERT_EQ(s.agreedWimMd5s.value.size(), 2u);
    EXPECT_EQ(Utf8(s.agreedWimMd5s.value[1]), "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(FlagsOf(s.agreedWimMd5s), kLocked);
    EXPECT_EQ(s.requestsAgreement.accepted.value, 3u);
    EXPECT_EQ(FlagsOf(s.requestsAgreement.accepted), kMandatory);
    EXPECT_EQ(s.statisticsAgreement.accepted.value, 1u);
    EXPECT_TRUE(s.showStatisticsAgreement.value);
    EXPECT_EQ(s.settingsRevision.value, -7);
    EXPECT_EQ(FlagsOf(s.settingsRevision), kBoth);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(WimTest, AppliesOnlyBitsZeroAndOneOfTheWordWhichKeepsTheFlagsOfBothChoices) {
    // The four upper bits belong to neither choice and are set to show that an apply leaves them
    // alone.
    StoredProduct().m_wimFlags = 0xf0u | 2u;
    Settings s = Read<Converter>();
    s.useWimProxy = {true, true, false};
    s.useZrServers = {false, false, true};
    s.enableCloudAVMode = {false, true, false};
    s.wimInaccessibleSeverity = {Severity{2}, false, true};
    s.agreedWimMd5s.value.clear();
    s.agreedWimMd5s.mandatory = true;
    s.agreedWimMd5s.locked = false;
    s.requestsAgreement.accepted = {4, false, true};
    s.statisticsAgreement.accepted = {0, true, false};
    s.showStatisticsAgreement = {false, false, false};
    s.settingsRevision = {42, false, false};
    // The functor is called here directly, and not through Apply, because the test also looks at
    // the list of profiles it returns.
    const zul::anydescrptr_t object =
        compatibility_layer::CreateSettingsObject(locator.get(), pex::ConverterTraits<Converter>::SettingsId);
    *static_cast<Settings*>(object.get()) = s;
    auto store = StoreFor<Converter>();
    const auto profiles =
        pex::ApplySettingsFunctor<pex::ConverterTraits<Converter>>::Call(locator.get(), object, *store);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(std::string(profiles[1].name.c_str()), "WimInfoProvider");
    // The functor changes the profiles held by the store; the product's records are checked after
    // this save.
    store->SaveChanges();

    const ProductSettings& p = StoredProduct();
    // The word was 0xf2. The server choice clears bit 1, the proxy choice sets bit 0, and 0xf0
    // stays, which gives 0xf1.
    EXPECT_EQ(p.m_wimFlags, 0xf0u | 1u);
    // The proxy choice's mandatory flag and the server choice's locked flag both stay.
    EXPECT_EQ(FlagsOf(p, p.m_wimFlags), kBoth);
    EXPECT_EQ(p.m_cloudAvMode, 0u);
    EXPECT_EQ(FlagsOf(p, p.m_cloudAvMode), kMandatory);
    EXPECT_EQ(p.m_wimInaccessibleSeverity, 2u);
    const cTsWimInfoProviderSettings& w = StoredWim();
    EXPECT_EQ(w.m_agreedMd5s.size(), 0u);
    EXPECT_EQ(FlagsOf(w, w.m_agreedMd5s), kMandatory);
    EXPECT_EQ(w.m_requestsAgreement.m_accepted, 4u);
    // Reading takes the first word alone, but applying writes both, so the 9 that differed before
    // is gone. The copy gets the flags as well.
    EXPECT_EQ(w.m_requestsAgreement.m_acceptedCopy, 4u);
    EXPECT_EQ(FlagsOf(w.m_requestsAgreement, w.m_requestsAgreement.m_acceptedCopy), kLocked);
    EXPECT_EQ(w.m_statisticsAgreement.m_acceptedCopy, 0u);
    EXPECT_EQ(FlagsOf(w.m_statisticsAgreement, w.m_statisticsAgreement.m_accepted), kMandatory);
    EXPECT_EQ(w.m_showStatisticsAgreement, 0u);
    EXPECT_EQ(w.m_settingsRevision, 42u);

    const Settings back = Read<Converter>();
    EXPECT_TRUE(back.useWimProxy.value);
    EXPECT_FALSE(back.useZrServers.value);
    // The proxy choice was applied as mandatory and the server choice as locked. Since the word
    // has one pair of flags, each choice reads back with both.
    EXPECT_EQ(FlagsOf(back.useWimProxy), kBoth);
    EXPECT_EQ(FlagsOf(back.useZrServers), kBoth);
}

// The two choices share the word's one pair of flag bits: a flag set on either choice is set on
// the word, and only a flag that both choices clear is cleared.
TEST_F(WimTest, AFlagOfEitherChoiceStaysOnTheSharedWord) {
    struct Case {
        bool proxyMandatory, proxyLocked, serversMandatory, serversLocked;
        bool wordMandatory, wordLocked;
    };
    const Case cases[] = {
        {true, true, false, false, true, true},    // the proxy choice's flags are not overwritten
        {false, false, true, true, true, true},
        {true, false, false, true, true, true},
        {false, true, false, false, false, true},
        {false, false, false, false, false, false},  // both released: the word's flags clear
        {true, true, true, true, true, true},
    };
    // The word keeps its flags from one row to the next, which makes the order useful: the row
    // with a single locked flag follows one that left both set, so mandatory must be cleared and
    // not just left unset.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.proxyMandatory << c.proxyLocked << c.serversMandatory
                                        << c.serversLocked);
        Settings s = Read<Converter>();
        s.useWimProxy = {true, c.proxyMandatory, c.proxyLocked};
        s.useZrServers = {true, c.serversMandatory, c.serversLocked};
        Apply<Converter>(s);
        const ProductSettings& p = StoredProduct();
        // Both choices are on in each row, so the word is 1 plus 2 whatever the flags are.
        EXPECT_EQ(p.m_wimFlags, 3u);
        EXPECT_EQ(FlagsOf(p, p.m_wimFlags), (FieldFlags{c.wordMandatory, c.wordLocked}));
        const Settings back = Read<Converter>();
        EXPECT_EQ(back.useWimProxy.mandatory, c.wordMandatory);
        EXPECT_EQ(back.useZrServers.locked, c.wordLocked);
        // The fields beside the word keep their own flags.
        EXPECT_EQ(FlagsOf(back.enableCloudAVMode), kLocked);
    }
}

TEST_F(WimTest, ReadApplyReadGivesTheSameStructure) {
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
}

TEST_F(WimTest, AStatisticsAgreementByteOfTwoSurvivesAnUnchangedApply) {
    // Any apply that wrote the plain switch would turn this 2 into 1, though both read as true.
    StoredWim().m_showStatisticsAgreement = 2;
    const Settings first = Read<Converter>();
    EXPECT_TRUE(first.showStatisticsAgreement.value);
    Apply<Converter>(first);
    EXPECT_EQ(StoredWim().m_showStatisticsAgreement, 2u);
}

TEST_F(WimTest, ASeverityOfThreeFailsTheWholeCallEitherWay) {
    // The severities 1 and 2 used elsewhere are accepted, while 3 must be refused and not passed
    // through.
    StoredProduct().m_wimInaccessibleCloudAvModeSeverity = 3;
    EXPECT_THROW(Read<Converter>(), zul::CheckFailedException);
    // The valid value has to be put back, or the next read would throw before the applying side is
    // tested.
    StoredProduct().m_wimInaccessibleCloudAvModeSeverity = 2;

    Settings s = Read<Converter>();
    // A valid change to the same record, made to show that the failing severity holds it back too.
    s.enableCloudAVMode.value = false;
    s.wimInaccessibleSeverity.value = Severity{3};
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(StoredProduct().m_cloudAvMode, 5u);  // nothing saved
    // The text contains the functor's full type name, so renaming the converter or its traits
    // changes what is expected here.
    EXPECT_TRUE(
        TraceMentions("[pex_settings_compatibility::ApplySettingsFunctor<struct "
                      "pex_settings_compatibility::ConverterTraits<struct "
                      "pex_settings_compatibility::WimSettingsConverter> >::Call] "));
}

// Both records are tested before anything is written.
TEST_F(WimTest, AWimInfoProviderRecordOfAnotherTypeFailsAfterProductWasRead) {
    // The old record is dropped and one of another type is created in its place, so the profile
    // has a record but the cast to the expected type fails.
    DataOf("WimInfoProvider").m_settings.reset();
    ASSERT_TRUE(tessel::Succeeded(DataOf("WimInfoProvider").m_settings.create(ProxySettings::kSerId)));
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_EQ(read.file, "wim_settings_converter");
    // The line of the check inside the converter; it has to follow when that check moves.
    EXPECT_EQ(read.line, 53);
    EXPECT_EQ(read.message, "");
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);

    Settings s{};
    s.enableCloudAVMode.value = false;
    const zul::anydescrptr_t object =
        compatibility_layer::CreateSettingsObject(locator.get(), pex::ConverterTraits<Converter>::SettingsId);
    *static_cast<Settings*>(object.get()) = s;
    // The test keeps the store and never saves it, so that it can look at the loaded profiles
    // after the failure.
    auto store = StoreFor<Converter>();
    EXPECT_THROW(pex::ApplySettingsFunctor<pex::ConverterTraits<Converter>>::Call(locator.get(), object, *store),
                 zul::ResultCodeException);
    // Looking at the store's own copy is stricter than looking at the product: it shows that the
    // call changed nothing in memory either, not just that nothing was saved.
    const cTmProfile& loaded = (*store)[S8("Product")];
    const auto* product =
        tessel::RecordCast<ProductSettings>(static_cast<const zul::SerializableObject*>(loaded.m_data.settings()));
    ASSERT_NE(product, nullptr);
    // The applied settings turn the mode off, which would have made this 0.
    EXPECT_EQ(product->m_cloudAvMode, 5u);
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);  // the applying site has a gate of its own
}

TEST_F(WimTest, AWimInfoProviderWithoutItsRecordFailsEvenForProductWideValues) {
    // The profile remains but has no record at all, unlike the test above, where it had one of
    // another type.
    DataOf("WimInfoProvider").m_settings.reset();
    Settings s{};
    // The proxy choice is stored in "Product" alone, but the call still needs the other record and
    // must fail as a whole.
    s.useWimProxy.value = true;
    EXPECT_TRUE(ApplyFails<Converter>(s));
    // The proxy choice would have set bit 0, so an unchanged 2 shows that the word was not saved.
    EXPECT_EQ(StoredProduct().m_wimFlags, 2u);
    EXPECT_TRUE(TraceMentions("wim_settings_converter"));
}

}  // namespace
}  // namespace threat_test
