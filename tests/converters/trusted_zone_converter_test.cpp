// The trusted-zone converter over the profile store: the "TrustedZoneTask" and
// "ApplicationManager" profiles read, applied, and read again after an apply.
#include <gtest/gtest.h>

#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/trusted_zone_keys.h"
#include "converters/app/trusted_zone/trusted_zone_profiles.h"
#include "converters/app/trusted_zone_settings_converter.h"
#include "host/counting_allocator.h"
#include "host/meta/meta_info_provider.h"
#include "kinds/apply_settings_functor.h"
#include "kinds/get_settings_functor.h"
#include "trusted_zone_test_fixture.h"

namespace trusted_zone_test {
namespace {

using namespace pex_settings_compatibility::trusted_zone;
using pex_settings_compatibility::bool_t;
using pex_settings_compatibility::PolicyValue;

// Compares a setting together with its two policy flags. The checks are EXPECT, so one differing
// flag does not hide the others, and the label tells which setting a failure belongs to.
template <class T>
void ExpectSameValue(const PolicyValue<T>& a, const PolicyValue<T>& b, const char* what) {
    EXPECT_EQ(a.value, b.value) << what;
    EXPECT_EQ(a.mandatory, b.mandatory) << what;
    EXPECT_EQ(a.locked, b.locked) << what;
}

// Elements are compared index by index through the given predicate, so the same elements in
// another order count as a difference. The flags are checked before the sizes, so they are
// reported even when the lengths differ.
template <class List, class Same>
void ExpectSameList(const List& a, const List& b, Same same, const char* what) {
    EXPECT_EQ(a.mandatory, b.mandatory) << what;
    EXPECT_EQ(a.locked, b.locked) << what;
    // The loop below indexes both lists by the length of the first, so unequal sizes must stop
    // here. ASSERT only leaves this helper: the caller still goes on to compare the remaining
    // lists.
    ASSERT_EQ(a.value.size(), b.value.size()) << what;
    for (std::size_t i = 0; i < a.value.size(); ++i) EXPECT_TRUE(same(a.value[i], b.value[i])) << what << " " << i;
}

// The equality used by the round-trip tests. It covers the threats, the exclusion and application
// lists, the groups, the switches and the certificate storage. The EDR rules are left out, and the
// functor tests check those themselves.
void ExpectSame(const ES::Settings& a, const ES::Settings& b) {
    const auto& ta = a.threats;
    const auto& tb = b.threats;
    ExpectSameValue(ta.virusesAndWorms, tb.virusesAndWorms, "virusesAndWorms");
    ExpectSameValue(ta.trojans, tb.trojans, "trojans");
    ExpectSameValue(ta.maliciousTools, tb.maliciousTools, "maliciousTools");
    ExpectSameValue(ta.adware, tb.adware, "adware");
    ExpectSameValue(ta.autoDialers, tb.autoDialers, "autoDialers");
    ExpectSameValue(ta.other, tb.other, "other");
    ExpectSameValue(ta.packedFiles, tb.packedFiles, "packedFiles");
    ExpectSameValue(ta.multiPackedFiles, tb.multiPackedFiles, "multiPackedFiles");
    ExpectSameValue(ta.stalkerware, tb.stalkerware, "stalkerware");
    const auto& za = a.scanExclusionsAndTrustedZone;
    const auto& zb = b.scanExclusionsAndTrustedZone;
    ExpectSameList(za.scanExclusions, zb.scanExclusions, SameScanExclusion, "scanExclusions");
    ExpectSameList(za.localScanExclusions, zb.localScanExclusions, SameScanExclusion, "localScanExclusions");
    ExpectSameList(za.trustedApplications, zb.trustedApplications, SameTrustedApplication, "trustedApplications");
    ExpectSameList(za.trustedApplicationsWithHash, zb.trustedApplicationsWithHash, SameTrustedApplication, "withHash");
    ExpectSameList(za.localTrustedApplications, zb.localTrustedApplications, SameTrustedApplication, "local apps");
    ExpectSameList(za.localTrustedApplicationsWithHash, zb.localTrustedApplicationsWithHash, SameTrustedApplication,
                   "local withHash");
    ExpectSameList(za.exclusionGroups, zb.exclusionGroups, SameExclusionGroup, "exclusionGroups");
    ExpectSameList(za.localExclusionGroups, zb.localExclusionGroups, SameExclusionGroup, "localExclusionGroups");
    ExpectSameValue(za.allowUseLocalScanExclusions, zb.allowUseLocalScanExclusions, "allowUseLocalScanExclusions");
    ExpectSameValue(za.allowUseLocalTrustedApps, zb.allowUseLocalTrustedApps, "allowUseLocalTrustedApps");
    ExpectSameValue(za.certificateStorage.use, zb.certificateStorage.use, "certificateStorage.use");
    EXPECT_EQ(U(za.certificateStorage.name.value), U(zb.certificateStorage.name.value));
    EXPECT_EQ(za.certificateStorage.name.locked, zb.certificateStorage.name.locked);
}

class TrustedZoneConverterTest : public TrustedZoneTest {
protected:
    // A filled trusted zone: every category, both packer bits, global and local lists (local
    // ones disabled by the allow-local switches), groups in both kinds, hash-matched apps.
    void AddFilledProfiles() {
        TrustedZoneSettings zone;
        // Six low bits, one for each category. Bit 0 is virusesAndWorms: a later test clears just
        // that category and expects 0x3e.
        zone.m_threatCategories = 0x3f;
        // Bit 0 stands for packedFiles and bit 1 for multiPackedFiles, so 3 turns both on. With
        // packedFiles off and the other on, an apply has to store 2.
        zone.m_packers = 3;
        // This value and the next are markers. The apply must leave both as they are, which the
        // read-apply-read test verifies on the stored record.
        zone.m_concedeResources = 1;
        zone.m_value136 = 77;
        // The six categories share this one field, so a single lock bit here has to appear as
        // locked on each of the six compatible settings.
        ts_zul::SetFieldLocked(zone.object(), &zone.m_threatCategories, true);
        ts_zul::SetFieldMandatory(zone.object(), &zone.m_scanExclusions, true);
        TrustedZoneExclusion& e = Append(zone.m_scanExclusions);
        e.m_contentFlags = 1;
        SetW(e.m_objectMask.m_objectPath, u"C:\\temp");
        // Upper case on purpose: the group's id below is "g1", so the group counts as used only if
        // tags and ids are matched without regard to case.
        SetW(e.m_userTag, u"G1");
        TrustedZoneExclusion& local = Append(zone.m_localScanExclusions);
        SetW(local.m_comment, u"local");
        // Hash-matched and plain applications alternate, so a reading that splits them in two has
        // to move elements. A list already in order would not show how the split arranges them.
        for (const auto& [path, hash] :
             {std::pair{u"A", true}, std::pair{u"B", false}, std::pair{u"C", true}, std::pair{u"D", false}}) {
            TrustedApplication& a = Append(zone.m_trustedApplications);
            SetW(a.m_filePath, path);
            // A value of 2 puts the application in the list with hash and 1 in the plain list. A
            // and C therefore go to the first, B and D to the second.
            a.m_processMatch = hash ? 2 : 1;
            a.m_exclusionFlags = 16 | 4;
            // An IPv6 host with a port. The compatible host exposes address octets, so the port
            // can survive an apply only by keeping the stored text.
            SetW(Append(a.m_hosts), u"[fe80::1]:80");
            SetW(a.m_userTag, u"g2");
        }
        SetW(Append(zone.m_localTrustedApplications).m_filePath, u"L");
        // The same group goes into both product lists, so the merge in the reading has a duplicate
        // to drop: three stored entries with "two" below, but two distinct groups.
        for (auto* groups : {&zone.m_scanExclusionGroups, &zone.m_trustedApplicationGroups}) {
            TrustedZoneExclusionGroup& g = Append(*groups);
            SetW(g.m_name, u"one");
            SetW(g.m_id, u"g1");
        }
        // Only the trusted applications carry this tag, so after pruning the group may remain in
        // their list alone.
        TrustedZoneExclusionGroup& g2 = Append(zone.m_trustedApplicationGroups);
        SetW(g2.m_name, u"two");
        SetW(g2.m_id, u"g2");
        AddProfile("TrustedZoneTask", "trusted_zone_task", zone.object());

        ApplicationManagerSettings appman;
        appman.m_useCertificateStorage = 1;
        // Another marker, this time in the second profile: applying a certificate storage must not
        // reset the rest of that record.
        appman.m_members48[3] = 0x5a;
        SetW(appman.m_certificateStorageName, u"Root");
        AddProfile("ApplicationManager", "appman", appman.object());
    }

