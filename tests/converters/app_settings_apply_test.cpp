// Applying the application settings: the member-write rule and its flags, the fields that take
// another field's flags, the syslog ports, the proxy password, the merge of the notification
// events, and password protection with the rights reserved to "ZRAdmin".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_settings_fixture.h"
#include "converters/app/application_settings/settings_applying.h"
#include "converters/app/application_settings/syslog_area.h"
#include "threat_check_failure.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/application.h"

namespace threat_test {
namespace {

namespace as = pex::ApplicationSettings;
using pex::app_settings::ApplyApplicationSettings;

// The encoder's trace text. The allocation test counts it to know that a failure really struck the
// encoder.
constexpr char kEncodeFailed[] = "Conversion from blob_t to base64 encoded cStringObj has been failed";

// Copies the blob into a vector, which gtest can compare and print; an empty blob gives an empty
// vector.
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.data(), b.data() + b.size()}; }
zul::blob_t Blob(std::initializer_list<std::uint8_t> bytes) {
    zul::blob_t out;
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}
// S-1-5-32-544 in its binary form.
zul::blob_t AdministratorsSid() { return Blob({1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0}); }

// Starts each test with one default product profile. Current() gives a structure to change and
// ApplyKeeping() applies it, saving on success, so StoredProduct() then shows the result. Changes
// made through Product() after Current() are not in the structure, and some tests use that to make
// the store and the input differ.
class AppSettingsApplyTest : public AppSettingsTest {
protected:
    AppSettingsApplyTest() { AddProduct(ProductSettings{}); }
    ProductSettings& Product() { return *SettingsOf<ProductSettings>("Product"); }

    // What reading the current profiles gives: a structure that applies as it is.
    Settings Current() { return ReadSettings(); }

    // Applies in to a store of its own and keeps the store, so that what a failed apply left in
    // the loaded objects can be seen; the store is saved only after a success.
    struct Outcome {
        std::unique_ptr<pex::LegacySettingsFacade> store;
        // Holds failed checks; thrown stays false when another kind of exception ended the apply.
        CheckFailure failure;
        // The message of an exception that was not a failed check, empty when there was none.
        std::string otherFailure;
    };
    // Sorts the result into the two failure fields, so a test can ask for a certain check message
    // and still get its store back after an exception.
    Outcome ApplyKeeping(const Settings& in) {
        Outcome o{StoreFor<Converter>(), {}, {}};
        try {
            o.failure = CheckFailureOf([&] { ApplyApplicationSettings(in, *o.store); });
        } catch (const std::exception& e) {
            o.otherFailure = e.what();
        } catch (const zul::Exception& e) {
            o.otherFailure = Utf8(e.GetMessage());
        }
        // Both failure fields must be clear before saving; a half-applied record would otherwise
        // reach the profile and the applies after it.
        if (!o.failure.thrown && o.otherFailure.empty()) o.store->SaveChanges();
        return o;
    }
    // Points into the store's own record, so the store has to be kept alive while the reference is
    // used.
    static ProductSettings& Loaded(pex::LegacySettingsFacade& store) {
        return *tessel::RecordCast<ProductSettings>((store)[S8("Product")].m_data.settings());
    }
};

