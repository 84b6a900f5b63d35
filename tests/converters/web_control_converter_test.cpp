// Web control between the "WebControl" task profile and its compatible structure: URL
// categories, schedules and rules with their principals, the enumeration tables in both
// directions, and the flags of each list and of the embedded advanced settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/record_group_checks.h"
#include "converters/control/web_control_settings_converter.h"
#include "product/control/web_control_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"
#include "schema/gen/schema/application_web_control.h"

namespace web_control_test {
namespace {

namespace pex = pex_settings_compatibility;
namespace wc = pex::WebControl;
using Converter = pex::WebControlSettingsConverter;
using Settings = wc::Settings;
using threat_test::CheckFailureOf;
using threat_test::Mark;

// A Windows SID in binary form takes 8 bytes plus 4 for each sub-authority. These 12 bytes hold
// one sub-authority of 0, which is S-1-0-0. The converter gives this SID to a principal that the
// profile names by account, so the tests compare against it.
const std::vector<std::uint8_t> kNullSid = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A failed assignment is reported through EXPECT_TRUE and the text is still returned, because
// ASSERT macros cannot be used in a function that returns a value.
cStringObj PText(const char16_t* text) {
    cStringObj out;
    EXPECT_TRUE(tessel::Succeeded(tessel::AssignWhole(out, zul::string16_t(text))));
    return out;
}
std::u16string U16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }
std::u16string U16(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); }
// Widening the elements to plain numbers lets the product's integer lists and the structure's
// enumeration lists be compared with the same kind of literal vector.
template <class T>
std::vector<std::uint32_t> Values(const T& list) {
    std::vector<std::uint32_t> out;
    for (const auto& v : list) out.push_back(static_cast<std::uint32_t>(v));
    return out;
}
// The bytes count upward from first, so a moved or dropped byte shows in a comparison. Blob(21,
// 100) holds 100 to 120.
zul::blob_t Blob(std::size_t size, std::uint8_t first) {
    zul::blob_t out;
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

class WebControlTest : public threat_test::ThreatScanTest {
protected:
    // The first call in a test adds the profile. Later calls assign into the record it already
    // holds, so a test can store several times under the one name. The ASSERT here ends this
    // helper, not the test that called it.
    void Store(const cWebControlSettings& s) {
        if (tessel.Find("WebControl") == nullptr) {
            AddScanProfile("WebControl", "webctl", s.object());
            return;
        }
        ASSERT_EQ(Stored()->Assign(s), tessel::errOK);
    }
    cWebControlSettings* Stored() { return SettingsOf<cWebControlSettings>("WebControl"); }
    // Runs one read against a new store and turns the converter's exception into a value, so that
    // a test can look at whether it was thrown, its message and the source file it names.
    threat_test::CheckFailure ReadFailure() {
        auto store = StoreFor<Converter>();
        return CheckFailureOf([&] { Converter{}.GetSettings(*store); });
    }
    // The counterpart of ReadFailure for the other direction: the structure is the suspect input,
    // and the stored profile has to be one the converter accepts.
    threat_test::CheckFailure ApplyFailure(const Settings& in) {
        auto store = StoreFor<Converter>();
        return CheckFailureOf([&] { Converter{}.ApplySettings(in, *store); });
    }
};

TEST(WebControlRecords, EveryRecordIsRegisteredAndNewRecordsHoldTheirDefaults) {
    EXPECT_TRUE(test_support::CheckRecordGroup(tessel::registry::kWebControlTypes,
                                               tessel::descriptors::kWebControlDescriptors)
                    .empty());
    // A new schedule has every bit set. The filled-profile test relies on this when it changes
    // just bytes 0 and 20 and expects byte 1 to read as 0xff.
    const cWebControlSchedule schedule;
    for (const std::uint8_t b : schedule.m_abyData) EXPECT_EQ(b, 0xffu);
    // The default verdict of 1 has a row in the verdict table. The failure cases further down
    // spoil one field of a new rule and need its verdict to be convertible, otherwise they would
    // fail for the wrong reason.
    const cWebControlRule rule;
    EXPECT_EQ(rule.m_eVerdict, 1u);
    EXPECT_EQ(rule.m_bEnabled, 0u);
}

TEST_F(WebControlTest, AFilledProfileReadsFieldByFieldWithTheFlagsOfEachList) {
    cWebControlSettings s;
    cWebControlUrlCategory category;
    category.m_strName = PText(u"news");
    category.m_vecUrls.push_back(PText(u"*.example.com"));
    category.m_vecUrls.push_back(PText(u"example.org"));
    s.m_vecUrlCategories.push_back(category);
    cWebControlSchedule schedule;
    schedule.m_nId = 4;
    schedule.m_strName = PText(u"work hours");
    // Bytes 0 and 20 are the two ends of the 21-byte table. With different values there, a
    // shifted, reversed or shortened copy cannot pass.
    schedule.m_abyData[0] = 0;
    schedule.m_abyData[20] = 0x0f;
    s.m_vecSchedules.push_back(schedule);
    cWebControlRule rule;
    rule.m_strName = PText(u"block social");
    // The two switches are read by different rules. Any number other than 0 would explain 5
    // reading as enabled, but the URL filter's 2 reads as off, so the two fields must not share
    // one conversion.
    rule.m_bEnabled = 5;
    rule.m_eVerdict = 3;
    rule.m_bUseUrlFilter = 2;
    rule.m_bUsePrincipalFilter = 1;
    rule.m_vecUrls.push_back(PText(u"social.example"));
    rule.m_vecUrlCategories.push_back(PText(u"news"));
    rule.m_eCategoryFilterType = 3;
    // The numbers are chosen so that order and table both matter: 1, 512, 32 and 203 read as 0,
    // 25, 30 and 31. The list keeps its order, and the results do not follow from arithmetic on
    // the inputs.
    for (const std::uint32_t c : {1u, 512u, 32u, 203u}) rule.m_vecContentCategories.push_back(c);
    for (const std::uint32_t f : {1u, 7u}) rule.m_vecFormatCategories.push_back(f);
    // The profile keeps SIDs and account names in two lists, while the structure has one list of
    // principals. SIDs come first there, so this one becomes principal 0 and the two accounts
    // become 1 and 2.
    rule.m_vecPrincipalSids.push_back(PText(u"S-1-5-32-544"));
    rule.m_vecPrincipalAccounts.push_back(PText(u"alice"));
    rule.m_vecPrincipalAccounts.push_back(PText(u"bob"));
    rule.m_nScheduleId = 4;
    s.m_vecRules.push_back(rule);
    // Verdicts are one lower in the structure than in the profile: this 2 reads as 1, and the
    // rule's 3 reads as 2.
    s.m_eDefaultVerdict = 2;
    s.m_eActiveConnectionsPolicy = 1;
    s.m_strWarnMessageTemplate = PText(u"careful");
    s.m_strComplaintRecipient = PText(u"admin@example.com");
    s.m_Advanced.m_bEnableWebSessionMonitor = 1;
    // The two booleans of Mark are mandatory, then locked. Rules and schedules get opposite pairs,
    // so a swap of the flags or of the lists would show.
    Mark(s, s.m_vecRules, true, false);
    Mark(s, s.m_vecSchedules, false, true);
    // The flags of an advanced setting belong to the embedded record, so that record is passed as
    // the owner rather than the outer settings.
    Mark(s.m_Advanced, s.m_Advanced.m_bEnableWebSessionMonitor, true, true);
    Store(s);

    const Settings out = Read<Converter>();
    ASSERT_EQ(out.urlCategories.value.size(), 1u);
    EXPECT_EQ(U16(out.urlCategories.value[0].name), u"news");
    ASSERT_EQ(out.urlCategories.value[0].urls.size(), 2u);
    EXPECT_EQ(U16(out.urlCategories.value[0].urls[1]), u"example.org");
    ASSERT_EQ(out.schedules.value.size(), 1u);
    EXPECT_EQ(out.schedules.value[0].id, 4u);
    ASSERT_EQ(out.schedules.value[0].data.size(), 21u);
    EXPECT_EQ(out.schedules.value[0].data[0], 0u);
    EXPECT_EQ(out.schedules.value[0].data[1], 0xffu);
    EXPECT_EQ(out.schedules.value[0].data[20], 0x0fu);
    EXPECT_TRUE(out.schedules.locked);
    EXPECT_FALSE(out.schedules.mandatory);
    ASSERT_EQ(out.rules.value.size(), 1u);
    EXPECT_TRUE(out.rules.mandatory);
    const wc::Rule& r = out.rules.value[0];
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.verdict, 2u);
    // Only the value 1 switches a filter on.
    EXPECT_FALSE(r.useUrlFilter);
    EXPECT_TRUE(r.usePrincipalFilter);
    EXPECT_EQ(r.categoryFilterType, 3u);
    EXPECT_EQ(Values(r.contentCategories), (std::vector<std::uint32_t>{0, 25, 30, 31}));
    EXPECT_EQ(Values(r.formatCategories), (std::vector<std::uint32_t>{0, 6}));
    ASSERT_EQ(r.principals.size(), 3u);
    // S-1-5-32-544 has two sub-authorities, 32 and 544, so its binary form is 8 + 2 * 4 = 16
    // bytes.
    EXPECT_EQ(r.principals[0].sid.size(), 16u);
    EXPECT_TRUE(r.principals[0].login.empty());
    // An account read from the profile carries its login and the null SID. That SID is what lets
    // an apply tell it from a principal known by SID.
    EXPECT_EQ(Bytes(r.principals[1].sid), kNullSid);
    EXPECT_EQ(Bytes(r.principals[2].sid), kNullSid);
    EXPECT_EQ(U16(r.principals[2].login), u"bob");
    EXPECT_EQ(r.scheduleId, 4u);
    EXPECT_EQ(out.defaultVerdict.value, wc::Verdict{1});
    EXPECT_TRUE(out.breakActiveConnections.value);
    EXPECT_EQ(U16(out.warnMessageTemplate.value), u"careful");
    EXPECT_EQ(U16(out.complaintRecipient.value), u"admin@example.com");
    EXPECT_TRUE(out.advancedSettings.enableWebSessionMonitor.value);
    EXPECT_TRUE(out.advancedSettings.enableWebSessionMonitor.locked);

    // Applying what was read gives the same profile back; the filter switch of 2 is stored as 0.
    Apply<Converter>(out);
    // The reference is taken after the apply, since applying replaces the rules of the stored
    // record.
    const cWebControlRule& w = Stored()->m_vecRules[0];
    EXPECT_EQ(w.m_bUseUrlFilter, 0u);
    // The 5 stored at first went through a boolean, so it comes back as 1. What survives is the
    // meaning of the switch, not its number.
    EXPECT_EQ(w.m_bEnabled, 1u);
    EXPECT_EQ(Values(w.m_vecContentCategories), (std::vector<std::uint32_t>{1, 512, 32, 203}));
    EXPECT_EQ(Values(w.m_vecFormatCategories), (std::vector<std::uint32_t>{1, 7}));
    // The single list of principals is split again: the real SID returns to the SID list as text,
    // and the two principals with the null SID return to the account list by login.
    ASSERT_EQ(w.m_vecPrincipalSids.size(), 1u);
    EXPECT_EQ(U16(w.m_vecPrincipalSids[0]), u"S-1-5-32-544");
    ASSERT_EQ(w.m_vecPrincipalAccounts.size(), 2u);
    EXPECT_EQ(Stored()->m_vecSchedules[0].m_abyData, schedule.m_abyData);
    // The stored numbers have changed (5 to 1 and 2 to 0), but they read as the same booleans, so
    // the two structures must match as JSON.
    EXPECT_EQ(Json<Converter>(Read<Converter>()), Json<Converter>(out));
}

