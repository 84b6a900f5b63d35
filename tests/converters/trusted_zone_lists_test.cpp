// The trusted zone's lists: scan exclusions, trusted applications and exclusion groups in
// both directions, their de-duplication and the product list failures.
#include <gtest/gtest.h>

#include "bridge/address.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/exclusion_groups.h"
#include "converters/app/trusted_zone/scan_exclusions.h"
#include "converters/app/trusted_zone/trusted_applications.h"
#include "converters/app/trusted_zone/trusted_zone_keys.h"
#include "trusted_zone_test_fixture.h"
#include "zul/exceptions.h"

namespace trusted_zone_test {
namespace {

using namespace pex_settings_compatibility::trusted_zone;

// Checks the conversion of the trusted zone's lists from compatible settings to product records
// and back. Most tests build a list in memory or append product records to the fixture's settings,
// run one conversion and compare the fields, flags or element count that come out. Writing and
// reading both drop duplicates, so many tests use elements that differ in one part and expect a
// particular number to survive. A later group of tests drives the key tables behind that
// de-duplication directly. Others pass the stored list to a write, so that elements which read
// alike can still be matched to their own records.
ES::ScanExclusionSettings Exclusion(const char16_t* path, const char16_t* name) {
    ES::ScanExclusionSettings e;
    e.enabled = true;
    e.objectMask.objectPath = W(path);
    e.objectName = W(name);
    return e;
}

ES::TrustedApplicationSettings Application(const char16_t* path, bool withHash) {
    ES::TrustedApplicationSettings a;
    a.enabled = true;
    a.filePath = W(path);
    a.useProcessFileHash = withHash;
    return a;
}

// Returns the file paths in list order, so one comparison covers which applications are present,
// how often and in what order.
std::vector<std::u16string> Paths(const TrustedApplicationList& list) {
    std::vector<std::u16string> out;
    for (const auto& a : list.value) out.push_back(U(a.filePath));
    return out;
}

class TrustedZoneListsTest : public TrustedZoneTest {
protected:
    // The test framework builds a new fixture for each test, so no list carries over from one test
    // to another. As a member of the derived class it is destroyed before the base fixture, which
    // means its records are released while the base's state still exists.
    TrustedZoneSettings settings;
};

TEST_F(TrustedZoneListsTest, ScanExclusionContentFlagsGuardTheirPartsBothWays) {
    ScanExclusionList list;
    ES::ScanExclusionSettings full = Exclusion(u"C:\\dir", u"*.tmp");
    full.fileHash = W(u"abcd");
    full.fileHashType = 1;
    full.comment = W(u"note");
    full.components.push_back(W(u"scanner"));
    full.userTag = W(u"g1");
    // A new product mask starts with its recursive byte at 1, so finding 0 after the write proves
    // that the value was really stored and not left at its default.
    full.objectMask.recursive = false;
    list.value.push_back(full);
    // A hash kind without a hash text shows that the content flag follows the text: the write
    // stores kind 2 but sets no flag, and the later read therefore returns kind 0. This element
    // does not survive a round trip unchanged, unlike the full one.
    ES::ScanExclusionSettings hashTypeOnly;
    hashTypeOnly.fileHashType = 2;
    list.value.push_back(hashTypeOnly);

    MakeProductScanExclusions(list, false, settings.m_scanExclusions);
    ASSERT_EQ(settings.m_scanExclusions.size(), 2u);
    const TrustedZoneExclusion& stored = settings.m_scanExclusions[0];
    EXPECT_EQ(stored.m_contentFlags, 1u | 2u | 4u | 16u);
    EXPECT_EQ(stored.m_hashType, 1u);
    EXPECT_EQ(stored.m_objectMask.m_recursive, 0u);
    EXPECT_EQ(U(stored.m_userTag), u"g1");
    const TrustedZoneExclusion& bare = settings.m_scanExclusions[1];
    EXPECT_EQ(bare.m_contentFlags, 0u);  // no hash: flag 16 clear, the kind stored all the same
    EXPECT_EQ(bare.m_hashType, 2u);
    EXPECT_EQ(bare.m_enabled, 0u);

    const ScanExclusionList read = GetScanExclusions(settings, settings.m_scanExclusions, false);
    ASSERT_EQ(read.value.size(), 2u);
    EXPECT_TRUE(SameScanExclusion(read.value[0], full));
    EXPECT_EQ(read.value[1].fileHashType, 0u);  // guarded by flag 16

    // A part whose flag is clear does not read, so two records differing only there are one.
    SetW(Append(settings.m_localScanExclusions).m_objectName, u"hidden");
    SetW(Append(settings.m_localScanExclusions).m_text160, u"unmapped");
    // Both records have their content flags clear, so the object name of the first is not read and
    // the unmapped text of the second has no counterpart. Both read as the same element and the
    // second is dropped.
    EXPECT_EQ(GetScanExclusions(settings, settings.m_localScanExclusions, false).value.size(), 1u);
}

// Kinds 1 and 2 are accepted elsewhere in these tests, while 3 must stop the whole conversion. The
// message has to carry both the rejected value and the name of the enumeration, because a caller
// with many elements has nothing else to locate the bad one.
TEST_F(TrustedZoneListsTest, FileHashTypeOutsideTheTableEndsTheApply) {
    ScanExclusionList list;
    list.value.push_back(Exclusion(u"a", u"b"));
    list.value[0].fileHashType = 3;
    try {
        MakeProductScanExclusions(list, false, settings.m_scanExclusions);
        // Reached only if the conversion returns normally; without it a write that silently
        // accepted the value would pass the test.
        FAIL();
    } catch (const zul::CheckFailedException& e) {
        const std::u16string message(e.GetMessage().data(), e.GetMessage().size());
        EXPECT_NE(message.find(u"Unsupported value \"3\""), std::u16string::npos);
        EXPECT_NE(message.find(u"product::trusted_zone::Exclusion::HashType"), std::u16string::npos);
    }
}

// Path and name run together give "abc" for all three elements, so a comparison of joined texts
// would keep just one. Comparing field by field keeps "ab" + "c" and "a" + "bc" and drops the
// third, leaving the survivors in input order.
TEST_F(TrustedZoneListsTest, DuplicatesAreDroppedButElementsWithCollidingTextsAreKept) {
    ScanExclusionList list;
    list.value.push_back(Exclusion(u"ab", u"c"));
    list.value.push_back(Exclusion(u"a", u"bc"));  // same characters in the same order
    list.value.push_back(Exclusion(u"ab", u"c"));  // a true duplicate
    MakeProductScanExclusions(list, false, settings.m_scanExclusions);
    ASSERT_EQ(settings.m_scanExclusions.size(), 2u);
    EXPECT_EQ(U(settings.m_scanExclusions[1].m_objectMask.m_objectPath), u"a");

    TrustedZoneExclusion& again = Append(settings.m_scanExclusions);
    // The source is looked up by index after the append, because growing the list may move its
    // records and leave an earlier reference dangling. The stored list now really holds a
    // duplicate, which the read has to drop by itself.
    ASSERT_EQ(again.Assign(settings.m_scanExclusions[0]), 0u);
    const ScanExclusionList read = GetScanExclusions(settings, settings.m_scanExclusions, false);
    ASSERT_EQ(read.value.size(), 2u);
    EXPECT_EQ(U(read.value[1].objectName), u"bc");

    ExclusionGroupList groups;
    // Groups follow the same pattern with name and id: the third pair repeats the first, so two of
    // three are written.
    for (const auto& [name, id] : {std::pair{u"ab", u"c"}, std::pair{u"a", u"bc"}, std::pair{u"ab", u"c"}}) {
        ES::ExclusionGroup g;
        g.name = W(name);
        g.id = W(id);
        groups.value.push_back(g);
    }
    MakeProductExclusionGroups(groups, settings.m_scanExclusionGroups);
    EXPECT_EQ(settings.m_scanExclusionGroups.size(), 2u);
}

TEST(TrustedZoneKeys, EqualKeysOfDistinctElementsKeepBoth) {
    // Every element gets the same key: only whole-element equality may drop one.
    std::vector<ES::ExclusionGroup> kept;
    SeenElements seen(4);
    // Looks the element up in the vector on every call, so the table needs only positions and
    // stays valid when the vector reallocates.
    const auto keptAt = [&](std::size_t i) -> const ES::ExclusionGroup& { return kept[i]; };
    for (const char16_t* id : {u"x", u"y", u"x", u"z"}) {
        ES::ExclusionGroup g;
        g.id = W(id);
        // The third argument is the position the element will take if it is new. The caller must
        // therefore append it exactly when the answer is false; otherwise later positions would
        // point at the wrong element. For x, y, x, z the positions offered are 0, 1, 2 and 2,
        // since the second x is not appended.
        if (!seen.SeenBefore(42, g, kept.size(), keptAt, SameExclusionGroup)) kept.push_back(g);
    }
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(U(kept[2].id), u"z");
}

// More keys than expected, all starting their probe at one place: each is new once and seen after.
TEST(TrustedZoneKeys, KeysBeyondTheExpectedCountAreAllKept) {
    std::vector<ES::ExclusionGroup> kept;
    // The expected count is a hint and no limit: a hundred elements go into a table made for one,
    // and those already entered must still be found afterwards.
    SeenElements seen(1);
    const auto keptAt = [&](std::size_t i) -> const ES::ExclusionGroup& { return kept[i]; };
    constexpr std::uint64_t kCount = 100;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint64_t i = 0; i < kCount; ++i) {
            ES::ExclusionGroup g;
            g.id = W(u"g");
            // Names of 1 to 100 characters make each element different from the others, so an
            // element can be reported as seen only when it was itself entered in the first pass.
            const std::u16string name(static_cast<std::size_t>(i) + 1, u'n');
            g.name = zul::string16_t(name.data(), name.data() + name.size());
            // The shift leaves the low 40 bits of every key zero, so the keys differ only in their
            // high bits. The largest, 99 << 40, still fits in 64 bits, which keeps all hundred
            // keys distinct.
            const bool seenBefore = seen.SeenBefore(i << 40, g, kept.size(), keptAt, SameExclusionGroup);
            EXPECT_EQ(seenBefore, pass == 1) << i;
            if (!seenBefore) kept.push_back(g);
        }
    }
    EXPECT_EQ(kept.size(), kCount);
}

