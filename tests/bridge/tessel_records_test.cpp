// The record catalogue: defaults and layout as the host reads them, the assignment and clearing
// rules, owned pointers, vectors and the profile tree.
#include <gtest/gtest.h>

#include <string>

#include "../support/record_group_checks.h"
#include "bridge/tessel/records.h"
#include "product/tessel/integrity_monitor_records.h"
#include "tessel_fixture.h"

// Both macros have to stand before define_records.h is included, because the preprocessor can use
// them there only if they are already defined.
#define TS_RECORDS_FILE "tests/bridge/vector_growth_test_records.def"
#define TS_RECORDS_GROUP VectorGrowthTest
#include "bridge/tessel/define_records.h"

namespace {

using tessel_test::TesselTest;
using namespace tessel;

class RecordTest : public TesselTest {
protected:
    // The name sits two levels down, in the base part of the profile embedded in the tree record,
    // and is given as narrow text with the cCP_ANSI code page.
    static void Name(cTmProfileTree& tree, const char* name) { tree.m_profile.m_base.m_name.assign(name, cCP_ANSI); }
    // A null tree yields the text "<null>", so a failed lookup shows up as a readable mismatch in
    // the test output and not as a crash.
    static std::string NameOf(const cTmProfileTree* tree) { return tree ? Text(tree->m_profile.m_base.m_name) : "<null>"; }
};

// Default-constructs the records on the stack and asks each one through its raw header, so the
// table answers and not the C++ type. The sizes are part of the layout the host relies on: a field
// added to one record also shifts every record that embeds it.
TEST_F(RecordTest, EveryTypeAnswersItsSeridAndSizeThroughItsTable) {
    struct Case {
        const SO* record;
        std::uint32_t serid;
        std::uint32_t size;
    };
    cPolicySettingsBase policy;
    cTmSchedule schedule;
    cProfileBase base;
    cTmProfileData data;
    cTmRecordNode node;
    cTmProfile profile;
    cTmProfileTree tree;
    cTmRecord161400 r161400;
    cTmRecord161700 r161700;
    cTmRecord161800 r161800;
    cTmRecord161900 r161900;
    cTmRecord161A00 r161A00;
    cTmRecord160600 r160600;
    cTmChildProfiles children;
    cTmZulScheduleWrapper wrapper;
    zul::SerializableObject plain;
    // The sizes fit together: a profile is 120 bytes of base plus 8, then 704 bytes of embedded
    // data from 128 to 832, then its own fields up to 904. A tree adds 48 bytes to that, giving
    // 952. The last row is the bare base object, a 16-byte header with serid 0xffffffff.
    const Case cases[] = {
        {policy.object(), 0x600, 48},        {schedule.object(), 0xe2b80200u, 152}, {base.object(), 0x160c00, 120},
        {data.object(), 0x160a00, 704},      {node.object(), 0x160b00, 752},       {profile.object(), 0x160d00, 904},
        {tree.object(), 0x160e00, 952},      {r161400.object(), 0x161400, 120},    {r161700.object(), 0x161700, 80},
        {r161800.object(), 0x161800, 40},    {r161900.object(), 0x161900, 32},     {r161A00.object(), 0x161a00, 48},
        {r160600.object(), 0x160600, 88},    {children.object(), 0x161000, 32},    {wrapper.object(), 0x6444d279u, 240},
        {&plain, 0xffffffffu, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.record->GetSerId(), c.serid);
        EXPECT_EQ(c.record->GetSize(), c.size) << std::hex << c.serid;
        // A record starts with one reference even on the stack, which is the count its destructor
        // expects to find.
        EXPECT_EQ(c.record->m_refs, 1u) << std::hex << c.serid;
        // 0xffffffff is the root of every record's base chain, so this holds for the plain object
        // as well as for the derived ones.
        EXPECT_TRUE(c.record->isBasedOn(0xffffffffu)) << std::hex << c.serid;
        EXPECT_EQ(c.record->m_table->Op6(c.record), 0u);
    }
}

// The catalogue and the integrity monitor's records are all described, coherently.
TEST(RecordGroups, EveryTypeIsRegisteredAndDescribed) {
    // An empty result means the check found nothing to object to. The test uses TEST without the
    // fixture, so it works on the type and descriptor tables alone.
    EXPECT_TRUE(test_support::CheckRecordGroup(registry::kCatalogueTypes, descriptors::kCatalogueDescriptors).empty());
    EXPECT_TRUE(
        test_support::CheckRecordGroup(registry::kIntegrityMonitorTypes, descriptors::kIntegrityMonitorDescriptors)
            .empty());
}

// isBasedOn follows the whole chain of bases, not just the direct one, and it does not count
// embedded members as bases.
TEST_F(RecordTest, BaseRelations) {
    struct Case {
        const SO* record;
        std::uint32_t serid;
        bool based;
    };
    cTmRecordNode node;
    cTmProfile profile;
    cTmProfileTree tree;
    cTmRecord161700 r161700;
    cTmProfileData data;
    // A node is based on 0x160a00 and through it on 0x600. A profile holds the same data record as
    // a member, yet answers false for 0x600; a tree reaches 0x160c00 through 0x160d00. The
    // relation runs one way, so a profile is not based on the tree type derived from it.
    const Case cases[] = {
        {node.object(), 0x600, true},      {node.object(), 0x160a00, true},   {node.object(), 0x160c00, false},
        {profile.object(), 0x600, false},  {profile.object(), 0x160c00, true}, {profile.object(), 0x160e00, false},
        {tree.object(), 0x160d00, true},   {tree.object(), 0x160c00, true},   {tree.object(), 0x160a00, false},
        {r161700.object(), 0x600, true},   {data.object(), 0x600, true},      {data.object(), 0x160b00, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.record->isBasedOn(c.serid), c.based) << std::hex << c.serid;
}

// Reads the constructed records by byte offset and not by member name, so that a reordered or
// resized field fails here even when the C++ code still compiles.
TEST_F(RecordTest, ConstructorsWriteTheDefaultsAtTheirOffsets) {
    // The argument has to differ between its two destinations: offset 120 keeps 0x300, without the
    // lowest bit, while the embedded data record at 128 + 48 = 176 receives the full 0x301.
    cTmProfile profile(0x301);
    EXPECT_EQ((At<std::uint32_t>(profile, 8)), 1u);            // reference count
    EXPECT_EQ((At<std::uint32_t>(profile, 16)), 0xffffffffu);  // cProfileBase
    EXPECT_EQ((At<std::uint32_t>(profile, 72)), 0xffffffffu);  // origin
    // Covers the 32-bit values from 76 to 112 inclusive. The origin at 72 is left out because it
    // starts as 0xffffffff, not zero.
    for (std::size_t off = 76; off < 116; off += 4) EXPECT_EQ((At<std::uint32_t>(profile, off)), 0u) << off;
    EXPECT_EQ((At<std::uint32_t>(profile, 120)), 0x300u);
    EXPECT_EQ((At<std::uint32_t>(profile, 176)), 0x301u);
    // The embedded data record begins with its own table pointer and its own reference count at
    // 128 + 8 = 136, so it can be handed out as a record in its own right.
    EXPECT_EQ((At<const void*>(profile, 128)), &cTmProfileData::kTable);  // embedded record, own header
    EXPECT_EQ((At<std::uint32_t>(profile, 136)), 1u);
    EXPECT_EQ((At<std::uint32_t>(profile, 128 + 64)), 1u);
    EXPECT_EQ((At<const void*>(profile, 128 + 72)), nullptr);  // no settings record
    // Seven 32-bit values from 856 up to 884; the third, at 864, is the one that does not start at
    // zero.
    const std::uint32_t seven[] = {0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ((At<std::uint32_t>(profile, 856 + 4 * i)), seven[i]) << i;
    // 128 + 704 = 832, the first word after the embedded data record, is an owned pointer that
    // starts out null.
    EXPECT_EQ((At<const void*>(profile, 832)), nullptr);

    cTmSchedule schedule;
    EXPECT_EQ((At<std::uint32_t>(schedule, 16)), 0u);
    EXPECT_EQ((At<std::uint32_t>(schedule, 20)), 2u);
    // Two 16-bit values share the word at 28, so they are read at their own width; a 32-bit read
    // would mix them.
    EXPECT_EQ((At<std::uint16_t>(schedule, 28)), 1u);
    EXPECT_EQ((At<std::uint16_t>(schedule, 30)), 1u);
    EXPECT_EQ((At<std::uint32_t>(schedule, 32)), 1u);
    EXPECT_EQ((At<std::uint32_t>(schedule, 36)), 1u);
    // Covers 68 to 119. The values 3, 2, 2 land at 68 + 40 = 108, 112 and 116, directly before the
    // zero block that starts at 120.
    const std::uint32_t thirteen[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2};
    for (int i = 0; i < 13; ++i) EXPECT_EQ((At<std::uint32_t>(schedule, 68 + 4 * i)), thirteen[i]) << i;

    cTmZulScheduleWrapper wrapper;
    EXPECT_EQ((At<std::uint32_t>(wrapper, 16)), 1u);
    EXPECT_EQ((At<std::uint32_t>(wrapper, 16 + 80)), 3u);
    EXPECT_EQ((At<std::uint32_t>(wrapper, 16 + 84)), 2u);
    EXPECT_EQ((At<std::uint32_t>(wrapper, 16 + 88)), 2u);
    // Op11 hands out the address of the schedule inside the wrapper, just after the 16-byte
    // header, and answers null for a null record instead of adding the offset to it.
    EXPECT_EQ(wrapper.object()->m_table->Op11(wrapper.object()), &wrapper.m_schedule);
    EXPECT_EQ(wrapper.object()->m_table->Op11(nullptr), nullptr);

    cTmRecord160600 entry;
    EXPECT_EQ((At<std::uint32_t>(entry, 64)), 0u);
    cTmProfileData data(0x97);
    EXPECT_EQ((At<std::uint32_t>(data, 48)), 0x97u);
}

TEST_F(RecordTest, EmptyAndZeroDefaultsAsTheHostReadsThem) {
    // Every 8-byte word of these ranges is zero after construction: empty strings and vectors
    // (null data, no length, no capacity), null owned pointers and zero values.
    struct Range {
        const char* what;
        const void* record;
        // The range is half open: from is checked and to is not. Both must be multiples of 8,
        // since the loop reads whole 8-byte words.
        std::size_t from, to;
    };
    cTmSchedule schedule;
    cProfileBase base;
    cTmProfileData data(0x5);
    cTmRecordNode node;
    cTmProfileTree tree;
    cTmRecord161400 r161400;
    cTmRecord161700 r161700;
    cTmRecord161900 r161900;
    cTmRecord161A00 r161A00;
    cTmRecord161800 r161800;
    cTmRecord160600 r160600;
    // The gaps between ranges are deliberate. For the profile base, the word at 72 is skipped
    // because it holds the origin 0xffffffff; for the data record, 48 holds the mask and 64 holds
    // 1.
    const Range ranges[] = {
        {"schedule values 40..63", &schedule, 40, 64},
        {"schedule block and bytes", &schedule, 120, 152},
        {"profile base strings", &base, 24, 72},
        {"profile base values 80..111", &base, 80, 112},
        {"data bitmaps", &data, 16, 48},
        {"data values 56..63", &data, 56, 64},
        {"data settings pointer", &data, 72, 80},
        {"node strings and children", &node, 704, 752},
        {"tree child list and entries", &tree, 920, 952},
        {"tree string 840", &tree, 840, 856},
        {"tree string 888", &tree, 888, 904},
        {"161400 blobs", &r161400, 16, 80},
        {"161400 strings", &r161400, 88, 120},
        {"161700 values and entries", &r161700, 48, 80},
        {"161900 entries", &r161900, 16, 32},
        {"161A00 string", &r161A00, 24, 40},
        {"161800 string", &r161800, 24, 40},
        {"160600 strings", &r160600, 16, 64},
        {"160600 values", &r160600, 72, 88},
    };
    for (const Range& r : ranges) {
        for (std::size_t off = r.from; off < r.to; off += 8) {
            std::uint64_t word;
            // Copying the word out avoids reading pointers and pairs of 32-bit fields through an
            // unrelated type.
            std::memcpy(&word, static_cast<const std::uint8_t*>(r.record) + off, sizeof word);
            EXPECT_EQ(word, 0u) << r.what << " at " << off;
        }
    }
    // These fields cannot be checked as 8-byte words because a neighbour is not zero: the value at
    // 24 shares its word with the 1 at 28, and the one at 52 shares its word with the mask 5 at
    // 48.
    EXPECT_EQ((At<std::uint32_t>(schedule, 24)), 0u);
    EXPECT_EQ((At<std::uint32_t>(data, 48)), 5u);
    EXPECT_EQ((At<std::uint32_t>(data, 52)), 0u);
    EXPECT_EQ((At<std::uint32_t>(data, 64)), 1u);
    EXPECT_EQ((At<const void*>(data, 80)), &cTmSchedule::kTable);
    // The wrapper is 240 bytes long, so starting at 464 it ends exactly at 704, the size of the
    // data record.
    EXPECT_EQ((At<const void*>(data, 464)), &cTmZulScheduleWrapper::kTable);
    EXPECT_EQ((At<const void*>(tree, 904)), &cTmChildProfiles::kTable);
    // The child list is a record of its own inside the tree: its header takes 904 to 919 with the
    // count at 912, and its vector follows at 920.
    EXPECT_EQ((At<std::uint32_t>(tree, 912)), 1u);
    EXPECT_EQ((At<std::uint32_t>(r161A00, 40)), 0u);
}

// Assigning from a record of a base type copies the part both types share and leaves the rest of
// the target as it was.
TEST_F(RecordTest, ProfileTakesTheProfileBasePartOfAProfileBase) {
    cProfileBase source;
    Set(source.m_componentType, "iocscan");
    Set(source.m_name, "Task1");
    Set(source.m_text, "display");
    source.m_id = 7;
    for (std::uint32_t i = 0; i < 5; ++i) source.m_values96[i] = 10 + i;
    source.m_origin = 2;
    source.m_flags = 0x10;

    cTmProfile target;
    target.m_text840.assign("kept", cCP_ANSI);
    // With the second argument true, the source must be of the target's type or derived from it. A
    // cProfileBase is a base of cTmProfile, so the call is refused before anything is written.
    EXPECT_EQ(target.Assign(source, true), errOBJECT_NOT_DERIVED);
    EXPECT_TRUE(target.m_base.m_name.empty());
    EXPECT_EQ(target.m_base.m_origin, 0xffffffffu);

    // With the third argument true, the call returns the verdict on the types and copies nothing,
    // which is why the name is still empty after a success.
    EXPECT_EQ(target.Assign(source, false, true), 0u);  // type test only
    EXPECT_TRUE(target.m_base.m_name.empty());

    EXPECT_EQ(target.Assign(source, false), 0u);
    EXPECT_EQ(Text(target.m_base.m_componentType), "iocscan");
    EXPECT_EQ(Text(target.m_base.m_name), "Task1");
    EXPECT_EQ(Text(target.m_base.m_text), "display");
    EXPECT_EQ(target.m_base.m_id, 7u);
    EXPECT_EQ(target.m_base.m_origin, 2u);
    EXPECT_EQ(target.m_base.m_flags, 0x10u);
    EXPECT_EQ(target.m_base.m_values96[4], 14u);
    // This text lies beyond the base part, so the source has nothing to put there.
    EXPECT_EQ(Text(target.m_text840), "kept");
    EXPECT_EQ(target.RefCount(), 1u);
    // The target keeps its own table and reference count. Taking over the source's table would
    // make a 904-byte profile answer as a 120-byte profile base.
    EXPECT_EQ(target.object()->m_table, &cTmProfile::kTable);  // headers are never copied
}

// Neither type derives from the other, but both are based on 0x600, so the two bitmaps of that
// common base are what can be copied.
TEST_F(RecordTest, ProfileDataTakesOnlyTheBitmapsOfAnotherSettingsRecord) {
    cTmRecord161700 source;
    source.m_policy.m_locked = {1, 2, 3, 4};
    source.m_policy.m_mandatory = {5, 6, 7, 8};
    // Fills fields past the common base with 9, so that a copy running too far has something to
    // carry into the target, whose own m_enabled must stay 1.
    source.m_scheduleEnabled = source.m_scheduleFrom = source.m_scheduleTo = source.m_appsEnabled = 9;

    cTmProfileData target;
    target.m_enabled = 1;
    EXPECT_EQ(target.Assign(source, false, true), 0u);
    EXPECT_EQ(target.m_policy.m_locked[0], 0u);
    EXPECT_EQ(target.Assign(source, false), 0u);
    EXPECT_EQ(target.m_policy.m_locked, (u32x4{1, 2, 3, 4}));
    EXPECT_EQ(target.m_policy.m_mandatory, (u32x4{5, 6, 7, 8}));
    EXPECT_EQ(target.m_enabled, 1u);

    cTmSchedule schedule;
    // The schedule shares nothing with the data record but the root 0xffffffff, which does not
    // make two types compatible. The stricter mode refuses it too, but with its own error code.
    EXPECT_EQ(target.Assign(*schedule.object(), false), errOBJECT_INCOMPATIBLE);
    EXPECT_EQ(target.Assign(*schedule.object(), false, true), errOBJECT_INCOMPATIBLE);
    EXPECT_EQ(target.Assign(*schedule.object(), true), errOBJECT_NOT_DERIVED);

    zul::SerializableObject plain;
    // The bare base object is refused in both directions, although every record is based on it.
    EXPECT_EQ(plain.Assign(*target.object()), errOBJECT_INCOMPATIBLE);
    EXPECT_EQ(plain.CopyTo(*target.object()), errOBJECT_INCOMPATIBLE);
}

// CopyTo is assignment seen from the source: the target is the one changed, and the derived-type
// flag is passed on with the same meaning and the same error.
TEST_F(RecordTest, CopyToAssignsTheTarget) {
    cTmRecord161A00 source;
    source.m_value16 = 3;
    Set(source.m_text, "rule");
    source.m_value40 = 4;
    cTmRecord161A00 target;
    EXPECT_EQ(source.CopyTo(target), 0u);
    EXPECT_EQ(target.m_value16, 3u);
    EXPECT_EQ(Text(target.m_text), "rule");
    EXPECT_EQ(target.m_value40, 4u);
    cTmRecord161800 other;
    EXPECT_EQ(source.CopyTo(other, true), errOBJECT_NOT_DERIVED);
}

TEST_F(RecordTest, ProfileDataCopiesEverythingIncludingTheSettingsRecord) {
    cTmProfileData source(0x5);
    source.m_enabled = 1;
    source.m_policy.m_locked[1] = 0x80;
    // The settings pointer owns whatever record type its serid names. Here 0x40356899 yields a
    // cIntegrityMonitorEntry, which the cast on the next line confirms before its fields are set.
    ASSERT_EQ(source.m_settings.create(0x40356899u), 0u);
    auto* settings = RecordCast<cIntegrityMonitorEntry>(source.m_settings.get());
    ASSERT_NE(settings, nullptr);
    Set(settings->m_name, "C:\\Windows");
    settings->m_flags = 3;
    source.m_schedule.m_mode = 2;
    source.m_schedule.m_userData.push_back(7);
    source.m_record161400.m_flag80 = 1;
    Set(source.m_record161400.m_text88, "user");
    cTmRecord161A00 rule;
    rule.m_value16 = 5;
    ASSERT_EQ(source.m_record161700.m_entries.push_back(rule), 0u);
    cTmRecord161800 item;
    Set(item.m_text, "item");
    ASSERT_EQ(source.m_record161900.m_entries.push_back(item), 0u);
    source.m_zulSchedule.m_schedule.m_value80 = 9;

    cTmProfileData target;
    ASSERT_EQ(target.Assign(source), 0u);
    // The target was built without the argument, so the 5 can only have come from the source: the
    // mask is copied like any other field.
    EXPECT_EQ(target.m_mask, 5u);
    EXPECT_EQ(target.m_enabled, 1u);
    EXPECT_EQ(target.m_policy.m_locked[1], 0x80u);
    auto* copied = RecordCast<cIntegrityMonitorEntry>(target.settings());
    ASSERT_NE(copied, nullptr);
    // The settings record is duplicated, not shared. Two owners of one record would both release
    // it.
    EXPECT_NE(target.settings(), source.settings());
    EXPECT_EQ(Text(copied->m_name), "C:\\Windows");
    EXPECT_EQ(copied->m_flags, 3u);
    EXPECT_EQ(target.m_schedule.m_mode, 2u);
    ASSERT_EQ(target.m_schedule.m_userData.size(), 1u);
    EXPECT_EQ(target.m_schedule.m_userData[0], 7u);
    EXPECT_EQ(Text(target.m_record161400.m_text88), "user");
    ASSERT_EQ(target.m_record161700.m_entries.size(), 1u);
    EXPECT_EQ(target.m_record161700.m_entries[0].m_value16, 5u);
    ASSERT_EQ(target.m_record161900.m_entries.size(), 1u);
    EXPECT_EQ(Text(target.m_record161900.m_entries[0].m_text), "item");
    EXPECT_EQ(target.m_zulSchedule.m_schedule.m_value80, 9u);

    // A source without a settings record takes the target's away.
    cTmProfileData empty;
    ASSERT_EQ(target.Assign(empty), 0u);
    EXPECT_EQ(target.settings(), nullptr);
}

// Clear is not a return to the constructed state. Some fields are emptied, some go back to a
// default that is not zero, and some keep their old value, so every field gets a distinct value
// first to tell these cases apart.
TEST_F(RecordTest, ClearRulesPerType) {
    cTmProfile profile(0x100);
    Set(profile.m_base.m_name, "name");
    Set(profile.m_base.m_componentType, "type");
    Set(profile.m_base.m_text, "text");
    Set(profile.m_text840, "s840");
    Set(profile.m_text888, "s888");
    profile.m_base.m_value80 = 1;
    profile.m_base.m_flags = 2;
    profile.m_base.m_value88 = 3;
    profile.m_base.m_value92 = 4;
    profile.m_values856 = {5, 5, 5, 5, 5, 5, 5};
    profile.m_data.m_enabled = 1;
    profile.m_data.m_record161400.m_flag80 = 6;
    profile.m_data.m_zulSchedule.m_schedule.m_value84 = 77;
    ASSERT_EQ(profile.m_data.m_settings.create(0x160600), 0u);
    ASSERT_EQ(profile.m_extra.create(0x161800), 0u);
    // Counts the records made by the root, among them the two just created for m_settings and
    // m_extra. The profile itself is on the stack.
    const std::uint64_t records = root.LiveRecords();

    profile.Clear();
    EXPECT_TRUE(profile.m_base.m_name.empty());
    EXPECT_TRUE(profile.m_base.m_componentType.empty());
    EXPECT_TRUE(profile.m_base.m_text.empty());
    EXPECT_EQ(Text(profile.m_text840), "s840");
    EXPECT_EQ(Text(profile.m_text888), "s888");
    EXPECT_EQ(profile.m_base.m_value80, 0u);
    EXPECT_EQ(profile.m_base.m_flags, 0u);
    EXPECT_EQ(profile.m_base.m_value88, 3u);
    EXPECT_EQ(profile.m_base.m_value92, 0u);
    // From seven fives, the third goes back to its constructed 1 and the fourth keeps its 5, while
    // the others become 0.
    EXPECT_EQ(profile.m_values856, (u32x7{0, 0, 1, 5, 0, 0, 0}));
    EXPECT_EQ(profile.m_data.m_enabled, 0u);
    // Clear does not reach this value in the embedded 161400 record, while m_value84 two lines
    // down goes back to its constructed 2.
    EXPECT_EQ(profile.m_data.m_record161400.m_flag80, 6u);
    EXPECT_EQ(profile.m_data.m_zulSchedule.m_schedule.m_value84, 2u);
    EXPECT_EQ(profile.m_data.settings(), nullptr);
    EXPECT_EQ(profile.m_extra.get(), nullptr);
    // Both owned records are destroyed and not just detached, which accounts for the drop of
    // exactly two.
    EXPECT_EQ(root.LiveRecords(), records - 2);

    cTmRecord160600 entry;
    Set(entry.m_text16, "a");
    Set(entry.m_text32, "b");
    Set(entry.m_text48, "c");
    entry.m_values.push_back(1);
    entry.Clear();
    EXPECT_TRUE(entry.m_text16.empty());
    EXPECT_TRUE(entry.m_text32.empty());
    EXPECT_EQ(Text(entry.m_text48), "c");
    // After Clear this value is 0xffffffff, whereas the constructor leaves 0 at offset 64, so a
    // cleared entry differs from a new one.
    EXPECT_EQ(entry.m_value64, 0xffffffffu);
    // A null data pointer shows that the storage was given back, not merely that the size was set
    // to zero.
    EXPECT_EQ(entry.m_values.data(), nullptr);

    cTmRecordNode node;
    Set(node.m_name, "node");
    node.m_data.m_enabled = 1;
    ASSERT_EQ(node.m_children.emplace_back(), 0u);
    node.Clear();
    EXPECT_TRUE(node.m_name.empty());
    EXPECT_EQ(node.m_data.m_enabled, 0u);
    EXPECT_EQ(node.m_children.data(), nullptr);
}

// Shrinks a longer vector by assignment, with elements that own nested vectors, to show that the
// copies are deep and that the surplus elements go away.
TEST_F(RecordTest, AssigningThreeNodesOntoFiveLeavesThreeFullCopies) {
    cVector<cTmRecordNode> source;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(source.emplace_back(), 0u);
        // The reference is good only until the next emplace_back, which may move the elements to a
        // larger block, so it is taken afresh in each round.
        cTmRecordNode& n = source[static_cast<std::uint32_t>(i)];
        Set(n.m_name, ("node" + std::to_string(i)).c_str());
        n.m_data.m_level = static_cast<std::uint32_t>(i);
        ASSERT_EQ(n.m_children.emplace_back(), 0u);
        Set(n.m_children[0].m_name, "grandchild");
    }
    cVector<cTmRecordNode> target;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(target.emplace_back(), 0u);
    // Taken once the five empty elements exist, so the target's own block is already counted and
    // the later difference covers just what the copies own.
    const std::size_t blocksBefore = root.LiveBlocks();

    ASSERT_EQ(target.assign(source), 0u);
    ASSERT_EQ(target.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(target[i].m_name), "node" + std::to_string(i));
        EXPECT_EQ(target[i].m_data.m_level, i);
        ASSERT_EQ(target[i].m_children.size(), 1u);
        EXPECT_EQ(Text(target[i].m_children[0].m_name), "grandchild");
        EXPECT_NE(target[i].m_children.data(), source[i].m_children.data());
    }
    // Each of the three copies holds a name, a child vector and the child's name.
    EXPECT_EQ(root.LiveBlocks(), blocksBefore + 9);
}

// reserve gives exactly the capacity asked for, while growth by appending gives 2 * (capacity +
// 1). Starting empty, that makes 2, then 6, then 14.
TEST_F(RecordTest, VectorGrowthAndElementAccess) {
    cIntegrityMonitorEntry entry;
    Set(entry.m_name, "path");
    entry.m_flags = 1;
    cVector<cIntegrityMonitorEntry> exact;
    ASSERT_EQ(exact.reserve(3), 0u);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(exact.push_back(entry), 0u);
    EXPECT_EQ(exact.capacity(), 3u);
    ASSERT_EQ(exact.push_back(entry), 0u);
    EXPECT_EQ(exact.capacity(), 8u);  // 2 * (3 + 1)
    EXPECT_EQ(exact.size(), 4u);
    EXPECT_EQ(exact.size_bytes(), 4u * sizeof(cIntegrityMonitorEntry));
    for (const auto& e : exact) {
        EXPECT_EQ(Text(e.m_name), "path");
        // A copied element starts with its own single reference and does not inherit a count from
        // its source or from the vector.
        EXPECT_EQ(e.RefCount(), 1u);
    }
}

// The limit is the used size and not the capacity. at answers null and operator[] throws; both
// kinds of refusal go through the same report.
TEST_F(RecordTest, ElementAccessPastTheUsedSizeIsRefused) {
    cVector<std::uint32_t> values;
    ASSERT_EQ(values.reserve(8), 0u);
    ASSERT_EQ(values.push_back(5), 0u);
    EXPECT_EQ(*values.at(0), 5u);
    EXPECT_EQ(values.at(1), nullptr);  // within the capacity, past the used size
    EXPECT_EQ(values.at(8), nullptr);
    EXPECT_THROW(values[3], std::out_of_range);
    // Three refusals on this vector, at 1, at 8 and index 3, add up to one report because the flag
    // is already set after the first.
    EXPECT_EQ(TesselReports(), 1u);  // one flag per element type

    cVector<cTmRecord161800> records;
    // An empty vector refuses index 0 too. Its element type is new, so its flag is still clear and
    // a second report follows.
    EXPECT_EQ(records.at(0), nullptr);
    EXPECT_EQ(TesselReports(), 2u);
}

TEST_F(RecordTest, FailedGrowthBuildsNothingAndIsReported) {
    cVector<cTmRecord161800> records;
    cTmRecord161800 item;
    Set(item.m_text, "x");
    ASSERT_EQ(records.push_back(item), 0u);  // capacity 2
    ASSERT_EQ(records.push_back(item), 0u);
    ASSERT_EQ(records.capacity(), 2u);
    // Counting starts at this call, so 1 means the very next allocation, which is the larger block
    // the third element needs.
    root.FailAllocationNumber(1);
    EXPECT_EQ(records.push_back(item), errNOT_ENOUGH_MEMORY);
    // Size, capacity and elements are as before the append, so a caller that gets the error can go
    // on using the vector.
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(records.capacity(), 2u);
    EXPECT_EQ(Text(records[1].m_text), "x");

    // A reserve whose byte size does not fit in 32 bits is refused, not wrapped.
    cVector<cTmProfileTree> trees;
    const std::uint64_t allocations = root.AllocationCount();
    // 952 * 0x500000 is 4,991,221,760 bytes. Cut to 32 bits that would be 696,254,464, a block far
    // too small for the capacity it would claim.
    EXPECT_EQ(trees.reserve(0x00500000u), errNOT_ENOUGH_MEMORY);  // 952 * 0x500000 > 4 GiB
    EXPECT_EQ(trees.capacity(), 0u);
    // The size is checked before the allocator is asked, so not even a failed attempt is counted.
    EXPECT_EQ(root.AllocationCount(), allocations);
}

// The argument refers into the vector's own block, which growth replaces during the call. Reading
// it through the old address afterwards would touch freed memory.
TEST_F(RecordTest, AppendingAnElementOfTheSameVectorCopiesItFromItsNewPlace) {
    struct Case {
        std::uint32_t count;  // elements before the append; 2 and 6 fill the capacity
        std::uint32_t index;
    };
    // Capacities run 2, 6, 14, so the first three cases grow during the append: two from 2 to 6
    // and one from 6 to 14. With three elements there is still room in 6, which covers the path
    // without growth.
    const Case cases[] = {{2, 0}, {2, 1}, {6, 5}, {3, 2}};
    for (const Case& c : cases) {
        cVector<cTmRecord161800> records;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            cTmRecord161800 item;
            item.m_value16 = i;
            Set(item.m_text, ("item" + std::to_string(i)).c_str());
            ASSERT_EQ(records.push_back(item), 0u);
        }
        ASSERT_EQ(records.push_back(records[c.index]), 0u) << c.count << "," << c.index;
        ASSERT_EQ(records.size(), c.count + 1);
        EXPECT_EQ(records[c.count].m_value16, c.index);
        EXPECT_EQ(Text(records[c.count].m_text), "item" + std::to_string(c.index));
        EXPECT_EQ(Text(records[c.index].m_text), "item" + std::to_string(c.index));
    }
    cVector<std::uint32_t> values;
    ASSERT_EQ(values.push_back(41), 0u);
    ASSERT_EQ(values.push_back(42), 0u);
    ASSERT_EQ(values.push_back(values[1]), 0u);  // grows from 2 to 6
    EXPECT_EQ(values[2], 42u);
}