TEST_F(WebControlTest, ApplyingWritesTablesBackwardAndGivesEachFlagToItsOwnRecord) {
    Store(cWebControlSettings());
    Settings in{};
    // The braces hold value, mandatory and locked, in that order.
    in.defaultVerdict = {wc::Verdict{1}, false, false};
    // A value of false with the mandatory flag set shows that the flag is written even when the
    // value equals what the profile already held.
    in.breakActiveConnections = {false, true, false};
    in.rules = {{}, true, true};
    in.advancedSettings.enableWebSessionMonitor = {true, true, true};
    wc::Rule rule{};
    // The backward rows are checked with one value from each table: verdict 2 becomes 3, content
    // category 30 becomes 32 and format category 6 becomes 7.
    rule.verdict = 2;
    rule.contentCategories.push_back(wc::ContentCategory{30});
    rule.formatCategories.push_back(wc::FormatCategory{6});
    in.rules.value.push_back(rule);
    Apply<Converter>(in);
    EXPECT_EQ(Stored()->m_eDefaultVerdict, 2u);
    EXPECT_EQ(Stored()->m_eActiveConnectionsPolicy, 0u);
    EXPECT_TRUE(ts_zul::IsFieldMandatory(Stored()->object(), &Stored()->m_eActiveConnectionsPolicy));
    ASSERT_EQ(Stored()->m_vecRules.size(), 1u);
    EXPECT_EQ(Stored()->m_vecRules[0].m_eVerdict, 3u);
    EXPECT_EQ(Values(Stored()->m_vecRules[0].m_vecContentCategories), (std::vector<std::uint32_t>{32}));
    EXPECT_EQ(Values(Stored()->m_vecRules[0].m_vecFormatCategories), (std::vector<std::uint32_t>{7}));
    const cWebControlAdvancedSettings& a = Stored()->m_Advanced;
    EXPECT_EQ(a.m_bEnableWebSessionMonitor, 1u);
    // The lock is looked up on the embedded record. The next check makes sure it did not also land
    // on the outer record's m_Advanced field, which would lock the whole group.
    EXPECT_TRUE(ts_zul::IsFieldLocked(a.object(), &a.m_bEnableWebSessionMonitor));
    EXPECT_FALSE(ts_zul::IsFieldLocked(Stored()->object(), &Stored()->m_Advanced));

    // An empty rule list replaces the old rules and still carries its flags.
    in.rules = {{}, false, true};
    Apply<Converter>(in);
    EXPECT_EQ(Stored()->m_vecRules.size(), 0u);
    EXPECT_TRUE(ts_zul::IsFieldLocked(Stored()->object(), &Stored()->m_vecRules));
    // The first apply set this flag to true, so the check proves that an apply clears an old flag
    // as well as setting new ones.
    EXPECT_FALSE(ts_zul::IsFieldMandatory(Stored()->object(), &Stored()->m_vecRules));
}

