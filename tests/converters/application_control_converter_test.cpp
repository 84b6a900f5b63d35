// Application control between the "EntAppControl" task profile and its compatible structure:
// the split of the allow list into plain and predefined rules with their categories and its
// merge back, principals, criteria, enumeration failures and the flags of each list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/record_group_checks.h"
#include "converters/control/application_control_rules.h"
#include "converters/control/enterprise_application_control_settings_converter.h"
#include "product/control/application_control_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/application_web_control.h"

namespace application_control_test {
namespace {

namespace pex = pex_settings_compatibility;
namespace eac = pex::EnterpriseApplicationControl;
using Converter = pex::EnterpriseApplicationControlSettingsConverter;
using Settings = eac::Settings;
using threat_test::CheckFailureOf;
using threat_test::Mark;

// The two texts differ in letter case alone. Categories are matched by exact text, so the first is
// a listed system category and the second is an ordinary one.
constexpr char16_t kListed[] = u"EAC00200-0000-0000-0000-000000000000";
constexpr char16_t kListedLower[] = u"eac00200-0000-0000-0000-000000000000";
// The null SID "S-1-0-0" in its binary form.
const std::vector<std::uint8_t> kNullSid = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// "S-1-5-32-544".
const std::vector<std::uint8_t> kAdministrators = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};

// EXPECT is used because ASSERT needs a function that returns void. If the assignment fails, the
// test is marked as failed and goes on with whatever the string holds.
cStringObj PText(const char16_t* text) {
    cStringObj out;
    EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(out, zul::string16_t(text))));
    return out;
}
std::u16string U16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }
std::u16string U16(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }
zul::string16_t Z16(const char16_t* text) { return zul::string16_t(text); }
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); }

// Sets the three fields that decide how a rule is split and merged. The others keep the
// constructor's values, such as state 1, which the conversion accepts.
cEntAppControlRule ProductRule(const char16_t* name, bool system, const char16_t* category) {
    cEntAppControlRule r;
    r.m_strName = PText(name);
    r.m_bIsSystem = system ? 1 : 0;
    r.m_strCategoryUid = PText(category);
    return r;
}
cEntAppControlCategory ProductCategory(const char16_t* uid, const char16_t* name) {
    cEntAppControlCategory c;
    c.m_strUid = PText(uid);
    c.m_strName = PText(name);
    return c;
}
// The compatible counterpart of ProductRule. It sets the category identifier but no category; a
// predefined rule needs that set as well.
eac::Rule Rule(const char16_t* name, bool system, const char16_t* category) {
    eac::Rule r{};
    r.name = Z16(name);
    r.isSystem = system;
    r.categoryUid = Z16(category);
    return r;
}

std::vector<std::u16string> Names(const cVector<cEntAppControlRule>& list) {
    std::vector<std::u16string> out;
    for (const auto& r : list) out.push_back(U16(r.m_strName));
    return out;
}
// Works for any compatible element with a name, so the plain rules, the predefined rules and the
// custom categories can all be compared by order with one helper.
template <class R>
std::vector<std::u16string> Names(const zul::types::vector_t<R>& list) {
    std::vector<std::u16string> out;
    for (const auto& r : list) out.push_back(U16(r.name));
    return out;
}
std::vector<std::u16string> Uids(const cVector<cEntAppControlCategory>& list) {
    std::vector<std::u16string> out;
    for (const auto& c : list) out.push_back(U16(c.m_strUid));
    return out;
}

// Tests put a product record in with Store(), convert it with Read or Apply, and look at the
// outcome through Stored(). The two failure helpers run the converter directly on a store of their
// own and return what was thrown, so a test can check its message and file.
class ApplicationControlTest : public threat_test::ThreatScanTest {
protected:
    void Store(const cEntAppControlSettings& s) {
        // The first call creates the profile and later calls overwrite its record. Loops can
        // therefore store a new record for each case without adding a second profile of the same
        // name.
        if (tessel.Find("EntAppControl") == nullptr) {
            AddScanProfile("EntAppControl", "appctl", s.object());
            return;
        }
        ASSERT_EQ(Stored()->Assign(s), tessel::errOK);
    }
    cEntAppControlSettings* Stored() { return SettingsOf<cEntAppControlSettings>("EntAppControl"); }