// Stored elements of one key are offered in their stored order, each taken once, and only where
// the whole element matches; a key never stored finds nothing.
TEST(TrustedZoneKeys, StoredElementsAreTakenOnceInTheirStoredOrder) {
    const std::uint64_t keys[] = {7, 3, 7, 7, 3};
    const char texts[] = {'a', 'b', 'a', 'c', 'b'};
    StoredMatches stored(std::size(keys));
    // The position of an element is implied by the order of the Add calls, so keys must be added
    // in stored order. All of them are added before Seal, and Take is called only after it.
    for (std::uint64_t key : keys) stored.Add(key);
    stored.Seal();
    // The text is captured by value because the parameter is gone once the outer lambda returns;
    // the array outlives every call and is captured by reference.
    const auto taking = [&](char text) { return [&, text](std::size_t i) { return texts[i] == text; }; };
    struct Step {
        std::uint64_t key;
        char text;
        std::size_t expected;
    };
    // Key 7 holds positions 0, 2 and 3 with the texts a, a and c. Taking c returns 3 and passes
    // over position 2 without using it up, so the next a still finds 2. Key 3 holds positions 1
    // and 4 in the same way. The steps share one table, so their order is part of the test.
    const Step steps[] = {
        {7, 'a', 0}, {7, 'c', 3}, {7, 'a', 2}, {7, 'a', StoredMatches::kNone},  // both a's taken
        {3, 'b', 1}, {3, 'b', 4}, {3, 'b', StoredMatches::kNone},
        {5, 'a', StoredMatches::kNone},  // a key never stored
        {7, 'c', StoredMatches::kNone},
    };
    for (const Step& step : steps) EXPECT_EQ(stored.Take(step.key, taking(step.text)), step.expected) << step.key;
}