    // Makes a new facade on each call. Read and Apply never share one, so a reading after an apply
    // sees only what SaveChanges carried back to the profiles.
    std::unique_ptr<pex_settings_compatibility::LegacySettingsFacade> Store() {
        return MakeStore(pex_settings_compatibility::SettingsType::Local,
                         Allowed({{"TrustedZoneTask", "trusted_zone_task"}, {"ApplicationManager", "appman"}}));
    }

    // Fills one structure from two profiles: threats and zone lists from the first, certificate
    // storage from the second. A failed check in either call leaves by exception, so no
    // half-filled structure is returned.
    ES::Settings Read() {
        auto store = Store();
        ES::Settings settings;
        ReadTrustedZoneTask(*store, settings);
        ReadCertificateStorage(*store, settings.scanExclusionsAndTrustedZone.certificateStorage);
        return settings;
    }

    // Both parts are written into one facade and saved together at the end. If either apply
    // throws, SaveChanges is not reached.
    void Apply(const ES::Settings& settings) {
        auto store = Store();
        ApplyTrustedZoneTask(settings, *store);
        ApplyCertificateStorage(settings.scanExclusionsAndTrustedZone.certificateStorage, *store);
        store->SaveChanges();
    }
};

TEST_F(TrustedZoneConverterTest, ReadsAFilledProfile) {
    AddFilledProfiles();
    const ES::Settings settings = Read();
    const auto& t = settings.threats;
    // The profile locks the shared category field without making it mandatory, so each category
    // must be on and locked but not mandatory. Flags swapped in the reading would fail here.
    for (const PolicyValue<bool_t>* category :
         {&t.virusesAndWorms, &t.trojans, &t.maliciousTools, &t.adware, &t.autoDialers, &t.other}) {
        EXPECT_TRUE(category->value);
        EXPECT_TRUE(category->locked);
        EXPECT_FALSE(category->mandatory);
    }
    EXPECT_TRUE(t.packedFiles.value);
    EXPECT_TRUE(t.multiPackedFiles.value);
    // Although the category mask and the packer bits are full, nothing turns stalkerware on: its
    // value and both flags stay false.
    EXPECT_FALSE(t.stalkerware.value || t.stalkerware.locked || t.stalkerware.mandatory);

    const auto& z = settings.scanExclusionsAndTrustedZone;
    ASSERT_EQ(z.scanExclusions.value.size(), 1u);
    EXPECT_TRUE(z.scanExclusions.mandatory);
    ASSERT_EQ(z.localScanExclusions.value.size(), 1u);
    EXPECT_FALSE(z.localScanExclusions.value[0].enabled);  // local use not allowed
    EXPECT_EQ(z.trustedApplications.value.size(), 2u);
    // The split does not keep the stored order. From A, B, C, D the plain half comes out as D, B
    // and the hashed half as C, A, as if A and D had changed places.
    EXPECT_EQ(U(z.trustedApplications.value[0].filePath), u"D");
    ASSERT_EQ(z.trustedApplicationsWithHash.value.size(), 2u);
    EXPECT_EQ(U(z.trustedApplicationsWithHash.value[0].filePath), u"C");
    ASSERT_EQ(z.trustedApplications.value[0].excludeNet.hosts.size(), 1u);
    // Sixteen octets make a whole IPv6 address, so the brackets and the port were stripped before
    // parsing.
    EXPECT_EQ(z.trustedApplications.value[0].excludeNet.hosts[0].octets.size(), 16u);
    ASSERT_EQ(z.exclusionGroups.value.size(), 2u);  // "one" stands in both lists and reads once
    EXPECT_EQ(U(z.exclusionGroups.value[1].name), u"two");
    EXPECT_TRUE(z.certificateStorage.use.value);
    EXPECT_EQ(U(z.certificateStorage.name.value), u"Root");
}

// The reading merges the two group lists. The merge has to work on a copy, since a group added to
// the stored record would change the profile and the result of the next reading.
TEST_F(TrustedZoneConverterTest, ReadingTwiceGivesEqualStructuresAndLeavesTheProfileAlone) {
    AddFilledProfiles();
    const ES::Settings first = Read();
    const ES::Settings second = Read();
    ExpectSame(first, second);
    // Still one group in the stored scan exclusion list. Had the merge been written back, "two"
    // would have joined it and the size would be 2.
    EXPECT_EQ(SettingsOf<TrustedZoneSettings>("TrustedZoneTask")->m_scanExclusionGroups.size(), 1u);
}

TEST_F(TrustedZoneConverterTest, ReadApplyReadGivesTheSameStructureAndKeepsTheFieldsOfOthers) {
    AddFilledProfiles();
    const ES::Settings first = Read();
    Apply(first);
    // The apply stores the applications as D, B, C, A. Reading that order must give D, B and C, A
    // again, so the arrangement settles after one round instead of changing with each.
    ExpectSame(Read(), first);
    const TrustedZoneSettings* zone = SettingsOf<TrustedZoneSettings>("TrustedZoneTask");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->m_concedeResources, 1u);
    EXPECT_EQ(zone->m_value136, 77u);
    // Hash-matched applications joined after the plain ones.
    ASSERT_EQ(zone->m_trustedApplications.size(), 4u);
    EXPECT_EQ(U(zone->m_trustedApplications[0].m_filePath), u"D");
    EXPECT_EQ(U(zone->m_trustedApplications[3].m_filePath), u"A");
    // Unchanged elements keep their stored host texts, ports included.
    EXPECT_EQ(U(zone->m_trustedApplications[0].m_hosts[0]), u"[fe80::1]:80");
    // Pruned: scan exclusions use G1 (case ignored), trusted applications g2.
    ASSERT_EQ(zone->m_scanExclusionGroups.size(), 1u);
    EXPECT_EQ(U(zone->m_scanExclusionGroups[0].m_id), u"g1");
    ASSERT_EQ(zone->m_trustedApplicationGroups.size(), 1u);
    EXPECT_EQ(U(zone->m_trustedApplicationGroups[0].m_id), u"g2");
    // The byte beside the certificate settings is intact, so the apply changed the existing record
    // rather than storing a fresh one.
    EXPECT_EQ(SettingsOf<ApplicationManagerSettings>("ApplicationManager")->m_members48[3], 0x5a);
}

// What the compatible side cannot show (a host's port, the lone bit 16 of the two-bit behavior
// flag, an enabled byte hidden by the local switch) survives an unchanged apply; a changed element
// is written from its compatible values alone.
TEST_F(TrustedZoneConverterTest, AnUnchangedApplyKeepsWhatTheReadCannotShow) {
    TrustedZoneSettings zone;
    // Both local switches are off, so the reading reports local elements as disabled whatever
    // their stored byte says. An apply that copied this back would turn 1 into 0.
    zone.m_allowLocalScanExclusions = 0;
    zone.m_allowLocalTrustedApplications = 0;
    // Both applications are plain and start out alike apart from the path, so the split leaves
    // their order alone. P serves as the control, and only Q is changed below.
    for (const char16_t* path : {u"P", u"Q"}) {
        TrustedApplication& a = Append(zone.m_trustedApplications);
        SetW(a.m_filePath, path);
        a.m_processMatch = 1;
        // Bit 16 without its partner 32, plus bit 4, makes 20. The compatible side has one flag
        // for the pair and cannot tell 16 from 16 with 32.
        a.m_exclusionFlags = 16 | 4;
        SetW(Append(a.m_hosts), u"10.0.0.1:443");
    }
    TrustedApplication& localApp = Append(zone.m_localTrustedApplications);
    SetW(localApp.m_filePath, u"L");
    localApp.m_enabled = 1;
    TrustedZoneExclusion& local = Append(zone.m_localScanExclusions);
    SetW(local.m_comment, u"local");
    local.m_enabled = 1;
    AddProfile("TrustedZoneTask", "trusted_zone_task", zone.object());
    // This record keeps its defaults but has to exist: Read also asks for the certificate storage
    // and fails without the profile.
    ApplicationManagerSettings appman;
    AddProfile("ApplicationManager", "appman", appman.object());

    ES::Settings settings = Read();
    ASSERT_EQ(settings.scanExclusionsAndTrustedZone.trustedApplications.value.size(), 2u);
    EXPECT_EQ(U(settings.scanExclusionsAndTrustedZone.trustedApplications.value[1].filePath), u"Q");
    // The comment has nothing to do with hosts or flags. One edited member is enough to have the
    // whole element written anew from its compatible values.
    settings.scanExclusionsAndTrustedZone.trustedApplications.value[1].comment = u"changed";
    Apply(settings);

    const TrustedZoneSettings* applied = SettingsOf<TrustedZoneSettings>("TrustedZoneTask");
    ASSERT_NE(applied, nullptr);
    ASSERT_EQ(applied->m_trustedApplications.size(), 2u);
    const TrustedApplication& kept = applied->m_trustedApplications[0];
    EXPECT_EQ(U(kept.m_filePath), u"P");
    ASSERT_EQ(kept.m_hosts.size(), 1u);
    EXPECT_EQ(U(kept.m_hosts[0]), u"10.0.0.1:443");
    // P was not touched, so its stored 20 stays as it was, just like its port above.
    EXPECT_EQ(kept.m_exclusionFlags, 16u | 4u);
    const TrustedApplication& changed = applied->m_trustedApplications[1];
    EXPECT_EQ(U(changed.m_filePath), u"Q");
    ASSERT_EQ(changed.m_hosts.size(), 1u);
    // The port is gone: the text was rebuilt from the four address octets, and these hold no port.
    EXPECT_EQ(U(changed.m_hosts[0]), u"10.0.0.1");
    // Written anew, the behavior flag sets both of its bits: 16 + 32 + 4 = 52, where the record
    // held 20 before.
    EXPECT_EQ(changed.m_exclusionFlags, 16u | 32u | 4u);
    ASSERT_EQ(applied->m_localTrustedApplications.size(), 1u);
    EXPECT_EQ(applied->m_localTrustedApplications[0].m_enabled, 1u);
    ASSERT_EQ(applied->m_localScanExclusions.size(), 1u);
    EXPECT_EQ(applied->m_localScanExclusions[0].m_enabled, 1u);
}

TEST_F(TrustedZoneConverterTest, AppliesChangesWithTheirFlags) {
    AddFilledProfiles();
    ES::Settings settings = Read();
    auto& t = settings.threats;
    // The reading put the shared lock on each category. It is removed from all six, so that the
    // one lock set below is the only one left.
    for (PolicyValue<bool_t>* category :
         {&t.virusesAndWorms, &t.trojans, &t.maliciousTools, &t.adware, &t.autoDialers, &t.other}) {
        category->locked = false;
    }
    // The members are given as value, mandatory, locked. The categories share one stored field, so
    // each apply overwrites the flags of the one before it, and the last one decides.
    t.virusesAndWorms = {false, false, true};  // locked first in the table, but "other" is applied last
    t.packedFiles = {false, false, false};
    t.multiPackedFiles = {true, true, true};
    auto& z = settings.scanExclusionsAndTrustedZone;
    // The list is emptied and locked at once, to show that an empty list is still written and
    // carries its own flags.
    z.scanExclusions.value.clear();
    z.scanExclusions.locked = true;
    z.certificateStorage.name = {W(u"Mine"), true, false};
    Apply(settings);

    const TrustedZoneSettings* zone = SettingsOf<TrustedZoneSettings>("TrustedZoneTask");
    ASSERT_NE(zone, nullptr);
    // 0x3f without bit 0 gives 0x3e: virusesAndWorms is cleared and the other five categories keep
    // their bits.
    EXPECT_EQ(zone->m_threatCategories, 0x3eu);
    EXPECT_FALSE(ts_zul::IsFieldLocked(zone->object(), &zone->m_threatCategories));
    // Bit 0 is cleared for packedFiles and bit 1 kept for multiPackedFiles, so 3 becomes 2.
    EXPECT_EQ(zone->m_packers, 2u);
    EXPECT_FALSE(ts_zul::IsFieldLocked(zone->object(), &zone->m_packers));  // the flags of packedFiles
    EXPECT_TRUE(zone->m_scanExclusions.empty());
    EXPECT_TRUE(ts_zul::IsFieldLocked(zone->object(), &zone->m_scanExclusions));
    EXPECT_TRUE(zone->m_scanExclusionGroups.empty());  // no scan exclusion uses a group
    // Unchanged, the local exclusion keeps its stored enabled byte though the local switch is off.
    EXPECT_EQ(zone->m_localScanExclusions[0].m_enabled, 1u);
    const ApplicationManagerSettings* appman = SettingsOf<ApplicationManagerSettings>("ApplicationManager");
    EXPECT_EQ(U(appman->m_certificateStorageName), u"Mine");
    EXPECT_TRUE(ts_zul::IsFieldMandatory(appman->object(), &appman->m_certificateStorageName));

    // The trusted applications still use "two"; reading finds it through the merge.
    const ES::Settings again = Read();
    // Of the two groups only "g2" is left: no exclusion refers to "g1" any more, and the reading
    // takes "g2" from the trusted applications' list.
    ASSERT_EQ(again.scanExclusionsAndTrustedZone.exclusionGroups.value.size(), 1u);
    EXPECT_EQ(U(again.scanExclusionsAndTrustedZone.exclusionGroups.value[0].id), u"g2");
}

// Two ways to fail the same check: first no profile exists at all, then one exists under the right
// name but holds a record of another type.
TEST_F(TrustedZoneConverterTest, MissingProfilesAndForeignRecordsFailTheirChecks) {
    EXPECT_TRUE(storage_test::ThrowsCheckFailed([&] { Read(); }));
    // A proxy record stored under the trusted zone's name. The reading must check the record's
    // type before using its fields, since the name alone proves nothing about the layout.
    ProxySettings foreign;
    AddProfile("TrustedZoneTask", "trusted_zone_task", foreign.object());
    EXPECT_TRUE(storage_test::ThrowsCheckFailed([&] { Read(); }));
    EXPECT_GE(reports.Count(), 1u);
}

// The trusted zone itself is readable here, and only the certificate storage has no profile. The
// converter must then throw rather than return the half it could read.
TEST_F(TrustedZoneConverterTest, ReadingFailsWholeWithoutTheApplicationManagerProfile) {
    TrustedZoneSettings zone;
    zone.m_threatCategories = 1;
    AddProfile("TrustedZoneTask", "trusted_zone_task", zone.object());
    pex_settings_compatibility::TrustedZoneSettingsConverter converter(locator.get());
    auto store = Store();
    EXPECT_TRUE(storage_test::ThrowsCheckFailed([&] { converter.GetSettings(*store); }));
}

TEST_F(TrustedZoneConverterTest, AFailedAllocationFailsTheApplyWithItsCodeAndNeverTruncatesAList) {
    AddFilledProfiles();
    const ES::Settings settings = Read();
    bool completed = false;
    // Each pass makes a later allocation fail, until one pass gets through the apply without
    // meeting the failure. The limit only keeps the loop finite. No pass saves its store, so each
    // starts from the same profiles.
    for (std::uint64_t k = 1; k < 400 && !completed; ++k) {
        auto store = Store();
        (*store)[zul::string8_t("TrustedZoneTask")];  // fetched before the failure is armed
        // Armed only now, so that building the store and fetching the record cannot use up the
        // failure. It is meant to hit inside the apply.
        root.FailAllocationNumber(k);
        try {
            ApplyTrustedZoneTask(settings, *store);
            completed = true;
        } catch (const zul::CheckResultFailedException& e) {
            // Only this exception type is caught, and its code must say out of memory. Any other
            // exception leaves the test body and fails the test.
            EXPECT_EQ(e.GetResult(), zul::eOutOfMemory) << k;
        }
        // Disarmed on both paths, before the checks below and before the next pass builds its
        // store.
        root.FailAllocationNumber(0);
        if (completed) {
            // The record is taken from the store itself, because the changes of this pass were not
            // saved to the profile.
            const TrustedZoneSettings* zone =
                tessel::RecordCast<TrustedZoneSettings>((*store)[zul::string8_t("TrustedZoneTask")].m_data.settings());
            ASSERT_NE(zone, nullptr);
            // Full counts show that the successful pass swallowed no failure: a list cut short by
            // a failed allocation would have fewer elements, with no exception to tell of it.
            EXPECT_EQ(zone->m_trustedApplications.size(), 4u) << k;
            EXPECT_EQ(zone->m_scanExclusions.size(), 1u) << k;
            EXPECT_EQ(zone->m_localTrustedApplications.size(), 1u) << k;
            // Success on the first pass would mean that the armed failure never struck, and the
            // loop would have proved nothing.
            EXPECT_GT(k, 1u);
        }
    }
    // Reaching the limit without a complete apply is a failure too, since the checks on the lists
    // would then never have run.
    EXPECT_TRUE(completed);
}

// Through the settings manager's functors over the store, as the module calls the kind.
class TrustedZoneFunctorTest : public TrustedZoneConverterTest {
protected:
    using Traits =
        pex_settings_compatibility::ConverterTraits<pex_settings_compatibility::TrustedZoneSettingsConverter>;

