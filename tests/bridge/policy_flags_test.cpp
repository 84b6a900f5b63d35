// Lock and mandatory bits of product records: positions, the leaf walker and its lookups.
#include <gtest/gtest.h>

#include "bridge/tessel/records.h"
#include "bridge/ts_zul_conversion.h"
#include "host/meta/meta_info_provider.h"
#include "host/service_locator.h"
#include "product/tessel/integrity_monitor_records.h"
#include "tessel_fixture.h"
#include "zul/exceptions.h"

// Records of this test: a settings record with plain, 16-bit, unpositioned, container, nested
// plain and nested record members; its nested record with bitmaps of its own; a record whose
// first entry is a base with positioned fields; and a wide record past 128 positions.
struct TestPair {
    std::uint32_t x;
    std::uint32_t y;
};

// Their descriptors need the code of the nested plain structure.
namespace tessel::descriptors {
template <>
struct FieldKind<TestPair> {
    // The same number is the serid of kPairDescriptor below, and it leads the walk from a field of
    // this type to the fields inside it.
    static constexpr std::uint32_t code() { return 0x7e570003u; }
    static constexpr std::uint32_t flags() { return 0; }
};
}  // namespace tessel::descriptors

// Both macros are inputs of define_records.h, so they have to be defined before it is included.
#define TS_RECORDS_FILE "tests/bridge/policy_flags_test_records.def"
#define TS_RECORDS_GROUP PolicyFlagsTest
#include "bridge/tessel/define_records.h"

namespace {

using namespace tessel;
using namespace ts_zul;
using tessel_test::TesselTest;

// The descriptor of the nested plain structure comes only from the newer framework's meta-info.
constexpr zul::FieldDescriptor kPairFields[] = {
    {zul::field_type::Int32, 0, "x", 0, 0, 4, 0, 0, nullptr, 0},
    {zul::field_type::Int32, 0, "y", 0, 4, 4, 0, 0, nullptr, 0},
    zul::kEndField,
};
constexpr zul::StructDescriptor kPairDescriptor{0x7e570003u, "TestPair", sizeof(TestPair), kPairFields, nullptr};

}  // namespace

namespace {

namespace d = tessel::descriptors;

// A record of 131 described 32-bit fields after the bitmaps.
struct WideRecord {
    // The bitmaps come first and take 48 bytes. The descriptor below hard-codes that size in its
    // offsets, so a change to the base must be carried over there.
    cPolicySettingsBase policy;
    std::uint32_t values[131];
};
constexpr std::uint32_t kWideSerId = 0x7e570005u;

// Describes WideRecord with 133 entries: the base, 131 fields and the end marker. The descriptor
// points at the array inside this same object, so a copy would still refer to the original's
// fields, and the object must stay alive while it is registered.
struct WideDescriptor {
    zul::FieldDescriptor fields[133];
    zul::StructDescriptor descriptor;
    WideDescriptor() {
        // The base entry takes no position, so values[i] ends up at position i.
        fields[0] = {0x600, 0, nullptr, zul::field_flags::BaseMarker, 0, 48, 0, 0, nullptr, 0};
        // Offsets start behind the 48-byte base and step by 4, which puts values[127] at 556. The
        // shared name does no harm because fields are looked up by address.
        for (std::uint32_t i = 0; i < 131; ++i)
            fields[i + 1] = {zul::field_type::Int32, 0, "v", 0, 48 + 4 * i, 4, 0, 0, nullptr, 0};
        fields[132] = zul::kEndField;
        descriptor = {kWideSerId, "Wide", sizeof(WideRecord), fields, nullptr};
    }
};

class PolicyFlagsTest : public TesselTest {
protected:
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    MetaInfoProviderSlot slot;
    cTestSettings settings;

    void SetUp() override {
        root.RegisterRecordType(RecordOps<cTestSettings>::Type());
        root.RegisterRecordType(RecordOps<cTestNested>::Type());
        root.RegisterRecordType(RecordOps<cTestDerived>::Type());
        root.RegisterDescriptor(&d::kDescriptor_cTestSettings);
        root.RegisterDescriptor(&d::kDescriptor_cTestNested);
        root.RegisterDescriptor(&d::kDescriptor_cTestDerived);
        root.RegisterDescriptor(&d::kDescriptor_cIntegrityMonitorPath);
        // The pair goes to the provider and not to the root, so a walk that reaches it has to take
        // the path through the service locator.
        provider->Register(&kPairDescriptor);
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        root.SetServiceLocator(locator.get());
    }

