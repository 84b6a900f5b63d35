// The trusted-zone kind through the loaded module's facade, over its three profiles: the
// "Product" record's EDR exclusion rules, "TrustedZoneTask" and "ApplicationManager". A filled
// zone is read, a changed structure applied, and read-apply-read gives the same text.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "bridge/ts_zul_conversion.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/tessel/storage_records.h"
#include "product/threat/sandbox_records.h"
#include "product/trusted_zone/edr_exclusion_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/trusted_zone.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace ES = pex::ExclusionsSettings;
using pex::SettingsType;

// Three stored records are read as one structure here, and that structure is written back over all
// three. AddFilledProfiles stores the values that the tests later look for, so its texts and
// numbers must be changed together with their checks. A test calls it first, reads, edits the
// returned object in place, applies it, and then looks at the stored records or at a second read.
// As one structure is spread over several records, the tests also check what has to stay: fields
// outside the kind, and the other profiles when one of them is wrong.
constexpr std::uint32_t kExclusions = 0x852d0287u;

// Two overloads bring both string types to one type that can be compared. The length comes from
// the string itself and not from a search for a terminator.
std::u16string U(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }
std::u16string U(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
std::string S(const zul::string8_t& text) { return std::string(text.data(), text.size()); }
zul::string16_t W(const char16_t* text) { return zul::string16_t(text); }

class TrustedZoneE2eTest : public e2e::FacadeHostTest {
protected:
    // The base class is built first, so `root` is there. The record types are registered before a
    // test body adds the first record that needs them.
    TrustedZoneE2eTest() { host::RegisterTrustedZoneRecords(root); }

    static void SetW(cStringObj& target, const char16_t* text) {
        ASSERT_EQ(target.assign(text, tessel::cCP_UNICODE), 0u);
    }
    static void SetA(cStringObj& target, const char* text) { ASSERT_EQ(target.assign(text, tessel::cCP_ANSI), 0u); }
    template <class T>
    static T& Append(cVector<T>& list) {
        // The call gives a status and not the new element, so the element is taken by its index
        // afterwards. Use the returned reference before the next Append to the same list.
        EXPECT_EQ(list.emplace_back(), 0u);
        return list[list.size() - 1];
    }

    // A filled zone: threat categories (locked), a mandatory scan exclusion list, trusted
    // applications with and without hash matching, a local exclusion, groups, the certificate
    // storage, and one EDR file rule and one process rule.
    void AddFilledProfiles() {
        ProductSettings product;
        // Not part of the trusted zone: it is set so that a test can see the apply leave it alone.
        product.m_cloudAvMode = 1;
        cFileRule& rule = Append(product.m_edrExclusions.m_fileRules);
        rule.m_ruleSettings.m_applyToVEMO = 1;
        SetA(rule.m_ruleName, "build outputs");
        SetA(rule.m_path, "C:\\build");
        rule.m_operationType = 3;
        // Hash text in the record, bytes in the structure: 0AFF is read as 0x0a and 0xff.
        SetA(rule.m_file.m_md5, "0AFF");
        cProcessRule& process = Append(product.m_edrExclusions.m_processRules.m_rules);
        SetA(process.m_process.m_path, "tool.exe");
        process.m_useInDnsLookup = 1;
        AddWithSettings("Product", "Product", *product.object());

        TrustedZoneSettings zone;
        zone.m_threatCategories = 0x3f;
        zone.m_packers = 3;
        // The structure has no member for this field, so an apply must carry it over from the
        // stored record.
        zone.m_concedeResources = 1;
        // The marks are tied to the address of a field in this object, so they are set before the
        // record is handed over. One field is locked and another is mandatory, which makes a
        // mix-up of the two visible.
        ts_zul::SetFieldLocked(zone.object(), &zone.m_threatCategories, true);
        ts_zul::SetFieldMandatory(zone.object(), &zone.m_scanExclusions, true);
        TrustedZoneExclusion& e = Append(zone.m_scanExclusions);
        e.m_contentFlags = 1;
        SetW(e.m_objectMask.m_objectPath, u"C:\\temp");
        // The tag is the id of the group added further down. That link is what keeps the group in
        // use when the zone is applied.
        SetW(e.m_userTag, u"g1");
        SetW(Append(zone.m_localScanExclusions).m_comment, u"local");
        // The two applications differ only in path and in how the process is matched, so each one
        // shows which list it was sorted into.
        for (const auto& [path, hash] : {std::pair{u"A", true}, std::pair{u"B", false}}) {
            TrustedApplication& a = Append(zone.m_trustedApplications);
            SetW(a.m_filePath, path);
            // With 2 the application is read into the list with hashes, with 1 into the plain
            // list: A goes to the first and B to the second.
            a.m_processMatch = hash ? 2 : 1;
            a.m_exclusionFlags = 16 | 4;
            // Address and port are one text in the record. The structure holds the address as
            // octets, four of them for 10.0.0.1.
            SetW(Append(a.m_hosts), u"10.0.0.1:443");
        }
        TrustedZoneExclusionGroup& g = Append(zone.m_scanExclusionGroups);
        SetW(g.m_name, u"one");
        // The same text as the tag of the scan exclusion above.
        SetW(g.m_id, u"g1");
        AddWithSettings("TrustedZoneTask", "trusted_zone_task", *zone.object());

        ApplicationManagerSettings appman;
        appman.m_useCertificateStorage = 1;
        SetW(appman.m_certificateStorageName, u"Root");
        AddWithSettings("ApplicationManager", "appman", *appman.object());
    }

    zul::anydescrptr_t Read() {
        zul::anydescrptr_t out;
        // Failures() adds its text to the message when the read does not succeed. The object may
        // then be empty, so callers check it before use.
        EXPECT_EQ(Facade().GetSettings(kExclusions, out, SettingsType::WebApi), 0u) << Failures();
        return out;
    }
};

TEST_F(TrustedZoneE2eTest, ReadsTheThreeProfilesIntoOneStructure) {
    AddFilledProfiles();
    const zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    const auto& s = *static_cast<const ES::Settings*>(read.get());
    EXPECT_TRUE(s.threats.trojans.value);
    // The lock was put on the one stored field m_threatCategories, and it shows on this single
    // category of the structure.
    EXPECT_TRUE(s.threats.trojans.locked);
    EXPECT_TRUE(s.threats.multiPackedFiles.value);
    const auto& z = s.scanExclusionsAndTrustedZone;
    ASSERT_EQ(z.scanExclusions.value.size(), 1u);
    EXPECT_TRUE(z.scanExclusions.mandatory);
    EXPECT_EQ(U(z.scanExclusions.value[0].objectMask.objectPath), u"C:\\temp");
    // Two applications were stored in one list. Each of the two lists of the structure must hold
    // exactly one of them.
    ASSERT_EQ(z.trustedApplications.value.size(), 1u);
    EXPECT_EQ(U(z.trustedApplications.value[0].filePath), u"B");
    ASSERT_EQ(z.trustedApplications.value[0].excludeNet.hosts.size(), 1u);
    EXPECT_EQ(z.trustedApplications.value[0].excludeNet.hosts[0].octets.size(), 4u);
    ASSERT_EQ(z.trustedApplicationsWithHash.value.size(), 1u);
    EXPECT_EQ(U(z.trustedApplicationsWithHash.value[0].filePath), u"A");
    ASSERT_EQ(z.localScanExclusions.value.size(), 1u);
    ASSERT_EQ(z.exclusionGroups.value.size(), 1u);
    EXPECT_EQ(U(z.exclusionGroups.value[0].name), u"one");
    EXPECT_TRUE(z.certificateStorage.use.value);
    EXPECT_EQ(U(z.certificateStorage.name.value), u"Root");
    const auto& edr = z.edrExclusionsSettings;
    ASSERT_EQ(edr.fileRules.value.size(), 1u);
    EXPECT_EQ(S(edr.fileRules.value[0].ruleName), "build outputs");
    EXPECT_EQ(edr.fileRules.value[0].operationType, 3u);
    // Both sides are made into vectors, so the length and the bytes are compared in one step.
    EXPECT_EQ(std::vector<std::uint8_t>(edr.fileRules.value[0].file.md5.begin(), edr.fileRules.value[0].file.md5.end()),
              (std::vector<std::uint8_t>{0x0a, 0xff}));
}

TEST_F(TrustedZoneE2eTest, AppliesAChangedStructureIntoEachOfItsProfiles) {
    AddFilledProfiles();
    zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    auto& s = *static_cast<ES::Settings*>(read.get());
    auto& z = s.scanExclusionsAndTrustedZone;
    // One category is switched off while the others keep what was read, so the stored field is
    // changed only in part.
    s.threats.adware.value = false;
    ES::ScanExclusionSettings added;
    added.enabled = true;
    added.objectMask.objectPath = W(u"D:\\cache");
    // The new exclusion uses the existing group as well, so no group has to be added for it.
    added.userTag = W(u"g1");
    z.scanExclusions.value.push_back(added);
    z.certificateStorage.name.value = W(u"TrustedPublisher");
    z.edrExclusionsSettings.fileRules.value[0].ruleName = zul::string8_t("renamed");
    ASSERT_EQ(Facade().ApplySettings(read, SettingsType::WebApi), 0u) << Failures();

    const TrustedZoneSettings* zone = Stored<TrustedZoneSettings>("TrustedZoneTask");
    ASSERT_NE(zone, nullptr);
    ASSERT_EQ(zone->m_scanExclusions.size(), 2u);
    // The exclusion that was read stays first and the added one follows it: one stored plus one
    // new makes two, with the new one at index 1.
    EXPECT_EQ(U(zone->m_scanExclusions[1].m_objectMask.m_objectPath), u"D:\\cache");
    EXPECT_EQ(zone->m_concedeResources, 1u);  // not the kind's: kept
    ASSERT_EQ(zone->m_scanExclusionGroups.size(), 1u);  // still used
    const ApplicationManagerSettings* appman = Stored<ApplicationManagerSettings>("ApplicationManager");
    ASSERT_NE(appman, nullptr);
    EXPECT_EQ(U(appman->m_certificateStorageName), u"TrustedPublisher");
    const ProductSettings* product = Stored<ProductSettings>("Product");
    ASSERT_NE(product, nullptr);
    ASSERT_EQ(product->m_edrExclusions.m_fileRules.size(), 1u);
    // The name is an 8-bit string in the structure and is compared here as the UTF-16 text that
    // the record gives.
    EXPECT_EQ(U(product->m_edrExclusions.m_fileRules[0].m_ruleName), u"renamed");
    EXPECT_EQ(product->m_cloudAvMode, 1u);  // other kinds' fields of the record are kept

    const zul::anydescrptr_t back = Read();
    ASSERT_FALSE(back.empty());
    const auto& b = *static_cast<const ES::Settings*>(back.get());
    // The switched-off category has to be seen by a second read, not only in the object that was
    // applied.
    EXPECT_FALSE(b.threats.adware.value);
    EXPECT_EQ(b.scanExclusionsAndTrustedZone.scanExclusions.value.size(), 2u);
}

TEST_F(TrustedZoneE2eTest, ReadApplyReadGivesTheSameStructure) {
    AddFilledProfiles();
    const zul::anydescrptr_t first = Read();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(Facade().ApplySettings(first, SettingsType::WebApi), 0u) << Failures();
    const zul::anydescrptr_t second = Read();
    ASSERT_FALSE(second.empty());
    const std::string json = Json(first);
    // JSON writes a backslash as two, so C:\temp is looked for with a doubled one. Finding it also
    // shows that the texts compared next are not merely two empty ones.
    EXPECT_NE(json.find("C:\\\\temp"), std::string::npos) << json;
    EXPECT_EQ(json, Json(second));
}

// A wrong record in "ApplicationManager": the read gives nothing and an apply writes none of the others.
TEST_F(TrustedZoneE2eTest, AWrongRecordFailsTheReadAndTheApplyWritesNothing) {
    AddFilledProfiles();
    zul::anydescrptr_t read = Read();
    ASSERT_FALSE(read.empty());
    // A separate object, filled from a good read while all three records were still right. The
    // later apply can therefore fail only because of the stored record and not because of its
    // input.
    const zul::anydescrptr_t copy(meta->Peek(kExclusions), allocator.get());
    *static_cast<ES::Settings*>(copy.get()) = *static_cast<const ES::Settings*>(read.get());
    // This makes the copy differ from what is stored: a written zone would have no scan exclusions
    // left.
    static_cast<ES::Settings*>(copy.get())->scanExclusionsAndTrustedZone.scanExclusions.value.clear();

    // A record of another type where the certificate storage is kept.
    ApplicationManagerSettings* kept = Stored<ApplicationManagerSettings>("ApplicationManager");
    // Shows that the profile held the right type until now. The pointer is not used after the
    // record is replaced.
    ASSERT_NE(kept, nullptr);
    cSandboxSettings other;
    // The tree accepts a record of another type, so the mismatch is met only when the facade works
    // with the profile.
    ASSERT_TRUE(tessel::Succeeded(tm.SetSettings("ApplicationManager", *other.object())));
    zul::anydescrptr_t out;
    EXPECT_NE(Facade().GetSettings(kExclusions, out, SettingsType::WebApi), 0u);
    // The other two records are fine, yet no half-filled structure may come out.
    EXPECT_TRUE(out.empty());
    EXPECT_NE(Facade().ApplySettings(copy, SettingsType::WebApi), 0u);
    // Still the one stored exclusion: the cleared list of the copy did not reach this profile.
    EXPECT_EQ(Stored<TrustedZoneSettings>("TrustedZoneTask")->m_scanExclusions.size(), 1u);
}

}  // namespace