// Copying a record onto itself must be caught first, since emptying the target before the copy
// would also empty the source.
TEST_F(RecordTest, AssigningARecordToItselfKeepsIt) {
    cTmProfileTree tree;
    Name(tree, "Root");
    cTmProfileTree* child = tree.AddChild();
    ASSERT_NE(child, nullptr);
    Name(*child, "Child");
    cTmRecord160600 entry;
    Set(entry.m_text16, "entry");
    ASSERT_EQ(tree.m_entries.push_back(entry), 0u);
    const std::uint64_t records = root.LiveRecords();

    EXPECT_EQ(tree.Assign(*tree.object()), 0u);
    EXPECT_EQ(tree.Assign(*tree.object(), true, true), 0u);
    EXPECT_EQ(NameOf(&tree), "Root");
    ASSERT_EQ(tree.ChildCount(), 1u);
    // The same address shows that the children were left alone and not rebuilt with equal
    // contents.
    EXPECT_EQ(tree.Child(0), child);
    EXPECT_EQ(NameOf(tree.Child(0)), "Child");
    ASSERT_EQ(tree.m_entries.size(), 1u);
    EXPECT_EQ(Text(tree.m_entries[0].m_text16), "entry");
    EXPECT_EQ(root.LiveRecords(), records);
}