    template <class F>
    threat_test::CheckFailure ReadFailure(F&& check) {
        // The store is built outside the guarded call, so an error while loading it is not
        // mistaken for a failure of the conversion.
        auto store = StoreFor<Converter>();
        return CheckFailureOf([&] { check(Converter{}.GetSettings(*store)); });
    }
    threat_test::CheckFailure ReadFailure() {
        return ReadFailure([](const Settings&) {});
    }
    threat_test::CheckFailure ApplyFailure(const Settings& in) {
        auto store = StoreFor<Converter>();
        return CheckFailureOf([&] { Converter{}.ApplySettings(in, *store); });
    }

    // U1, S1 (category C), S2 (the first listed category), U2; categories C and K.
    static void FillMixedAllowList(cEntAppControlSettings& s) {
        // Plain and system rules alternate, so both the split and the merge have to move
        // something. U1 has a category and is still plain, because it is not a system rule.
        s.m_vecWhiteListRules.push_back(ProductRule(u"U1", false, u"A"));
        s.m_vecWhiteListRules.push_back(ProductRule(u"S1", true, u"C"));
        s.m_vecWhiteListRules.push_back(ProductRule(u"S2", true, kListed));
        s.m_vecWhiteListRules.push_back(ProductRule(u"U2", false, u""));
        cEntAppControlCategory c = ProductCategory(u"C", u"category C");
        // One criterion makes it visible that the category arrives in the predefined rule with its
        // contents and not just its identifier.
        c.m_vecCriteria.push_back(cEntAppControlCriterion());
        // Category C is wanted by rule S1, while no rule names K, which therefore has to come out
        // as a custom category.
        s.m_CategoryList.m_vecCategories.push_back(c);
        s.m_CategoryList.m_vecCategories.push_back(ProductCategory(u"K", u"custom K"));
    }
};

TEST(ApplicationControlRecords, EveryRecordIsRegisteredWithADescriptorOfItsLayout) {
    // The check returns a list of problems, and an empty one means that the registered types and
    // the descriptors agree.
    EXPECT_TRUE(test_support::CheckRecordGroup(tessel::registry::kApplicationControlTypes,
                                               tessel::descriptors::kApplicationControlDescriptors)
                    .empty());
    // These constructor values are not zero, so they matter for fields that the converter does not
    // write: a record made anew by an apply gets them back, as the criteria test shows for
    // m_nValue468.
    const cEntAppControlCriterion criterion;
    EXPECT_EQ(criterion.m_eStorageType, 1u);
    EXPECT_EQ(criterion.m_nValue468, 2u);
    EXPECT_EQ(criterion.m_nValue488, 4u);
    EXPECT_EQ(criterion.m_nValue492, 3u);
    const cEntAppControlRule rule;
    EXPECT_EQ(rule.m_eState, 1u);
    EXPECT_EQ(rule.m_bIsDeny, 1u);
}

TEST(ApplicationControlCategoryIds, TheTwoSystemCategoriesReadInStorageOrderUpperCase) {
    EXPECT_EQ(U16(pex::app_control::CategoryIdText(pex::app_control::kWhiteListSystemCategoryIds[0])), kListed);
    EXPECT_EQ(U16(pex::app_control::CategoryIdText(pex::app_control::kWhiteListSystemCategoryIds[1])),
              u"EAC00500-0000-0000-0000-000000000000");
    // The comparison is exact: the same identifier in lower case is refused, and so is one whose
    // last group has 11 digits instead of 12.
    EXPECT_TRUE(pex::app_control::IsListedSystemCategory(Z16(kListed)));
    EXPECT_FALSE(pex::app_control::IsListedSystemCategory(Z16(kListedLower)));
    EXPECT_FALSE(pex::app_control::IsListedSystemCategory(Z16(u"EAC00200-0000-0000-0000-00000000000")));
}

