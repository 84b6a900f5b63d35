// The two entries of the statistics conversion: lookup and traces, the header-only fallback both
// ways, the time rules of the common header, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "host/meta/json_writer.h"
#include "host/meta/struct_serializer.h"
#include "manager/statistics/statistics_header.h"
#include "manager/statistics/statistics_registry.h"
#include "meta/zul_struct_to_json.h"
#include "statistics_fixture.h"
#include "zul/exceptions.h"

namespace statistics_test {
namespace {

namespace psc = pex_settings_compatibility;
namespace st = pex_settings_compatibility::statistics;

// Starts both traces. The line at level 700 adds its own space after the name, while the one at
// level 500 runs straight on, so the name must end without a space.
constexpr char kName[] = "pex_settings_compatibility::statistics::Convert";
// The text of the failed condition as the report carries it, matched literally. It asks for an
// exact serid on the structure's side, but on the record's side for no more than being based on
// the wanted type.
constexpr char kPairText[] =
    "(static_cast<zul::types::serid_t>(zul::SerObjId_Unqualified<T>::eIID)) == from.GetSerId() && "
    "to.isBasedOn(U::eIID)";

class StatisticsConvert : public StatisticsTest {
protected:
    std::vector<std::string> TracedAt(std::uint32_t level) const { return tracer->Texts(level); }
};

// A kind with a converter leaves the call trace at 700 and nothing at 500. The one live block is
// the returned structure, still held here, so the conversion leaves no other allocation behind.
TEST_F(StatisticsConvert, AKindsRecordBecomesItsLayerStructureAfterTheCallTrace) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0x0bb46000u);
    PutHeader(&record);
    const zul::anydescrptr_t layer = st::Convert(locator.get(), record);
    EXPECT_EQ(layer.GetSerId(), 0xd0cbe5ccu);
    EXPECT_EQ(TracedAt(700), std::vector<std::string>{std::string(kName) + " tessel -> layer: 0x0bb46000"});
    EXPECT_TRUE(TracedAt(500).empty());
    EXPECT_EQ(allocator->LiveBlocks(), 1u);
}

// Without a row for the record's serid the conversion does not fail. It returns the 24-byte header
// structure and adds a line at level 500 to the usual call trace.
TEST_F(StatisticsConvert, ARecordWithoutAConverterGivesTheHeaderOnly) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, cTaskStatistics::kSerId);
    PutHeader(&record);
    const zul::anydescrptr_t layer = st::Convert(locator.get(), record);
    EXPECT_EQ(layer.GetSerId(), 0x1c5dbc9bu);
    EXPECT_EQ(layer.descriptor()->size, 24u);
    ExpectLayerHeader(layer.get());
    EXPECT_EQ(TracedAt(700), std::vector<std::string>{std::string(kName) + " tessel -> layer: 0x00161b00"});
    EXPECT_EQ(TracedAt(500),
              std::vector<std::string>{std::string(kName) + "Cannot find statistics compatibility converter for tessel "
                                                            "struct: 0x00161b00"});
}