// Records of this type may be moved by copying their bytes: the new place takes over the text
// pointers and the old block is released without running destructors on them.
TEST_F(RecordTest, RecordsOfRootHeapMembersMoveAsTheirBytesWhenTheVectorGrows) {
    static_assert(tessel::kRelocatable<cTmRecord161800>);
    cVector<cTmRecord161800> records;
    cTmRecord161800 item;
    Set(item.m_text, "moved");
    ASSERT_EQ(records.push_back(item), 0u);
    // Remembered before the growth, to show that the very same text storage belongs to the record
    // afterwards.
    const char16_t* text = records[0].m_text.data();
    // Growth takes only the new block: the texts move with their records and are not copied.
    root.FailAllocationNumber(2);
    EXPECT_EQ(records.reserve(16), errOK);
    EXPECT_EQ(records.capacity(), 16u);
    EXPECT_EQ(records[0].m_text.data(), text);
    EXPECT_EQ(Text(records[0].m_text), "moved");
    // Switches the armed failure off. Without this the text copied by the next push_back would be
    // allocation 2 and fail.
    root.FailAllocationNumber(0);
    ASSERT_EQ(records.push_back(item), 0u);
    EXPECT_EQ(Text(records[1].m_text), "moved");
}

// This type cannot be moved as bytes, so growth copies each element into the new block. When a
// copy fails halfway, the old block has to stay in use, complete and unchanged.
TEST_F(RecordTest, FailedMoveOfRecordsKeepsTheVector) {
    static_assert(!tessel::kRelocatable<cTestPinnedRecord>);
    cVector<cTestPinnedRecord> records;
    cTestPinnedRecord item;
    Set(item.m_text, "moved");
    item.m_label = u"label";
    ASSERT_EQ(records.push_back(item), 0u);
    const cTestPinnedRecord* before = records.data();
    root.FailAllocationNumber(2);  // the new block succeeds, the copied string's storage fails
    EXPECT_EQ(records.reserve(16), errNOT_ENOUGH_MEMORY);
    EXPECT_EQ(records.data(), before);
    // 2 is the capacity from the first append; the 16 asked for must not be recorded when the move
    // fails.
    EXPECT_EQ(records.capacity(), 2u);
    EXPECT_EQ(Text(records[0].m_text), "moved");
    EXPECT_EQ(std::u16string(records[0].m_label.data(), records[0].m_label.size()), u"label");
}

