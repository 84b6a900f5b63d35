// Each statistics kind both ways over a filled record: every field at its byte offset on both
// sides, the members in between left alone.
#include <gtest/gtest.h>

#include <vector>

#include "manager/statistics/statistics_registry.h"
#include "platform/process_heap.h"
#include "statistics_fixture.h"

namespace statistics_test {
namespace {

namespace psc = pex_settings_compatibility;
namespace st = pex_settings_compatibility::statistics;
namespace lserid = statistics_layer::serid;

// A value copied from the record at `record` to the layer at `layer`.
struct Copied {
    // Byte offsets from the start of each object. The two sides rarely match because a record's
    // fields start at 32 and a layer's after its 24-byte header: {40, 32, 8} moves eight bytes
    // from record offset 40 to layer offset 32.
    std::size_t record;
    std::size_t layer;
    std::size_t width;  // 1, 4 or 8
};

// One row drives both directions: the forward test reads `fields` from record to layer, and the
// reverse test reads the same triples backwards, so an offset is stated just once.
struct PlainKind {
    const char* name;
    std::uint32_t typeId;
    std::uint32_t serid;
    std::size_t layerSize;
    // Both tests overwrite the bytes from 32 up to this offset, so it must stop before the first
    // member that owns memory. The updater row ends at 56 because a live string object starts
    // there; in oas the text starts at 128.
    std::size_t plainEnd;  // the record holds only plain values from 32 to here
    std::vector<Copied> fields;
};

// Derives the test value from the offset, so a field read from the wrong place shows up as a wrong
// value. Offset 32 at width 4 gives 0xa0000000 + 0x20 * 0x101 = 0xa0002020; at width 8 the same
// word fills both halves, so a copy cut to 32 bits is noticed. A one-byte marker lies between 1
// and 128. No marker is zero, so an uncopied field cannot pass as a copied one.
std::uint64_t Marker(std::size_t offset, std::size_t width) {
    const std::uint64_t v = 0xa0000000u + offset * 0x101u;
    return width == 8 ? (v << 32) | v : width == 4 ? v : (offset & 0x7f) + 1;
}

// Turns a width known only at run time into a typed write. The fixture is a template parameter, so
// its member templates need the `template` keyword, and they must stay public because this is a
// free function. A width other than 1, 4 or 8 writes nothing.
template <class Fixture>
void PutValue(void* base, std::size_t offset, std::size_t width, std::uint64_t value) {
    if (width == 8) Fixture::template Put<std::uint64_t>(base, offset, value);
    if (width == 4) Fixture::template Put<std::uint32_t>(base, offset, static_cast<std::uint32_t>(value));
    if (width == 1) Fixture::template Put<std::uint8_t>(base, offset, static_cast<std::uint8_t>(value));
}
// Counterpart of PutValue; the result is widened to 64 bits so that it compares directly with
// Marker. Any width other than 8 or 4 is read as a single byte.
template <class Fixture>
std::uint64_t GetValue(const void* base, std::size_t offset, std::size_t width) {
    if (width == 8) return Fixture::template Get<std::uint64_t>(base, offset);
    if (width == 4) return Fixture::template Get<std::uint32_t>(base, offset);
    return Fixture::template Get<std::uint8_t>(base, offset);
}

// Kinds whose numbers are copied unchanged. Kinds with nested entries, optional values or mapped
// states have tests of their own below.
const std::vector<PlainKind>& PlainKinds() {
    // Each triple is record offset, layer offset, width. A record range that no triple names still
    // matters: it is filled with 0xee, and the tests check that it neither reaches the layer's
    // numbers nor gets changed on the way back.
    static const std::vector<PlainKind> kinds = {
        {"ods",
         0xbf7e6000u,
         0x86c95488u,
         104,
         128,
         {{32, 24, 4}, {36, 28, 4}, {40, 32, 4}, {56, 36, 4}, {64, 40, 4}, {92, 44, 4}, {108, 48, 4}}},
        {"oas",
         0xbf7f6000u,
         0x147c8527u,
         104,
         128,
         {{32, 24, 4}, {36, 28, 4}, {40, 32, 4}, {56, 36, 4}, {64, 40, 4}, {92, 44, 4}, {108, 48, 4}}},
        {"inventory",
         0x145a59a6u,
         0x880e0c8du,
         104,
         128,
         {{32, 24, 4}, {36, 28, 4}, {40, 32, 4}, {56, 36, 4}, {64, 40, 4}, {92, 44, 4}, {108, 48, 4}}},
        {"updater", 0xcf2623a5u, 0x4907b9c4u, 128, 56, {{44, 24, 4}, {48, 28, 4}}},
        {"integrity_check", 0xb8541968u, 0x582e90bcu, 32, 40, {{32, 24, 4}, {36, 28, 4}}},
        {"xdr_response_task_type_delete_file", 0xac587bcau, 0x8137b2aau, 32, 40, {{32, 24, 4}}},
        {"log_inspector", 0xdd9e9776u, 0x33f2043fu, 40, 48, {{32, 24, 4}, {40, 32, 8}}},
        {"DeviceControl", 0x0bb46000u, 0xd0cbe5ccu, 40, 72, {{32, 24, 4}, {36, 28, 4}, {40, 32, 4}, {56, 36, 4}}},
        {"EntAppControlActive", 0xc3b5077fu, 0x0940b11bu, 40, 96, {{32, 24, 4}, {48, 28, 4}, {64, 32, 4}, {80, 36, 4}}},
    };
    return kinds;
}

// Names the suite. GoogleTest builds a new fixture object for each test, so the root, the locator,
// the allocator and the recorded reports start afresh every time.
class StatisticsKinds : public StatisticsTest {};

TEST_F(StatisticsKinds, TheRegistriesHoldEveryKindOnceInKeyOrder) {
    const auto rows = psc::statistics::TesselToLayerStatisticsRegistry();
    // Sixteen is the nine plain kinds, the six kinds with tests of their own below, and Firewall,
    // which is looked up only here. A new kind changes this number.
    ASSERT_EQ(rows.size(), 16u);
    // The comparison is strict between neighbours, so it proves the ascending order and the
    // absence of duplicate keys at once.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].typeId, rows[i].typeId);
    // The lookup result is dereferenced without a check, so these three ids must have rows.
    EXPECT_STREQ(psc::statistics::FindTesselToLayer(0x0bb46000u)->taskType, "DeviceControl");
    EXPECT_STREQ(psc::statistics::FindTesselToLayer(0x71f51969u)->taskType, "xdr_response_task_type_quarantine_file");
    EXPECT_STREQ(psc::statistics::FindTesselToLayer(0xbf8d1600u)->taskType, "Firewall");
    // The id of the common base has no row: only concrete kinds can be converted.
    EXPECT_EQ(psc::statistics::FindTesselToLayer(cTaskStatistics::kSerId), nullptr);

    std::vector<std::uint32_t> reverse;
    for (const auto& row : psc::statistics::LayerToTesselStatisticsRegistry()) reverse.push_back(row.serid);
    // Comparing the whole list fixes both membership and order. Six of these ids belong to plain
    // kinds; ods, inventory and the delete-file kind are converted in the forward direction only.
    EXPECT_EQ(reverse, (std::vector<std::uint32_t>{0x0940b11bu, 0x147c8527u, 0x33f2043fu, 0x343cb34du, 0x4907b9c4u,
                                                   0x582e90bcu, 0xd0cbe5ccu, 0xebc65390u}));
    // This is the ods layer structure, which has a forward row but no reverse one, so the lookup
    // gives null. The reverse test relies on that null to skip such kinds.
    EXPECT_EQ(psc::statistics::FindLayerToTessel(0x86c95488u), nullptr);
}

TEST_F(StatisticsKinds, EveryPlainKindCopiesItsFieldsAtTheirOffsetsToTheLayer) {
    for (const PlainKind& kind : PlainKinds()) {
        SCOPED_TRACE(kind.name);
        cSerObj holder;
        cTaskStatistics& record = Make(holder, kind.typeId);
        // The fill has to come before the markers, or it would erase them. If the conversion
        // copied a member that the table does not list, 0xee bytes would turn up in the layer
        // where the last loop expects zero.
        Fill(&record, 32, kind.plainEnd, 0xee);
        PutHeader(&record);
        for (const Copied& f : kind.fields)
            PutValue<StatisticsTest>(&record, f.record, f.width, Marker(f.record, f.width));

        const zul::anydescrptr_t layer = psc::statistics::Convert(locator.get(), record);
        // The checks that follow read through the pointer, so an empty result must end the test
        // here.
        ASSERT_FALSE(layer.empty());
        EXPECT_EQ(layer.GetSerId(), kind.serid);
        EXPECT_EQ(layer.descriptor()->size, kind.layerSize);
        // The structure has to come from the allocator registered in the locator, because the
        // result keeps that allocator with it.
        EXPECT_EQ(layer.allocator(), allocator.get());
        ExpectLayerHeader(layer.get());
        // One flag per byte of the layer structure. The first 24 are marked at once because
        // ExpectLayerHeader has already checked them.
        std::vector<bool> written(kind.layerSize, false);
        for (std::size_t i = 0; i < 24; ++i) written[i] = true;
        for (const Copied& f : kind.fields) {
            EXPECT_EQ(GetValue<StatisticsTest>(layer.get(), f.layer, f.width), Marker(f.record, f.width))
                << "layer offset " << f.layer;
            for (std::size_t i = 0; i < f.width; ++i) written[f.layer + i] = true;
        }
        // Every other number of the layer structure stays zero.
        for (const zul::FieldDescriptor* f = layer.descriptor()->fields; !f->IsEnd(); ++f) {
            // Strings and containers are left out, since their bytes are not plain numbers that
            // must be zero. Testing the flag of the first byte is enough, because a copied field
            // is marked over its full width.
            const bool number = f->type == zul::field_type::UInt8 || f->type == zul::field_type::Int32 ||
                                f->type == zul::field_type::Int64;
            if (!number || f->flags != 0 || written[f->offset]) continue;
            EXPECT_EQ(GetValue<StatisticsTest>(layer.get(), f->offset, f->size), 0u) << "layer field " << f->name;
        }
    }
}

TEST_F(StatisticsKinds, EveryReverseRowWritesItsFieldsAndLeavesTheOthers) {
    for (const PlainKind& kind : PlainKinds()) {
        // Kinds without a reverse row are passed over; the registry test above pins which ids have
        // one.
        if (!psc::statistics::FindLayerToTessel(kind.serid)) continue;
        SCOPED_TRACE(kind.name);
        zul::anydescrptr_t layer = MakeLayer(kind.serid);
        PutLayerHeader(layer.get());
        // Here the markers come from the layer offset, not the record offset. For DeviceControl,
        // {56, 36, 4} puts 0xa0002424 at layer offset 36 and expects that value at record offset
        // 56.
        for (const Copied& f : kind.fields)
            PutValue<StatisticsTest>(layer.get(), f.layer, f.width, Marker(f.layer, f.width));
        cSerObj holder;
        cTaskStatistics& record = Make(holder, kind.typeId);
        // Gives the target a known pattern, so a byte that the conversion leaves alone can be told
        // from one that it wrote, even if it wrote zero.
        Fill(&record, 32, kind.plainEnd, 0xee);

        psc::statistics::Convert(locator.get(), layer, record);
        ExpectRecordHeader(&record);
        std::vector<bool> written(kind.plainEnd, false);
        for (const Copied& f : kind.fields) {
            EXPECT_EQ(GetValue<StatisticsTest>(&record, f.record, f.width), Marker(f.layer, f.width))
                << "record offset " << f.record;
            for (std::size_t i = 0; i < f.width; ++i) written[f.record + i] = true;
        }
        // The 64-bit companions of the counters are cleared; everything else is left as it was.
        std::vector<std::size_t> cleared;
        // Each cleared offset is that of a copied counter plus 8: the counters at 40 and 56 have
        // companions at 48 and 64.
        if (kind.typeId == 0x0bb46000u) cleared = {48, 64};
        // The counters sit at 32, 48, 64 and 80, so the last companion covers 88 to 95 and ends
        // exactly at this kind's plainEnd of 96.
        if (kind.typeId == 0xc3b5077fu) cleared = {40, 56, 72, 88};
        for (std::size_t offset : cleared) {
            EXPECT_EQ(Get<std::uint64_t>(&record, offset), 0u) << "record offset " << offset;
            for (std::size_t i = 0; i < 8; ++i) written[offset + i] = true;
        }
        // Starts at 32 because ExpectRecordHeader covers the bytes before it. Gaps count too: in
        // log_inspector, bytes 36 to 39 lie between a 4-byte and an 8-byte field and must still
        // hold 0xee.
        for (std::size_t i = 32; i < kind.plainEnd; ++i)
            if (!written[i]) EXPECT_EQ(Get<std::uint8_t>(&record, i), 0xeeu) << "record byte " << i;
    }
}

// The scan text changes its string type on the way, from cStringObj at record offset 128 to
// string16_t at layer offset 56. The updater's two strings are string16_t on both sides and only
// move, from 56 to 32 and from 104 to 80.
TEST_F(StatisticsKinds, ScanTextsTravelBothWaysAndUpdaterStringsToo) {
    cSerObj holder;
    auto& oas = reinterpret_cast<cOasStatistics&>(Make(holder, 0xbf7f6000u));
    SetText(At<cStringObj>(&oas, 128), u"C:\\scanned\\objects");
    // Only the header member is passed, yet the text at 128 has to arrive: the reference stands
    // for the whole record, so it must refer to a header inside a complete record of its type.
    const zul::anydescrptr_t layer = psc::statistics::Convert(locator.get(), oas.m_header);
    EXPECT_EQ(Text(At<zul::string16_t>(layer.get(), 56)), u"C:\\scanned\\objects");

    // A fresh structure with a different text, so the check below cannot be met by the text the
    // record already holds.
    zul::anydescrptr_t back = MakeLayer(0x147c8527u);
    At<zul::string16_t>(back.get(), 56) = zul::string16_t(u"D:\\next");
    psc::statistics::Convert(locator.get(), back, oas.m_header);
    EXPECT_EQ(Utf8(At<cStringObj>(&oas, 128)), "D:\\next");

    cSerObj updaterHolder;
    cTaskStatistics& updater = Make(updaterHolder, 0xcf2623a5u);
    // Assigns to a string object that creating the record has already constructed; raw bytes must
    // not be written over it.
    At<zul::string16_t>(&updater, 56) = zul::string16_t(u"source server");
    At<zul::string16_t>(&updater, 104) = zul::string16_t(u"last error text that is long");
    const zul::anydescrptr_t updaterLayer = psc::statistics::Convert(locator.get(), updater);
    EXPECT_EQ(Text(At<zul::string16_t>(updaterLayer.get(), 32)), u"source server");
    EXPECT_EQ(Text(At<zul::string16_t>(updaterLayer.get(), 80)), u"last error text that is long");

    zul::anydescrptr_t updaterBack = MakeLayer(0x4907b9c4u);
    At<zul::string16_t>(updaterBack.get(), 32) = zul::string16_t(u"A");
    At<zul::string16_t>(updaterBack.get(), 80) = zul::string16_t(u"B");
    psc::statistics::Convert(locator.get(), updaterBack, updater);
    EXPECT_EQ(Text(At<zul::string16_t>(&updater, 56)), u"A");
    EXPECT_EQ(Text(At<zul::string16_t>(&updater, 104)), u"B");
}

// Requires all or nothing when the text cannot be stored: the numbers and the header may be
// written only once the allocation for the text has succeeded.
TEST_F(StatisticsKinds, AScanTextThatCannotBeStoredLeavesTheRecordAsItWas) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xbf7f6000u);
    SetText(At<cStringObj>(&record, 128), u"old");
    zul::anydescrptr_t layer = MakeLayer(0x147c8527u);
    PutLayerHeader(layer.get());
    // Layer offset 24 maps to record offset 32. With the header values, this gives the conversion
    // something to write, so the zeros expected below show that nothing was written before the
    // throw.
    Put<std::uint32_t>(layer.get(), 24, 5);
    At<zul::string16_t>(layer.get(), 56) = zul::string16_t(u"a new text");
    // Fails the allocations of the root, which backs the record's own strings, and not those of
    // the host allocator that made the layer structure.
    root.FailAllAllocations(true);
    EXPECT_THROW(st::Convert(locator.get(), layer, record), std::bad_alloc);
    // Allocations must work again before the record is read and destroyed.
    root.FailAllAllocations(false);
    EXPECT_EQ(Get<std::uint32_t>(&record, 16), 0u);
    EXPECT_EQ(Get<std::uint32_t>(&record, 32), 0u);
    EXPECT_EQ(Utf8(At<cStringObj>(&record, 128)), "old");
}