// The two records differ only in their enabled bytes. Duplicates must be found on the original
// values and the switch applied afterwards; in the reverse order both would be disabled first,
// become equal and shrink to one. The read and the write are checked separately.
TEST_F(TrustedZoneListsTest, LocalDisablingComesAfterTheKeys) {
    for (std::uint8_t enabled : {1, 0}) {
        TrustedZoneExclusion& e = Append(settings.m_localScanExclusions);
        e.m_enabled = enabled;
        SetW(e.m_comment, u"same");
    }
    const ScanExclusionList disabled = GetScanExclusions(settings, settings.m_localScanExclusions, true);
    ASSERT_EQ(disabled.value.size(), 2u);
    EXPECT_FALSE(disabled.value[0].enabled);
    EXPECT_FALSE(disabled.value[1].enabled);

    // This read leaves the switch off, so the write receives one enabled and one disabled element.
    // No stored list is passed, so there are no original bytes to restore and both are written as
    // disabled.
    MakeProductScanExclusions(GetScanExclusions(settings, settings.m_localScanExclusions, false), true,
                              settings.m_scanExclusions);
    ASSERT_EQ(settings.m_scanExclusions.size(), 2u);
    EXPECT_EQ(settings.m_scanExclusions[0].m_enabled, 0u);
    EXPECT_EQ(settings.m_scanExclusions[1].m_enabled, 0u);
}