TEST_F(RecordTest, VectorCopyFailureIsReported) {
    cVector<cTmRecord161800> source;
    cTmRecord161800 item;
    Set(item.m_text, "one");
    ASSERT_EQ(source.push_back(item), 0u);
    ASSERT_EQ(source.push_back(item), 0u);
    cTmRecord161900 a, b;
    ASSERT_EQ(a.m_entries.assign(source), 0u);
    // Armed after a has been filled, so the failure hits the copy into b. The error comes from the
    // nested vector and has to pass up through the record's Assign.
    root.FailAllocationNumber(1);
    EXPECT_EQ(b.Assign(a), errNOT_ENOUGH_MEMORY);
}

// An owned pointer takes on the type of the record assigned to it: the old one is released and a
// new one of the source's type takes its place.
TEST_F(RecordTest, OwnedPointerReplacesARecordOfAnotherType) {
    cSerObj owned;
    ASSERT_EQ(owned.create(0x161800), 0u);
    cTmRecord161A00 other;
    other.m_value40 = 12;
    ASSERT_EQ(owned.assign(*other.object()), 0u);
    ASSERT_EQ(owned.get()->GetSerId(), 0x161a00u);
    // The cast is unchecked and relies on the serid asserted on the line before.
    EXPECT_EQ(reinterpret_cast<cTmRecord161A00*>(owned.get())->m_value40, 12u);
    // One live record means that the replaced 161800 is gone. The record on the stack is not part
    // of this count.
    EXPECT_EQ(root.LiveRecords(), 1u);
    owned.reset();
    EXPECT_EQ(root.LiveRecords(), 0u);
    // A serid with no registered type gives an error and not an empty record.
    EXPECT_EQ(owned.create(0x12345678u), errNOT_FOUND);
}

