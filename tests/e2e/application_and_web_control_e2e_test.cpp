// The application control and web control kinds through the loaded module's facade: a filled
// profile read, a changed structure applied, read-apply-read stable, the split and merge of the
// application allow list, and failures that leave the stored profile as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/control/application_control_records.h"
#include "product/control/web_control_records.h"
#include "schema/gen/schema/application_web_control.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace eac = pex::EnterpriseApplicationControl;
namespace wc = pex::WebControl;
using pex::SettingsType;

// These ids choose the structure behind the untyped pointer: kAppControl results are cast to
// eac::Settings and kWebControl results to wc::Settings.
constexpr std::uint32_t kAppControl = 0xb96f0d22u;
constexpr std::uint32_t kWebControl = 0x63e770b7u;
// A system rule with this category stays among the plain allow rules on a read, whereas a system
// rule with category "C" moves to the predefined list.
constexpr char16_t kListed[] = u"EAC00200-0000-0000-0000-000000000000";

// Both string types become std::u16string, so stored records and served structures can be compared
// with the same u"" literals.
std::u16string U(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }
std::u16string U(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

// A test stores a record with AddWithSettings, reads it through the facade, edits the returned
// structure in place and applies it. It then inspects the record with Stored, or reads again and
// compares JSON. Reads and applies both use the WebApi type, so the two directions of the
// conversion meet on the same form.
class ControlE2eTest : public e2e::FacadeHostTest {
protected:
    static void SetW(cStringObj& target, const char16_t* text) {
        ASSERT_EQ(target.assign(text, tessel::cCP_UNICODE), 0u);
    }
    // Hands back the result code, for tests that expect a read to fail. The overload below expects
    // success.
    std::uint32_t Read(std::uint32_t id, zul::anydescrptr_t& out) {
        return Facade().GetSettings(id, out, SettingsType::WebApi);
    }
    // A failed read is recorded without stopping the test and the pointer is returned as it
    // stands, so a caller that wants to stop early has to check empty() before using it.
    zul::anydescrptr_t Read(std::uint32_t id) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Read(id, out), 0u);
        return out;
    }
    std::uint32_t Apply(const zul::anydescrptr_t& settings) {
        return Facade().ApplySettings(settings, SettingsType::WebApi);
    }

    // category is the uid that ties the rule to an AppCategory with the same uid. An empty one, as
    // on U1 and U2, means that no category entry is needed for the rule.
    static cEntAppControlRule AppRule(const char16_t* name, bool system, const char16_t* category) {
        cEntAppControlRule r;
        SetW(r.m_strName, name);
        SetW(r.m_strCategoryUid, category);
        r.m_bIsSystem = system ? 1 : 0;
        return r;
    }
    static cEntAppControlCategory AppCategory(const char16_t* uid, const char16_t* name) {
        cEntAppControlCategory c;
        SetW(c.m_strUid, uid);
        SetW(c.m_strName, name);
        return c;
    }
};

// Keeps the list order, so comparing the result also checks the sequence of rules, not just which
// ones are present.
std::vector<std::u16string> Names(const cVector<cEntAppControlRule>& list) {
    std::vector<std::u16string> out;
    for (const auto& r : list) out.push_back(U(r.m_strName));
    return out;
}
// The served counterpart, a template because it's used both for rules and for custom categories.
// It needs nothing from R but a name field.
template <class R>
std::vector<std::u16string> Names(const zul::types::vector_t<R>& list) {
    std::vector<std::u16string> out;
    for (const auto& r : list) out.push_back(U(r.name));
    return out;
}

