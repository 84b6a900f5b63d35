/*
 * Both sides of a conversion are reduced to the same small vocabulary here: FlagsOf yields a
 * FieldFlags from a product record's field or from a compatible value, U turns a compatible
 * enumeration into its number, and Utf8 makes its text comparable with a literal. The ExpectFilled
 * functions use these to check the reading direction, one function per kind of scan.
 * ExpectChangedContextScanStored checks the opposite direction, from compatible settings into
 * product records. The expected numbers depend on what the profile functions fill in, so the two
 * have to change together.
 */
#pragma once
// What a read of the filled scan-family profiles (threat_scan_profiles.h) gives: every field of
// each kind's compatible structure with its flags, for the converter tests and the end-to-end
// tests alike. The enabled state of mail anti-virus lives in the profile's data, which each test
// fills its own way, so it is checked by the tests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bridge/tessel/records.h"
#include "bridge/ts_zul_conversion.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace threat_test {

namespace pex = pex_settings_compatibility;

// The mandatory and locked bits of a product field.
struct FieldFlags {
    // The order matters: the constants and both FlagsOf overloads fill this structure by position,
    // mandatory first. Swapping the members would exchange the two meanings without a compile
    // error.
    bool mandatory;
    bool locked;
    bool operator==(const FieldFlags&) const = default;
};
// GoogleTest prints a failed comparison through this operator, for example as {mandatory 1, locked
// 0}. It finds it by argument-dependent lookup, so the operator has to stay in the namespace of
// FieldFlags.
inline std::ostream& operator<<(std::ostream& os, const FieldFlags& f) {
    return os << "{mandatory " << f.mandatory << ", locked " << f.locked << "}";
}
// The field is identified by its address, so it must be a reference to the member inside this very
// record. A copy of the value has another address and does not identify the field.
template <class R, class F>
FieldFlags FlagsOf(const tessel::RecordApi<R>& record, const F& field) {
    return {ts_zul::IsFieldMandatory(record.object(), &field), ts_zul::IsFieldLocked(record.object(), &field)};
}
// The compatible side carries its bits next to the value, so no record is needed.
template <class T>
FieldFlags FlagsOf(const pex::PolicyValue<T>& value) {
    return {value.mandatory, value.locked};
}
// Both bits are passed on, the false ones too, so kNone can be used to ask for an unmarked field.
// The field's value is not touched; it serves only as an address, with the same condition as in
// FlagsOf.
template <class R, class F>
void MarkField(tessel::RecordApi<R>& record, const F& field, FieldFlags flags) {
    ts_zul::SetFieldMandatory(record.object(), &field, flags.mandatory);
    ts_zul::SetFieldLocked(record.object(), &field, flags.locked);
}

inline constexpr FieldFlags kNone{false, false};
inline constexpr FieldFlags kMandatory{true, false};
inline constexpr FieldFlags kLocked{false, true};
inline constexpr FieldFlags kBoth{true, true};

// Each 16-bit unit becomes one char, so the result equals UTF-8 for ASCII text only. Expected
// texts must therefore stay within ASCII.
inline std::string Utf8(const zul::string16_t& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(static_cast<char>(text.c_str()[i]));
    return out;
}
// The counterpart for ASCII literals: every char is widened to one unit, and the first zero ends
// the text.
inline zul::string16_t Text16(const char* text) {
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}

// The type cannot be deduced and has to be named, as in V<pex::WebAv::ContentCategory>(26). There
// is no range check, so a number without an enumerator can be produced too.
template <class E>
E V(std::uint32_t v) {
    return static_cast<E>(v);
}
// Lets the checks compare with plain numbers whatever enumeration or integer the value has.
template <class T>
std::uint32_t U(const pex::PolicyValue<T>& v) {
    return static_cast<std::uint32_t>(v.value);
}