// The inner scope makes both destructors run before the count is read. They find counts of 2 and 3
// in two different types, yet a single flag covers them all, unlike the vector reports, which have
// one per element type.
TEST_F(RecordTest, DestroyingAReferencedRecordReportsOnceForAllTypes) {
    {
        cTmSchedule schedule;
        schedule.object()->m_refs = 2;
        cTmRecord161800 item;
        item.object()->m_refs = 3;
    }
    EXPECT_EQ(TesselReports(), 1u);
}

// The handler builds the record again in place, so the 9 is replaced by 2 while the table and the
// single reference are as for a new record.
TEST_F(RecordTest, ApplyTypeHandlerRebuildsTheRecordThroughItsDescriptor) {
    cTmSchedule schedule;
    schedule.m_type = 9;
    schedule.object()->m_refs = 1;
    EXPECT_EQ(schedule.object()->ApplyTypeHandler(), 0u);
    EXPECT_EQ(schedule.m_type, 2u);
    EXPECT_EQ(schedule.RefCount(), 1u);
    EXPECT_EQ(schedule.object()->m_table, &cTmSchedule::kTable);

    // With the descriptor gone there is nothing to rebuild from. The lookup has to come before any
    // destruction, so the 9 survives the error.
    root.UnregisterDescriptor(0xe2b80200u);
    schedule.m_type = 9;
    EXPECT_EQ(schedule.object()->ApplyTypeHandler(), errNOT_FOUND);
    EXPECT_EQ(schedule.m_type, 9u);
}