TEST_F(ControlE2eTest, ApplicationControlSplitsTheAllowListAndMergesItBack) {
    cEntAppControlSettings s;
    // User and system rules are interleaved on purpose. The split has to take S1 out of the middle
    // without disturbing the order of the others.
    s.m_vecWhiteListRules.push_back(AppRule(u"U1", false, u""));
    s.m_vecWhiteListRules.push_back(AppRule(u"S1", true, u"C"));
    s.m_vecWhiteListRules.push_back(AppRule(u"S2", true, kListed));
    s.m_vecWhiteListRules.push_back(AppRule(u"U2", false, u""));
    cEntAppControlRule deny = AppRule(u"D", false, u"K");
    SetW(deny.m_strDescription, u"deny rule");
    cStringObj account;
    SetW(account, u"alice");
    ASSERT_EQ(deny.m_vecDenyAccounts.push_back(account), 0u);
    s.m_vecBlackListRules.push_back(deny);
    s.m_CategoryList.m_vecCategories.push_back(AppCategory(u"C", u"category C"));
    s.m_CategoryList.m_vecCategories.push_back(AppCategory(u"K", u"custom K"));
    s.m_CategoryList.m_qwId = 77;
    s.m_eTestMode = 2;
    SetW(s.m_strMessageDeny, u"blocked");
    AddWithSettings("EntAppControl", "appctl", *s.object());

    zul::anydescrptr_t read = Read(kAppControl);
    ASSERT_FALSE(read.empty());
    auto* out = static_cast<eac::Settings*>(read.get());
    // Of U1, S1, S2, U2 only S1 leaves, being a system rule whose category isn't the listed one.
    // S2 is a system rule as well, but it has kListed and stays.
    EXPECT_EQ(Names(out->whiteListRules.value), (std::vector<std::u16string>{u"U1", u"S2", u"U2"}));
    ASSERT_EQ(out->predefinedWhiteListRules.value.size(), 1u);
    // The predefined rule carries its whole category, found through the uid "C". For that reason C
    // is missing from the custom categories checked next, where K alone remains.
    EXPECT_EQ(U(out->predefinedWhiteListRules.value[0].category.name), u"category C");
    EXPECT_EQ(Names(out->customCategories.value), (std::vector<std::u16string>{u"custom K"}));
    EXPECT_EQ(out->id.value, 77u);
    EXPECT_EQ(out->testMode.value, eac::TestMode{2});
    EXPECT_EQ(U(out->messageTemplates.messageDeny.value), u"blocked");
    ASSERT_EQ(out->blackListRules.value.size(), 1u);
    ASSERT_EQ(out->blackListRules.value[0].denyPrincipals.size(), 1u);
    // The record names the account "alice", and the read turns it into a binary SID. Twelve bytes
    // fit a SID with one sub-authority: 8 bytes of header and authority plus 4.
    EXPECT_EQ(out->blackListRules.value[0].denyPrincipals[0].sid.size(), 12u);

    out->testMode.value = eac::TestMode{0};
    out->messageTemplates.messageWarn.value = zul::string16_t(u"careful");
    EXPECT_EQ(Apply(read), 0u);
    // The merge doesn't restore the original sequence U1, S1, S2, U2: the system rules come first,
    // then the user rules in their own order. Code that relies on positions in the stored list has
    // to allow for that.
    EXPECT_EQ(Names(Stored<cEntAppControlSettings>("EntAppControl")->m_vecWhiteListRules),
              (std::vector<std::u16string>{u"S2", u"S1", u"U1", u"U2"}));
    EXPECT_EQ(Stored<cEntAppControlSettings>("EntAppControl")->m_eTestMode, 0u);
    // C was served inside the predefined rule and K as a custom category, so a count of 2 shows
    // that the merge gathered both again.
    EXPECT_EQ(Stored<cEntAppControlSettings>("EntAppControl")->m_CategoryList.m_vecCategories.size(), 2u);

    // Read after the first apply, so the stability check starts from the merged order rather than
    // from the order the test stored.
    const zul::anydescrptr_t first = Read(kAppControl);
    EXPECT_EQ(Apply(first), 0u);
    EXPECT_EQ(Json(first), Json(Read(kAppControl)));
}

TEST_F(ControlE2eTest, ApplicationControlCyclesKeepTheCategoriesAndSystemRulesOfEveryKind) {
    cEntAppControlSettings s;
    s.m_vecWhiteListRules.push_back(AppRule(u"S1", true, u"C"));
    s.m_vecWhiteListRules.push_back(AppRule(u"S3", true, u"C"));
    s.m_CategoryList.m_vecCategories.push_back(AppCategory(u"C", u"category C"));
    AddWithSettings("EntAppControl", "appctl", *s.object());

    // An allow rule of another system category arrives with the plain allow rules.
    zul::anydescrptr_t read = Read(kAppControl);
    auto* out = static_cast<eac::Settings*>(read.get());
    // Value-initialised, so the fields not set below are empty or zero. The rule is pushed into
    // the plain list although its category is C, a place where a read wouldn't put such a rule.
    eac::Rule other{};
    other.name = zul::string16_t(u"S4");
    other.isSystem = true;
    other.categoryUid = zul::string16_t(u"C");
    out->whiteListRules.value.push_back(other);
    EXPECT_EQ(Apply(read), 0u);
    // Repeating the cycle exposes slow growth: an entry added or lost per apply might pass once
    // but not three times. S4 has to settle behind S1 and S3 and stay there.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(Apply(Read(kAppControl)), 0u);
        const auto* stored = Stored<cEntAppControlSettings>("EntAppControl");
        // Three rules share category C, and it must still be stored once, not once per rule or
        // once per cycle.
        EXPECT_EQ(stored->m_CategoryList.m_vecCategories.size(), 1u);
        EXPECT_EQ(Names(stored->m_vecWhiteListRules), (std::vector<std::u16string>{u"S1", u"S3", u"S4"}));
    }
}