// Read, apply and read again must give the same structure. The product is filled with values and
// flags in many areas, since a field that the round trip loses shows only if it held something.
TEST_F(AppSettingsApplyTest, AnUnchangedReadAppliesBackToTheSameStructureThroughTheFunctors) {
    ProductSettings& p = Product();
    p.m_selfDefence = 1;
    p.m_cpuUpperLimit = 70;
    // The second element has no compatible field, so the JSON comparison cannot see it; it is
    // checked by itself at the end, like m_value36 below.
    p.m_batterySafeMode = {1, 30};
    p.m_syslog.m_primaryPort = 514;
    p.m_syslog.m_secondaryPort = 65535;
    p.m_proxy.m_authenticationMode = 6;
    p.m_removableDrivesScan.m_scanMode = 3;
    p.m_removableDrivesScan.m_value36 = 9;
    p.m_notifications.m_presetType = 4;
    // Flags are marked as well as values, so the comparison also covers how they travel.
    Mark(p, p.m_selfDefence, true, true);
    Mark(p, p.m_notifications, false, true);
    SetText(p.m_passwordProtection.m_login, "admin");
    SetText(p.m_passwordProtection.m_passwordHash, "aGFzaA==");
    p.m_passwordProtection.m_enabled = 1;
    p.m_passwordProtection.m_value104 = 1;
    p.m_passwordProtection.m_value112 = 1;
    // 0x839 is 0x838, the bits that the apply sets by itself, plus the bit 0x1.
    p.m_passwordProtection.m_areaMask = 0x839;
    ProductMasterPassword master;
    // The product's form of the date 1000: the offset is added, then the sum is multiplied by 10.
    // The apply must arrive at this same number from what was read.
    master.m_creationTime = (1000 + 504911232000000000ull) * 10;
    master.m_expirationTime = ~std::uint64_t{0};
    master.m_status = 2;
    ASSERT_EQ(p.m_masterPasswords.push_back(master), tessel::errOK);
    ProductSupportLink link;
    SetText(link.m_url, "https://support.example");
    ASSERT_EQ(p.m_supportInfo.m_links.push_back(link), tessel::errOK);
    // Adds the second profile, so that the round trip passes through the trusted zone too.
    TrustedZoneSettings zone;
    zone.m_concedeResources = 1;
    AddTrustedZone(zone);

    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    const Settings second = Read<Converter>();
    // Comparing the JSON texts covers the whole structure at once and shows the differing field on
    // a failure.
    EXPECT_EQ(Json<Converter>(second), Json<Converter>(first));
    // What has no compatible field is kept.
    EXPECT_EQ(SettingsOf<ProductSettings>("Product")->m_batterySafeMode[1], 30u);
    EXPECT_EQ(SettingsOf<ProductSettings>("Product")->m_removableDrivesScan.m_value36, 9u);
}

TEST_F(AppSettingsApplyTest, TheTrustedZoneTakesItsBytesUnchangedAndIsNotNeeded) {
    Settings in = Current();
    const std::uint8_t two = 2;
    // memcpy puts the byte 2 into the field as it is, where a conversion to bool would make it 1.
    // The stored word must then be 2.
    std::memcpy(&in.operatingMode.enableAdvancedDisinfection.value, &two, 1);
    in.operatingMode.enableAdvancedDisinfection.locked = true;
    // Without the profile, applying goes on.
    EXPECT_FALSE(ApplyKeeping(in).failure.thrown);
    // The same input is applied again, now with the profile present, so the difference in the
    // result is due to the profile alone.
    AddTrustedZone(TrustedZoneSettings{});
    const Outcome o = ApplyKeeping(in);
    ASSERT_FALSE(o.failure.thrown);
    const TrustedZoneSettings& zone = StoredZone();
    EXPECT_EQ(zone.m_advancedDisinfection, 2u);
    EXPECT_EQ(FlagsOf(zone, zone.m_advancedDisinfection), kLocked);
}