// Under the local switch the read shows every local element disabled, so two stored elements
// that differ only in their enabled bytes read alike: an unchanged apply writes both back, each
// with its own byte, instead of dropping the second as a duplicate. A true duplicate is dropped.
TEST_F(TrustedZoneListsTest, ElementsThatReadAlikeUnderTheLocalSwitchBothGoBack) {
    for (std::uint8_t enabled : {1, 0}) {
        TrustedZoneExclusion& e = Append(settings.m_localScanExclusions);
        e.m_enabled = enabled;
        SetW(e.m_comment, u"same");
        TrustedApplication& a = Append(settings.m_localTrustedApplications);
        a.m_enabled = enabled;
        SetW(a.m_comment, u"same");
    }
    ScanExclusionList exclusions = GetScanExclusions(settings, settings.m_localScanExclusions, true);
    ASSERT_EQ(exclusions.value.size(), 2u);
    cVector<TrustedZoneExclusion> writtenExclusions;
    // The last argument is the list the elements were read from. Each element claims one matching
    // stored record, the first in stored order, and takes its enabled byte, which gives 1 and then
    // 0. The output is a separate list, so the stored one stays intact for matching.
    MakeProductScanExclusions(exclusions, true, writtenExclusions, &settings.m_localScanExclusions);
    ASSERT_EQ(writtenExclusions.size(), 2u);
    EXPECT_EQ(writtenExclusions[0].m_enabled, 1u);
    EXPECT_EQ(writtenExclusions[1].m_enabled, 0u);

    const TrustedApplicationList applications =
        GetTrustedApplications(settings, settings.m_localTrustedApplications, true);
    ASSERT_EQ(applications.value.size(), 2u);
    cVector<TrustedApplication> writtenApplications;
    MakeProductTrustedApplications(applications, true, writtenApplications, &settings.m_localTrustedApplications);
    ASSERT_EQ(writtenApplications.size(), 2u);
    EXPECT_EQ(writtenApplications[0].m_enabled, 1u);
    EXPECT_EQ(writtenApplications[1].m_enabled, 0u);

    // A third element like them has no stored element left: a duplicate.
    exclusions.value.push_back(exclusions.value[0]);
    // The output still holds the two records of the first call, so a size of two also shows that a
    // write replaces its target and does not append to it.
    MakeProductScanExclusions(exclusions, true, writtenExclusions, &settings.m_localScanExclusions);
    EXPECT_EQ(writtenExclusions.size(), 2u);
}