    // The functors receive only the locator and the store, so the schema and both services must be
    // in place before the first call. The two members are initialized before this body runs, which
    // makes their pointers usable here.
    TrustedZoneFunctorTest() {
        provider->RegisterSchema();
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IAllocator>(allocator.get());
    }

    void AddProductProfile() {
        ProductSettings product;
        cEdrExclusions& edr = product.m_edrExclusions;
        EXPECT_EQ(edr.m_fileRules.emplace_back(), 0u);
        cFileRule& rule = edr.m_fileRules[0];
        rule.m_operationType = 9;
        // Neither 0 nor 1, like the 5 below: both must read as true, and an apply then stores
        // plain 1.
        rule.m_ruleSettings.m_applyToSIEM = 2;
        ASSERT_EQ(rule.m_ruleName.assign("rule", tessel::cCP_ANSI), 0u);
        ASSERT_EQ(rule.m_file.m_md5.assign("0AFF", tessel::cCP_ANSI), 0u);
        // This text has no place in the compatible structure, so it shows what an apply does to a
        // field it cannot carry: it ends up empty.
        ASSERT_EQ(rule.m_process.m_text48.assign("third", tessel::cCP_ANSI), 0u);
        edr.m_processRules.m_optimizeTelemetry = 5;
        // Flags belong to the object that directly holds the field: this one to the process rules,
        // the next to the enclosing EDR record.
        ts_zul::SetFieldLocked(edr.m_processRules.object(), &edr.m_processRules.m_optimizeTelemetry, true);
        ts_zul::SetFieldMandatory(edr.object(), &edr.m_deviceRules, true);
        AddProfile("Product", "Product", product.object());
    }