TEST_F(ApplicationControlTest, TheAllowListSplitsOnReadingAndMergesBackSystemRulesFirst) {
    cEntAppControlSettings s;
    FillMixedAllowList(s);
    Mark(s, s.m_vecWhiteListRules, true, false);
    Mark(s.m_CategoryList, s.m_CategoryList.m_vecCategories, false, true);
    Store(s);

    const Settings out = Read<Converter>();
    // S2 is a system rule but stays in the plain list, since its category is a listed one. A rule
    // moves to the predefined list when it is a system rule and its category is not listed, which
    // here leaves S1.
    EXPECT_EQ(Names(out.whiteListRules.value), (std::vector<std::u16string>{u"U1", u"S2", u"U2"}));
    ASSERT_EQ(out.predefinedWhiteListRules.value.size(), 1u);
    const auto& s1 = out.predefinedWhiteListRules.value[0];
    EXPECT_EQ(U16(s1.name), u"S1");
    EXPECT_EQ(U16(s1.category.uid), u"C");
    EXPECT_EQ(U16(s1.category.name), u"category C");
    EXPECT_EQ(s1.category.criteria.size(), 1u);
    ASSERT_EQ(out.customCategories.value.size(), 1u);
    EXPECT_EQ(U16(out.customCategories.value[0].uid), u"K");
    // Both rule lists come from the one product allow list, so its mandatory flag shows on both.
    // The custom categories take their flags from the category list, which was marked locked
    // instead.
    EXPECT_TRUE(out.whiteListRules.mandatory);
    EXPECT_TRUE(out.predefinedWhiteListRules.mandatory);
    EXPECT_TRUE(out.customCategories.locked);
    EXPECT_FALSE(out.customCategories.mandatory);

    Apply<Converter>(out);
    // The merge writes system rules of the listed categories first, then the predefined rules,
    // then the plain ones, each group in its own order. U1, S1, S2, U2 thus becomes S2, S1, U1,
    // U2.
    EXPECT_EQ(Names(Stored()->m_vecWhiteListRules), (std::vector<std::u16string>{u"S2", u"S1", u"U1", u"U2"}));
    // The categories of the predefined rules are written before the custom ones, so C precedes K.
    EXPECT_EQ(Uids(Stored()->m_CategoryList.m_vecCategories), (std::vector<std::u16string>{u"C", u"K"}));
    // The listed-category rule now comes first; from there on the cycle changes nothing.
    const Settings second = Read<Converter>();
    EXPECT_EQ(Names(second.whiteListRules.value), (std::vector<std::u16string>{u"S2", u"U1", u"U2"}));
    Apply<Converter>(second);
    // Comparing the whole settings as JSON shows that a further apply and read is a fixed point,
    // not just for the lists checked by name.
    EXPECT_EQ(Json<Converter>(Read<Converter>()), Json<Converter>(second));
}