// A stored element is keyed and compared without being converted: its key and its equality must
// be those of its read, including the parts the read hides (texts behind a cleared content flag,
// a lone bit of a two-bit flag, hosts and ports behind their presence bits, a host's port).
TEST_F(TrustedZoneListsTest, StoredElementsKeyAndCompareAsTheirReads) {
    cVector<TrustedZoneExclusion>& exclusions = settings.m_scanExclusions;
    // Fills every text whatever the flags say, so the flags alone decide what a read shows. The
    // returned pointer is good only until the next append may move the records, which is why the
    // calls below use it at once.
    const auto exclusion = [&](std::uint8_t enabled, std::uint32_t content, const char16_t* path) {
        TrustedZoneExclusion& e = Append(exclusions);
        e.m_enabled = enabled;
        e.m_contentFlags = content;
        SetW(e.m_objectMask.m_objectPath, path);
        SetW(e.m_objectName, u"*.tmp");
        SetW(e.m_fileHash, u"abcd");
        e.m_hashType = 1;
        SetW(Append(e.m_components), u"scanner");
        SetW(e.m_comment, u"note");
        return &e;
    };
    exclusion(1, 0xf, u"C:\\dir");
    exclusion(0, 0xf, u"C:\\dir");  // differs in the enabled byte only
    exclusion(1, 0, u"C:\\dir");    // every flagged part hidden
    exclusion(1, 0, u"C:\\other");  // hidden parts differ: reads as the one before
    // From here each element changes one part of the first one, so a part that only the key or
    // only the comparison took into account would show up as a disagreement in the loops below.
    exclusion(1, 0xf, u"C:\\dir")->m_objectMask.m_recursive = 1;
    // The flags 0xf do not include 16, which guards the hash kind. The changed kind is therefore
    // hidden, and this element must key and compare like the first.
    exclusion(1, 0xf, u"C:\\dir")->m_hashType = 2;
    SetW(Append(exclusion(1, 0xf, u"C:\\dir")->m_components), u"monitor");
    SetW(exclusion(1, 0xf, u"C:\\dir")->m_userTag, u"g1");

    cVector<TrustedApplication>& applications = settings.m_trustedApplications;
    // Flag 4 makes the hosts readable and flag 8 the ports. Each record gets one host and port 443
    // regardless, so clearing those bits hides real data and not just empty lists.
    const auto application = [&](std::uint32_t flags, const char16_t* host) {
        TrustedApplication& a = Append(applications);
        a.m_enabled = 1;
        a.m_exclusionFlags = flags;
        a.m_processMatch = 1;
        SetW(a.m_filePath, u"app.exe");
        SetW(Append(a.m_hosts), host);
        EXPECT_EQ(a.m_ports.push_back(443), 0u);
        return &a;
    };
    // The checks after the loops address these records by position, from this one at 0 to the pair
    // with hidden hosts at 6 and 7, so a new record belongs at the end.
    application(4 | 8 | 16 | 32, u"10.0.0.1");
    application(4 | 8 | 16, u"10.0.0.1");            // one bit of a pair reads as both
    application(4 | 8 | 16 | 32, u"10.0.0.1:8080");  // a host's port is not read
    application(4 | 8 | 16 | 32, u"10.0.0.2");
    application(4 | 8 | 16 | 32, u"fe80::1");
    application(4 | 8 | 16 | 32, u"");  // an empty host is the address without octets
    application(16 | 32, u"10.0.0.1");  // hosts and ports hidden by their bits
    application(16 | 32, u"10.0.0.9");
    application(4 | 8 | 2, u"10.0.0.1")->m_encryptedTrafficOnly = 1;
    application(4 | 8, u"10.0.0.1")->m_processMatch = 2;
    EXPECT_EQ(application(4 | 8, u"10.0.0.1")->m_imageHash.push_back(0xab), 0u);
    EXPECT_EQ(application(4 | 8, u"10.0.0.1")->m_ports.push_back(80), 0u);

    // The switch changes the enabled value that a read shows, so the direct key and comparison
    // must take it into account too. Each of the 8 exclusions is compared with all 8, itself
    // included, and each of the 12 applications with all 12, once per switch state.
    for (bool localDisabled : {false, true}) {
        SCOPED_TRACE(localDisabled);
        for (const TrustedZoneExclusion& a : exclusions) {
            const ES::ScanExclusionSettings read = ToScanExclusionSettings(a, localDisabled);
            // Keys are compared before elements in a lookup by key, so a stored record whose key
            // differed from that of its read would not be offered as a match, even if the
            // comparison itself were right.
            EXPECT_EQ(HashStoredScanExclusion(a, localDisabled), HashScanExclusion(read));
            for (const TrustedZoneExclusion& b : exclusions)
                EXPECT_EQ(SameStoredScanExclusion(b, localDisabled, read),
                          SameScanExclusion(ToScanExclusionSettings(b, localDisabled), read));
        }
        for (const TrustedApplication& a : applications) {
            const ES::TrustedApplicationSettings read = ToTrustedApplicationSettings(a, localDisabled);
            EXPECT_EQ(HashStoredTrustedApplication(a, localDisabled), HashTrustedApplication(read));
            for (const TrustedApplication& b : applications)
                EXPECT_EQ(SameStoredTrustedApplication(b, localDisabled, read),
                          SameTrustedApplication(ToTrustedApplicationSettings(b, localDisabled), read));
        }
    }
    // The table holds both outcomes: elements that read alike and elements that do not.
    const ES::ScanExclusionSettings hidden = ToScanExclusionSettings(exclusions[2], false);
    // The loops only prove that two routes agree, which they would also do if both gave one
    // constant answer. These fixed expectations rule that out.
    EXPECT_TRUE(SameStoredScanExclusion(exclusions[3], false, hidden));
    EXPECT_FALSE(SameStoredScanExclusion(exclusions[0], false, hidden));
    const ES::TrustedApplicationSettings first = ToTrustedApplicationSettings(applications[0], false);
    EXPECT_TRUE(SameStoredTrustedApplication(applications[1], false, first));
    EXPECT_TRUE(SameStoredTrustedApplication(applications[2], false, first));
    EXPECT_FALSE(SameStoredTrustedApplication(applications[3], false, first));
    EXPECT_TRUE(
        SameStoredTrustedApplication(applications[7], false, ToTrustedApplicationSettings(applications[6], false)));

    // A zone on the compatible side is no part of a host text: never the same as a stored host.
    ES::TrustedApplicationSettings zoned = ToTrustedApplicationSettings(applications[4], false);
    zoned.excludeNet.hosts[0].zoneIPv6 = W(u"12");
    EXPECT_FALSE(SameStoredTrustedApplication(applications[4], false, zoned));
}

TEST_F(TrustedZoneListsTest, ListFlagsAreReadFromTheirOwnMember) {
    // The lock is addressed by the member's own address inside the record. Locking the trusted
    // applications must leave their mandatory flag and the lock of the scan exclusions untouched.
    ts_zul::SetFieldLocked(settings.object(), &settings.m_trustedApplications, true);
    Append(settings.m_trustedApplications);
    const TrustedApplicationList read = GetTrustedApplications(settings, settings.m_trustedApplications, false);
    EXPECT_TRUE(read.locked);
    EXPECT_FALSE(read.mandatory);
    EXPECT_FALSE(GetScanExclusions(settings, settings.m_scanExclusions, false).locked);
}