// Several product members are fed by more than one compatible field. The input gives those fields
// different flags, so the stored flags tell which field the rule takes them from.
TEST_F(AppSettingsApplyTest, FlagsComeFromTheFieldsThatTheWriteRulesName) {
    Settings in = Current();
    // The value true is expected as 0 in the product's word, while the flags are carried over
    // unchanged.
    in.selfDefense.allowAccessForRemoteAdminTools = {true, false, true};
    in.performance.enableBatterySafeMode = {true, true, false};
    // The switch and the size share one product member but disagree in their flags; the switch's
    // mandatory flag wins and the size's lock is dropped. The size of 100 is stored although the
    // limit is off.
    in.reports.limitMaxFileSize.enabled = {false, true, false};
    in.reports.limitMaxFileSize.size = {100, false, true};
    in.warnings.basesProblems = {false, false, true};
    in.warnings.rebootRequired = {true, true, false};
    in.userInteraction.enableLocalInterface = {false, false, false};
    // Set after the read: the apply must write the first element from the input and leave the 30
    // beside it.
    Product().m_batterySafeMode = {0, 30};
    // One non-zero word makes the stored switch read as on, so the input's false is a turn and all
    // four words are written 0.
    Product().m_localInterface3 = 1;
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);

    const ProductSettings& p = StoredProduct();
    EXPECT_EQ(p.m_remoteAdminToolsAccess, 0u);
    EXPECT_EQ(FlagsOf(p, p.m_remoteAdminToolsAccess), kLocked);
    EXPECT_EQ(p.m_batterySafeMode[0], 1u);
    EXPECT_EQ(p.m_batterySafeMode[1], 30u);
    EXPECT_EQ(FlagsOf(p, p.m_batterySafeMode), kMandatory);
    const ProductReportLimits& r = p.m_reportLimits;
    EXPECT_EQ(r.m_fileSizeLimit[0], 0u);
    EXPECT_EQ(r.m_fileSizeLimit[1], 100u);
    EXPECT_EQ(FlagsOf(r, r.m_fileSizeLimit), kMandatory);
    // Every warning takes the flags of basesProblems; the last flag is always set.
    const ProductWarnings& w = p.m_warnings;
    EXPECT_EQ(w.m_flags.m_rebootRequired, 1u);
    EXPECT_EQ(w.m_flags.m_value36, 1u);
    EXPECT_EQ(FlagsOf(w, w.m_flags), kLocked);
    const Settings back = ReadSettings();
    // The mandatory flag given to rebootRequired is lost: the warnings share one member, and it
    // reads back with the flags of basesProblems.
    EXPECT_EQ(FlagsOf(back.warnings.rebootRequired), kLocked);
    for (const std::uint32_t flag : {p.m_localInterface, p.m_localInterface2, p.m_localInterface3, p.m_localInterface4})
        EXPECT_EQ(flag, 0u);
}

// The read shows the four local-interface words as one switch: while it reads as it did they
// stay as stored (a word of 2 included); a turned switch writes all four.
TEST_F(AppSettingsApplyTest, AnUnchangedLocalInterfaceSwitchKeepsItsFourWordsAsStored) {
    Product().m_localInterface = 0;
    Product().m_localInterface2 = 0;
    // The third word alone is set, which is enough for the switch to read true. Rewriting the
    // words would turn this 2 into 1 and the zeros into 1, so either change would be noticed.
    Product().m_localInterface3 = 2;
    Product().m_localInterface4 = 0;
    Settings in = Current();
    ASSERT_TRUE(in.userInteraction.enableLocalInterface.value);
    in.userInteraction.enableLocalInterface.locked = true;  // flags are written all the same
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);
    const ProductSettings& kept = StoredProduct();
    EXPECT_EQ(kept.m_localInterface, 0u);
    EXPECT_EQ(kept.m_localInterface2, 0u);
    EXPECT_EQ(kept.m_localInterface3, 2u);
    EXPECT_EQ(kept.m_localInterface4, 0u);
    EXPECT_EQ(FlagsOf(kept, kept.m_localInterface), kLocked);
    EXPECT_EQ(FlagsOf(kept, kept.m_localInterface2), kLocked);

    // Off, then on again: true is what the store already reads, so it has to be turned off and
    // saved before true can count as a change.
    in.userInteraction.enableLocalInterface.value = false;
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);
    in.userInteraction.enableLocalInterface.value = true;
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);
    const ProductSettings& turned = StoredProduct();
    for (const std::uint32_t word :
         {turned.m_localInterface, turned.m_localInterface2, turned.m_localInterface3, turned.m_localInterface4})
        EXPECT_EQ(word, 1u);
}