TEST_F(ApplicationControlTest, ARepeatedCategoryGoesToTheFirstRuleAndRepeatedCyclesAddNoCategory) {
    cEntAppControlSettings s;
    s.m_vecWhiteListRules.push_back(ProductRule(u"S1", true, u"C"));
    // Both rules name C, and the list holds C twice, so neither side is unique. K belongs to no
    // rule and checks that custom categories survive this.
    s.m_vecWhiteListRules.push_back(ProductRule(u"S3", true, u"C"));
    s.m_CategoryList.m_vecCategories.push_back(ProductCategory(u"C", u"first"));
    s.m_CategoryList.m_vecCategories.push_back(ProductCategory(u"C", u"second"));
    s.m_CategoryList.m_vecCategories.push_back(ProductCategory(u"K", u"custom"));
    Store(s);

    const Settings first = Read<Converter>();
    ASSERT_EQ(first.predefinedWhiteListRules.value.size(), 2u);
    // The later category of the identifier replaces the earlier one; the second rule gets none.
    EXPECT_EQ(U16(first.predefinedWhiteListRules.value[0].category.name), u"second");
    EXPECT_TRUE(first.predefinedWhiteListRules.value[1].category.uid.empty());
    EXPECT_EQ(Names(first.customCategories.value), (std::vector<std::u16string>{u"custom"}));

    // The first cycle turns the stored categories C, C, K into C, K. The empty category of S3 must
    // not be written as an entry of its own, or the list would grow with every round.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        Apply<Converter>(Read<Converter>());
        EXPECT_EQ(Uids(Stored()->m_CategoryList.m_vecCategories), (std::vector<std::u16string>{u"C", u"K"}));
        EXPECT_EQ(Names(Stored()->m_vecWhiteListRules), (std::vector<std::u16string>{u"S1", u"S3"}));
    }
    const Settings last = Read<Converter>();
    EXPECT_EQ(Names(last.customCategories.value), (std::vector<std::u16string>{u"custom"}));
    // The surviving entry is still the later one of the two, so the cycles did not bring the
    // replaced category back.
    EXPECT_EQ(U16(last.predefinedWhiteListRules.value[0].category.name), u"second");
}

TEST_F(ApplicationControlTest, FewerCategoriesThanPredefinedIdentifiersFailTheRead) {
    cEntAppControlSettings s;
    // One predefined rule asks for category C while the category list is empty: one identifier
    // against no categories.
    s.m_vecWhiteListRules.push_back(ProductRule(u"S1", true, u"C"));
    Store(s);
    const auto failure = ReadFailure();
    EXPECT_TRUE(failure.thrown);
    // The file name shows that the converter's own check ended the read, not some error further
    // down.
    EXPECT_EQ(failure.file, "enterprise_application_control_settings_converter");
}

TEST_F(ApplicationControlTest, AllowRulesOfTheListedCategoriesMatchOnlyByExactTextAndSystemRulesAreKept) {
    // The apply needs an existing record to write into, so an empty one is stored first.
    Store(cEntAppControlSettings());
    Settings in{};
    in.whiteListRules.value.push_back(Rule(u"U1", false, u""));
    // Differs from a listed category by letter case alone and must therefore be treated like
    // "other", not like "listed".
    in.whiteListRules.value.push_back(Rule(u"lower", true, kListedLower));
    in.whiteListRules.value.push_back(Rule(u"listed", true, u"EAC00500-0000-0000-0000-000000000000"));
    in.whiteListRules.value.push_back(Rule(u"other", true, u"X"));
    eac::RuleWithCategory predefined{};
    // The cast fills the rule part of the object and leaves its category alone. The category
    // identifier is then set to the same "Y", so that rule and category agree when they are read
    // back.
    static_cast<eac::Rule&>(predefined) = Rule(u"P", true, u"Y");
    predefined.category.uid = Z16(u"Y");
    in.predefinedWhiteListRules.value.push_back(predefined);
    // These two categories belong to the system rules "lower" and "other". Reading back needs a
    // category for those rules, and with Y from the predefined rule there are three for three
    // identifiers.
    for (const char16_t* uid : {u"X", kListedLower}) {
        eac::CustomCategory custom{};
        custom.uid = Z16(uid);
        in.customCategories.value.push_back(custom);
    }
    Apply<Converter>(in);
    // The system rules of another category follow the predefined ones instead of being dropped.
    EXPECT_EQ(Names(Stored()->m_vecWhiteListRules),
              (std::vector<std::u16string>{u"listed", u"P", u"lower", u"other", u"U1"}));

    const Settings back = Read<Converter>();
    EXPECT_EQ(Names(back.whiteListRules.value), (std::vector<std::u16string>{u"listed", u"U1"}));
    EXPECT_EQ(Names(back.predefinedWhiteListRules.value), (std::vector<std::u16string>{u"P", u"lower", u"other"}));
    // X and the lower-case identifier went in as custom categories, but on reading their rules
    // claim them, so nothing is left over. The content is kept while its place in the structure
    // changes.
    EXPECT_TRUE(back.customCategories.value.empty());
    EXPECT_EQ(U16(back.predefinedWhiteListRules.value[1].category.uid), kListedLower);
    EXPECT_EQ(U16(back.predefinedWhiteListRules.value[2].category.uid), u"X");
}