TEST_F(TrustedZoneListsTest, FailedAllocationFailsTheConversionWithItsCode) {
    ScanExclusionList list;
    for (int i = 0; i < 8; ++i) {
        ES::ScanExclusionSettings e = Exclusion(u"path", u"name");
        // The comments run from "a" to "h", which keeps the eight elements distinct; otherwise
        // de-duplication would reduce them to one.
        e.comment = W(std::u16string(1, static_cast<char16_t>(u'a' + i)).c_str());
        list.value.push_back(e);
    }
    // Fail each allocation in turn: every failure ends the conversion with the out-of-memory
    // code, and a run without a failure gives all eight records.
    bool sawSuccess = false;
    // Every round fails a later allocation until k exceeds the number the conversion makes and the
    // run succeeds. The bound of 64 only stops the loop if that never happens, and the check after
    // it then fails.
    for (std::uint64_t k = 1; k < 64 && !sawSuccess; ++k) {
        cVector<TrustedZoneExclusion> out;
        // Armed after the input and the empty output exist, so that the conversion is what meets
        // the failure. Setting 0 after the attempt switches the failure off again, whichever way
        // the attempt ended.
        root.FailAllocationNumber(k);
        try {
            MakeProductScanExclusions(list, false, out);
            sawSuccess = true;
            EXPECT_EQ(out.size(), 8u) << k;
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetResult(), zul::eOutOfMemory) << k;
        }
        root.FailAllocationNumber(0);
    }
    EXPECT_TRUE(sawSuccess);
}

// Two exclusions are stored as pairs of bits: 16 with 32, and 1024 with 2048. A record carrying
// just 16 reads as excluded behavior and is written back as 48, so a round trip can change the
// stored number without changing its meaning.
TEST_F(TrustedZoneListsTest, ExclusionFlagPairsReadFromEitherBitAndWriteBoth) {
    struct Case {
        std::uint32_t bits;
        bool behavior;
        bool amsi;
    } cases[] = {
        {16, true, false}, {32, true, false}, {1024, false, true}, {2048, false, true}, {48 | 3072, true, true}};
    for (const Case& c : cases) {
        TrustedApplication product;
        product.m_exclusionFlags = c.bits;
        const ES::TrustedApplicationSettings read = ToTrustedApplicationSettings(product, false);
        EXPECT_EQ(read.excludeBehavior, c.behavior) << c.bits;
        EXPECT_EQ(read.excludeAmsiScan, c.amsi) << c.bits;
        TrustedApplication back;
        ToProductTrustedApplication(read, false, back);
        EXPECT_EQ(back.m_exclusionFlags, (c.behavior ? 48u : 0u) | (c.amsi ? 3072u : 0u)) << c.bits;
    }
    ES::TrustedApplicationSettings net;
    // Enabling the network exclusion sets bit 2 alone. Bits 4 and 8 mark a host list and a port
    // list, and are left out when those are empty.
    net.excludeNet.enabled = true;
    TrustedApplication stored;
    ToProductTrustedApplication(net, false, stored);
    EXPECT_EQ(stored.m_exclusionFlags, 2u);  // no host list, no port list
    EXPECT_TRUE(ToTrustedApplicationSettings(stored, false).excludeNet.hosts.empty());
}