inline void ExpectFilledFileAvSettings(const pex::FileAv::Settings& s) {
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kBoth);
    // The three schedule values are expected with three different sets of flags: locked, none and
    // mandatory. A conversion that copies the flags of one to the others fails here.
    EXPECT_TRUE(s.sleepMode.schedule.enabled.value);
    EXPECT_EQ(FlagsOf(s.sleepMode.schedule.enabled), kLocked);
    EXPECT_EQ(s.sleepMode.schedule.from.value, 60);
    EXPECT_EQ(FlagsOf(s.sleepMode.schedule.from), kNone);
    EXPECT_EQ(s.sleepMode.schedule.to.value, 120);
    EXPECT_EQ(FlagsOf(s.sleepMode.schedule.to), kMandatory);
    // The list is switched off but must still arrive with both of its entries.
    EXPECT_FALSE(s.sleepMode.apps.enabled.value);
    ASSERT_EQ(s.sleepMode.apps.apps.value.size(), 2u);
    EXPECT_EQ(Utf8(s.sleepMode.apps.apps.value[0].path), "C:\\app1.exe");
    EXPECT_EQ(Utf8(s.sleepMode.apps.apps.value[1].path), "C:\\tools\\app2.exe");
    EXPECT_EQ(FlagsOf(s.sleepMode.apps.apps), kMandatory);

    EXPECT_EQ(U(s.scanAction), 1u);  // disinfect only
    EXPECT_EQ(FlagsOf(s.scanAction), kLocked);
    EXPECT_EQ(U(s.scanFilter), 1u);  // product 0
    EXPECT_EQ(FlagsOf(s.scanFilter), kMandatory);
    EXPECT_EQ(U(s.scanMode), 3u);  // product 2
    EXPECT_EQ(FlagsOf(s.scanMode), kBoth);
    // Stops this function before the elements are indexed; the calling test itself continues.
    ASSERT_EQ(s.scanScope.value.size(), 2u);
    EXPECT_EQ(FlagsOf(s.scanScope), kLocked);
    const auto& first = s.scanScope.value[0];
    EXPECT_TRUE(first.enabled);
    // The type translation belongs to the kind of scan: product 33 gives 9 for the second entry
    // here, while the objects scan task expects 12 for the same number.
    EXPECT_EQ(first.type, 4u);  // product 8
    EXPECT_EQ(Utf8(first.path), "C:\\");
    EXPECT_TRUE(first.recursive);
    EXPECT_FALSE(first.noEnvExpand);
    EXPECT_TRUE(first.followSymLinks);
    const auto& second = s.scanScope.value[1];
    // A stored 2 does not count as enabled in a scan scope, unlike in the trusted address list of
    // web anti-virus, where any non-zero number does. All four switches of this entry are the
    // opposite of the first entry's.
    EXPECT_FALSE(second.enabled);  // product 2
    EXPECT_EQ(second.type, 9u);    // product 33
    EXPECT_EQ(Utf8(second.path), "D:\\data");
    EXPECT_FALSE(second.recursive);
    EXPECT_TRUE(second.noEnvExpand);
    EXPECT_FALSE(second.followSymLinks);

    EXPECT_EQ(U(s.heuristicLevel), 2u);
    EXPECT_EQ(FlagsOf(s.heuristicLevel), kMandatory);
    // Both levels are 2, so it is the flags, mandatory above and locked here, that show each level
    // taking them from its own source.
    EXPECT_EQ(U(s.heuristicOnlyLevel), 2u);
    EXPECT_EQ(FlagsOf(s.heuristicOnlyLevel), kLocked);
    EXPECT_TRUE(s.scanUnchangedObjects.value);
    EXPECT_EQ(FlagsOf(s.scanUnchangedObjects), kBoth);

    const auto& c = s.compoundFilesSettings;
    EXPECT_EQ(U(c.installationPackagesScanMode), 2u);
    EXPECT_EQ(U(c.officeArchivesScanMode), 1u);
    EXPECT_EQ(U(c.ordinaryArchivesScanMode), 2u);
    for (const auto* mode : {&c.installationPackagesScanMode, &c.officeArchivesScanMode, &c.ordinaryArchivesScanMode})
        EXPECT_EQ(FlagsOf(*mode), kBoth);  // the scan-unchanged switch's
    EXPECT_TRUE(c.backgroundCheck.enabled.value);
    EXPECT_EQ(c.backgroundCheck.minFileSize.value, 1024);
    EXPECT_EQ(FlagsOf(c.backgroundCheck.enabled), kMandatory);
    EXPECT_EQ(FlagsOf(c.backgroundCheck.minFileSize), kMandatory);
    // The limit is off and its amount of 50 is still expected. Both values carry the flags of the
    // one product pair they come from.
    EXPECT_FALSE(c.sizeLimits.enabled.value);
    EXPECT_EQ(c.sizeLimits.maxFileSize.value, 50);
    EXPECT_EQ(FlagsOf(c.sizeLimits.enabled), kLocked);
    EXPECT_EQ(FlagsOf(c.sizeLimits.maxFileSize), kLocked);
    EXPECT_TRUE(c.scanEmailFormats.value);
    EXPECT_EQ(FlagsOf(c.scanEmailFormats), kBoth);

    EXPECT_TRUE(s.useMorravel.value);
    EXPECT_EQ(FlagsOf(s.useMorravel), kLocked);
    EXPECT_FALSE(s.useZenvik.value);
    EXPECT_EQ(FlagsOf(s.useZenvik), kNone);
    EXPECT_EQ(U(s.detectBehavior), 4u);
    EXPECT_EQ(FlagsOf(s.detectBehavior), kLocked);
    EXPECT_TRUE(s.enableShutdownProtection.value);
    EXPECT_TRUE(s.terminateContainerForUncurableObjects.value);
    EXPECT_EQ(FlagsOf(s.terminateContainerForUncurableObjects), kMandatory);
    // A false value can carry a flag as well: the flags must be converted whatever the value is.
    EXPECT_FALSE(s.excludeOpenFromContainerTrustedLayer.value);
    EXPECT_EQ(FlagsOf(s.excludeOpenFromContainerTrustedLayer), kMandatory);
}

