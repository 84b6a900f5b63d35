// A record streamed into the store's text field by field gives the bytes that its JSON values
// give through the styled writer, for every record type a store holds and for a filled tree;
// and a record that cannot be stored fails with the error the JSON values name, also when
// several of its fields have no stored form.
#include <sstream>
#include <string>

#include "host/profile_store/record_json.h"
#include "host/profile_store/store_records.h"
#include "host/profile_store/store_text_writer.h"
#include "product/detection/connector_records.h"
#include "profile_store_fixture.h"

namespace {

using host::profile_store::RecordToJson;
using host::profile_store::StoreError;
using host::profile_store::StoreTextWriter;
using host::profile_store::WriteRecordText;

// The record as the one member of an object, once from its JSON values, once streamed.
std::string FromValues(const zul::SerializableObject& record) {
    std::ostringstream out;
    StoreTextWriter(out).WriteObject({{"record", [&] { return RecordToJson(record, "record"); }, nullptr}}, 0);
    return out.str();
}

std::string Streamed(const zul::SerializableObject& record) {
    StoreTextWriter::Member member{"record", nullptr, nullptr};
    member.stream = [&](StoreTextWriter& writer) { WriteRecordText(writer, record, "record"); };
    std::ostringstream out;
    StoreTextWriter(out).WriteObject({member}, 0);
    return out.str();
}

class RecordTextStreamTest : public profile_store_test::ProfileStoreTest {};

TEST_F(RecordTextStreamTest, AFilledTreeStreamsToTheBytesOfItsValues) {
    host::TesselTaskManager tm{root};
    host::profile_store::ProfileStore store;
    Fill(tm, store);
    const std::string expected = FromValues(*tm.Root().object());
    EXPECT_GT(expected.size(), 1000u);
    EXPECT_EQ(Streamed(*tm.Root().object()), expected);
}

TEST(RecordTextStream, EveryStoreRecordTypeStreamsToTheBytesOfItsValues) {
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    host::profile_store::RegisterStoreRecords(root);
    for (std::uint32_t serid : root.DescriptorSerids()) {
        cSerObj record;
        // Types that the root describes but cannot build are not stored on their own.
        if (record.create(serid) != tessel::errOK || !record) continue;
        SCOPED_TRACE(serid);
        EXPECT_EQ(Streamed(*record.get()), FromValues(*record.get()));
    }
}

TEST_F(RecordTextStreamTest, ARecordWithSeveralFaultsFailsWithTheErrorOfItsValues) {
    for (const tessel::RecordType& t : product::ConnectorRecordTypes()) root.RegisterRecordType(t);
    for (const zul::StructDescriptor* d : tessel::descriptors::kConnectorDescriptors) root.RegisterDescriptor(d);
    ProductTelemetrySettings telemetry;
    // Two texts holding a zero character, the record's later field first by name: the values
    // name the one the record holds first.
    const char16_t chars[] = {u'a', u'\0'};
    telemetry.m_persistentDataPath = zul::string16_t(chars, chars + 2);
    telemetry.m_includeRules = zul::string16_t(chars, chars + 2);
    std::string expected;
    try {
        RecordToJson(*telemetry.object(), "record");
    } catch (const StoreError& e) {
        expected = e.what();
    }
    EXPECT_NE(expected.find("m_persistentDataPath"), std::string::npos) << expected;
    std::ostringstream out;
    StoreTextWriter::Member member{"record", nullptr, nullptr};
    member.stream = [&](StoreTextWriter& writer) { WriteRecordText(writer, *telemetry.object(), "record"); };
    try {
        StoreTextWriter(out).WriteObject({member}, 0);
        ADD_FAILURE() << "written";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

}  // namespace