// The flag at record offset 48 governs the value at 40; in the layer they are at 28 and 32. The
// number at record offset 32 is copied whatever the flag says.
TEST_F(StatisticsKinds, TheOptionalIdsValueIsCopiedOnlyWhenPresent) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xafaa85a7u);
    Put<std::uint32_t>(&record, 32, 7);
    Put<std::uint64_t>(&record, 40, 0x1122334455667788ull);
    // The value stays set while its flag is clear, so a conversion that ignored the flag would be
    // caught by the zero expected at layer offset 32.
    Put<std::uint8_t>(&record, 48, 0);
    const zul::anydescrptr_t absent = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(absent.GetSerId(), 0x343cb34du);
    EXPECT_EQ(Get<std::uint32_t>(absent.get(), 24), 7u);
    EXPECT_EQ(Get<std::uint8_t>(absent.get(), 28), 0u);
    EXPECT_EQ(Get<std::uint64_t>(absent.get(), 32), 0u);

    // Only the flag changes between the two conversions, so the difference in the results comes
    // from it alone.
    Put<std::uint8_t>(&record, 48, 1);
    const zul::anydescrptr_t present = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(Get<std::uint8_t>(present.get(), 28), 1u);
    EXPECT_EQ(Get<std::uint64_t>(present.get(), 32), 0x1122334455667788ull);

    // Written back with the flag clear: the record's optional value and flag stay.
    cSerObj targetHolder;
    cTaskStatistics& target = Make(targetHolder, 0xafaa85a7u);
    Put<std::uint64_t>(&target, 40, 0xabcdull);
    Put<std::uint8_t>(&target, 48, 0);
    zul::anydescrptr_t clear = MakeLayer(0x343cb34du);
    Put<std::uint32_t>(clear.get(), 24, 9);
    // The flag at layer offset 28 keeps its default of zero, so 0x55 must not replace 0xabcd in
    // the target.
    Put<std::uint64_t>(clear.get(), 32, 0x55ull);
    psc::statistics::Convert(locator.get(), clear, target);
    EXPECT_EQ(Get<std::uint32_t>(&target, 32), 9u);
    EXPECT_EQ(Get<std::uint64_t>(&target, 40), 0xabcdull);
    EXPECT_EQ(Get<std::uint8_t>(&target, 48), 0u);

    // With the flag set, the same structure now writes both the value and the flag.
    Put<std::uint8_t>(clear.get(), 28, 1);
    psc::statistics::Convert(locator.get(), clear, target);
    EXPECT_EQ(Get<std::uint64_t>(&target, 40), 0x55ull);
    EXPECT_EQ(Get<std::uint8_t>(&target, 48), 1u);
}