TEST_F(StatisticsConvert, TheHeaderTimesFollowTheFrameworksRules) {
    // Time values count 100-nanosecond steps from 1601, and 11644473600 seconds lie between 1601
    // and 1970. The largest 32-bit second gives (4294967295 + 11644473600) * 10000000, so the sum
    // and product need 64 bits.
    EXPECT_EQ(st::SecondsToDateTime(0).value(), 116444736000000000ull);
    EXPECT_EQ(st::SecondsToDateTime(0xffffffffu).value(), (0xffffffffull + 11644473600ull) * 10000000ull);
    EXPECT_EQ(st::DateTimeToSeconds(zul::datetime_t::FromValue(116444736000000000ull)), 0u);
    EXPECT_EQ(st::DateTimeToSeconds(st::SecondsToDateTime(1234567890u)), 1234567890u);
    // Part seconds are dropped toward zero, on both sides of 1970.
    EXPECT_EQ(st::DateTimeToSeconds(zul::datetime_t::FromValue(116444736000000000ull + 19999999ull)), 1u);
    // 9999999 steps before 1970 is -0.9999999 seconds and becomes 0. The next line's 10000001
    // steps is -1.0000001 seconds and becomes -1, which is 0xffffffff in 32 bits. Rounding down
    // would give -1 and -2 instead.
    EXPECT_EQ(st::DateTimeToSeconds(zul::datetime_t::FromValue(116444736000000000ull - 9999999ull)), 0u);
    EXPECT_EQ(st::DateTimeToSeconds(zul::datetime_t::FromValue(116444736000000000ull - 10000001ull)), 0xffffffffu);
    EXPECT_EQ(reports.Count(), 0u);

    // All 64 bits set is no valid time: reported once, converted all the same.
    const zul::datetime_t invalid = zul::datetime_t::FromValue(~0ull);
    // Read as signed, the value is -1 step. (-1 - 116444736000000000) / 10000000 is -11644473600,
    // whose low 32 bits are 1240428288, or 0x49ef6f00. The second call gives the same result but
    // adds no second report.
    EXPECT_EQ(st::DateTimeToSeconds(invalid), 0x49ef6f00u);
    EXPECT_EQ(st::DateTimeToSeconds(invalid), 0x49ef6f00u);
    EXPECT_EQ(reports.CountOf("IsValid()"), 1u);
}

TEST_F(StatisticsConvert, TheTimeOfDayDropsTheDateAndRefusesMomentsTheCalendarCannotHold) {
    EXPECT_EQ(st::SecondsToTimeOfDay(0), 0u);
    // One day plus 1:01:01. The day falls away and 3661 seconds remain, given in steps of 100
    // nanoseconds.
    EXPECT_EQ(st::SecondsToTimeOfDay(86400ull + 3661ull), 3661ull * 10000000ull);
    // The seconds are signed: one second before 1970 is a second before midnight.
    EXPECT_EQ(st::SecondsToTimeOfDay(~0ull), 86399ull * 10000000ull);
    EXPECT_THROW(st::SecondsToTimeOfDay(1ull << 62), zul::datetime::TimeSystemError);
    // One second before the start of 1601, the first moment below the range: -11644473600 would
    // land exactly on step 0. The line above tries the far upper side.
    EXPECT_THROW(st::SecondsToTimeOfDay(static_cast<std::uint64_t>(-11644473601ll)), zul::datetime::TimeSystemError);
}

TEST_F(StatisticsConvert, AStructureWithoutAReverseRowWritesOnlyTheHeader) {
    zul::anydescrptr_t ods = MakeLayer(0x86c95488u);
    PutLayerHeader(ods.get());
    // Offset 24 is the first byte after the layer's header, and offset 32 the first after the
    // record's. Both get a marker, so a conversion that went past the header would replace the
    // record's 0x33.
    Put<std::uint32_t>(ods.get(), 24, 0x77);
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xbf7e6000u);
    Put<std::uint32_t>(&record, 32, 0x33);
    st::Convert(locator.get(), ods, record);
    ExpectRecordHeader(&record);
    EXPECT_EQ(Get<std::uint32_t>(&record, 32), 0x33u);
    EXPECT_EQ(TracedAt(700), std::vector<std::string>{std::string(kName) + " layer -> tessel: 0x86c95488"});
    EXPECT_EQ(TracedAt(500),
              std::vector<std::string>{std::string(kName) + "Cannot find statistics compatibility converter for layer "
                                                            "struct: 0x86c95488"});

    // Back through the header: a time of 0 seconds survives the round trip.
    zul::anydescrptr_t header = MakeLayer(0x1c5dbc9bu);
    // The layer keeps its two times as 64-bit values at 8 and 16, the record as 32-bit seconds at
    // 24 and 28. The start of 1970 must arrive as a plain 0, and a minute later as 60.
    Put<std::uint64_t>(header.get(), 8, 116444736000000000ull);
    Put<std::uint64_t>(header.get(), 16, 116444736000000000ull + 10000000ull * 60);
    st::Convert(locator.get(), header, record);
    EXPECT_EQ(Get<std::uint32_t>(&record, 24), 0u);
    EXPECT_EQ(Get<std::uint32_t>(&record, 28), 60u);
}