class TreeTest : public RecordTest {
protected:
    // top: A (child: N as grandchild), N
    void Build(cTmProfileTree& tree) {
        Name(tree, "Root");
        // A failed ASSERT in a helper leaves only the helper, so a test that calls Build carries
        // on after it with a partly built tree.
        cTmProfileTree* a = tree.AddChild();
        ASSERT_NE(a, nullptr);
        Name(*a, "A");
        cTmProfileTree* grand = a->AddChild();
        ASSERT_NE(grand, nullptr);
        Name(*grand, "N");
        // The two nodes named N are told apart by this value: 1 for the grandchild and 2 for the
        // direct child.
        grand->m_profile.m_data.m_value60 = 1;
        cTmProfileTree* n = tree.AddChild();
        ASSERT_NE(n, nullptr);
        Name(*n, "N");
        n->m_profile.m_data.m_value60 = 2;
        cTmRecord160600 entry;
        Set(entry.m_text48, "entry");
        ASSERT_EQ(tree.m_entries.push_back(entry), 0u);
    }
};

// The second argument decides whether the tree itself is considered. The search for N passes A,
// which does not match, and takes the second direct child before looking at A's own child, so the
// value is 2 and not 1.
TEST_F(TreeTest, FindProfileTriesDirectChildrenBeforeGrandchildren) {
    cTmProfileTree tree;
    Build(tree);
    cTmProfileTree* hit = tree.FindProfile("N", 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->m_profile.m_data.m_value60, 2u);
    EXPECT_EQ(tree.FindProfile("n", 0), hit);  // the profile-name comparison ignores case
    EXPECT_EQ(tree.FindProfile("Root", 0), nullptr);
    EXPECT_EQ(tree.FindProfile("Root", 1), &tree);
    EXPECT_EQ(tree.FindProfile("", 1), &tree);
    // A null name accepts the first candidate: the first child A when the tree itself is left out,
    // or the tree itself when it is included, as the childless tree below shows.
    EXPECT_EQ(NameOf(tree.FindProfile(nullptr, 0)), "A");
    EXPECT_EQ(tree.FindProfile("missing", 1), nullptr);
    cTmProfileTree lonely;
    EXPECT_EQ(lonely.FindProfile("", 0), nullptr);
    EXPECT_EQ(lonely.FindProfile(nullptr, 1), &lonely);
}