inline void ExpectFilledMailAvSettings(const pex::MailAv::Settings& s) {
    EXPECT_EQ(U(s.scanAction), 1u);
    EXPECT_EQ(FlagsOf(s.scanAction), kLocked);
    // The flags are checked along with the value because 0 could also be what an unconverted field
    // holds.
    EXPECT_EQ(U(s.scanDirection), 0u);  // product 2
    EXPECT_EQ(FlagsOf(s.scanDirection), kBoth);
    EXPECT_TRUE(s.scanMailTraffic.value);
    const auto& plugin = s.outlookPluginSettings;
    EXPECT_TRUE(plugin.enabled.value);
    EXPECT_EQ(FlagsOf(plugin.enabled), kNone);
    EXPECT_TRUE(plugin.scanOnReceive.value);
    EXPECT_FALSE(plugin.scanOnRead.value);
    EXPECT_TRUE(plugin.scanOnSend.value);
    // The three event switches are all locked, although only two of them are on, while the
    // plugin's own switch above has no flags.
    for (const auto* v : {&plugin.scanOnReceive, &plugin.scanOnRead, &plugin.scanOnSend})
        EXPECT_EQ(FlagsOf(*v), kLocked);
    const auto& c = s.compoundFilesSettings;
    // Mail has plain on and off switches for archives, where the file and context scans have a
    // mode number.
    EXPECT_TRUE(c.scanOrdinaryArchives.value);
    EXPECT_FALSE(c.scanOfficeArchives.value);
    EXPECT_FALSE(c.sizeLimits.enabled.value);
    EXPECT_EQ(c.sizeLimits.maxFileSize.value, 50);
    EXPECT_EQ(FlagsOf(c.sizeLimits.enabled), kLocked);
    EXPECT_EQ(FlagsOf(c.sizeLimits.maxFileSize), kLocked);
    EXPECT_TRUE(c.timeLimits.enabled.value);
    EXPECT_EQ(c.timeLimits.maxTime.value, 240);
    EXPECT_EQ(FlagsOf(c.timeLimits.enabled), kMandatory);
    EXPECT_EQ(FlagsOf(c.timeLimits.maxTime), kMandatory);
    const auto& filter = s.attachmentsFilterSettings;
    EXPECT_EQ(U(filter.attachmentsFilterAction), 1u);  // product 0x4000
    // All three entries are expected, the disabled ones included, and in this order.
    ASSERT_EQ(filter.filterWildcards.value.size(), 3u);
    EXPECT_EQ(FlagsOf(filter.filterWildcards), kMandatory);
    EXPECT_TRUE(filter.filterWildcards.value[0].enabled);
    EXPECT_EQ(Utf8(filter.filterWildcards.value[0].wildcard), "*.exe");
    // As in the scan scope of file anti-virus, a stored 2 reads as disabled.
    EXPECT_FALSE(filter.filterWildcards.value[1].enabled);  // product 2
    EXPECT_EQ(Utf8(filter.filterWildcards.value[1].wildcard), "*.doc");
    EXPECT_FALSE(filter.filterWildcards.value[2].enabled);
    EXPECT_EQ(U(s.heuristicLevel), 2u);  // product 5
    EXPECT_EQ(FlagsOf(s.heuristicLevel), kMandatory);
    EXPECT_EQ(U(s.heuristicOnlyLevel), 2u);
    EXPECT_EQ(FlagsOf(s.heuristicOnlyLevel), kLocked);
    EXPECT_EQ(U(s.detectBehavior), 4u);
}