    std::unique_ptr<pex_settings_compatibility::LegacySettingsFacade> FullStore(
        pex_settings_compatibility::SettingsType type) {
        return MakeStore(type, Allowed({{"TrustedZoneTask", "trusted_zone_task"},
                                        {"ApplicationManager", "appman"},
                                        {"Product", "Product"}}));
    }

    zul::anydescrptr_t ReadThroughFunctor(pex_settings_compatibility::SettingsType type) {
        auto store = FullStore(type);
        return pex_settings_compatibility::GetSettingsFunctor<Traits>::Call(locator.get(), *store);
    }

    // Saves only after the functor returns. When it throws, the changed facade is dropped and the
    // profiles stay as they were.
    void ApplyThroughFunctor(pex_settings_compatibility::SettingsType type, const zul::anydescrptr_t& settings) {
        auto store = FullStore(type);
        pex_settings_compatibility::ApplySettingsFunctor<Traits>::Call(locator.get(), settings, *store);
        store->SaveChanges();
    }

    // The cast is unchecked, so it fits only descriptors of this settings kind. The reference
    // points at the descriptor's object, so callers keep the descriptor in a variable while they
    // use it.
    static const ES::Settings& View(const zul::anydescrptr_t& settings) {
        return *static_cast<const ES::Settings*>(settings.get());
    }