// The record's header is filled in first, so a write would show as a changed value. These serids
// are accepted quietly: the call returns without throwing and the record stays as it was.
TEST_F(StatisticsConvert, StructuresWithoutAHeaderWriteNothing) {
    for (std::uint32_t serid : {0x6e8e07dau, 0xa31a9afcu, 0x6341e174u}) {
        SCOPED_TRACE(serid);
        zul::anydescrptr_t layer = MakeLayer(serid);
        cSerObj holder;
        cTaskStatistics& record = Make(holder, cTaskStatistics::kSerId);
        PutHeader(&record);
        st::Convert(locator.get(), layer, record);
        ExpectRecordHeader(&record);
    }
}

TEST_F(StatisticsConvert, AStructureOfAnotherSeridIsRefusedByTheRow) {
    zul::anydescrptr_t logInspector = MakeLayer(0x33f2043fu);
    PutLayerHeader(logInspector.get());
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xbf7f6000u);
    const st::LayerToTesselRow* oas = st::FindLayerToTessel(0x147c8527u);
    ASSERT_NE(oas, nullptr);
    for (int i = 0; i < 2; ++i) {
        try {
            // Calls the row's converter directly. Through st::Convert the lookup would choose a
            // row by the structure's own serid, and this mismatch could not arise.
            oas->converter(logInspector, record);
            ADD_FAILURE() << "accepted";
        } catch (const zul::exception& e) {
            const std::string what = e.what();
            // The message is matched as it stands, spelling included. The exception also names the
            // serid of the structure that was handed in, not the one the row wanted.
            EXPECT_NE(what.find("Containted serializable doesn`t match the requested one"), std::string::npos) << what;
            EXPECT_NE(what.find("zul.typeid=0x33f2043f"), std::string::npos) << what;
            EXPECT_EQ(e.GetLine(), 102);
        }
    }
    // Two refusals, one report: the exception is thrown each time, but the same failed check is
    // reported once. The record's field at 16 is still 0, so the check comes before the header is
    // written.
    EXPECT_EQ(reports.CountOf(kPairText), 1u);
    EXPECT_EQ(Get<std::uint32_t>(&record, 16), 0u);
}

TEST_F(StatisticsConvert, ARecordOfAnotherTypeIsNeverWrittenAtTheKindsOffsets) {
    // The base record is 32 bytes: the kind's fields would lie past its end.
    zul::anydescrptr_t oas = MakeLayer(0x147c8527u);
    PutLayerHeader(oas.get());
    cSerObj holder;
    cTaskStatistics& record = Make(holder, cTaskStatistics::kSerId);
    try {
        // Here the row is found through the structure's serid, and it is the record that does not
        // fit. The exception names the record's serid, and even the header fields, which would
        // have fitted, stay 0.
        st::Convert(locator.get(), oas, record);
        ADD_FAILURE() << "accepted";
    } catch (const zul::exception& e) {
        EXPECT_NE(std::string(e.what()).find("zul.typeid=0x00161b00"), std::string::npos) << e.what();
    }
    EXPECT_EQ(reports.CountOf(kPairText), 1u);
    EXPECT_EQ(Get<std::uint32_t>(&record, 16), 0u);
    EXPECT_EQ(Get<std::uint32_t>(&record, 24), 0u);
}