inline void ExpectFilledWebAvSettings(const pex::WebAv::Settings& s) {
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kLocked);
    EXPECT_EQ(U(s.scanAction), 1u);  // product 6
    EXPECT_EQ(FlagsOf(s.scanAction), kLocked);
    EXPECT_EQ(U(s.webCheckerMode), 2u);
    // Expected with the plain number 2; the heuristic levels below are 3 here, against 2 in the
    // other kinds.
    EXPECT_EQ(U(s.heuristicLevel), 3u);
    EXPECT_EQ(FlagsOf(s.heuristicLevel), kMandatory);
    EXPECT_EQ(U(s.heuristicOnlyLevel), 3u);
    EXPECT_EQ(FlagsOf(s.heuristicOnlyLevel), kNone);

    // Every value of the link record has the record's flags.
    EXPECT_TRUE(s.checkLinksWithSuspiciousUrlDatabase.value);
    EXPECT_FALSE(s.checkLinksWithAdwareDatabase.value);
    EXPECT_TRUE(s.checkLinksWithRiskwareDatabase.value);
    EXPECT_TRUE(s.antiphishingSettings.checkLinksWithPhishingUrlDatabase.value);
    EXPECT_FALSE(s.antiphishingSettings.heuristicEnabled.value);
    const auto& t = s.tamveloSettings;
    EXPECT_TRUE(t.enabled.value);
    EXPECT_TRUE(t.checkUrls.value);
    EXPECT_EQ(U(t.urlCheckScope), 1u);  // product 2
    ASSERT_EQ(t.sitesWhiteList.value.size(), 1u);
    EXPECT_TRUE(t.sitesWhiteList.value[0].enabled);
    EXPECT_EQ(Utf8(t.sitesWhiteList.value[0].address), "https://allowed.example");
    // Both lists must keep their order, since the checks below look at the entries by position.
    ASSERT_EQ(t.sitesBlackList.value.size(), 2u);
    EXPECT_FALSE(t.sitesBlackList.value[0].enabled);
    EXPECT_EQ(Utf8(t.sitesBlackList.value[1].address), "https://worse.example");
    EXPECT_EQ(U(t.urlCheckWebPagesMode), 1u);  // product 2
    EXPECT_TRUE(t.showContentCategoryInfo.value);
    // Copied into a std::vector so that it can be compared with a literal list in one step. The
    // comparison includes the order: 26, 27, 1 and not the sorted numbers.
    const std::vector<pex::WebAv::ContentCategory> categories(t.contentCategories.value.begin(),
                                                              t.contentCategories.value.end());
    EXPECT_EQ(categories, (std::vector<pex::WebAv::ContentCategory>{V<pex::WebAv::ContentCategory>(26),
                                                                    V<pex::WebAv::ContentCategory>(27),
                                                                    V<pex::WebAv::ContentCategory>(1)}));
    // These thirteen values have to share one set of flags. A new value taken from the same record
    // belongs in this list.
    for (const FieldFlags flags :
         {FlagsOf(s.checkLinksWithSuspiciousUrlDatabase), FlagsOf(s.checkLinksWithAdwareDatabase),
          FlagsOf(s.checkLinksWithRiskwareDatabase), FlagsOf(s.antiphishingSettings.checkLinksWithPhishingUrlDatabase),
          FlagsOf(s.antiphishingSettings.heuristicEnabled), FlagsOf(t.enabled), FlagsOf(t.checkUrls),
          FlagsOf(t.urlCheckScope), FlagsOf(t.sitesWhiteList), FlagsOf(t.sitesBlackList),
          FlagsOf(t.urlCheckWebPagesMode), FlagsOf(t.showContentCategoryInfo), FlagsOf(t.contentCategories)}) {
        // A failure prints the flags but not the field, so the position in the list above has to
        // be found by other means.
        EXPECT_EQ(flags, kMandatory);
    }
    EXPECT_TRUE(s.trustedUrlSettings.skipTrafficFromTrustedUrlList.value);
    ASSERT_EQ(s.trustedUrlSettings.urlList.value.size(), 1u);
    // Here the product's 2 reads as true, in contrast to the scan scope and the mail attachment
    // filter.
    EXPECT_TRUE(s.trustedUrlSettings.urlList.value[0].enabled);  // product 2: any non-zero
    EXPECT_EQ(Utf8(s.trustedUrlSettings.urlList.value[0].address), "https://trusted.example");
    EXPECT_EQ(FlagsOf(s.trustedUrlSettings.urlList), kBoth);
    EXPECT_FALSE(s.useFakeShops.value);
    EXPECT_EQ(FlagsOf(s.useFakeShops), kNone);
}