TEST_F(TreeTest, TreeCopyIsDeep) {
    cTmProfileTree source(0x100);
    Build(source);
    cTmProfileTree target(0x200);
    // The child and the different constructor argument give the target something to lose, so
    // leftovers from before the copy would be noticed.
    ASSERT_EQ(target.AddChild() != nullptr, true);  // replaced by the copy

    ASSERT_EQ(target.Assign(source), 0u);
    EXPECT_EQ(NameOf(&target), "Root");
    ASSERT_EQ(target.ChildCount(), 2u);
    EXPECT_EQ(NameOf(target.Child(0)), "A");
    EXPECT_EQ(NameOf(target.Child(1)), "N");
    ASSERT_EQ(target.Child(0)->ChildCount(), 1u);
    EXPECT_EQ(target.Child(0)->Child(0)->m_profile.m_data.m_value60, 1u);
    EXPECT_NE(target.Child(0), source.Child(0));
    ASSERT_EQ(target.m_entries.size(), 1u);
    EXPECT_EQ(Text(target.m_entries[0].m_text48), "entry");
    // Copied from the source, like every other field.
    EXPECT_EQ(target.m_profile.m_requestFlags, 0x100u);

    // The copy stands on its own.
    Name(*source.Child(1), "changed");
    EXPECT_EQ(NameOf(target.Child(1)), "N");
    EXPECT_EQ(target.FindProfile("N", 0), target.Child(1));
}