// The record does get header values, so the 24 zero bytes checked below show that this kind leaves
// the header out and does not merely copy zeros.
TEST_F(StatisticsKinds, ModifyInstallationCarriesOnlyItsTextAfterAZeroHeader) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xc7752e57u);
    PutHeader(&record);
    SetText(At<cStringObj>(&record, 32), u"feature set changed");
    const zul::anydescrptr_t layer = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(layer.GetSerId(), 0x6341e174u);
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(Get<std::uint8_t>(layer.get(), i), 0u) << i;
    EXPECT_EQ(Text(At<zul::string16_t>(layer.get(), 24)), u"feature set changed");
}

TEST_F(StatisticsKinds, RunProgramCopiesItsValuesAndBase64EncodesItsOutputs) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0x321922b3u);
    PutHeader(&record);
    // A value with its top bit set must pass through with the same 32 bits.
    Put<std::uint32_t>(&record, 32, 0xc0000005u);
    At<zul::string8_t>(&record, 40) = zul::string8_t("C:\\tools\\run.exe");
    At<zul::string8_t>(&record, 88) = zul::string8_t("--quiet --all");
    // Two adjacent bytes with different values, so swapping them would be noticed.
    Put<std::uint8_t>(&record, 136, 1);
    Put<std::uint8_t>(&record, 137, 2);
    At<zul::blob_t>(&record, 144) = zul::blob_t(std::vector<std::uint8_t>{'a', 'b', 'c'});
    At<zul::blob_t>(&record, 176) = zul::blob_t(std::vector<std::uint8_t>{0xff, 0x00, 0x10, 0x20});

    const zul::anydescrptr_t layer = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(layer.GetSerId(), 0x16a52ca1u);
    EXPECT_EQ(layer.descriptor()->size, 232u);
    ExpectLayerHeader(layer.get());
    EXPECT_EQ(Get<std::uint32_t>(layer.get(), 24), 0xc0000005u);
    EXPECT_EQ(Text(At<zul::string8_t>(layer.get(), 32)), "C:\\tools\\run.exe");
    EXPECT_EQ(Text(At<zul::string8_t>(layer.get(), 80)), "--quiet --all");
    EXPECT_EQ(Get<std::uint8_t>(layer.get(), 128), 1u);
    EXPECT_EQ(Get<std::uint8_t>(layer.get(), 129), 2u);
    // Three bytes fill one Base64 group exactly: 61 62 63 becomes "YWJj" with no padding.
    EXPECT_EQ(Text(At<zul::string8_t>(layer.get(), 136)), "YWJj");
    // Four bytes need a second group: ff 00 10 gives "/wAQ", and the lone 20 gives "IA" plus two
    // padding signs. The slash also fixes the standard alphabet, as the URL variant would use an
    // underscore.
    EXPECT_EQ(Text(At<zul::string8_t>(layer.get(), 184)), "/wAQIA==");

    // Empty output must become an empty text, not padding or an error.
    At<zul::blob_t>(&record, 144) = zul::blob_t();
    const zul::anydescrptr_t empty = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(Text(At<zul::string8_t>(empty.get(), 136)), "");
}