inline void ExpectFilledContextScanSettings(const pex::ContextScan::Settings& s) {
    EXPECT_TRUE(s.forceAdvancedDisinfection.value);
    EXPECT_EQ(FlagsOf(s.forceAdvancedDisinfection), kBoth);
    EXPECT_EQ(U(s.scanAction), 1u);
    EXPECT_EQ(FlagsOf(s.scanAction), kLocked);
    EXPECT_EQ(U(s.scanFilter), 1u);  // product 0
    EXPECT_EQ(FlagsOf(s.scanFilter), kMandatory);
    EXPECT_TRUE(s.scanUnchangedObjects.value);
    EXPECT_EQ(FlagsOf(s.scanUnchangedObjects), kBoth);
    const auto& c = s.compoundFilesSettings;
    EXPECT_EQ(U(c.installationPackagesScanMode), 2u);
    // In this kind each mode carries its own flags: this one is locked and the office mode has
    // none. In file anti-virus all three take those of the scan-unchanged switch.
    EXPECT_EQ(FlagsOf(c.installationPackagesScanMode), kLocked);  // the kind's own switch
    // The office mode is 0 here, while the file anti-virus and objects scan expectations have 1.
    EXPECT_EQ(U(c.officeArchivesScanMode), 0u);
    EXPECT_EQ(FlagsOf(c.officeArchivesScanMode), kNone);
    EXPECT_EQ(U(c.ordinaryArchivesScanMode), 2u);
    EXPECT_TRUE(c.scanEmailFormats.value);
    EXPECT_EQ(FlagsOf(c.scanEmailFormats), kBoth);
    EXPECT_TRUE(c.scanPasswordProtectedFiles.value);
    // The amount is kept while the limit is off; the time limit below shows the opposite case,
    // switched on with 240.
    EXPECT_FALSE(c.sizeLimits.enabled.value);
    EXPECT_EQ(c.sizeLimits.maxFileSize.value, 50);
    EXPECT_EQ(FlagsOf(c.sizeLimits.enabled), kLocked);
    EXPECT_EQ(FlagsOf(c.sizeLimits.maxFileSize), kLocked);
    EXPECT_TRUE(s.timeLimits.enabled.value);
    EXPECT_EQ(s.timeLimits.maxTime.value, 240);
    EXPECT_EQ(FlagsOf(s.timeLimits.maxTime), kMandatory);
    EXPECT_EQ(U(s.heuristicLevel), 2u);
    EXPECT_EQ(FlagsOf(s.heuristicLevel), kMandatory);
    EXPECT_EQ(U(s.heuristicOnlyLevel), 2u);
    EXPECT_EQ(FlagsOf(s.heuristicOnlyLevel), kLocked);
    EXPECT_TRUE(s.useMorravel.value);
    EXPECT_EQ(FlagsOf(s.useMorravel), kLocked);
    EXPECT_FALSE(s.useZenvik.value);
}

