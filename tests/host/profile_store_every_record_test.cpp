// Every record type a profile store may meet can be stored: the store registration covers the
// records of every converter family, and each field of each of them (bases, nested records,
// vector elements) has a stored form, so no field is refused or lost when a store is saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/profile_store/record_json.h"
#include "host/profile_store/store_records.h"
#include "host/tessel/tessel_root.h"

namespace {

// A root with the store's records registered, bound for the length of each test. Since bind is
// declared before root, it is given the address before root is constructed, and it is destroyed
// after root, so the root is torn down while still bound.
class StoreRecordsTest : public ::testing::Test {
protected:
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;

    StoreRecordsTest() { host::profile_store::RegisterStoreRecords(root); }
};

TEST_F(StoreRecordsTest, EveryRegisteredRecordTypeHasAStoredFormForEveryField) {
    const std::vector<std::uint32_t> serids = root.DescriptorSerids();
    // Without this check an empty registration would pass, as the loop below would have nothing to
    // complain about.
    ASSERT_FALSE(serids.empty());
    // The lines are gathered and compared with an empty text at the end, so one run lists every
    // field that lacks a stored form, over all the types.
    std::string problems;
    for (std::uint32_t serid : serids)
        for (const std::string& line : host::profile_store::FieldsWithoutStoredForm(serid)) problems += line + "\n";
    EXPECT_EQ(problems, "");
}

}  // namespace

// Round trips of the records whose fields the store learnt last: the HIPS id lists (64-bit
// numbers), the response tasks' file identities and file lists, the network isolation's
// exclusion rules (address, port ranges, applications, flags) and the quarantine statistics.
#include "product/hips/hips_records.h"
#include "product/statistics/statistics_records.h"
#include "product/tasks/agent_task_records.h"
#include "product/tasks/response_task_records.h"