// Each row applies one text as the primary port. An accepted text must be stored as its number; a
// refused one must fail the apply, leave the stored port alone and name the field in the message.
TEST_F(AppSettingsApplyTest, SyslogPortsAreDecimalDigitsFromZeroTo65535) {
    struct Row {
        const char16_t* text;
        bool applies;
        std::uint16_t stored;
    };
    // Leading zeros are allowed at a length beyond five digits, so the value is limited and not
    // the length. 65536 is the first number over the limit and would be 0 if cut to 16 bits; the
    // twenty nines exceed even 64 bits and must be refused, not wrapped.
    for (const Row& row : {Row{u"514", true, 514}, Row{u"0", true, 0}, Row{u"65535", true, 65535},
                           Row{u"00514", true, 514}, Row{u"000000514", true, 514}, Row{u"70000", false, 0}, Row{u"65536", false, 0},
                           Row{u"", false, 0}, Row{u"-1", false, 0}, Row{u"+514", false, 0}, Row{u" 514", false, 0},
                           Row{u"51a", false, 0}, Row{u"99999999999999999999", false, 0}}) {
        SCOPED_TRACE(Utf8(zul::string16_t(row.text)));
        // Reset for each row, so that a refused text can be recognised by the 7 that is still
        // stored.
        Product().m_syslog.m_primaryPort = 7;
        Settings in = Current();
        in.syslogReports.primaryPort.value = zul::string16_t(row.text);
        EXPECT_EQ(ApplyFails<Converter>(in), !row.applies);
        EXPECT_EQ(StoredProduct().m_syslog.m_primaryPort, row.applies ? row.stored : 7u);
        if (!row.applies) {
            try {
                // ApplyFails tells only that the apply failed, so the parser is called directly to
                // see the text. Its second argument is the field name that opens the message.
                pex::app_settings::ParsePort(in.syslogReports.primaryPort.value, u"syslogReports.primaryPort");
                ADD_FAILURE() << "parsed";
            } catch (const zul::RuntimeError& e) {
                EXPECT_EQ(Utf8(e.GetMessage()),
                          "syslogReports.primaryPort must be a decimal number from 0 to 65535 (a syslog port)");
            }
        }
    }
}

TEST_F(AppSettingsApplyTest, ANonZeroExtendedAuthenticationModeWinsWithItsOwnFlags) {
    Settings in = Current();
    // The extended rule's rows: compatible 4 is the product's 5 (which reads back as 4).
    in.proxy.authenticationTypeEx = {static_cast<as::ProxyAuthenticationModeEx>(4), false, true};
    // 7 has no conversion, so the success of this apply also shows that the plain mode is not even
    // converted while the extended one is not 0.
    in.proxy.authenticationType = {static_cast<as::ProxyAuthenticationMode>(7), true, false};
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);
    const ProxySettings& proxy = StoredProduct().m_proxy;
    EXPECT_EQ(proxy.m_authenticationMode, 5u);
    EXPECT_EQ(FlagsOf(proxy, proxy.m_authenticationMode), kLocked);

    // Zero in the extended field hands the choice to the plain one, and its unsupported 7 now
    // fails the apply.
    in.proxy.authenticationTypeEx.value = static_cast<as::ProxyAuthenticationModeEx>(0);
    const Outcome o = ApplyKeeping(in);
    EXPECT_EQ(o.failure.message,
              "Unsupported value \"7\" for conversion[enum pex_settings_compatibility::ApplicationSettings::"
              "ProxyAuthenticationMode -> enum enProxyAuthenticationMode]");
    in.proxy.authenticationType.value = static_cast<as::ProxyAuthenticationMode>(2);
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);
    EXPECT_EQ(StoredProduct().m_proxy.m_authenticationMode, 2u);
    // The flags change sides together with the value: the plain field's mandatory flag replaces
    // the lock of the extended one.
    EXPECT_EQ(FlagsOf(StoredProduct().m_proxy, StoredProduct().m_proxy.m_authenticationMode), kMandatory);
}