    void ReadApplyRead(pex_settings_compatibility::SettingsType type);

    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
};

// One body for both settings types: read through the functor, apply the result unchanged, read
// again and compare. Only the last part, which looks into the stored product record, depends on
// the type.
void TrustedZoneFunctorTest::ReadApplyRead(pex_settings_compatibility::SettingsType type) {
    {
        AddProfile("Protection", "container", nullptr);  // a policy save brings it into line
        AddFilledProfiles();
        AddProductProfile();
        const zul::anydescrptr_t first = ReadThroughFunctor(type);
        const ES::EDRExclusionsSettings& edr = View(first).scanExclusionsAndTrustedZone.edrExclusionsSettings;
        ASSERT_EQ(edr.fileRules.value.size(), 1u);
        EXPECT_EQ(edr.fileRules.value[0].operationType, 9u);
        EXPECT_TRUE(edr.fileRules.value[0].ruleSettings.applyToSIEM);
        // Four hexadecimal digits, "0AFF", become two bytes.
        EXPECT_EQ(edr.fileRules.value[0].file.md5.size(), 2u);
        EXPECT_TRUE(edr.processRules.optimizeTelemetry.value);
        EXPECT_TRUE(edr.processRules.optimizeTelemetry.locked);
        EXPECT_TRUE(edr.deviceRules.mandatory);
        EXPECT_TRUE(View(first).threats.trojans.value);

        ApplyThroughFunctor(type, first);
        const zul::anydescrptr_t second = ReadThroughFunctor(type);
        ExpectSame(View(second), View(first));
        const ES::EDRExclusionsSettings& again = View(second).scanExclusionsAndTrustedZone.edrExclusionsSettings;
        ASSERT_EQ(again.fileRules.value.size(), 1u);
        EXPECT_EQ(std::string(again.fileRules.value[0].ruleName.data(), again.fileRules.value[0].ruleName.size()),
                  "rule");
        EXPECT_TRUE(again.processRules.optimizeTelemetry.locked);

        if (type != pex_settings_compatibility::SettingsType::Local) return;  // a policy keeps its own copy
        const ProductSettings* product = SettingsOf<ProductSettings>("Product");
        ASSERT_NE(product, nullptr);
        const cFileRule& stored = product->m_edrExclusions.m_fileRules[0];
        // The stored 2 was read as true and is written back as 1, so an unchanged apply may still
        // normalize a flag.
        EXPECT_EQ(stored.m_ruleSettings.m_applyToSIEM, 1u);
        EXPECT_EQ(U(stored.m_file.m_md5), u"0AFF");  // unchanged bytes keep their stored text
        EXPECT_TRUE(stored.m_process.m_text48.empty());
        EXPECT_EQ(product->m_edrExclusions.m_processRules.m_optimizeTelemetry, 1u);
    }
}

TEST_F(TrustedZoneFunctorTest, ReadApplyReadOverTheThreeProfilesLocal) {
    ReadApplyRead(pex_settings_compatibility::SettingsType::Local);
}

TEST_F(TrustedZoneFunctorTest, ReadApplyReadOverTheThreeProfilesPolicy) {
    ReadApplyRead(pex_settings_compatibility::SettingsType::Policy);
}

TEST_F(TrustedZoneFunctorTest, AFailedReadingAnswersConversionFailedAndAFailedApplyLeavesTheStoreAsItWas) {
    AddFilledProfiles();
    // No "Product" profile: reading fails after the trusted zone was converted.
    EXPECT_NE(storage_test::ResultOf([&] { ReadThroughFunctor(pex_settings_compatibility::SettingsType::Local); }),
              zul::sOk);

    AddProductProfile();
    zul::anydescrptr_t settings = ReadThroughFunctor(pex_settings_compatibility::SettingsType::Local);
    auto& mutableSettings = *static_cast<ES::Settings*>(settings.get());
    // A valid change goes along with the invalid one below. If any part of the failed apply
    // reached the profile, the category mask would show it.
    mutableSettings.threats.virusesAndWorms.value = false;
    // The value 9 is accepted elsewhere in these tests, and 10 is the first one past the range.
    mutableSettings.scanExclusionsAndTrustedZone.edrExclusionsSettings.fileRules.value[0].operationType = 10;
    auto store = FullStore(pex_settings_compatibility::SettingsType::Local);
    try {
        pex_settings_compatibility::ApplySettingsFunctor<Traits>::Call(locator.get(), settings, *store);
        // ADD_FAILURE does not return, so the check on the stored profile still runs when the
        // expected exception fails to come.
        ADD_FAILURE() << "an operation type outside its table was applied";
    } catch (const zul::ResultCodeException& e) {
        EXPECT_EQ(e.GetResult(), static_cast<zul::result_t>(0xa07f0001));
    }
    store.reset();  // never saved
    // A saved change would have left 0x3e here. The mask is still full because the facade was
    // dropped without SaveChanges.
    EXPECT_EQ(SettingsOf<TrustedZoneSettings>("TrustedZoneTask")->m_threatCategories, 0x3fu);
}

}  // namespace
}  // namespace trusted_zone_test