// An entry holds a 16-byte digest at 48 with its flag at 64, and a 32-byte digest at 65 with its
// flag at 97. The layer has no flags: an absent digest becomes an empty blob.
TEST_F(StatisticsKinds, QuarantineEntriesKeepOnlyTheDigestsThatArePresent) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0x71f51969u);
    PutHeader(&record);
    auto& files = At<zul::types::vector_t<product_statistics::QuarantineFileStatisticsEntry>>(&record, 32);
    for (int i = 0; i < 3; ++i) {
        product_statistics::QuarantineFileStatisticsEntry entry;
        entry.text0 = zul::string8_t(i == 0 ? "first" : i == 1 ? "second" : "third");
        std::uint8_t* raw = reinterpret_cast<std::uint8_t*>(&entry);
        // The digest bytes are written even where the flag is cleared, so an empty blob in the
        // result can only come from the flag.
        for (int b = 0; b < 16; ++b) raw[48 + b] = static_cast<std::uint8_t>(0x10 + b);
        // The second entry lacks the short digest and the third lacks the long one, while the
        // first has both; this shows that the two flags are independent.
        raw[64] = i == 1 ? 0 : 1;
        for (int b = 0; b < 32; ++b) raw[65 + b] = static_cast<std::uint8_t>(0x40 + b);
        raw[97] = i == 2 ? 0 : 1;
        Put<std::uint64_t>(raw, 104, 0x1000ull + i);
        Put<std::uint32_t>(raw, 112, 0x20u + i);
        files.push_back(entry);
    }

    const zul::anydescrptr_t layer = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(layer.GetSerId(), 0x92a500cbu);
    EXPECT_EQ(layer.descriptor()->size, 56u);
    ExpectLayerHeader(layer.get());
    const auto& entries = At<zul::types::vector_t<statistics_layer::QuarantineFileEntry>>(layer.get(), 24);
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const void* entry = &entries[i];
        EXPECT_EQ(Text(At<zul::string8_t>(entry, 0)), i == 0 ? "first" : i == 1 ? "second" : "third");
        const auto& md5 = At<zul::blob_t>(entry, 48);
        const auto& sha = At<zul::blob_t>(entry, 80);
        EXPECT_EQ(md5.size(), i == 1 ? 0u : 16u);
        EXPECT_EQ(sha.size(), i == 2 ? 0u : 32u);
        // Runs over the size of the blob, so an absent digest is not compared at all; the size
        // checks above cover that case.
        for (std::size_t b = 0; b < md5.size(); ++b) EXPECT_EQ(md5.data()[b], 0x10 + b);
        for (std::size_t b = 0; b < sha.size(); ++b) EXPECT_EQ(sha.data()[b], 0x40 + b);
        EXPECT_EQ(Get<std::uint64_t>(entry, 112), 0x1000u + i);
        EXPECT_EQ(Get<std::uint32_t>(entry, 120), 0x20u + i);
    }
}