// The number of octets selects the form of the host text: 16 give an IPv6 text, 4 a dotted IPv4
// text, and any other number tried here, a single octet, is refused. The IPv6 zone is lost on
// writing, so such a host does not come back exactly as it went in.
TEST_F(TrustedZoneListsTest, HostsPortsAndImageHash) {
    ES::TrustedApplicationSettings a = Application(u"app.exe", false);
    pex_settings_compatibility::IpAddress v6;
    const std::uint8_t loopback[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    v6.octets.append(loopback, loopback + 16);
    v6.zoneIPv6 = W(u"12");
    pex_settings_compatibility::IpAddress v4;
    const std::uint8_t ten[4] = {10, 0, 0, 1};
    v4.octets.append(ten, ten + 4);
    a.excludeNet.hosts.push_back(v6);
    a.excludeNet.hosts.push_back(v4);
    a.excludeNet.ports.push_back(443);
    const std::uint8_t hash[2] = {0xab, 0xcd};
    a.imageHash.append(hash, hash + 2);

    TrustedApplication stored;
    ToProductTrustedApplication(a, false, stored);
    // The network exclusion itself was not enabled, so bit 2 is missing: the lists are stored with
    // their own bits, 4 + 8 = 12, whether or not the exclusion is on.
    EXPECT_EQ(stored.m_exclusionFlags, 4u | 8u);
    ASSERT_EQ(stored.m_hosts.size(), 2u);
    EXPECT_EQ(U(stored.m_hosts[0]), u"fe80::1");  // without the zone
    EXPECT_EQ(U(stored.m_hosts[1]), u"10.0.0.1");
    EXPECT_EQ(stored.m_imageHashKind, 2u);
    EXPECT_EQ(stored.m_processMatch, 1u);

    const ES::TrustedApplicationSettings read = ToTrustedApplicationSettings(stored, false);
    ASSERT_EQ(read.excludeNet.hosts.size(), 2u);
    EXPECT_EQ(read.excludeNet.hosts[0].octets.size(), 16u);
    EXPECT_TRUE(read.excludeNet.hosts[0].zoneIPv6.empty());
    EXPECT_EQ(read.excludeNet.ports.size(), 1u);
    EXPECT_EQ(read.imageHash.size(), 2u);

    pex_settings_compatibility::IpAddress odd;
    odd.octets.push_back(1);
    // The copy keeps its two good hosts in front of the bad one, so a single bad address is enough
    // to fail the whole application.
    ES::TrustedApplicationSettings bad = a;
    bad.excludeNet.hosts.push_back(odd);
    TrustedApplication refused;
    EXPECT_TRUE(storage_test::ThrowsCheckFailed([&] { ToProductTrustedApplication(bad, false, refused); }));
}

TEST_F(TrustedZoneListsTest, AHostTextThatIsNoAddressFailsTheReadingInsteadOfBeingLost) {
    TrustedApplication product;
    // Bit 4 must be set, because without it the hosts are not read and the bad text would go
    // unnoticed.
    product.m_exclusionFlags = 4;
    SetW(Append(product.m_hosts), u"updates.example.org");
    EXPECT_TRUE(storage_test::ThrowsCheckFailed([&] { ToTrustedApplicationSettings(product, false); }));

    TrustedApplication emptyHost;
    emptyHost.m_exclusionFlags = 4;
    Append(emptyHost.m_hosts);
    const ES::TrustedApplicationSettings read = ToTrustedApplicationSettings(emptyHost, false);
    // An empty text is no error: it stays in the list as an address without octets, so the number
    // of hosts is preserved.
    ASSERT_EQ(read.excludeNet.hosts.size(), 1u);
    EXPECT_TRUE(read.excludeNet.hosts[0].octets.empty());
}

TEST_F(TrustedZoneListsTest, SplitAndJoinOfHashMatchedApplications) {
    TrustedApplicationList list;
    list.locked = true;
    for (const auto& [path, hash] :
         {std::pair{u"A", true}, std::pair{u"B", false}, std::pair{u"C", true}, std::pair{u"D", false}}) {
        list.value.push_back(Application(path, hash));
    }
    // The split changes its argument: hash-matched applications move to the result and the others
    // stay behind. With a mixed list both halves come out in reverse, A B C D becoming D B and C
    // A, while the list flags are copied to the result.
    const TrustedApplicationList withHash = SplitTrustedApplicationsWithHash(list);
    EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"D", u"B"}));
    EXPECT_EQ(Paths(withHash), (std::vector<std::u16string>{u"C", u"A"}));
    EXPECT_TRUE(withHash.locked);
    // The join puts the plain list first and keeps the order inside each, so splitting and joining
    // again does not restore the original A B C D.
    const TrustedApplicationList joined = JoinTrustedApplicationsWithHash(list, withHash);
    EXPECT_EQ(Paths(joined), (std::vector<std::u16string>{u"D", u"B", u"C", u"A"}));

    TrustedApplicationList allHashed;
    allHashed.value.push_back(Application(u"X", true));
    allHashed.value.push_back(Application(u"Y", true));
    // When every application is hash-matched the order is kept, unlike in the mixed case, and the
    // source list is left empty.
    EXPECT_EQ(Paths(SplitTrustedApplicationsWithHash(allHashed)), (std::vector<std::u16string>{u"X", u"Y"}));
    EXPECT_TRUE(allHashed.value.empty());
}

// Building from the plain and the hash-matched lists as they stand writes what building from
// their join writes: duplicates across the two dropped, stored elements matched in either.
TEST_F(TrustedZoneListsTest, TheTwoListsBuildAsTheirJoin) {
    struct Case {
        std::vector<std::pair<const char16_t*, bool>> plain, withHash;
        bool localDisabled;
    };
    const Case cases[] = {
        {{{u"A", false}, {u"B", false}}, {{u"C", true}}, false},
        {{}, {{u"C", true}, {u"D", true}}, false},
        {{{u"A", false}}, {}, true},
        {{{u"A", true}, {u"B", false}}, {{u"A", true}, {u"E", true}}, false},  // A twice across the two
        {{{u"S", false}}, {{u"S", false}, {u"T", true}}, true},                 // S matches two stored ones
    };
    for (const Case& c : cases) {
        TrustedApplicationList plain;
        plain.mandatory = true;
        TrustedApplicationList withHash;
        for (const auto& [path, hash] : c.plain) plain.value.push_back(Application(path, hash));
        for (const auto& [path, hash] : c.withHash) withHash.value.push_back(Application(path, hash));
        // Stored: two alike elements whose enabled bytes differ, which the read cannot show.
        cVector<TrustedApplication> stored;
        for (std::uint8_t enabled : {0, 1}) {
            TrustedApplication& a = Append(stored);
            a.m_enabled = enabled;
            SetW(a.m_filePath, u"S");
        }
        cVector<TrustedApplication> fromJoin;
        cVector<TrustedApplication> fromTwo;
        // Both routes get the same stored list and write to separate outputs, so any difference
        // comes from how the two input lists are walked.
        MakeProductTrustedApplications(JoinTrustedApplicationsWithHash(plain, withHash), c.localDisabled, fromJoin,
                                       &stored);
        MakeProductTrustedApplications(plain, withHash, c.localDisabled, fromTwo, &stored);
        // Stops the test on a size mismatch, since the loop below indexes both lists up to the
        // size of one.
        ASSERT_EQ(fromTwo.size(), fromJoin.size());
        for (std::uint32_t i = 0; i < fromJoin.size(); ++i) {
            EXPECT_EQ(U(fromTwo[i].m_filePath), U(fromJoin[i].m_filePath));
            EXPECT_EQ(fromTwo[i].m_enabled, fromJoin[i].m_enabled);
            EXPECT_EQ(fromTwo[i].m_processMatch, fromJoin[i].m_processMatch);
        }
    }
}