TEST_F(WebControlTest, ValuesWithoutARowFailReadingOrApplying) {
    // The value is the offending number as the failure message quotes it. The quotation marks are
    // part of the search, so a 4 inside some longer number does not count as a match.
    struct Case {
        const char* what;
        const char* value;
        void (*spoil)(cWebControlSettings&);
    };
    // Each case breaks one field and leaves the rest at defaults that convert. Verdicts are tried
    // on both sides of their range, 0 and 4, because 1 to 3 are the values with a row.
    const Case reading[] = {
        {"rule verdict 0", "\"0\"", [](cWebControlSettings& s) {
             cWebControlRule r;
             r.m_eVerdict = 0;
             s.m_vecRules.push_back(r);
         }},
        {"rule verdict 4", "\"4\"", [](cWebControlSettings& s) {
             cWebControlRule r;
             r.m_eVerdict = 4;
             s.m_vecRules.push_back(r);
         }},
        {"default verdict 0", "\"0\"", [](cWebControlSettings& s) { s.m_eDefaultVerdict = 0; }},
        {"open connections 2", "\"2\"", [](cWebControlSettings& s) { s.m_eActiveConnectionsPolicy = 2; }},
        {"content category 2", "\"2\"", [](cWebControlSettings& s) {
             cWebControlRule r;
             r.m_vecContentCategories.push_back(2);
             s.m_vecRules.push_back(r);
         }},
        {"format category 0", "\"0\"", [](cWebControlSettings& s) {
             cWebControlRule r;
             r.m_vecFormatCategories.push_back(0);
             s.m_vecRules.push_back(r);
         }},
        {"category filter 4", "\"4\"", [](cWebControlSettings& s) {
             cWebControlRule r;
             r.m_eCategoryFilterType = 4;
             s.m_vecRules.push_back(r);
         }},
    };
    for (const Case& c : reading) {
        SCOPED_TRACE(c.what);
        // A new record for each case keeps the previous case's bad value out of this one.
        cWebControlSettings s;
        c.spoil(s);
        Store(s);
        const auto failure = ReadFailure();
        EXPECT_TRUE(failure.thrown);
        EXPECT_NE(failure.message.find(c.value), std::string::npos) << failure.message;
    }

    // The last case left a profile that cannot be read, so a default one is put back before the
    // applying half. From here the bad value is in the structure.
    Store(cWebControlSettings());
    Settings verdict{};
    verdict.rules.value.push_back(wc::Rule{});
    // The structure's verdicts end at 2, which is stored as 3. The number 3 is thus fine in the
    // profile and has no row in this direction.
    verdict.rules.value[0].verdict = 3;
    const auto failure = ApplyFailure(verdict);
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.message.find("pex_settings_compatibility::WebControl::Verdict"), std::string::npos);
    Settings content{};
    content.rules.value.push_back(wc::Rule{});
    // Verdict 0 converts, which leaves the content category as the one thing that can fail.
    content.rules.value[0].verdict = 0;
    // 32 is a product number, the one that reads as 30. Used as a structure value it has no row,
    // so a table searched in the wrong direction would wrongly accept it.
    content.rules.value[0].contentCategories.push_back(wc::ContentCategory{32});
    EXPECT_TRUE(ApplyFailure(content).thrown);
}