    // The contexts of one test share the slot, so a provider found by one walk is there for the
    // next.
    ProfileFieldRef Context(zul::SerializableObject* record) { return {record, 0, slot.slot()}; }
    std::vector<std::uint32_t> Leaves(std::uint32_t serid, std::uint64_t start, std::uint64_t end) {
        return GetLeafFields(Context(settings.object()), serid, start, end);
    }
    // Turns a failed lookup into 0xffffffff. The counter cannot serve as the answer by itself,
    // because it may have moved on before the search gave up.
    std::uint32_t Position(const zul::SerializableObject* record, const void* field) {
        std::uint32_t counter = 0;
        // The condition is evaluated first, so counter already holds the position when it is
        // returned.
        return GetPolicyFieldIndex(record, record->GetSerId(), field, counter, 0) ? counter : 0xffffffffu;
    }
};

TEST_F(PolicyFlagsTest, PositionsFollowTheFlattenedFieldList) {
    struct Case {
        const void* field;
        std::uint32_t position;
    };
    // Positions count fields in order and not bytes. m_hidden takes none, so it answers 4, the
    // same as m_after behind it. The pair and the nested record each take a single position, and
    // the members inside them are not found.
    const Case cases[] = {
        {&settings.m_enabled, 0}, {&settings.m_mode, 1},  {&settings.m_level, 2},  {&settings.m_level2, 3},
        {&settings.m_hidden, 4},  {&settings.m_after, 4}, {&settings.m_paths, 5},  {&settings.m_pair, 6},
        {&settings.m_nested, 7},  {&settings.m_last, 8},  {&settings.m_pair.y, 0xffffffffu},
        {&settings.m_nested.m_b, 0xffffffffu},
        // The bitmaps take no position; asked for, they answer the count before them.
        {&settings.m_policy.m_locked, 0},
    };
    for (const Case& c : cases) {
        // A failing case is identified by the byte offset of its field.
        EXPECT_EQ(Position(settings.object(), c.field), c.position)
            << (reinterpret_cast<const std::uint8_t*>(c.field) - reinterpret_cast<const std::uint8_t*>(&settings));
    }
    // A base entry first: its positioned fields come before the record's own.
    cTestDerived derived;
    EXPECT_EQ(Position(derived.object(), &derived.m_base.m_a), 0u);
    EXPECT_EQ(Position(derived.object(), &derived.m_base.m_b), 1u);
    EXPECT_EQ(Position(derived.object(), &derived.m_c), 2u);
}

TEST_F(PolicyFlagsTest, BitsAreSetClearedAndRead) {
    SetFieldLocked(settings, &settings.m_mode, true);
    SetFieldMandatory(settings, &settings.m_last, true);
    EXPECT_TRUE(IsFieldLocked(settings, &settings.m_mode));
    EXPECT_FALSE(IsFieldMandatory(settings, &settings.m_mode));
    EXPECT_TRUE(IsFieldMandatory(settings, &settings.m_last));
    // Position 1 sets 1 << 1 in the locked map, and position 8 sets 1 << 8 in the mandatory map.
    // The maps are separate, so neither call disturbs the other.
    EXPECT_EQ(settings.m_policy.m_locked, (u32x4{1u << 1, 0, 0, 0}));
    EXPECT_EQ(settings.m_policy.m_mandatory, (u32x4{1u << 8, 0, 0, 0}));

    // The unpositioned field shares the bit of the next field.
    SetFieldLocked(settings, &settings.m_hidden, true);
    EXPECT_TRUE(IsFieldLocked(settings, &settings.m_after));
    SetFieldLocked(settings, &settings.m_after, false);
    EXPECT_FALSE(IsFieldLocked(settings, &settings.m_hidden));

    // Inside a nested member: not found, nothing written.
    const u32x4 before = settings.m_policy.m_locked;
    SetFieldLocked(settings, &settings.m_pair.y, true);
    EXPECT_EQ(settings.m_policy.m_locked, before);
    EXPECT_FALSE(IsFieldLocked(settings, &settings.m_pair.y));
    SetFieldLocked(settings, &settings.m_pair, true);
    EXPECT_TRUE(IsFieldLocked(settings, &settings.m_pair));

    SetFieldMandatory(settings, &settings.m_last, false);
    EXPECT_FALSE(IsFieldMandatory(settings, &settings.m_last));
}

// Compares the combined setter with the two single ones, over ten fields and the four flag
// combinations. The single setters provide the expected bitmaps, so the two ways cannot drift
// apart unnoticed.
TEST_F(PolicyFlagsTest, BothBitsAtOnceAreTheBitsOneByOne) {
    // The list includes the field without a position and two members inside nested ones, for which
    // both ways must leave the bitmaps alone.
    const void* fields[] = {&settings.m_enabled, &settings.m_mode,  &settings.m_hidden, &settings.m_after,
                            &settings.m_paths,   &settings.m_pair,  &settings.m_pair.y, &settings.m_nested,
                            &settings.m_last,    &settings.m_nested.m_b};
    for (const void* field : fields) {
        for (const bool mandatory : {false, true}) {
            for (const bool locked : {false, true}) {
                SCOPED_TRACE(testing::Message() << (static_cast<const std::uint8_t*>(field) -
                                                    reinterpret_cast<const std::uint8_t*>(&settings))
                                                << " " << mandatory << locked);
                cTestSettings one;
                // Fields are found by their address within the record passed in, so a pointer into
                // settings would not be found in the fresh records. This carries the byte offset
                // over to another record.
                const auto at = [&](cTestSettings& r) {
                    return reinterpret_cast<std::uint8_t*>(&r) +
                           (static_cast<const std::uint8_t*>(field) - reinterpret_cast<const std::uint8_t*>(&settings));
                };
                SetFieldMandatory(one.object(), at(one), mandatory);
                SetFieldLocked(one.object(), at(one), locked);
                cTestSettings both;
                SetFieldFlags(both.object(), at(both), mandatory, locked);
                EXPECT_EQ(both.m_policy.m_mandatory, one.m_policy.m_mandatory);
                EXPECT_EQ(both.m_policy.m_locked, one.m_policy.m_locked);
                const FieldPolicyFlags read = GetFieldFlags(both.object(), at(both));
                EXPECT_EQ(read.mandatory, IsFieldMandatory(both.object(), at(both)));
                EXPECT_EQ(read.locked, IsFieldLocked(both.object(), at(both)));
            }
        }
    }
    // A record without bitmaps reads neither bit and is never written.
    cTmSchedule schedule;
    root.RegisterDescriptor(&d::kDescriptor_cTmSchedule);
    SetFieldFlags(schedule.object(), &schedule.m_mode, true, true);
    const FieldPolicyFlags read = GetFieldFlags(schedule.object(), &schedule.m_mode);
    EXPECT_FALSE(read.mandatory);
    EXPECT_FALSE(read.locked);
    EXPECT_EQ(schedule.m_mode, 0u);
}

TEST_F(PolicyFlagsTest, ANestedRecordKeepsItsOwnBitmaps) {
    // Passing the nested record itself makes the positions start afresh, so m_b is at position 1
    // there. Through the outer record the same address has no position, and its bitmaps stay zero.
    SetFieldLocked(settings.m_nested, &settings.m_nested.m_b, true);
    EXPECT_TRUE(IsFieldLocked(settings.m_nested, &settings.m_nested.m_b));
    EXPECT_EQ(settings.m_nested.m_policy.m_locked, (u32x4{1u << 1, 0, 0, 0}));
    EXPECT_EQ(settings.m_policy.m_locked, (u32x4{0, 0, 0, 0}));
    EXPECT_FALSE(IsFieldLocked(settings, &settings.m_nested.m_b));
}

TEST_F(PolicyFlagsTest, PositionsFrom128OnHaveNoBit) {
    WideDescriptor wide;
    root.RegisterDescriptor(&wide.descriptor);
    // A settings-based table that answers the wide serid, so the bitmaps are where they belong.
    WideRecord record{};
    struct Probe {
        static std::uint32_t SerId(const SO*) { return kWideSerId; }
    };
    // A copy is changed, so the other records of cTestNested keep their own serid function.
    RecordTable table = cTestNested::kTable;
    table.GetSerId = &Probe::SerId;
    record.policy.m_header.m_table = &table;

    // Four words of 32 bits cover positions 0 to 127, so 128 and 130 are the first and the last
    // without a bit.
    SetFieldLocked(record.policy.object(), &record.values[130], true);
    SetFieldMandatory(record.policy.object(), &record.values[128], true);
    EXPECT_FALSE(IsFieldLocked(record.policy.object(), &record.values[130]));
    EXPECT_FALSE(IsFieldMandatory(record.policy.object(), &record.values[128]));
    EXPECT_EQ(record.policy.m_locked, (u32x4{0, 0, 0, 0}));
    EXPECT_EQ(record.policy.m_mandatory, (u32x4{0, 0, 0, 0}));
    // 130 modulo 128 is 2, so a position that wrapped around would have shown up here.
    EXPECT_FALSE(IsFieldLocked(record.policy.object(), &record.values[2]));

    SetFieldLocked(record.policy.object(), &record.values[127], true);
    EXPECT_TRUE(IsFieldLocked(record.policy.object(), &record.values[127]));
    // Position 127 is 3 * 32 + 31, the top bit of the last word.
    EXPECT_EQ(record.policy.m_locked, (u32x4{0, 0, 0, 0x80000000u}));
    // The local table is declared after the record and so is destroyed before it. The record must
    // not still point at it when its own destructor runs.
    record.policy.m_header.m_table = &cPolicySettingsBase::kTable;
}

TEST_F(PolicyFlagsTest, RecordsWithoutBitmapsAreNeverWritten) {
    cTmSchedule schedule;
    root.RegisterDescriptor(&d::kDescriptor_cTmSchedule);
    SetFieldLocked(schedule, &schedule.m_mode, true);
    EXPECT_FALSE(IsFieldLocked(schedule, &schedule.m_mode));
    // The mode still holds its starting value, so no bit was written where a settings record would
    // keep its bitmaps.
    EXPECT_EQ(schedule.m_mode, 0u);
    EXPECT_EQ(schedule.m_type, 2u);
}

TEST_F(PolicyFlagsTest, LeafWalkWindows) {
    struct Case {
        std::uint64_t start, end;
        std::vector<std::uint32_t> leaves;
    };
    // A window is half open, and a leaf counts when it lies wholly inside: 72 to 76 gives nothing
    // because the container reaches to 88. The nested record starts at 96 and its own fields
    // follow a 48-byte base, hence 144 and 148.
    const Case cases[] = {
        {48, 52, {48}},                // one 32-bit field
        {56, 60, {56, 58}},            // two 16-bit fields
        {72, 88, {72}},                // a container member alone
        {88, 96, {88, 92}},            // the nested plain structure's leaves
        {96, 152, {96 + 48, 96 + 52}}, // the nested record: its bitmaps contribute nothing
        {72, 76, {}},                  // no whole field
        {0, 160, {48, 52, 56, 58, 60, 64, 72, 152}},  // nested ones begin after the start
    };
    for (const Case& c : cases) EXPECT_EQ(Leaves(0x7e570001u, c.start, c.end), c.leaves) << c.start << "-" << c.end;
    EXPECT_EQ(Leaves(0x600, 0, 1000), std::vector<std::uint32_t>{});
    // The base serid ends the walk before a descriptor is even asked for.
    EXPECT_EQ(root.DescriptorLookups(0x600), 0u);
    EXPECT_EQ(Leaves(kLeafWalkStopSerId, 0, 1000), std::vector<std::uint32_t>{});
}

TEST_F(PolicyFlagsTest, ExtensionFlagsDecideWhetherAStructureFieldIsALeaf) {
    // A container of structures and a nested structure, both described through an extension.
    static constexpr zul::TypeExtension kContainerExt{2, zul::field_flags::Container, 2, 8, 0, nullptr, 0};
    // Differs from the container extension in the flag alone, so the flag is what makes the walk
    // go inside.
    static constexpr zul::TypeExtension kNestedExt{2, 0, 2, 8, 0, nullptr, 0};
    static constexpr zul::FieldDescriptor kFields[] = {
        {0x7e570003u, 0, "list", zul::field_flags::Extension, 0, 0, 0, 0, &kContainerExt, 0},
        {0x7e570003u, 0, "pair", zul::field_flags::Extension, 8, 0, 0, 0, &kNestedExt, 0},
        {0x7e570003u, 0, "kind37", 37, 16, 0, 0, 0, &kContainerExt, 0},
        zul::kEndField,
    };
    static constexpr zul::StructDescriptor kOuter{0x7e570006u, "Outer", 24, kFields, nullptr};
    provider->Register(&kOuter);
    // The container and the kind-37 field are leaves (with size 0: the extension holds it); the
    // nested pair is walked into its two fields.
    EXPECT_EQ(Leaves(0x7e570006u, 0, 24), (std::vector<std::uint32_t>{0, 16}));
    // The pair starts at 8, so its fields lie at 8 and 12, and this window has room for the first.
    EXPECT_EQ(Leaves(0x7e570006u, 8, 12), (std::vector<std::uint32_t>{8}));
    // The field at 16 has size 0 and therefore ends at 16 as well, which still counts as inside a
    // window that ends there.
    EXPECT_EQ(Leaves(0x7e570006u, 8, 16), (std::vector<std::uint32_t>{8, 12, 16}));
}

TEST_F(PolicyFlagsTest, ApplyingToANestedMemberReachesOnlyTheMembersPosition) {
    const auto leaves = Leaves(0x7e570001u, 88, 96);
    ASSERT_EQ(leaves.size(), 2u);
    auto* base = reinterpret_cast<std::uint8_t*>(&settings);
    // The leaves are 88 and 92. The first shares its address with the pair and so resolves to
    // position 6, while the second lies inside the pair, has no position and is ignored.
    for (const std::uint32_t o : leaves) SetFieldLocked(settings, base + o, true);
    EXPECT_EQ(settings.m_policy.m_locked, (u32x4{1u << 6, 0, 0, 0}));
}

TEST_F(PolicyFlagsTest, TheProviderIsAskedOnceAndOnlyWhenTheRootLacksTheDescriptor) {
    EXPECT_EQ(Leaves(0x7e570002u, 48, 52).size(), 1u);
    EXPECT_EQ(slot.get(), nullptr);  // the root knew everything needed
    // Every nested structure is walked, inside the window or not: the pair needs the provider.
    EXPECT_EQ(Leaves(0x7e570001u, 48, 52).size(), 1u);
    ASSERT_NE(slot.get(), nullptr);
    // A second walk that needs the pair goes back to the provider but not to the locator. That
    // makes two finds and one service lookup, because the slot keeps the provider.
    EXPECT_EQ(Leaves(0x7e570003u, 0, 8).size(), 2u);
    EXPECT_EQ(locator->LookupCount(zul::IMetaInfoProvider::kIid), 1u);
    EXPECT_EQ(provider->TotalFindCount(), 2u);
}

TEST_F(PolicyFlagsTest, FlatWalkTakesEveryFieldRecord) {
    const auto leaves = GetFlatLeafFields(Context(settings.object()), 0x7e570001u, 0, 160);
    // Nothing is entered here: the base entry appears at 0, and the pair at 88 and the nested
    // record at 96 stand as single entries. The leaf walk leaves out the base and replaces nested
    // members with their fields.
    EXPECT_EQ(leaves, (std::vector<std::uint32_t>{0, 48, 52, 56, 58, 60, 64, 72, 88, 96, 152}));
}

TEST_F(PolicyFlagsTest, MissingProviderFailsWithTheLocatorsResultAndReportsOnce) {
    locator->Unregister(zul::IMetaInfoProvider::kIid);
    // The second round must throw just like the first, but without another report.
    for (int i = 0; i < 2; ++i) {
        try {
            // The pair is used because the root cannot describe it, which forces the search for a
            // provider.
            Leaves(0x7e570003u, 0, 8);
            ADD_FAILURE() << "no exception";
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetLine(), 529);
            EXPECT_STREQ(e.GetFile(), "include/components/compatibility_layer/ts_zul_conversion");
            EXPECT_EQ(e.GetResult(), host::ServiceLocator::kMissingServiceResult);
        }
    }
    EXPECT_EQ(reports.Count(), 1u);
    // A failed search leaves the slot empty, so no unusable provider is kept for later calls.
    EXPECT_EQ(slot.get(), nullptr);
}