TEST_F(ControlE2eTest, ApplicationControlFailuresLeaveTheStoredProfileAsItWas) {
    cEntAppControlSettings s;
    s.m_vecWhiteListRules.push_back(AppRule(u"S1", true, u"C"));
    AddWithSettings("EntAppControl", "appctl", *s.object());
    // One predefined rule and no product category: the read fails.
    zul::anydescrptr_t none;
    EXPECT_NE(Read(kAppControl, none), 0u);

    s.m_CategoryList.m_vecCategories.push_back(AppCategory(u"C", u"category C"));
    // Replaces the data of the existing profile with the same rule plus its category, so the read
    // that has just failed now succeeds.
    ASSERT_TRUE(tessel::Succeeded(tm.SetSettings("EntAppControl", *s.object())));
    zul::anydescrptr_t read = Read(kAppControl);
    auto* out = static_cast<eac::Settings*>(read.get());
    // The added category makes a partial write visible. If any of the refused structure reached
    // the store, the count below could be 2 instead of 1.
    out->customCategories.value.push_back(eac::CustomCategory{});
    out->moduleControl.value = eac::ModuleControlMode{3};
    EXPECT_NE(Apply(read), 0u);
    EXPECT_EQ(Stored<cEntAppControlSettings>("EntAppControl")->m_CategoryList.m_vecCategories.size(), 1u);
}

TEST_F(ControlE2eTest, WebControlReadsAppliesAndReadsBack) {
    cWebControlSettings s;
    cWebControlUrlCategory category;
    SetW(category.m_strName, u"news");
    cStringObj url;
    SetW(url, u"*.example.com");
    ASSERT_EQ(category.m_vecUrls.push_back(url), 0u);
    s.m_vecUrlCategories.push_back(category);
    cWebControlSchedule schedule;
    schedule.m_nId = 3;
    // A single non-zero byte at index 5 acts as a marker: it must still be at that index after the
    // apply, which a shifted or cleared array would fail.
    schedule.m_abyData[5] = 0x11;
    s.m_vecSchedules.push_back(schedule);
    cWebControlRule rule;
    SetW(rule.m_strName, u"block");
    rule.m_bEnabled = 1;
    rule.m_eVerdict = 3;
    // The values are out of numeric order, so the indexed checks below also prove that the list
    // isn't sorted on the way.
    for (const std::uint32_t c : {1u, 512u, 32u}) ASSERT_EQ(rule.m_vecContentCategories.push_back(c), 0u);
    cStringObj account;
    SetW(account, u"alice");
    ASSERT_EQ(rule.m_vecPrincipalAccounts.push_back(account), 0u);
    // Refers to the schedule above by its m_nId, not by its position in the list.
    rule.m_nScheduleId = 3;
    s.m_vecRules.push_back(rule);
    s.m_eDefaultVerdict = 2;
    s.m_eActiveConnectionsPolicy = 0;
    SetW(s.m_strDenyMessageTemplate, u"denied");
    s.m_Advanced.m_bEnableWebSessionMonitor = 1;
    AddWithSettings("WebControl", "webctl", *s.object());

    zul::anydescrptr_t read = Read(kWebControl);
    ASSERT_FALSE(read.empty());
    auto* out = static_cast<wc::Settings*>(read.get());
    ASSERT_EQ(out->rules.value.size(), 1u);
    // Stored verdicts are one higher than served ones: the rule's 3 reads as 2 and the default
    // verdict's 2 reads as 1. In the other direction, the 0 applied below is stored as 1.
    EXPECT_EQ(out->rules.value[0].verdict, 2u);
    ASSERT_EQ(out->rules.value[0].contentCategories.size(), 3u);
    // Content categories go through a mapping, not arithmetic: 512 becomes 25 and 32 becomes 30.
    // The apply has to bring 25 back to 512.
    EXPECT_EQ(out->rules.value[0].contentCategories[1], wc::ContentCategory{25});
    EXPECT_EQ(out->rules.value[0].contentCategories[2], wc::ContentCategory{30});
    ASSERT_EQ(out->rules.value[0].principals.size(), 1u);
    EXPECT_EQ(out->rules.value[0].principals[0].sid.size(), 12u);
    ASSERT_EQ(out->schedules.value.size(), 1u);
    EXPECT_EQ(out->schedules.value[0].data.size(), 21u);
    EXPECT_EQ(out->defaultVerdict.value, wc::Verdict{1});
    EXPECT_FALSE(out->breakActiveConnections.value);
    EXPECT_TRUE(out->advancedSettings.enableWebSessionMonitor.value);
    EXPECT_EQ(U(out->denyMessageTemplate.value), u"denied");

    out->defaultVerdict.value = wc::Verdict{0};
    out->breakActiveConnections.value = true;
    out->rules.value[0].name = zul::string16_t(u"renamed");
    EXPECT_EQ(Apply(read), 0u);
    // Fetched after the apply, so the checks look at the record as the apply left it.
    const auto* stored = Stored<cWebControlSettings>("WebControl");
    EXPECT_EQ(stored->m_eDefaultVerdict, 1u);
    EXPECT_EQ(stored->m_eActiveConnectionsPolicy, 1u);
    EXPECT_EQ(U(stored->m_vecRules[0].m_strName), u"renamed");
    EXPECT_EQ(stored->m_vecRules[0].m_vecContentCategories[1], 512u);
    EXPECT_EQ(stored->m_vecSchedules[0].m_abyData[5], 0x11u);

    const zul::anydescrptr_t first = Read(kWebControl);
    EXPECT_EQ(Apply(first), 0u);
    EXPECT_EQ(Json(first), Json(Read(kWebControl)));
}