TEST_F(WebControlTest, SchedulesMustHoldExactlyTwentyOneBytes) {
    Store(cWebControlSettings());
    // One byte short, one byte over and empty. The size must match exactly: a shorter blob is not
    // padded and a longer one is not cut.
    for (const std::size_t size : {20u, 22u, 0u}) {
        SCOPED_TRACE(size);
        Settings in{};
        in.schedules.value.push_back(wc::Schedule{1, zul::string16_t(u"s"), Blob(size, 1)});
        const auto failure = ApplyFailure(in);
        EXPECT_TRUE(failure.thrown);
        // The file name shows that the converter's own size check refused the blob, not some later
        // step.
        EXPECT_EQ(failure.file, "web_control_settings_converter");
    }
    Settings in{};
    in.schedules.value.push_back(wc::Schedule{9, zul::string16_t(u"nights"), Blob(21, 100)});
    Apply<Converter>(in);
    ASSERT_EQ(Stored()->m_vecSchedules.size(), 1u);
    EXPECT_EQ(Stored()->m_vecSchedules[0].m_nId, 9u);
    // Blob starts at 100, so byte 20 is 100 + 20 = 120. Checking the last byte shows that the
    // whole table was copied.
    EXPECT_EQ(Stored()->m_vecSchedules[0].m_abyData[20], 120u);
    const Settings back = Read<Converter>();
    ASSERT_EQ(back.schedules.value.size(), 1u);
    EXPECT_EQ(Bytes(back.schedules.value[0].data), Bytes(Blob(21, 100)));
    EXPECT_EQ(U16(back.schedules.value[0].name), u"nights");
}