// Disks of kind 1 go to the vector at layer offset 32 and those of kinds 0 and 2 to the one at
// offset 0, each in its original order. This layer has no header, so its first vector starts at
// offset 0.
TEST_F(StatisticsKinds, DiskEncryptionSortsDisksByKindAndMapsTheirStates) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0x9fff6000u);
    auto& disks = At<cVector<cFdeDiskStatisticsEntry>>(&record, 32);
    struct Disk {
        // The member types matter: Put takes its width from them, so each number writes four bytes
        // and the flag one.
        const char16_t* name;
        std::uint32_t kind48, status56, state60;
        std::uint8_t flag64;
    };
    for (const Disk& d : {Disk{u"disk 0", 0, 3, 0, 1}, Disk{u"disk 1", 1, 6, 1, 0}, Disk{u"disk 2", 2, 9, 5, 7}}) {
        ASSERT_EQ(disks.emplace_back(), 0u);
        // Looked up again after each append, because growth may move the elements.
        void* entry = &disks[disks.size() - 1];
        SetText(At<cStringObj>(entry, 16), d.name);
        SetText(At<cStringObj>(entry, 32), u"volume");
        Put(entry, 48, d.kind48);
        Put(entry, 56, d.status56);
        Put(entry, 60, d.state60);
        Put(entry, 64, d.flag64);
    }
    auto& devices = At<cVector<cFdeDeviceStatisticsEntry>>(&record, 48);
    // The lengths 3, 1 and 0 test the cut to two characters: "ABC" becomes "AB", while "X" and the
    // empty text stay as they are.
    for (const char16_t* code : {u"ABC", u"X", u""}) {
        ASSERT_EQ(devices.emplace_back(), 0u);
        void* entry = &devices[devices.size() - 1];
        SetText(At<cStringObj>(entry, 16), code);
        SetText(At<cStringObj>(entry, 32), u"device text");
        SetText(At<cStringObj>(entry, 48), u"device name");
        // The vector has already grown, so the three devices get 0, 1 and 4. The last is the value
        // that the mapping does not know.
        Put<std::uint32_t>(entry, 64, devices.size() == 3 ? 4u : static_cast<std::uint32_t>(devices.size() - 1));
        Put<std::uint8_t>(entry, 68, 0x5a);
    }

    const zul::anydescrptr_t layer = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(layer.GetSerId(), 0x6e8e07dau);
    EXPECT_EQ(layer.descriptor()->size, 96u);
    const auto& other = At<zul::types::vector_t<statistics_layer::FdeDiskEntry>>(layer.get(), 0);
    const auto& ones = At<zul::types::vector_t<statistics_layer::FdeDiskEntry>>(layer.get(), 32);
    ASSERT_EQ(other.size(), 2u);
    ASSERT_EQ(ones.size(), 1u);
    EXPECT_EQ(Text(At<zul::string16_t>(&other[0], 0)), u"disk 0");
    EXPECT_EQ(Text(At<zul::string16_t>(&other[1], 0)), u"disk 2");
    EXPECT_EQ(Text(At<zul::string16_t>(&ones[0], 0)), u"disk 1");
    EXPECT_EQ(Text(At<zul::string16_t>(&ones[0], 48)), u"volume");
    // State 0 -> 1, 1 -> 2, others 0; status 3 -> 1, 6 -> 4, others 0; the flag byte is copied.
    EXPECT_EQ(Get<std::uint32_t>(&other[0], 96), 1u);
    EXPECT_EQ(Get<std::uint32_t>(&ones[0], 96), 2u);
    EXPECT_EQ(Get<std::uint32_t>(&other[1], 96), 0u);
    EXPECT_EQ(Get<std::uint32_t>(&other[0], 100), 1u);
    EXPECT_EQ(Get<std::uint32_t>(&ones[0], 100), 4u);
    EXPECT_EQ(Get<std::uint32_t>(&other[1], 100), 0u);
    EXPECT_EQ(Get<std::uint8_t>(&other[0], 104), 1u);
    EXPECT_EQ(Get<std::uint8_t>(&other[1], 104), 7u);

    const auto& devs = At<zul::types::vector_t<statistics_layer::FdeDeviceEntry>>(layer.get(), 64);
    ASSERT_EQ(devs.size(), 3u);
    // The three texts change places: record offsets 48, 16 and 32 go to layer offsets 0, 48 and
    // 96.
    EXPECT_EQ(Text(At<zul::string16_t>(&devs[0], 0)), u"device name");
    EXPECT_EQ(Text(At<zul::string16_t>(&devs[0], 48)), u"AB");
    EXPECT_EQ(Text(At<zul::string16_t>(&devs[1], 48)), u"X");
    EXPECT_EQ(Text(At<zul::string16_t>(&devs[2], 48)), u"");
    EXPECT_EQ(Text(At<zul::string16_t>(&devs[0], 96)), u"device text");
    EXPECT_EQ(Get<std::uint32_t>(&devs[0], 144), 0u);
    EXPECT_EQ(Get<std::uint32_t>(&devs[1], 144), 1u);
    EXPECT_EQ(Get<std::uint32_t>(&devs[2], 144), 1u);  // 4 is outside the rule: the default
    EXPECT_EQ(Get<std::uint8_t>(&devs[2], 148), 0x5au);
    // Each rule reported its first miss once: disk state 5, disk status 9, device state 4.
    EXPECT_EQ(reports.CountOf("false"), 3u);
}