TEST_F(PolicyFlagsTest, UnknownSeridFailsWithTheProvidersResultAndItsMessage) {
    for (int i = 0; i < 2; ++i) {
        try {
            GetFlatLeafFields(Context(settings.object()), 0x7e57deadu, 0, 8);
            ADD_FAILURE() << "no exception";
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetLine(), 531);
            EXPECT_EQ(e.GetResult(), host::MetaInfoProvider::kUnknownSerid);
            const std::u16string message(e.GetMessage().data(), e.GetMessage().size());
            EXPECT_EQ(message, u"failed to find serializable descriptor for ser_id: 0x7e57dead");
        }
    }
    EXPECT_EQ(reports.Count(), 1u);
    // The position lookup raises nothing for the same serid.
    std::uint32_t counter = 0;
    // Here an unknown serid is an ordinary false, so the flag readers and setters need no
    // exception handling for it.
    EXPECT_FALSE(GetPolicyFieldIndex(settings.object(), 0x7e57deadu, &settings.m_mode, counter, 0));
}

// Adds nothing to the fixture; the tests below get a suite name of their own with the same setup.
class ProfileFieldPolicyFlagsTest : public PolicyFlagsTest {};

TEST_F(ProfileFieldPolicyFlagsTest, BothBitsOfTheFieldInTheWindow) {
    cTmProfileData data;
    // The bits filled in beforehand belong to other positions and must come through the calls
    // unchanged.
    data.m_policy.m_locked = {0xffff0000u, 0, 0, 0};
    data.m_policy.m_mandatory = {0x0000ff00u, 0, 0, 0};
    const ProfileFieldRef enabled{data.object(), 52, slot.slot()};  // position 1

    SetProfileFieldPolicyFlags(enabled, true, false);
    // Position 1 adds 1 << 1 to 0xff00, giving 0xff02.
    EXPECT_EQ(data.m_policy.m_mandatory[0], 0x0000ff02u);
    EXPECT_EQ(data.m_policy.m_locked[0], 0xffff0000u);
    // Both bits are written on each call: this one clears the mandatory bit set before and sets
    // the locked one.
    SetProfileFieldPolicyFlags(enabled, false, true);
    EXPECT_EQ(data.m_policy.m_mandatory[0], 0x0000ff00u);
    EXPECT_EQ(data.m_policy.m_locked[0], 0xffff0002u);

    const ProfileFieldRef value64{data.object(), 64, slot.slot()};  // position 4
    SetProfileFieldPolicyFlags(value64, true, true);
    EXPECT_EQ(data.m_policy.m_mandatory[0], 0x0000ff10u);
    // Position 4 adds 0x10 to the 0x02 left by the call for position 1, hence 0x12 at the low end.
    EXPECT_EQ(data.m_policy.m_locked[0], 0xffff0012u);

    // The settings pointer is wider than the window: no bit changes.
    const ProfileFieldRef pointer{data.object(), 72, slot.slot()};
    SetProfileFieldPolicyFlags(pointer, true, true);
    EXPECT_EQ(data.m_policy.m_mandatory[0], 0x0000ff10u);
    EXPECT_EQ(data.m_policy.m_locked[0], 0xffff0012u);
    EXPECT_EQ(slot.get(), nullptr);  // the root describes 0x160a00
}

TEST_F(ProfileFieldPolicyFlagsTest, NoDescriptorMeansNoBitWritten) {
    // The provider was given just the pair, so without the root's entry no one can describe this
    // record.
    root.UnregisterDescriptor(0x160a00);
    cTmProfileData data;
    const ProfileFieldRef enabled{data.object(), 52, slot.slot()};
    EXPECT_THROW(SetProfileFieldPolicyFlags(enabled, true, true), zul::CheckResultFailedException);
    // The exception comes before the first write, so the bitmaps are not left half updated.
    EXPECT_EQ(data.m_policy.m_mandatory, (u32x4{0, 0, 0, 0}));
}

}  // namespace