// The application id takes no part in equality, so 7 against the default still makes a duplicate
// and one record is written.
TEST_F(TrustedZoneListsTest, ApplicationsDifferingOnlyInAppIdAreOne) {
    TrustedApplicationList list;
    list.value.push_back(Application(u"a", false));
    list.value.push_back(Application(u"a", false));
    list.value[1].appId = 7;
    MakeProductTrustedApplications(list, false, settings.m_trustedApplications);
    EXPECT_EQ(settings.m_trustedApplications.size(), 1u);
}

TEST_F(TrustedZoneListsTest, GroupsMergeOnceAndPruneByTagIgnoringCase) {
    for (const auto& [name, id] : {std::pair{u"One", u"group1"}, std::pair{u"Two", u"g2"}}) {
        TrustedZoneExclusionGroup& g = Append(settings.m_scanExclusionGroups);
        SetW(g.m_name, name);
        SetW(g.m_id, id);
    }
    for (const auto& [name, id] :
         {std::pair{u"One", u"group1"}, std::pair{u"one", u"group1"}, std::pair{u"one", u"group1"}}) {
        TrustedZoneExclusionGroup& g = Append(settings.m_trustedApplicationGroups);
        SetW(g.m_name, name);
        SetW(g.m_id, id);
    }
    // Groups are added to the first list, and here case matters: "One" with group1 is already
    // present, while "one" with the same id counts as new and is added a single time.
    MergeExclusionGroups(settings.m_scanExclusionGroups, settings.m_trustedApplicationGroups);
    const ExclusionGroupList read = GetExclusionGroups(settings, settings.m_scanExclusionGroups);
    ASSERT_EQ(read.value.size(), 3u);  // "One" once, "one" added once
    EXPECT_EQ(U(read.value[2].name), u"one");

    SetW(Append(settings.m_scanExclusions).m_userTag, u"GROUP1");
    // Pruning compares ids with the tags of the exclusions and ignores case. The tag GROUP1 keeps
    // both groups with the id group1, and g2 goes because no exclusion names it.
    RemoveUnusedScanExclusionGroups(settings.m_scanExclusions, settings.m_scanExclusionGroups);
    ASSERT_EQ(settings.m_scanExclusionGroups.size(), 2u);
    EXPECT_EQ(U(settings.m_scanExclusionGroups[0].m_id), u"group1");
    EXPECT_EQ(U(settings.m_scanExclusionGroups[1].m_id), u"group1");

    // There are no trusted applications and so no tags in use, which removes every group.
    RemoveUnusedTrustedApplicationGroups(settings.m_trustedApplications, settings.m_trustedApplicationGroups);
    EXPECT_TRUE(settings.m_trustedApplicationGroups.empty());
}

// The read merges a scope's groups into a list apart from the record: the record keeps its own
// groups, and the list read carries the flags of the record's member.
TEST_F(TrustedZoneListsTest, GroupsReadFromAMergedListKeepTheMembersFlags) {
    SetW(Append(settings.m_scanExclusionGroups).m_id, u"g1");
    SetW(Append(settings.m_trustedApplicationGroups).m_id, u"g2");
    ts_zul::SetFieldMandatory(settings.object(), &settings.m_scanExclusionGroups, true);
    cVector<TrustedZoneExclusionGroup> merged;
    // The merge extends its first argument, so it works on a copy; merging straight into the
    // member would change the settings during a read.
    ASSERT_EQ(merged.assign(settings.m_scanExclusionGroups), 0u);
    MergeExclusionGroups(merged, settings.m_trustedApplicationGroups);
    // The second argument only tells which member's flags to report, and the elements come from
    // the third. The merged list is not a member of the record and has no flags of its own.
    const ExclusionGroupList read = GetExclusionGroups(settings, settings.m_scanExclusionGroups, merged);
    ASSERT_EQ(read.value.size(), 2u);
    EXPECT_EQ(U(read.value[1].id), u"g2");
    EXPECT_TRUE(read.mandatory);
    EXPECT_FALSE(read.locked);
    EXPECT_EQ(settings.m_scanExclusionGroups.size(), 1u);
}

}  // namespace
}  // namespace trusted_zone_test