TEST_F(ControlE2eTest, WebControlRefusesValuesWithoutARowAndShortSchedules) {
    cWebControlSettings s;
    cWebControlRule rule;
    // Has no served counterpart, and one such rule is enough to fail the whole read.
    rule.m_eVerdict = 4;
    s.m_vecRules.push_back(rule);
    AddWithSettings("WebControl", "webctl", *s.object());
    zul::anydescrptr_t none;
    EXPECT_NE(Read(kWebControl, none), 0u);

    s.m_vecRules[0].m_eVerdict = 1;
    ASSERT_TRUE(tessel::Succeeded(tm.SetSettings("WebControl", *s.object())));
    zul::anydescrptr_t read = Read(kWebControl);
    auto* out = static_cast<wc::Settings*>(read.get());
    // The highest verdict seen to convert is a served 2, stored as 3. A served 3 is refused, and
    // the stored 1 must survive the attempt.
    out->rules.value[0].verdict = 3;
    EXPECT_NE(Apply(read), 0u);
    EXPECT_EQ(Stored<cWebControlSettings>("WebControl")->m_vecRules[0].m_eVerdict, 1u);

    out->rules.value[0].verdict = 1;
    out->schedules.value.push_back(wc::Schedule{});
    // Twenty bytes, one short of the 21 a served schedule has. The verdict is valid again by now,
    // so the length is what is left to refuse.
    for (int i = 0; i < 20; ++i) out->schedules.value[0].data.push_back(0);
    EXPECT_NE(Apply(read), 0u);
    EXPECT_EQ(Stored<cWebControlSettings>("WebControl")->m_vecSchedules.size(), 0u);
    // Adds the 21st byte to the same structure. Nothing else changes between the refused apply and
    // the accepted one, which pins the limit exactly.
    out->schedules.value[0].data.push_back(0);
    EXPECT_EQ(Apply(read), 0u);
    EXPECT_EQ(Stored<cWebControlSettings>("WebControl")->m_vecSchedules.size(), 1u);
    // The served verdict 1 arrives as 2. It was set before the refused schedule, so this also
    // shows that the pending edit is stored once the structure as a whole is accepted.
    EXPECT_EQ(Stored<cWebControlSettings>("WebControl")->m_vecRules[0].m_eVerdict, 2u);
}

}  // namespace