TEST_F(ApplicationControlTest, PrincipalsReadSidsFirstThenAccountsWithTheNullSid) {
    cEntAppControlSettings s;
    cEntAppControlRule rule = ProductRule(u"R", false, u"");
    rule.m_vecAllowSids.push_back(PText(u"S-1-5-32-544"));
    // An account has a name and no SID. The null SID fills the gap on the compatible side, and
    // writing back must not turn it into a SID entry.
    rule.m_vecAllowAccounts.push_back(PText(u"alice"));
    rule.m_vecAllowAccounts.push_back(PText(u"bob"));
    rule.m_vecDenySids.push_back(PText(u"S-1-5-32-544"));
    s.m_vecBlackListRules.push_back(rule);
    Store(s);

    Settings out = Read<Converter>();
    ASSERT_EQ(out.blackListRules.value.size(), 1u);
    const auto& allow = out.blackListRules.value[0].allowPrincipals;
    // One SID and two accounts make three principals, with the SID first although the product
    // keeps two separate lists.
    ASSERT_EQ(allow.size(), 3u);
    EXPECT_EQ(Bytes(allow[0].sid), kAdministrators);
    EXPECT_TRUE(allow[0].login.empty());
    EXPECT_EQ(Bytes(allow[1].sid), kNullSid);
    EXPECT_EQ(U16(allow[1].login), u"alice");
    EXPECT_EQ(Bytes(allow[2].sid), kNullSid);
    ASSERT_EQ(out.blackListRules.value[0].denyPrincipals.size(), 1u);

    // A principal with both a SID and a login is written as its login only.
    eac::Principal both{};
    // The SID is taken from the allow list, so it is a valid one: leaving it out on writing is due
    // to the login and not to a failed conversion.
    both.sid = allow[0].sid;
    both.login = Z16(u"carol");
    out.blackListRules.value[0].denyPrincipals.push_back(both);
    Apply<Converter>(out);
    const cEntAppControlRule& written = Stored()->m_vecBlackListRules[0];
    // Still one entry: the null SIDs of alice and bob were not written, as their logins decide
    // where they go.
    ASSERT_EQ(written.m_vecAllowSids.size(), 1u);
    EXPECT_EQ(U16(written.m_vecAllowSids[0]), u"S-1-5-32-544");
    ASSERT_EQ(written.m_vecAllowAccounts.size(), 2u);
    EXPECT_EQ(U16(written.m_vecAllowAccounts[1]), u"bob");
    ASSERT_EQ(written.m_vecDenyAccounts.size(), 1u);
    EXPECT_EQ(U16(written.m_vecDenyAccounts[0]), u"carol");
    // The count stays at the one SID that was there before, so carol's SID was dropped and not
    // added beside her login.
    EXPECT_EQ(written.m_vecDenySids.size(), 1u);
}

TEST_F(ApplicationControlTest, ASidTextThatIsNoSidOrSidBytesThatAreNoneFail) {
    cEntAppControlSettings s;
    cEntAppControlRule rule = ProductRule(u"R", false, u"");
    rule.m_vecDenySids.push_back(PText(u"not a sid"));
    s.m_vecWhiteListRules.push_back(rule);
    Store(s);
    auto store = StoreFor<Converter>();
    EXPECT_THROW(Converter{}.GetSettings(*store), zul::CheckResultFailedException);

    Settings in{};
    in.blackListRules.value.push_back(Rule(u"R", false, u""));
    // This principal has neither a login nor any SID bytes. Without a login the SID has to be
    // turned into text, and empty bytes are no SID.
    in.blackListRules.value[0].allowPrincipals.push_back(eac::Principal{});
    EXPECT_THROW(Converter{}.ApplySettings(in, *store), zul::CheckResultFailedException);
}

