// The trusted zone's product records and the text routines their rule lists share.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../support/record_group_checks.h"
#include "converters/app/trusted_zone/trusted_zone_text.h"
#include "trusted_zone_test_fixture.h"

namespace trusted_zone_test {
namespace {

using namespace pex_settings_compatibility::trusted_zone;

// Checks the product records themselves: their type ids and defaults, assignment between equal and
// different kinds, and the memory their lists hold. The later tests cover the hexadecimal text
// routines in both directions, from single character pairs to whole string objects. The routines
// that parse text report bad input by exceptions, while assigning and storing return a code that
// is 0 on success.
TEST_F(TrustedZoneTest, RecordsAnswerTheirBaseChains) {
    TrustedZoneSettings settings;
    for (std::uint32_t serid : {0xdc07c226u, 0x87065d7eu, 0x200u, 0x600u, 0xffffffffu}) {
        EXPECT_TRUE(settings.isBasedOn(serid)) << std::hex << serid;
    }
    TrustedZoneExclusion exclusion;
    TrustedZoneObjectMask mask;
    TrustedApplication application;
    TrustedZoneExclusionGroup group;
    const std::pair<const zul::SerializableObject*, std::uint32_t> records[] = {{exclusion.object(), 0x772c8f34u},
                                                                                {mask.object(), 0x7b43f7e3u},
                                                                                {application.object(), 0x37c220aau},
                                                                                {group.object(), 0x0c9e0e73u}};
    for (const auto& [record, serid] : records) {
        EXPECT_EQ(record->GetSerId(), serid);
        EXPECT_TRUE(record->isBasedOn(serid));
        EXPECT_TRUE(record->isBasedOn(0x600u));
        EXPECT_TRUE(record->isBasedOn(0xffffffffu));
        // The settings above answer to 0x200 as well, but these four records must refuse it, so
        // the id tells the two families apart.
        EXPECT_FALSE(record->isBasedOn(0x200u));
    }
    // New records start enabled and recursive, so a converter has to write 0 explicitly to turn
    // either off.
    EXPECT_EQ(exclusion.m_enabled, 1u);
    EXPECT_EQ(exclusion.m_objectMask.m_recursive, 1u);
    EXPECT_EQ(application.m_enabled, 1u);
    // The count is still 1 after the queries above, so obtaining the object pointer does not take
    // a reference.
    EXPECT_EQ(exclusion.RefCount(), 1u);
}

TEST_F(TrustedZoneTest, AssignAcrossKindsCopiesOnlyTheBitmapsUnlessStrict) {
    TrustedZoneExclusion source;
    source.m_policy.m_locked[0] = 0x5;
    source.m_policy.m_mandatory[2] = 0x9;
    TrustedZoneExclusionGroup target;
    SetW(target.m_name, u"kept");
    EXPECT_EQ(target.Assign(source, true), tessel::errOBJECT_NOT_DERIVED);
    // A strict refusal must come before any change, so the bitmaps are still zero here.
    EXPECT_EQ(target.m_policy.m_locked[0], 0u);
    EXPECT_EQ(target.Assign(source, false), 0u);
    EXPECT_EQ(target.m_policy.m_locked[0], 0x5u);
    EXPECT_EQ(target.m_policy.m_mandatory[2], 0x9u);
    EXPECT_EQ(U(target.m_name), u"kept");

    cTmSchedule unrelated;
    // Even the lenient form needs some common ground between the records; an unrelated kind is
    // refused with a different code.
    EXPECT_EQ(target.Assign(*unrelated.object(), false), tessel::errOBJECT_INCOMPATIBLE);
}

TEST_F(TrustedZoneTest, CopyAssigningAListOfThreeOverFiveLeavesThreeWithTheirStrings) {
    // Counted before either list exists, so the comparison at the end covers every block the
    // lists, their records and their strings took.
    const std::size_t blocksBefore = root.LiveBlocks();
    cVector<TrustedZoneExclusion> five;
    cVector<TrustedZoneExclusion> three;
    for (int i = 0; i < 5; ++i) SetW(Append(five).m_comment, u"old");
    for (const char16_t* text : {u"a", u"b", u"c"}) {
        TrustedZoneExclusion& e = Append(three);
        SetW(e.m_comment, text);
        // The nested list checks that the copy reaches below the record's own fields.
        SetW(Append(e.m_components), text);
    }
    ASSERT_EQ(five.assign(three), 0u);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(U(five[2].m_comment), u"c");
    ASSERT_EQ(five[1].m_components.size(), 1u);
    EXPECT_EQ(U(five[1].m_components[0]), u"b");
    five.clear();
    three.clear();
    EXPECT_EQ(root.LiveBlocks(), blocksBefore);  // the surplus two and every copy gave their memory back
}

TEST_F(TrustedZoneTest, SettingsAssignmentKeepsTheFieldsOfOthers) {
    TrustedZoneSettings source;
    source.m_threatCategories = 0x3f;
    source.m_concedeResources = 1;
    SetW(Append(source.m_scanExclusions).m_comment, u"x");
    TrustedZoneSettings copy;
    ASSERT_EQ(copy.Assign(source), 0u);
    EXPECT_EQ(copy.m_threatCategories, 0x3fu);
    EXPECT_EQ(copy.m_concedeResources, 1u);
    ASSERT_EQ(copy.m_scanExclusions.size(), 1u);
    EXPECT_EQ(U(copy.m_scanExclusions[0].m_comment), u"x");
}

TEST_F(TrustedZoneTest, RecordGroupIsConsistent) {
    // Checks the registered types of this group against their descriptors, so the two tables have
    // to be changed together.
    test_support::CheckRecordGroup(tessel::registry::kTrustedZoneTypes, tessel::descriptors::kTrustedZoneDescriptors);
}

TEST(TrustedZoneHexText, BytesAndTextsBothWays) {
    const std::uint8_t bytes[] = {0x0a, 0xff};
    const zul::string8_t text = BytesToHexString(bytes, 2);
    EXPECT_EQ(std::string(text.data(), text.size()), "0aff");
    EXPECT_EQ(HexCharPairToByte('0', 'A'), 0x0a);
    EXPECT_EQ(HexCharPairToByte('f', 'F'), 0xff);
    EXPECT_EQ(HexCharPairToByte('9', '0'), 0x90);
    // Six of these sit directly beside a valid range: '/' and ':' around the digits, '@' and 'G'
    // around the capitals, '`' and 'g' around the small letters. A bound that is off by one would
    // accept one of them.
    for (char bad : {'g', 'G', '@', '/', ':', '`', ' '}) {
        try {
            HexCharPairToByte('0', bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "non hex char") << bad;
        }
    }
}

TEST_F(TrustedZoneTest, HexStringObjectsReadTwoCharactersAtATime) {
    // Both cases of letters are read, while writing produces small letters only, so a text in
    // capitals does not come back identical.
    for (const char16_t* text : {u"0AFF", u"0aff"}) {
        cStringObj s;
        SetW(s, text);
        std::vector<std::uint8_t> out;
        HexStringObjToBytes(s, out);
        EXPECT_EQ(out, (std::vector<std::uint8_t>{0x0a, 0xff}));
    }
    cStringObj empty;
    std::vector<std::uint8_t> none;
    HexStringObjToBytes(empty, none);
    EXPECT_TRUE(none.empty());

    // The last field lists the bytes already delivered when the exception is thrown. "0af" yields
    // 0x0a and then fails for its lone digit; "0az" also has an odd length, but the invalid
    // character is reported first.
    struct Case {
        const char16_t* text;
        const char* message;
        std::vector<std::uint8_t> before;
    } cases[] = {{u"0ag", "non hex char", {0x0a}},
                 {u"g0", "non hex char", {}},
                 {u"0af", "non paired hex char", {0x0a}},
                 {u"0az", "non hex char", {0x0a}}};
    for (const Case& c : cases) {
        cStringObj s;
        SetW(s, c.text);
        std::vector<std::uint8_t> out;
        try {
            HexStringObjToBytes(s, out);
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The output is not rolled back on failure, so a caller that catches the exception still
        // finds the bytes decoded before it.
        EXPECT_EQ(out, c.before);
    }

    const std::uint8_t bytes[] = {0x00, 0x1f, 0xa0};
    cStringObj stored;
    ASSERT_EQ(BytesToHexStringObj(bytes, 3, stored), 0u);
    // Each byte takes exactly two digits, so 0x00 becomes "00" and the text can be split into
    // pairs again.
    EXPECT_EQ(U(stored), u"001fa0");
}

}  // namespace
}  // namespace trusted_zone_test