TEST_F(TreeTest, FailedChildCopiesAreReported) {
    cTmProfileTree source;
    Build(source);
    {
        // Allocation 1 is the copied name, 2 the entry vector's block: the entries are left out,
        // the children still copied, and the failure is the result.
        cTmProfileTree target;
        root.FailAllocationNumber(2);
        // The first error is kept while the copy goes on, so the caller gets a failure together
        // with a partly filled target.
        EXPECT_EQ(target.Assign(source), errNOT_ENOUGH_MEMORY);
        EXPECT_EQ(target.m_entries.size(), 0u);
        EXPECT_EQ(target.ChildCount(), 2u);
    }
    {
        // 3 is the entry's text, 4 the child vector, 5 the first child record.
        cTmProfileTree target;
        root.FailAllocationNumber(5);
        EXPECT_EQ(target.Assign(source), errNOT_ENOUGH_MEMORY);
        // The entries were copied by then, but without its record the first child is not counted.
        EXPECT_EQ(target.ChildCount(), 0u);
    }

    // A child slot that holds no tree cannot be copied as one.
    cTmProfileTree odd;
    ASSERT_EQ(odd.m_childProfiles.m_children.emplace_back(), 0u);
    // 0x160d00 is a plain profile, the base of the tree type 0x160e00, so the slot is filled but
    // its record lacks the tree's child list and entries.
    ASSERT_EQ(odd.m_childProfiles.m_children[0].create(0x160d00), 0u);
    cTmProfileTree copy;
    EXPECT_EQ(copy.Assign(odd), errPARAMETER_INVALID);
    // The slot is still counted in the copy, so the child count alone does not tell whether the
    // copy succeeded.
    EXPECT_EQ(copy.ChildCount(), 1u);
}

TEST_F(TreeTest, ChildProfilesCopyElementByElement) {
    cTmProfileTree tree;
    Build(tree);
    cTmChildProfiles target;
    ASSERT_EQ(target.Assign(*tree.m_childProfiles.object()), 0u);
    ASSERT_EQ(target.m_children.size(), 2u);
    auto* first = RecordCast<cTmProfileTree>(target.m_children[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NameOf(first), "A");
    // The grandchild came along as well, so copying the child list alone still copies whole
    // subtrees.
    ASSERT_EQ(first->ChildCount(), 1u);

    cTmChildProfiles empty;
    // An empty source is a valid one: it removes the two children already held.
    ASSERT_EQ(target.Assign(*empty.object()), 0u);
    EXPECT_EQ(target.m_children.size(), 0u);

    // A child vector that cannot take the copy is reported, not passed over as success.
    cTmChildProfiles failing;
    root.FailAllocationNumber(1);
    EXPECT_EQ(failing.Assign(*tree.m_childProfiles.object()), errNOT_ENOUGH_MEMORY);
    EXPECT_EQ(failing.m_children.size(), 0u);
}

TEST_F(TreeTest, ClearOfTheTreeFreesChildrenAndEntries) {
    const std::uint64_t records = root.LiveRecords();
    cTmProfileTree tree;
    Build(tree);
    // Three children and grandchildren are counted. The tree is on the stack and its entry lies
    // inside the vector's block, so neither adds a live record.
    EXPECT_EQ(root.LiveRecords(), records + 3);
    tree.Clear();
    EXPECT_EQ(tree.ChildCount(), 0u);
    EXPECT_EQ(tree.m_entries.data(), nullptr);
    EXPECT_TRUE(tree.m_profile.m_base.m_name.empty());
    // The grandchild goes with its parent, so clearing the top of the tree is enough to free all
    // three.
    EXPECT_EQ(root.LiveRecords(), records);
    EXPECT_FALSE(tree.object()->m_table->AnyInTree(tree.object()));
}

// A record made by the root lives on its heap and is ended through its table, which destroys it
// and gives its memory back in one step.
TEST_F(TreeTest, ProfileRecordsMadeByTheRootHaveADeletingDestructor) {
    SO* made = nullptr;
    ASSERT_EQ(root.CreateSerObject(0x160e00, &made), 0u);
    const std::size_t blocks = root.LiveBlocks();
    made->m_table->DeletingDestroy(made);
    // A fresh tree owns no strings or vectors yet, so its own block is the one that goes.
    EXPECT_EQ(root.LiveBlocks(), blocks - 1);
    // Not every type has this entry, so code that works on any record must test it for null before
    // calling it.
    EXPECT_EQ(cTmSchedule::kTable.DeletingDestroy, nullptr);
}

}  // namespace