TEST_F(ApplicationControlTest, CriteriaAndFileVersionsConvertFieldByFieldBothWays) {
    cEntAppControlSettings s;
    // This system rule claims category C, so its criteria are checked inside a predefined rule.
    // Category E below has no rule and takes the custom path.
    s.m_vecWhiteListRules.push_back(ProductRule(u"S", true, u"C"));
    cEntAppControlCategory category = ProductCategory(u"C", u"name");
    category.m_strDescription = PText(u"description");
    cEntAppControlCriterion c;
    c.m_eInclusionType = 1;
    c.m_eCriterionType = 4;
    c.m_FileInfo.m_bUseFileName = 1;
    c.m_FileInfo.m_strFileName = PText(u"tool.exe");
    c.m_FileInfo.m_bUseFileVersion = 1;
    c.m_FileInfo.m_FileVersion.m_nMajor = 10;
    c.m_FileInfo.m_FileVersion.m_nBuild = 19041;
    c.m_FileInfo.m_FileVersion.m_strRawValue = PText(u"10.0.0.19041");
    // The two version operations get different values, 9 and 3, so swapping the file and product
    // version would show. 9 is still accepted, while the enumeration test sees 10 refused.
    c.m_FileInfo.m_eFileVersionOperation = 9;
    c.m_FileInfo.m_ProductVersion.m_strSuffix = PText(u"beta");
    c.m_FileInfo.m_eProductVersionOperation = 3;
    c.m_FileInfo.m_bUseCertificateSubject = 1;
    c.m_FileInfo.m_strCertificateSubject = PText(u"CN=Maker");
    // This field and m_nValue468 below have no compatible counterpart. Values unlike the
    // constructor's are set on purpose, so that the end of the test can tell a reset field from
    // one that was carried over.
    c.m_FileInfo.m_nValue356 = 7;
    c.m_strFileHash = PText(u"ABCD");
    // The constructor sets 1, so reading 0 proves that the stored value was converted and not a
    // default.
    c.m_eStorageType = 0;
    c.m_strSampleFilePath = PText(u"C:\\tool.exe");
    c.m_nValue468 = 9;
    category.m_vecCriteria.push_back(c);
    s.m_CategoryList.m_vecCategories.push_back(category);
    s.m_CategoryList.m_vecCategories.push_back(ProductCategory(u"E", u"empty"));
    // All eight bytes differ, so a cut to 32 bits or a swap of the halves would change the result.
    s.m_CategoryList.m_qwId = 0x1122334455667788u;
    // The identifier is a member of the category list record, so its flags are set there and not
    // on the settings record.
    Mark(s.m_CategoryList, s.m_CategoryList.m_qwId, true, true);
    Store(s);

    const Settings out = Read<Converter>();
    EXPECT_EQ(out.id.value, 0x1122334455667788u);
    EXPECT_TRUE(out.id.mandatory && out.id.locked);
    ASSERT_EQ(out.predefinedWhiteListRules.value.size(), 1u);
    const auto& cat = out.predefinedWhiteListRules.value[0].category;
    EXPECT_EQ(U16(cat.description), u"description");
    ASSERT_EQ(cat.criteria.size(), 1u);
    const auto& k = cat.criteria[0];
    EXPECT_EQ(k.inclusionType, 1u);
    EXPECT_EQ(k.criterionType, 4u);
    EXPECT_TRUE(k.fileInfo.useFileName);
    EXPECT_EQ(U16(k.fileInfo.fileName), u"tool.exe");
    EXPECT_EQ(k.fileInfo.fileVersion.major, 10u);
    EXPECT_EQ(k.fileInfo.fileVersion.build, 19041u);
    EXPECT_EQ(U16(k.fileInfo.fileVersion.rawValue), u"10.0.0.19041");
    EXPECT_EQ(k.fileInfo.fileVersionOperation, 9u);
    EXPECT_EQ(U16(k.fileInfo.productVersion.suffix), u"beta");
    EXPECT_EQ(k.fileInfo.productVersionOperation, 3u);
    EXPECT_TRUE(k.fileInfo.useCertificateSubject);
    EXPECT_FALSE(k.fileInfo.useVendor);
    EXPECT_EQ(U16(k.fileHash), u"ABCD");
    EXPECT_EQ(k.storageType, 0u);
    ASSERT_EQ(out.customCategories.value.size(), 1u);
    EXPECT_TRUE(out.customCategories.value[0].criteria.empty());

    Apply<Converter>(out);
    // The predefined category C is written first and the custom E second, which is also the order
    // in which they were stored.
    const auto& categories = Stored()->m_CategoryList.m_vecCategories;
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_TRUE(categories[1].m_vecCriteria.empty());
    ASSERT_EQ(categories[0].m_vecCriteria.size(), 1u);
    const cEntAppControlCriterion& w = categories[0].m_vecCriteria[0];
    EXPECT_EQ(w.m_eCriterionType, 4u);
    EXPECT_EQ(w.m_FileInfo.m_FileVersion.m_nBuild, 19041u);
    EXPECT_EQ(U16(w.m_FileInfo.m_strCertificateSubject), u"CN=Maker");
    EXPECT_EQ(U16(w.m_strSampleFilePath), u"C:\\tool.exe");
    // What the compatible side has no counterpart for is made anew.
    EXPECT_EQ(w.m_FileInfo.m_nValue356, 0u);
    EXPECT_EQ(w.m_nValue468, 2u);
    EXPECT_EQ(Stored()->m_CategoryList.m_qwId, 0x1122334455667788u);
    // The fields that were made anew do not show on the compatible side, so the second read equals
    // the first even though the product record has changed.
    EXPECT_EQ(Json<Converter>(Read<Converter>()), Json<Converter>(out));
}

