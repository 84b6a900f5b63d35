// The merge of EDR telemetry exclusion documents and the UTF-16 / UTF-8 conversions around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/detection/edr_exclusion_rules_json.h"
#include "zul/compatibility_result_codes.h"

namespace pex_settings_compatibility {
namespace {

using edr_exclusion_rules::kExcludeRulesKey;
using edr_exclusion_rules::kIncludeRulesKey;
using edr_exclusion_rules::Merge;

// One row of the merge table. The texts are owned here because Merge takes views, so something
// must keep the characters alive; expected is compared character for character, which pins spacing
// and member order too.
struct MergeCase {
    const char* name;
    std::vector<std::u16string> texts;
    const char* key;
    std::u16string expected;
};

// The plain tests below use the same suite name without this fixture. They don't clash, since
// gtest lists the parameterized ones under Cases/EdrExclusionMerge.
class EdrExclusionMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(EdrExclusionMerge, GivesTheCompactMergedDocument) {
    const MergeCase& c = GetParam();
    const std::vector<std::u16string_view> views(c.texts.begin(), c.texts.end());
    // Starts non-empty so that the rows expecting an empty result prove that Merge clears the
    // output, rather than passing on a string that was empty anyway.
    std::u16string out = u"unchanged";
    ASSERT_EQ(Merge(views, c.key, out), zul::sOk);
    EXPECT_EQ(out, c.expected);
}

// The first text that isn't blank is the base: its other members survive, while later texts add
// just their array under the key. So {"inclusiveRules":[1],"keep":true} and
// {"inclusiveRules":[2],"lost":true} give [1,2] with keep and without lost. The lambda turns the
// name into the test's suffix, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdrExclusionMerge,
    testing::Values(
        MergeCase{"NoTexts", {}, kIncludeRulesKey, u""}, MergeCase{"BlankText", {u"", u"  \n"}, kIncludeRulesKey, u""},
        MergeCase{"OneDocumentIsRewrittenCompactAndSorted",
                  {u"{ \"z\" : 1,\n  \"inclusiveRules\" : [ {\"p\": \"a\"} ] }"},
                  kIncludeRulesKey,
                  u"{\"inclusiveRules\":[{\"p\":\"a\"}],\"z\":1}"},
        MergeCase{"RulesAppendInOrderFirstMembersKept",
                  {u"{\"inclusiveRules\":[1],\"keep\":true}", u"{\"inclusiveRules\":[2],\"lost\":true}"},
                  kIncludeRulesKey,
                  u"{\"inclusiveRules\":[1,2],\"keep\":true}"},
        MergeCase{"FirstWithoutArrayCountsAsEmpty",
                  {u"{\"other\":0}", u"{\"inclusiveRules\":[\"r\"]}"},
                  kIncludeRulesKey,
                  u"{\"inclusiveRules\":[\"r\"],\"other\":0}"},
        MergeCase{"LaterWithoutArrayContributesNothing",
                  {u"{\"inclusiveRules\":[1]}", u"{}", u"null", u"{\"inclusiveRules\":[3]}"},
                  kIncludeRulesKey,
                  u"{\"inclusiveRules\":[1,3]}"},
        MergeCase{"BlankFirstTextLetsTheNextBeTheBase",
                  {u"", u"{\"inclusiveRules\":[1],\"b\":2}"},
                  kIncludeRulesKey,
                  u"{\"b\":2,\"inclusiveRules\":[1]}"},
        MergeCase{"ExcludeMergesUnderItsOwnKey",
                  {u"{\"inclusiveRules\":[1]}", u"{\"rules\":[2]}"},
                  kExcludeRulesKey,
                  u"{\"inclusiveRules\":[1],\"rules\":[2]}"},
        MergeCase{"CommentsAreAllowed", {u"// rules\n{\"rules\":[/* one */ 1]}"}, kExcludeRulesKey, u"{\"rules\":[1]}"},
        MergeCase{"NonAsciiSurvivesAsIs",
                  {u"{\"rules\":[\"Привет \U0001F600\"]}"},
                  kExcludeRulesKey,
                  u"{\"rules\":[\"Привет \U0001F600\"]}"}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(EdrExclusionMerge, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::u16string text =
        std::u16string(u"{\"rules\":[\"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00) + u"\"]}";
    std::u16string out;
    ASSERT_EQ(Merge({text}, kExcludeRulesKey, out), zul::sOk);
    EXPECT_EQ(out, u"{\"rules\":[\"a\uFFFDb\uFFFD\"]}");
}

TEST(EdrExclusionMerge, RefusesWhatWouldLoseRulesAndLeavesTheOutputAlone) {
    // A missing key and a key of the wrong type differ: a later {} adds nothing in the table
    // above, whereas {"rules":7} here fails the whole merge, even though the first document was
    // good.
    const std::vector<std::vector<std::u16string>> refused = {
        {u"{\"rules\":[1"},                       // not JSON
        {u"[1,2]"},                               // first document an array
        {u"{\"rules\":[1]}", u"\"text\""},        // a later document not an object
        {u"{\"rules\":[1]}", u"{\"rules\":[2]"},  // a later document not JSON
        {u"{\"rules\":{\"a\":1}}"},               // the key is not an array
        {u"{\"rules\":[1]}", u"{\"rules\":7}"},
    };
    for (const auto& texts : refused) {
        const std::vector<std::u16string_view> views(texts.begin(), texts.end());
        std::u16string out = u"unchanged";
        // The printed size is the number of documents in the row, so it narrows down a failing row
        // but doesn't identify it.
        EXPECT_EQ(Merge(views, kExcludeRulesKey, out), zul::compatibility_codes::eConversionFailed) << texts.size();
        EXPECT_EQ(out, u"unchanged");
    }
}

TEST(EdrExclusionMerge, RefusesNestingBeyondTheLimit) {
    std::u16string deep = u"{\"rules\":[";
    // The brackets balance, so the text is well-formed JSON and its depth is the one reason to
    // refuse it.
    deep += std::u16string(5000, u'[') + std::u16string(5000, u']') + u"]}";
    std::u16string out;
    EXPECT_EQ(Merge({deep}, kExcludeRulesKey, out), zul::compatibility_codes::eConversionFailed);
}

// Merging must be a fixed point: a second pass may neither reorder members nor repeat rules.
TEST(EdrExclusionMerge, MergedTextMergesToItself) {
    std::u16string once;
    ASSERT_EQ(Merge({u"{\"rules\":[1,{\"b\":2,\"a\":1}]}", u"{\"rules\":[3]}"}, kExcludeRulesKey, once), zul::sOk);
    std::u16string twice;
    ASSERT_EQ(Merge({once}, kExcludeRulesKey, twice), zul::sOk);
    EXPECT_EQ(twice, once);
}

TEST(EdrExclusionText, Utf8ToUtf16ReplacesEachIllFormedSequence) {
    using edr_exclusion_rules::Utf8ToUtf16;
    // A hex escape swallows every hex digit after it. The letter x ends one, which is why it
    // serves as the plain character in these rows; an a would become part of the escape.
    const struct {
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"a\xC3\xA9", u"a\u00E9"},       {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\x80x", u"\uFFFDx"},            // a stray continuation byte
        {"\xF8x", u"\uFFFDx"},            // no such lead byte
        {"\xC0\x80", u"\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD"},      // a surrogate code point
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
        {"\xE2\x82", u"\uFFFD"},          // cut short by the end
        {"\xE2x\x82", u"\uFFFD"},         // a bad continuation takes the announced bytes
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected) << c.bytes;
}

TEST(EdrExclusionText, Utf16ToUtf8PairsSurrogatesAndReplacesLoneOnes) {
    using edr_exclusion_rules::Utf16ToUtf8;
    // Covers the four UTF-8 lengths: one, two, three and four bytes, so five UTF-16 units become
    // ten bytes.
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The expected literal is split because an a right after \xBD would be read as a further hex
    // digit.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}),
              "\xEF\xBF\xBD"
              "a");
    // A high surrogate as the last unit has nothing to pair with, so the converter must not look
    // past the end.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D)}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pex_settings_compatibility