TEST_F(AppSettingsApplyTest, AProxyPasswordThatCannotBeEncodedFailsTheApply) {
    Settings in = Current();
    in.proxy.userPassword.value = Blob({'p', 'r', '0', 'x', 'y'});
    // An old password is stored first, so that keeping it, clearing it and replacing it are three
    // different results.
    const std::string stored = Protect("old");
    // The encoder traces its failure through the root's locator.
    root.SetServiceLocator(locator.get());
    // Takes the locator off the root on each way out, including an ASSERT that returns early.
    struct Unset {
        host::TesselRoot& root;
        ~Unset() { root.SetServiceLocator(nullptr); }
    } unset{root};
    // Each allocation of the Tessel heap during the apply fails once in turn: the apply then
    // either fails or stores the whole password, never an empty one with a success.
    bool encoderFailed = false;
    // Run k lets the k-th allocation fail. The loop ends at the first successful run that made
    // fewer than k allocations: with 12 in the apply, for example, run 13 succeeds with 12 < 13,
    // and each of them has failed once.
    for (std::uint64_t k = 1;; ++k) {
        SCOPED_TRACE(k);
        // Put back for each run, because an earlier successful one has saved the new password.
        SetText(Product().m_proxy.m_strProxyPassword, stored.c_str());
        // Made before the failure is armed, so that loading the store neither fails nor is
        // counted.
        auto store = StoreFor<Converter>();
        const std::size_t encodeFailures = TraceCount(kEncodeFailed);
        const std::uint64_t before = root.AllocationCount();
        root.FailAllocationNumber(k);
        bool failed = false;
        try {
            ApplyApplicationSettings(in, *store);
        } catch (...) {
            // The kind of exception does not matter here, just that the apply did not report
            // success.
            failed = true;
        }
        const std::uint64_t used = root.AllocationCount() - before;
        // Zero disarms the failure before the save and the read below, which allocate too.
        root.FailAllocationNumber(0);
        if (TraceCount(kEncodeFailed) > encodeFailures) {
            encoderFailed = true;
            // A failure that the encoder traced must also reach the caller, or an empty password
            // could be stored as a success.
            EXPECT_TRUE(failed);
        }
        if (failed) continue;
        store->SaveChanges();
        // Reached even when an allocation failed but the apply coped with it; the password must be
        // complete then too.
        EXPECT_EQ(Bytes(ReadSettings().proxy.userPassword.value), Bytes(in.proxy.userPassword.value));
        if (used < k) break;
        ASSERT_LT(k, 5000u);
    }
    // Guards against a loop that proves nothing: at least one run must have hit the encoder
    // itself.
    EXPECT_TRUE(encoderFailed);
}

TEST_F(AppSettingsApplyTest, AStoredPasswordThatReadsEmptyIsNotWrittenBackEmpty) {
    SetText(Product().m_proxy.m_strProxyPassword, Protect("old").c_str());
    {
        auto store = StoreFor<Converter>();
        // The loaded copy's text is spoiled after the store's own transforms ran.
        ProductSettings& loaded = Loaded(*store);
        // Text that cannot be decoded reads as an empty password. Spoiling the loaded copy leaves
        // the profile itself untouched.
        SetText(loaded.m_proxy.m_strProxyPassword, "n0t*base64!");
        const Settings in = pex::app_settings::ReadApplicationSettings(*store, locator.get());
        ASSERT_TRUE(in.proxy.userPassword.value.empty());
        // Applied to the same store it was read from: the empty password equals what the store
        // reads now, so it counts as unchanged and the spoiled text stays.
        ApplyApplicationSettings(in, *store);
        EXPECT_EQ(Utf8(pex::ToString16(loaded.m_proxy.m_strProxyPassword)), "n0t*base64!");
    }
    // A readable password is cleared by an empty one, and a new one replaces it.
    Settings in = Current();
    // The block above did not save its store, so the profile still opens to the old password.
    ASSERT_EQ(Bytes(in.proxy.userPassword.value), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // Here the stored text can be read, so empty differs from it and is a real request to clear.
    in.proxy.userPassword.value = zul::blob_t();
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);
    EXPECT_TRUE(Current().proxy.userPassword.value.empty());
    in.proxy.userPassword.value = Blob({1, 2, 3});
    ASSERT_FALSE(ApplyKeeping(in).failure.thrown);
    EXPECT_EQ(Bytes(Current().proxy.userPassword.value), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace threat_test
