// The get-file and quarantine-file tasks: response id, initiator and object-added-by through
// their rule tables, the list of files with the list field's flags only, each file's identity
// (path text, hashes, hash kinds) and the quarantine's delete flag per element.
#include <gtest/gtest.h>

#include "../support/record_group_checks.h"
#include "converters/tasks/get_file_settings_converter.h"
#include "converters/tasks/quarantine_file_settings_converter.h"
#include "response_task_fixture.h"
#include "schema/gen/schema/response_tasks.h"

namespace response_test {
namespace {

using GetFileConverter = pex::GetFileSettingsConverter;
using QuarantineConverter = pex::QuarantineFileSettingsConverter;

// Two converters are tested over one product record type, ProductFileResponseTask. A helper puts a
// filled record into the store and returns a reference; a test reads the record into compatible
// settings, changes and applies them, then inspects the result through that reference. Get-file
// has no delete flag to carry and writes zero, while quarantine-file carries one per element.
// Other tests cover what an apply takes over from the stored record, enum values outside the
// tables, and input that does not convert, after which the stored record must be as it was.
std::vector<std::uint8_t> Bytes(const zul::blob_t& blob) { return std::vector<std::uint8_t>(blob.begin(), blob.end()); }
// Gives n bytes counting up from first, so a hash with swapped or shifted bytes does not compare
// equal: Series(0x10, 16) runs from 0x10 to 0x1F. The cast wraps past 0xFF.
std::vector<std::uint8_t> Series(std::uint8_t first, std::size_t n) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

TEST(ResponseTaskRecords, TheGroupIsWhole) {
    // The check returns a list of findings, and an empty one means that the types and the
    // descriptors of the group agree.
    EXPECT_TRUE(test_support::CheckRecordGroup(tessel::registry::kResponseTaskTypes,
                                               tessel::descriptors::kResponseTaskDescriptors)
                    .empty());
}

class FileTasksTest : public ResponseTaskTest {
protected:
    // Returns a reference to the record the store holds, not to the local r, so later changes
    // through it are seen by the next read and the results of an apply are seen through it.
    ProductFileResponseTask& AddFileTask(const char* name) {
        ProductFileResponseTask r;
        FillFileTask(r);
        return AddTask(name, name, r);
    }
};

TEST_F(FileTasksTest, GetFileReadsEachFileAndTheListFlagsOnly) {
    AddFileTask("GetFile");
    const auto s = ReadTask<GetFileConverter>();
    EXPECT_EQ(s.responseId.value, 0x1122334455667788ull);
    EXPECT_EQ(FlagsOf(s.responseId), kMandatory);
    EXPECT_EQ(static_cast<std::uint32_t>(s.initiator.value), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(s.objectAddedBy.value), 3u);
    // The flags belong to the list field as a whole; the elements below are plain values and have
    // none of their own.
    EXPECT_EQ(FlagsOf(s.files), kLocked);
    ASSERT_EQ(s.files.value.size(), 3u);
    const auto& first = s.files.value[0].fileId;
    // The surrogate pair D83D DE00 is the one character U+1F600, so this also shows that the
    // stored UTF-8 path is decoded beyond the 16-bit range.
    EXPECT_EQ(Std16(first.filePath), u"C:\\x\xD83D\xDE00");
    EXPECT_EQ(Bytes(first.md5FileHash), Series(0x10, 16));
    EXPECT_EQ(Bytes(first.sha256FileHash), Series(0x40, 32));
    EXPECT_EQ(first.hashType, 1u);  // both bits read as 1
    const auto& second = s.files.value[1].fileId;
    EXPECT_EQ(Std16(second.filePath), u"D:\\b.txt");
    // A hash that is marked as not present in the record reads as an empty blob, not as a block of
    // zero bytes.
    EXPECT_TRUE(second.md5FileHash.empty());
    EXPECT_TRUE(second.sha256FileHash.empty());
    EXPECT_EQ(second.hashType, 0u);
    // Here only the second kind bit is stored, which reads as 2. When both bits are set, as in the
    // first file, the first one wins.
    EXPECT_EQ(s.files.value[2].fileId.hashType, 2u);
    EXPECT_TRUE(s.files.value[2].fileId.md5FileHash.empty());
}

TEST_F(FileTasksTest, GetFileApplyClearsEveryDeleteFlagAndGivesTheListItsFlags) {
    ProductFileResponseTask& stored = AddFileTask("GetFile");
    auto s = ReadTask<GetFileConverter>();
    s.files.locked = false;
    s.files.mandatory = true;
    // The first file read as 1 because both bits were stored. Changing it to 2 makes the apply
    // write the second bit alone, as checked below.
    s.files.value[0].fileId.hashType = 2;
    ApplyTask<GetFileConverter>(s);
    ASSERT_EQ(stored.m_files.size(), 3u);
    // The second element is the one that proves this: the filled record stores it with a delete
    // flag of 1, as the quarantine test shows.
    for (const auto& element : stored.m_files) EXPECT_EQ(element.deleteFlag, 0u);
    EXPECT_EQ(FlagsOf(stored, stored.m_files), kMandatory);
    EXPECT_EQ(FlagsOf(stored, stored.m_responseId), kMandatory);
    // The same U+1F600 goes back as the four UTF-8 bytes F0 9F 98 80; encoding the two surrogates
    // one by one would give six.
    EXPECT_EQ(Std8(stored.m_files[0].fileId.path), "C:\\x\xF0\x9F\x98\x80");
    EXPECT_EQ(stored.m_files[0].fileId.hashKinds, kFileHashKindSecond);
    EXPECT_EQ(stored.m_files[0].fileId.md5.present, 1u);
    // An empty blob clears the present mark, so a missing hash stays missing after a read and an
    // apply.
    EXPECT_EQ(stored.m_files[1].fileId.md5.present, 0u);
    EXPECT_EQ(stored.m_files[1].fileId.sha256.present, 0u);
    EXPECT_EQ(stored.m_files[2].fileId.sha256.bytes[0], 0x80u);
}

TEST_F(FileTasksTest, QuarantineKeepsTheDeleteFlagOfEachElementInOrder) {
    ProductFileResponseTask& stored = AddFileTask("QuarantineFile");
    auto s = ReadTask<QuarantineConverter>();
    ASSERT_EQ(s.files.value.size(), 3u);
    EXPECT_FALSE(s.files.value[0].deleteOriginalFile);
    EXPECT_TRUE(s.files.value[1].deleteOriginalFile);
    EXPECT_FALSE(s.files.value[2].deleteOriginalFile);
    // Moves the single set flag from the second element to the third, turning 0, 1, 0 into 0, 0,
    // 1. A converter that used one flag for the whole list, or kept the stored ones, would fail.
    s.files.value[1].deleteOriginalFile = false;
    s.files.value[2].deleteOriginalFile = true;
    ApplyTask<QuarantineConverter>(s);
    ASSERT_EQ(stored.m_files.size(), 3u);
    EXPECT_EQ(stored.m_files[0].deleteFlag, 0u);
    EXPECT_EQ(stored.m_files[1].deleteFlag, 0u);
    EXPECT_EQ(stored.m_files[2].deleteFlag, 1u);
    EXPECT_EQ(Std8(stored.m_files[1].fileId.path), "D:\\b.txt");
    EXPECT_EQ(Std8(stored.m_files[2].fileId.path), "E:\\c.bin");
}

// Each element keeps the hash kinds stored at its place while its hashType reads unchanged; an
// element past the stored list gets the one bit of its hashType.
TEST_F(FileTasksTest, AnUnchangedApplyKeepsBothHashKindBitsOfEachElement) {
    ProductFileResponseTask& getFile = AddFileTask("GetFile");
    auto g = ReadTask<GetFileConverter>();
    // The copy has hashType 1 but lands at index 3, where the record has no element to take both
    // bits from, so it ends up with the first bit only.
    g.files.value.push_back(g.files.value[0]);
    ApplyTask<GetFileConverter>(g);
    ASSERT_EQ(getFile.m_files.size(), 4u);
    EXPECT_EQ(getFile.m_files[0].fileId.hashKinds, kFileHashKindFirst | kFileHashKindSecond);
    EXPECT_EQ(getFile.m_files[2].fileId.hashKinds, kFileHashKindSecond);
    EXPECT_EQ(getFile.m_files[3].fileId.hashKinds, kFileHashKindFirst);

    ProductFileResponseTask& quarantine = AddFileTask("QuarantineFile");
    auto q = ReadTask<QuarantineConverter>();
    // The third file was stored with the second bit and read as 2, so this is a real change and
    // replaces that bit. The first file is left alone and keeps both.
    q.files.value[2].fileId.hashType = 1;
    ApplyTask<QuarantineConverter>(q);
    EXPECT_EQ(quarantine.m_files[0].fileId.hashKinds, kFileHashKindFirst | kFileHashKindSecond);
    EXPECT_EQ(quarantine.m_files[2].fileId.hashKinds, kFileHashKindFirst);
}

TEST_F(FileTasksTest, AnEmptyListStillCarriesItsFlags) {
    ProductFileResponseTask r;
    // The flags are set before the record is added, so they enter the store together with the
    // empty list.
    Mark(r, r.m_files, true, true);
    AddTask("QuarantineFile", "QuarantineFile", r);
    const auto s = ReadTask<QuarantineConverter>();
    EXPECT_TRUE(s.files.value.empty());
    EXPECT_EQ(FlagsOf(s.files), kBoth);
}

TEST_F(FileTasksTest, EveryTableValuePassesAndOthersFailBothWays) {
    ProductFileResponseTask& stored = AddFileTask("GetFile");
    // Runs the ten pairs of two initiators and five added-by values. Each pass starts from the
    // record the previous one wrote, and the second read checks the opposite direction of the
    // tables.
    for (std::uint32_t initiator : {0u, 1u}) {
        for (std::uint32_t addedBy = 0; addedBy <= 4; ++addedBy) {
            auto s = ReadTask<GetFileConverter>();
            s.initiator.value = pex::GetFile::InitiatorType{initiator};
            s.objectAddedBy.value = pex::GetFile::ObjectAddedBy{addedBy};
            ApplyTask<GetFileConverter>(s);
            EXPECT_EQ(stored.m_initiator, initiator);
            EXPECT_EQ(stored.m_objectAddedBy, addedBy);
            const auto back = ReadTask<GetFileConverter>();
            EXPECT_EQ(static_cast<std::uint32_t>(back.initiator.value), initiator);
            EXPECT_EQ(static_cast<std::uint32_t>(back.objectAddedBy.value), addedBy);
        }
    }
    auto s = ReadTask<GetFileConverter>();
    // 5 is the first value past the table, which ends at 4. The message names the two enums in the
    // direction of the apply.
    s.objectAddedBy.value = pex::GetFile::ObjectAddedBy{5};
    const auto apply = threat_test::CheckFailureOf([&] { ApplyTask<GetFileConverter>(s); });
    EXPECT_TRUE(apply.thrown);
    EXPECT_EQ(apply.message,
              "Unsupported value \"5\" for conversion[enum pex_settings_compatibility::GetFile::ObjectAddedBy -> "
              "enum xdr::agent::response::ObjectAddedBy]");
    // Written straight into the record, since an apply would not let it through. It comes last
    // because reads of this record fail from here on.
    stored.m_initiator = 2;
    const auto read = threat_test::CheckFailureOf([&] { ReadTask<GetFileConverter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.message,
              "Unsupported value \"2\" for conversion[unsigned int -> enum "
              "pex_settings_compatibility::GetFile::InitiatorType]");
}

TEST_F(FileTasksTest, AFileThatDoesNotConvertFailsTheWholeListAndKeepsTheProductList) {
    ProductFileResponseTask& stored = AddFileTask("GetFile");
    auto s = ReadTask<GetFileConverter>();
    s.responseId.value = 7;
    // One byte short of the 16 an MD5 takes. It sits in the last file, so the two before it are
    // good and must still not reach the stored list.
    s.files.value[2].fileId.md5FileHash = zul::blob_t(std::vector<std::uint8_t>(15, 1));
    const auto failure = threat_test::CheckFailureOf([&] {
        auto store = TaskStore<GetFileConverter>();
        GetFileConverter(locator.get()).ApplySettings(s, *store);
        // What the failed apply left in the record that the store holds, before any save.
        const auto& held = *tessel::RecordCast<ProductFileResponseTask>((*store)[storage_test::S8("GetFile")].m_data.settings());
        EXPECT_EQ(held.m_responseId, 7u);
    });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.message, "blob and hash sizes are not equal");
    EXPECT_EQ(stored.m_files.size(), 3u);
    EXPECT_EQ(stored.m_responseId, 0x1122334455667788ull);

    // A path that is not UTF-8 fails the read with the decoder's code.
    stored.m_files[1].fileId.path = Bytes8("D:\\\xFF");
    // The byte 0xFF occurs nowhere in UTF-8. Only the second of three files is bad, yet the whole
    // read fails.
    EXPECT_TRUE(ThrowsCheckResultFailed([&] { ReadTask<GetFileConverter>(); }, zul::eInvalidArgument));
    // So does one that ends inside a three-byte sequence.
    stored.m_files[1].fileId.path = Bytes8("D:\\\xE2\x82");
    EXPECT_TRUE(ThrowsCheckResultFailed([&] { ReadTask<GetFileConverter>(); }, zul::eInvalidArgument));
}

TEST_F(FileTasksTest, AForeignRecordFailsBothWaysReportedOnceAtEachSite) {
    // The task has the name get-file looks for but holds a record of another type, so the failure
    // comes from the type and not from a missing task.
    ProductDeleteFileTask other;
    AddTask("GetFile", "GetFile", other);
    for (int i = 0; i < 2; ++i) {
        const auto read = threat_test::CheckFailureOf([&] { ReadTask<GetFileConverter>(); });
        EXPECT_TRUE(read.thrown);
        EXPECT_EQ(read.file, "compatibility_layer/sources/lib/converters/get_file_settings_converter");
        EXPECT_TRUE(threat_test::CheckFailureOf([&] { ApplyTask<GetFileConverter>({}); }).thrown);
    }
    // Four failures give two reports: the read and the apply are separate sites, and the second
    // round throws again without reporting again.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace response_test