TEST_F(ApplicationControlTest, EnumerationValuesWithoutARowFailTheWholeConversion) {
    struct Case {
        const char* what;
        const char* value;
        // The lambdas below capture nothing, so they convert to this plain function pointer; one
        // that captures would not compile here.
        void (*spoil)(cEntAppControlSettings&);
    };
    const Case cases[] = {
        {"test mode 3", "\"3\"", [](cEntAppControlSettings& s) { s.m_eTestMode = 3; }},
        {"module control 3", "\"3\"", [](cEntAppControlSettings& s) { s.m_eModuleControl = 3; }},
        {"rule state 3", "\"3\"",
         [](cEntAppControlSettings& s) {
             cEntAppControlRule r;
             r.m_eState = 3;
             s.m_vecBlackListRules.push_back(r);
         }},
        {"criterion type 5", "\"5\"",
         [](cEntAppControlSettings& s) {
             // No rule refers to K, so the category is read as a custom one and the bad value
             // inside it is reached without setting up a system rule.
             cEntAppControlCategory c = ProductCategory(u"K", u"custom");
             cEntAppControlCriterion k;
             k.m_eCriterionType = 5;
             c.m_vecCriteria.push_back(k);
             s.m_CategoryList.m_vecCategories.push_back(c);
         }},
        {"version operation 10", "\"10\"",
         [](cEntAppControlSettings& s) {
             cEntAppControlCategory c = ProductCategory(u"K", u"custom");
             cEntAppControlCriterion k;
             // The file version operation keeps its default, so the failure has to come from the
             // product version.
             k.m_FileInfo.m_eProductVersionOperation = 10;
             c.m_vecCriteria.push_back(k);
             s.m_CategoryList.m_vecCategories.push_back(c);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, which Store() writes over the previous one, so one spoiled
        // value does not hide the next.
        cEntAppControlSettings s;
        c.spoil(s);
        Store(s);
        const auto failure = ReadFailure();
        EXPECT_TRUE(failure.thrown);
        // The offending value stands in quotes in the message, so searching for it with its quotes
        // avoids matching some other number.
        EXPECT_NE(failure.message.find(c.value), std::string::npos) << failure.message;
    }

    cEntAppControlSettings plain;
    // The last spoiled record is still stored at this point. A default one replaces it, so the
    // failures below come from the input alone.
    Store(plain);
    Settings testMode{};
    testMode.testMode.value = eac::TestMode{3};
    // On writing, the message names the compatible type, since that is the side the bad value
    // comes from.
    EXPECT_NE(ApplyFailure(testMode).message.find("pex_settings_compatibility::EnterpriseApplicationControl::TestMode"),
              std::string::npos);
    Settings state{};
    state.blackListRules.value.push_back(Rule(u"R", false, u""));
    state.blackListRules.value[0].state = 3;
    const auto failure = ApplyFailure(state);
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.message.find("app_ctrl::Rule::State::Enum"), std::string::npos) << failure.message;
    // The failed apply wrote nothing that the store keeps.
    EXPECT_EQ(Stored()->m_vecBlackListRules.size(), 0u);
}

TEST_F(ApplicationControlTest, FieldsCarryTheirFlagsAndTheRecordMustBeOfTheKind) {
    cEntAppControlSettings s;
    s.m_eTestMode = 2;
    s.m_eModuleControl = 1;
    // The two switches get opposite values, so exchanging them in the converter would fail the
    // test.
    s.m_bUseStrictSignatureCheck = 0;
    s.m_bDefaultDenyMode = 1;
    s.m_strComplainSubject = PText(u"subject");
    // One field is marked mandatory and another locked, which shows that the flags are read per
    // field and the two kinds are not mixed up.
    Mark(s, s.m_eTestMode, true, false);
    Mark(s, s.m_strComplainSubject, false, true);
    Store(s);
    Settings out = Read<Converter>();
    EXPECT_EQ(out.testMode.value, eac::TestMode{2});
    EXPECT_TRUE(out.testMode.mandatory);
    EXPECT_EQ(out.moduleControl.value, eac::ModuleControlMode{1});
    EXPECT_FALSE(out.useStrictSignatureCheck.value);
    EXPECT_TRUE(out.defaultDenyMode.value);
    EXPECT_EQ(U16(out.messageTemplates.complainSubject.value), u"subject");
    EXPECT_TRUE(out.messageTemplates.complainSubject.locked);

    // The braces hold the value, then mandatory, then locked. The identifier below is locked but
    // not mandatory.
    out.defaultDenyMode = {false, true, true};
    out.id = {5, false, true};
    Apply<Converter>(out);
    EXPECT_EQ(Stored()->m_bDefaultDenyMode, 0u);
    EXPECT_TRUE(ts_zul::IsFieldLocked(Stored()->object(), &Stored()->m_bDefaultDenyMode));
    EXPECT_TRUE(ts_zul::IsFieldMandatory(Stored()->object(), &Stored()->m_bDefaultDenyMode));
    // The identifier's bits are the category list's own.
    const cEntAppControlCategoryList& n = Stored()->m_CategoryList;
    EXPECT_TRUE(ts_zul::IsFieldLocked(n.object(), &n.m_qwId));
    // Locking the identifier must not lock the category list as a member of the settings, since
    // those are flags of two different records.
    EXPECT_FALSE(ts_zul::IsFieldLocked(Stored()->object(), &Stored()->m_CategoryList));

    // A settings record of another kind, then none at all.
    cSerObj& settings = tessel.Find("EntAppControl")->m_profile.m_data.m_settings;
    settings.reset();
    // A profile data record takes the place of the settings. It is a valid object of the wrong
    // kind, so the converter has to check the type in both directions before it uses any field.
    ASSERT_EQ(settings.assign(*cTmProfileData().object()), tessel::errOK);
    EXPECT_TRUE(ReadFailure().thrown);
    EXPECT_TRUE(ApplyFailure(out).thrown);
    // Now the profile has no settings object at all; reading and applying must both throw here as
    // well instead of using a missing record.
    settings.reset();
    EXPECT_TRUE(ReadFailure().thrown);
    EXPECT_TRUE(ApplyFailure(out).thrown);
}

}  // namespace
}  // namespace application_control_test