TEST_F(WebControlTest, PrincipalsWithoutLoginOrSidAreLeftOutAndBadSidsFail) {
    Store(cWebControlSettings());
    Settings in{};
    wc::Rule rule{};
    rule.verdict = 0;
    // A principal with neither SID nor login names nobody. One is placed on each side of the
    // usable principal, so skipping must not end the loop or disturb its neighbour.
    wc::Principal empty{};
    wc::Principal both{};
    // The null SID counts as having no SID. This principal is therefore stored by its login, and
    // the SID list stays empty.
    both.sid = zul::blob_t();
    for (const std::uint8_t b : kNullSid) both.sid.push_back(b);
    both.login = zul::string16_t(u"carol");
    rule.principals.push_back(empty);
    rule.principals.push_back(both);
    rule.principals.push_back(empty);
    in.rules.value.push_back(rule);
    Apply<Converter>(in);
    const cWebControlRule& w = Stored()->m_vecRules[0];
    EXPECT_EQ(w.m_vecPrincipalSids.size(), 0u);
    ASSERT_EQ(w.m_vecPrincipalAccounts.size(), 1u);
    EXPECT_EQ(U16(w.m_vecPrincipalAccounts[0]), u"carol");
    // Exactly one report is expected, although the rule holds two empty principals.
    EXPECT_EQ(reports.CountOf("false"), 1u);

    cWebControlSettings bad;
    cWebControlRule badRule;
    // The text starts like a SID but has no number after the revision. Unlike an empty principal,
    // which is left out, it makes the whole read fail.
    badRule.m_vecPrincipalSids.push_back(PText(u"S-1-x"));
    bad.m_vecRules.push_back(badRule);
    Store(bad);
    // The converter is called directly here because the exception's type is what matters, and
    // ReadFailure does not expose it.
    auto store = StoreFor<Converter>();
    EXPECT_THROW(Converter{}.GetSettings(*store), zul::CheckResultFailedException);
}

TEST_F(WebControlTest, TheSettingsRecordMustBeOfTheKind) {
    Store(cWebControlSettings());
    // The test reaches into the stored profile because Store can only write a record of the right
    // kind.
    cSerObj& settings = tessel.Find("WebControl")->m_profile.m_data.m_settings;
    settings.reset();
    // The holder now has a valid record of another type, so a converter that checks merely for
    // presence would go on and misread it.
    ASSERT_EQ(settings.assign(*cTmProfileData().object()), tessel::errOK);
    EXPECT_TRUE(ReadFailure().thrown);
    EXPECT_TRUE(ApplyFailure(Settings{}).thrown);
    // An empty holder is the second way to have no web control record, and both directions must
    // refuse it as well.
    settings.reset();
    EXPECT_TRUE(ReadFailure().thrown);
    EXPECT_TRUE(ApplyFailure(Settings{}).thrown);
}

}  // namespace
}  // namespace web_control_test