TEST_F(StatisticsKinds, FileEncryptionMapsStatesAndKeepsOnlyTheTimeOfDay) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xa1bd6000u);
    auto& files = At<cVector<cFleStatisticsEntry>>(&record, 32);
    // Covers the four known states and one unknown. States 0 and 9 both end as 0, and only the
    // report count at the end tells them apart.
    const std::uint32_t states[] = {0, 1, 2, 3, 9};
    for (std::uint32_t state : states) {
        ASSERT_EQ(files.emplace_back(), 0u);
        void* entry = &files[files.size() - 1];
        SetText(At<cStringObj>(entry, 16), u"C:\\file.doc");
        SetText(At<cStringObj>(entry, 32), u"rule");
        Put(entry, 48, state);
        Put<std::uint32_t>(entry, 52, 0x52u);
        // One day, one hour, one minute and one second after 1970; and midnight of a later day.
        Put<std::uint64_t>(entry, 56, 86400ull + 3661ull);
        // A whole number of days, so nothing is left after removing the date and the result is
        // zero.
        Put<std::uint64_t>(entry, 64, 86400ull * 20000ull);
        Put<std::uint32_t>(entry, 72, 0x72u);
        Put<std::uint32_t>(entry, 76, 0x76u);
    }
    const zul::anydescrptr_t layer = psc::statistics::Convert(locator.get(), record);
    EXPECT_EQ(layer.GetSerId(), 0xa31a9afcu);
    EXPECT_EQ(layer.descriptor()->size, 32u);
    const auto& entries = At<zul::types::vector_t<statistics_layer::FleEntry>>(layer.get(), 0);
    ASSERT_EQ(entries.size(), 5u);
    const std::uint32_t mapped[] = {0, 2, 4, 3, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const void* entry = &entries[i];
        EXPECT_EQ(Text(At<zul::string16_t>(entry, 0)), u"C:\\file.doc");
        EXPECT_EQ(Text(At<zul::string16_t>(entry, 48)), u"rule");
        EXPECT_EQ(Get<std::uint32_t>(entry, 96), mapped[i]);
        EXPECT_EQ(Get<std::uint32_t>(entry, 100), 0x52u);
        // 90061 seconds modulo 86400 leaves 3661, which is then expressed in units of 100
        // nanoseconds: 36610000000.
        EXPECT_EQ(Get<std::uint64_t>(entry, 104), 3661ull * 10000000ull);
        EXPECT_EQ(Get<std::uint64_t>(entry, 112), 0u);
        EXPECT_EQ(Get<std::uint32_t>(entry, 120), 0x72u);
        EXPECT_EQ(Get<std::uint32_t>(entry, 124), 0x76u);
    }
    // One report, for state 9. The known state 0 must not count as a miss although it maps to the
    // same value.
    EXPECT_EQ(reports.CountOf("false"), 1u);
}