namespace {

using host::profile_store::RecordFromJson;
using host::profile_store::RecordToJson;
using host::profile_store::StoreError;

// Saved, loaded into a fresh record of the same type, saved again: the same text.
template <class R>
Json::Value RoundTrip(const R& record, R& fresh) {
    // The saved value goes back to the caller for a look at the JSON itself. Comparing two saves
    // cannot reveal a field that both of them leave out, so callers must also check values in the
    // fresh record. The text "record" is the start of the path in error messages.
    const Json::Value saved = RecordToJson(*record.object(), "record");
    RecordFromJson(saved, *fresh.object(), "record");
    EXPECT_EQ(RecordToJson(*fresh.object(), "record"), saved);
    return saved;
}

// Bytes are set at the ends of the hash blocks, the last of 16 for md5 and the last of 32 for
// sha256, so a block cut short or shifted does not pass.
ProductFileIdentity Identity(const char* path, std::uint8_t md5First) {
    ProductFileIdentity id;
    id.path = zul::string8_t(path);
    id.md5.bytes[0] = md5First;
    id.md5.bytes[15] = 0xee;
    id.md5.present = 1;
    id.sha256.bytes[31] = 7;
    id.hashKinds = kFileHashKindFirst;
    return id;
}

TEST_F(StoreRecordsTest, HipsIdListsKeepEverySixtyFourBitId) {
    CHipsApplication app;
    ASSERT_EQ(app.m_vLinkedIds.push_back(std::uint64_t{1}), 0u);
    // This number is above the largest signed 64-bit value and needs more than the 53 bits a
    // double holds exactly, so a detour through either type would change it. The 1 before it
    // covers the small end.
    ASSERT_EQ(app.m_vLinkedIds.push_back(std::uint64_t{0xfedcba9876543210u}), 0u);
    CHipsApplication fresh;
    const Json::Value saved = RoundTrip(app, fresh);
    ASSERT_EQ(fresh.m_vLinkedIds.size(), 2u);
    EXPECT_EQ(fresh.m_vLinkedIds.data()[1], 0xfedcba9876543210u);
    // Looks at the saved JSON too: the id must stand there as an unsigned number, not just survive
    // the way back.
    EXPECT_EQ(saved["m_vLinkedIds"][1].asUInt64(), 0xfedcba9876543210u);
}

TEST_F(StoreRecordsTest, ResponseTasksKeepFileIdentitiesAndFileLists) {
    ProductFileResponseTask task;
    task.m_responseId = 77;
    // The two files differ in path, first md5 byte and delete flag, so entries that were swapped
    // or merged would show. The second path holds a two-byte UTF-8 character, which must come back
    // as the same bytes.
    task.m_files.push_back({Identity("C:\\Temp\\a.exe", 0x12), 1});
    task.m_files.push_back({Identity("C:\\Temp\\b\xc3\xa9.dll", 0x34), 0});
    ProductFileResponseTask fresh;
    RoundTrip(task, fresh);
    ASSERT_EQ(fresh.m_files.size(), 2u);
    const auto& second = fresh.m_files[1];
    EXPECT_EQ(std::string(second.fileId.path.data(), second.fileId.path.size()), "C:\\Temp\\b\xc3\xa9.dll");
    EXPECT_EQ(second.fileId.md5.bytes[0], 0x34);
    EXPECT_EQ(second.fileId.md5.present, 1);
    EXPECT_EQ(second.fileId.sha256.bytes[31], 7);
    EXPECT_EQ(second.fileId.hashKinds, kFileHashKindFirst);
    EXPECT_EQ(fresh.m_files[0].deleteFlag, 1);

    // The same identity structure held directly by a record, where the list above holds it inside
    // vector elements.
    ProductDeleteFileTask del;
    del.m_fileId = Identity("D:\\x.bin", 0x56);
    del.m_forceDelete = 1;
    ProductDeleteFileTask freshDel;
    RoundTrip(del, freshDel);
    EXPECT_EQ(freshDel.m_fileId.md5.bytes[0], 0x56);
    EXPECT_EQ(std::string(freshDel.m_fileId.path.data(), freshDel.m_fileId.path.size()), "D:\\x.bin");
}

TEST_F(StoreRecordsTest, NetworkIsolationKeepsItsExclusionRules) {
    ProductNetworkIsolationSettings settings;
    settings.m_isolationDuration = 3600;
    product::response::NetworkExclusionRule rule;
    rule.name = zul::string16_t(u"DNS");
    rule.remoteAddress = zul::types::IpAddressVariant(zul::types::IpV4Address{0x0a000001u});
    rule.hasRemoteAddress = true;
    rule.protocol = 17;
    rule.hasProtocol = true;
    // A single port is a range with equal ends; the second range has different ends, so a mix-up
    // of the two ends would show there.
    rule.remotePorts.ranges.push_back({53, 53});
    rule.remotePorts.ranges.push_back({5353, 5360});
    rule.remotePorts.enabled = true;
    rule.applications.push_back(zul::string16_t(u"C:\\Windows\\System32\\svchost.exe"));
    rule.hasApplications = true;
    settings.m_exclusionRules.push_back(rule);
    ProductNetworkIsolationSettings fresh;
    RoundTrip(settings, fresh);
    ASSERT_EQ(fresh.m_exclusionRules.size(), 1u);
    const auto& kept = fresh.m_exclusionRules[0];
    EXPECT_TRUE(kept.remoteAddress == rule.remoteAddress);
    ASSERT_EQ(kept.remotePorts.ranges.size(), 2u);
    EXPECT_EQ(kept.remotePorts.ranges[1].end, 5360);
    EXPECT_TRUE(kept.remotePorts.enabled);
    // The local ports were never set: this catches a load that puts the remote ports' flag into
    // the wrong member of the same type.
    EXPECT_FALSE(kept.localPorts.enabled);
    EXPECT_TRUE(kept.hasApplications);
    ASSERT_EQ(kept.applications.size(), 1u);
    EXPECT_EQ(kept.protocol, 17);
}

TEST_F(StoreRecordsTest, QuarantineStatisticsKeepTheirFiles) {
    cQuarantineFileStatistics statistics;
    product_statistics::QuarantineFileStatisticsEntry entry;
    entry.text0 = zul::string8_t("C:\\q\\1");
    entry.md5[3] = 9;
    entry.hasMd5 = 1;
    // Eight different bytes, so swapped halves show, and too many significant bits for a double to
    // hold exactly.
    entry.value104 = 0x1122334455667788u;
    statistics.m_files.push_back(entry);
    cQuarantineFileStatistics fresh;
    RoundTrip(statistics, fresh);
    ASSERT_EQ(fresh.m_files.size(), 1u);
    EXPECT_EQ(fresh.m_files[0].value104, 0x1122334455667788u);
    EXPECT_EQ(fresh.m_files[0].md5[3], 9);
}

// A flag of a plain structure holds 0 or 1 only; a hash block its exact size; the message
// names the field's path.
TEST_F(StoreRecordsTest, BadValuesOfTheNewFieldsAreRefusedWithTheirPath) {
    // One field of the first exclusion rule, the value put there and the whole error expected for
    // it.
    struct Case {
        const char* field;
        Json::Value value;
        const char* message;
    };
    ProductNetworkIsolationSettings settings;
    // One rule with default values, so that index 0 exists in the saved text and the fault put
    // there is the only one.
    settings.m_exclusionRules.push_back({});
    const Json::Value saved = RecordToJson(*settings.object(), "record");
    const Case cases[] = {
        {"hasProtocol", Json::Value(2), "record.m_exclusionRules[0].hasProtocol: expected 0 or 1"},
        {"remoteAddress", Json::Value("x"), "record.m_exclusionRules[0].remoteAddress: expected an object"},
        {"unknown", Json::Value(1), "record.m_exclusionRules[0].unknown: unknown field"},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy. The assignment replaces a field that exists and adds one
        // that does not, which is how the unknown field gets in.
        Json::Value bad = saved;
        bad["m_exclusionRules"][0][c.field] = c.value;
        ProductNetworkIsolationSettings fresh;
        try {
            RecordFromJson(bad, *fresh.object(), "record");
            ADD_FAILURE() << c.field << " was accepted";
        } catch (const StoreError& e) {
            // Compared as a whole, so the path must be exact, from the caller's "record" through
            // the index to the field.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    ProductDeleteFileTask del;
    Json::Value bad = RecordToJson(*del.object(), "record");
    // Valid base64, so only its size is wrong: four characters carry 3 bytes where an md5 block
    // has 16.
    bad["m_fileId"]["md5"] = "AAEC";
    ProductDeleteFileTask fresh;
    EXPECT_THROW(RecordFromJson(bad, *fresh.object(), "record"), StoreError);
}

}  // namespace