TEST_F(StatisticsConvert, ARowGivenARecordOfAnotherTypeReportsAndReadsNothing) {
    cSerObj holder;
    cTaskStatistics& base = Make(holder, cTaskStatistics::kSerId);
    const st::TesselToLayerRow* scan = st::FindTesselToLayer(0xbf7f6000u);
    ASSERT_NE(scan, nullptr);
    // The row checks the record before it allocates or reads. Both calls throw, the failed check
    // is reported once, and no block is left in the allocator.
    for (int i = 0; i < 2; ++i) EXPECT_THROW(scan->converter(locator.get(), allocator.get(), base), zul::exception);
    EXPECT_EQ(reports.CountOf("from.isBasedOn(T::eIID)"), 1u);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(StatisticsConvert, AnAnyPointerWithoutAStructureIsRefusedAndTheRecordKept) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xbf7e6000u);
    PutHeader(&record);
    zul::anydescrptr_t described;
    // A descriptor without a structure: the serid can be read, but there is no data behind it. The
    // first pointer has a serid without a reverse row, the second one with a row, so both ways
    // through the conversion must refuse it before touching the record.
    described.attach(nullptr, zul::FindStructDescriptor(locator.get(), 0x86c95488u), nullptr);
    zul::anydescrptr_t reversible;
    reversible.attach(nullptr, zul::FindStructDescriptor(locator.get(), 0x147c8527u), nullptr);
    for (const zul::anydescrptr_t* empty : {&described, &reversible}) {
        try {
            st::Convert(locator.get(), *empty, record);
            ADD_FAILURE() << "accepted";
        } catch (const zul::ResultCodeException& e) {
            EXPECT_EQ(e.GetResult(), static_cast<zul::result_t>(0x80000046u));
        }
    }
    EXPECT_THROW(st::Convert(locator.get(), zul::anydescrptr_t(), record), zul::ResultCodeException);
    ExpectRecordHeader(&record);
}

TEST_F(StatisticsConvert, MissingServicesFailTheLookupsThatNeedThem) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xb8541968u);
    locator->Unregister(zul::IAllocator::kIid);
    EXPECT_THROW(st::Convert(locator.get(), record), zul::GetInterfaceException);
    // The allocator goes back before the tracer is taken away, so each failure comes from one
    // missing service. MakeLayer further down also runs with the allocator in place.
    locator->Register<zul::IAllocator>(allocator.get());
    locator->Unregister(zul::ITracer::kIid);
    EXPECT_THROW(st::Convert(locator.get(), record), zul::GetInterfaceException);

    zul::anydescrptr_t layer = MakeLayer(0x582e90bcu);
    EXPECT_THROW(st::Convert(nullptr, layer, record), zul::GetInterfaceException);
    EXPECT_EQ(reports.CountOf("m_interface"), 1u);
}

TEST_F(StatisticsConvert, AHostThatDoesNotDescribeTheSeridFailsTheConversion) {
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xb8541968u);
    // The record's row needs the descriptor of 0x582e90bc to create its structure. With that gone
    // the conversion throws rather than falling back to the header, and leaves no block allocated.
    provider->Unregister(0x582e90bcu);
    EXPECT_THROW(st::Convert(locator.get(), record), zul::exception);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(StatisticsConvert, AHostDescriptorOfAnotherSizeIsNeverCopiedThrough) {
    // Takes the 24-byte header descriptor and gives it the serid of the 32-byte structure. A block
    // allocated by this size would be 8 bytes too short, so the conversion has to compare sizes
    // before it fills in fields, and must free what it allocated.
    zul::StructDescriptor wrong = *zul::FindStructDescriptor(locator.get(), 0x1c5dbc9bu);
    wrong.serid = 0x582e90bcu;  // 24 bytes where the integrity check's structure has 32
    provider->Register(&wrong);
    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0xb8541968u);
    EXPECT_THROW(st::Convert(locator.get(), record), zul::exception);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(StatisticsConvert, LayerStructuresWithTheirEntriesDumpAsJson) {
    auto factory = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer{new host::StructSerializer(provider.get())};
    locator->Register<zul::IJsonFormatFactory>(factory.get());
    locator->Register<zul::IStructSerializer>(serializer.get());

    cSerObj holder;
    cTaskStatistics& record = Make(holder, 0x71f51969u);
    product_statistics::QuarantineFileStatisticsEntry entry;
    entry.text0 = zul::string8_t("quarantined.exe");
    entry.hasMd5 = 1;
    // The entries' vector lies at offset 32, directly after the record's header. The dump is
    // searched for quoted pieces of text, so their order and nesting are not checked.
    At<zul::types::vector_t<product_statistics::QuarantineFileStatisticsEntry>>(&record, 32).push_back(entry);
    const zul::anydescrptr_t layer = st::Convert(locator.get(), record);
    const std::string json = Text(meta::helpers::ToJson(locator.get(), layer));
    for (const char* key : {"\"files\"", "\"quarantined.exe\"", "\"md5\"", "\"sha256\"", "\"time8\""})
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
}

}  // namespace
}  // namespace statistics_test