// Checks two sources of memory separately: first the allocator from the locator, then the process
// heap used while the entries are built.
TEST_F(StatisticsKinds, ExhaustedMemoryLeavesNothingBehind) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xa1bd6000u);
    auto& files = At<cVector<cFleStatisticsEntry>>(&record, 32);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(files.emplace_back(), 0u);
        SetText(At<cStringObj>(&files[files.size() - 1], 16), u"C:\\a path longer than the inline buffer");
    }
    // The host's allocator gives nothing: no structure, nothing left on either heap.
    const std::int64_t baseline = platform::heap_control::LiveBlocks();
    allocator->FailAll(true);
    EXPECT_THROW(st::Convert(locator.get(), record), std::bad_alloc);
    allocator->FailAll(false);
    EXPECT_EQ(platform::heap_control::LiveBlocks(), baseline);

    // Each allocation of the local structure failing in turn.
    bool converted = false;
    std::uint64_t failures = 0;
    // Fails the first allocation, then the second, and so on, until a run needs fewer than k
    // allocations and succeeds. The bound only stops a conversion that never succeeds; it leaves
    // room for 62 allocations.
    for (std::uint64_t k = 1; k < 64 && !converted; ++k) {
        SCOPED_TRACE(k);
        platform::heap_control::FailAllocationNumber(k);
        try {
            // Declared inside the try block, so the structure is already destroyed when the live
            // blocks are counted below, on success as well as on failure.
            const zul::anydescrptr_t layer = st::Convert(locator.get(), record);
            converted = true;
            EXPECT_EQ(At<zul::types::vector_t<statistics_layer::FleEntry>>(layer.get(), 0).size(), 3u);
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        // Disarms the failure before the checks, on both paths, so that it cannot hit an
        // allocation made outside the conversion.
        platform::heap_control::FailAllocationNumber(0);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), baseline);
        EXPECT_EQ(allocator->LiveBlocks(), 0u);
    }
    // Shows that the loop ended with a success and not at its bound.
    EXPECT_TRUE(converted);
    // More failures than the three entries, so the loop did reach allocations in the middle of the
    // work and not just the first one.
    EXPECT_GT(failures, 3u);
}

}  // namespace
}  // namespace statistics_test