// What applying the changed context scan settings of the tests stores: the profile's data and its
// scan record, every field with its flags.
inline void ExpectChangedContextScanStored(const cTmProfileData& data, const cScanSettings& scan) {
    // This runs against the product's records, so FlagsOf is called with the record that owns the
    // field: data for the level and scan for the rest.
    EXPECT_EQ(data.m_enabled, 1u);
    EXPECT_EQ(data.m_level, 1u);
    // One compatible value marks two places: the lock appears on this level and again on the scan
    // record's m_nScanFilter.
    EXPECT_EQ(FlagsOf(data, data.m_level), kLocked);  // scanFilter's
    EXPECT_EQ(scan.m_bForceAdvancedDisinfection, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bForceAdvancedDisinfection), kLocked);
    // The one compatible scan action is spread over these three words, and all of them are set
    // here.
    EXPECT_EQ(scan.m_bTryDisinfect, 1u);
    EXPECT_EQ(scan.m_bTryDelete, 1u);
    EXPECT_EQ(scan.m_bTryDeleteContainer, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bTryDeleteContainer), kMandatory);
    // The reverse of the reading direction, where product 0 becomes compatible 1.
    EXPECT_EQ(scan.m_nScanFilter, 1u);  // compatible 0
    EXPECT_EQ(FlagsOf(scan, scan.m_nScanFilter), kLocked);
    EXPECT_EQ(scan.m_bScanUnchanged, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanUnchanged), kMandatory);
    EXPECT_EQ(scan.m_bScanInstallPackages, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanInstallPackages), kLocked);
    EXPECT_EQ(scan.m_bScanOffice, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanOffice), kBoth);
    EXPECT_EQ(scan.m_bScanArchives, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanArchives), kMandatory);
    // The nested record is reached through a cast that can give null, so the ASSERT has to come
    // before the members are read.
    const auto* flags = tessel::RecordCast<cCompoundScanFlags>(scan.m_compoundFlags.get());
    ASSERT_NE(flags, nullptr);
    // A kind of archive has one word in the scan record and another in this nested one, and the
    // two may differ: installation packages are 1 there and 0 here, office formats 1 in both,
    // archives 0 in both.
    EXPECT_EQ(flags->m_bInstallPackages, 0u);
    EXPECT_EQ(flags->m_bOffice, 1u);
    EXPECT_EQ(flags->m_bArchives, 0u);
    // The flags belong to the nested record as a whole and are kept in the scan record that holds
    // it.
    EXPECT_EQ(FlagsOf(scan, scan.m_compoundFlags), kMandatory);
    EXPECT_EQ(scan.m_bScanMailBases, 0u);
    EXPECT_EQ(scan.m_bScanPlainMail, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanPlainMail), kLocked);
    EXPECT_EQ(scan.m_bScanPasswordProtected, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bScanPasswordProtected), kMandatory);
    // The pair joins two compatible values, the switch and the amount: {1, 64} is on at 64, while
    // the time limit's {0, 15} is off and still stores its 15.
    EXPECT_EQ(scan.m_sizeLimit, (product::limit_pair{1, 64}));
    EXPECT_EQ(FlagsOf(scan, scan.m_sizeLimit), kLocked);
    EXPECT_EQ(scan.m_timeLimit, (product::limit_pair{0, 15}));
    EXPECT_EQ(FlagsOf(scan, scan.m_timeLimit), kBoth);
    EXPECT_EQ(scan.m_bEmulEnable, 1u);
    EXPECT_EQ(scan.m_bEmulScriptEnable, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bEmulScriptEnable), kBoth);
    // The two heuristic values are stored separately, 10 and 5, even though both switches are 1,
    // so writing one level to both places fails.
    EXPECT_EQ(scan.m_nEmulValue, 10u);
    EXPECT_EQ(scan.m_nEmulScriptValue, 5u);
    EXPECT_EQ(FlagsOf(scan, scan.m_nEmulValue), kNone);
    EXPECT_EQ(scan.m_bUseMorravel, 0u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bUseMorravel), kNone);
    // The two switches are the opposite of what the filled profile reads as, Morravel off and
    // Zenvik on, so values left over from the fill do not pass.
    EXPECT_EQ(scan.m_bUseZenvik, 1u);
    EXPECT_EQ(FlagsOf(scan, scan.m_bUseZenvik), kBoth);
    // The scan action word is not the context scan's.
    EXPECT_EQ(scan.m_nScanAction, 4u);
}

}  // namespace threat_test
