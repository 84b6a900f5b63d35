// The delete-file, kill-process and run-program tasks: the response id and the switches with
// the flags of their own fields, the identity without flags, the process id inside 32 bits and
// the run-program texts byte for byte.
#include <gtest/gtest.h>

#include "converters/tasks/delete_file_settings_converter.h"
#include "converters/tasks/kill_process_settings_converter.h"
#include "converters/tasks/run_program_settings_converter.h"
#include "response_task_fixture.h"
#include "schema/gen/schema/response_tasks.h"

namespace response_test {
namespace {

using DeleteConverter = pex::DeleteFileSettingsConverter;
using KillConverter = pex::KillProcessSettingsConverter;
using RunConverter = pex::RunProgramSettingsConverter;

// Three converters are tested here, each with a product record type of its own. Helpers add a
// filled record under the name its converter looks for and return a reference to it, through which
// the tests set up odd stored values and check what an apply wrote. Delete-file and kill-process
// share the rules for a file's identity, above all how hash kind bits map to hashType and when
// stored bits survive. Run-program carries raw bytes. The failure tests show where an error is
// reported and what a failed apply leaves behind.
class SingleTasksTest : public ResponseTaskTest {
protected:
    ProductDeleteFileTask& AddDelete() {
        ProductDeleteFileTask r;
        FillDeleteFileTask(r);
        return AddTask("DeleteFile", "DeleteFile", r);
    }
    ProductKillProcessTask& AddKill() {
        ProductKillProcessTask r;
        FillKillProcessTask(r);
        return AddTask("KillProcess", "KillProcess", r);
    }
    ProductRunProgramTask& AddRun() {
        ProductRunProgramTask r;
        FillRunProgramTask(r);
        return AddTask("RunProgram", "RunProgram", r);
    }
};

TEST_F(SingleTasksTest, DeleteFileReadsTheIdentityWithoutFlagsEvenWhenItsFieldIsLocked) {
    ProductDeleteFileTask& stored = AddDelete();
    // The product has one field for the whole identity, while the compatible side has four values
    // with flags each. Both flags are set here so that a converter handing them down to the four
    // would be caught.
    Mark(stored, stored.m_fileId, true, true);
    const auto s = ReadTask<DeleteConverter>();
    EXPECT_EQ(s.responseId.value, 42u);
    EXPECT_EQ(Std16(s.fileId.filePath.value), u"C:\\x\xD83D\xDE00");
    EXPECT_EQ(s.fileId.md5FileHash.value.size(), 16u);
    EXPECT_EQ(s.fileId.sha256FileHash.value.size(), 32u);
    EXPECT_EQ(static_cast<std::uint32_t>(s.fileId.hashType.value), 1u);
    // Path, two hashes and hash type must each come out unflagged although the field they come
    // from is both mandatory and locked.
    for (FieldFlags f : {FlagsOf(s.fileId.filePath), FlagsOf(s.fileId.md5FileHash), FlagsOf(s.fileId.sha256FileHash),
                         FlagsOf(s.fileId.hashType)})
        EXPECT_EQ(f, kNone);
    EXPECT_TRUE(s.forceDelete.value);
    EXPECT_EQ(FlagsOf(s.forceDelete), kBoth);
    EXPECT_FALSE(s.searchInSubfolders.value);
    EXPECT_EQ(FlagsOf(s.searchInSubfolders), kNone);
}

TEST_F(SingleTasksTest, DeleteFileAppliesEachSwitchWithItsOwnFlagsAndTheIdentityWhole) {
    ProductDeleteFileTask& stored = AddDelete();
    auto s = ReadTask<DeleteConverter>();
    // The order is value, mandatory, locked, so this switch ends up locked only and the next one
    // mandatory only. Opposite values and flags expose a mix-up of the two.
    s.forceDelete = {true, false, true};
    s.searchInSubfolders = {false, true, false};
    s.fileId.md5FileHash = {zul::blob_t{}, true, true};  // flags of the identity are not applied
    // An empty blob is accepted as "no hash" and clears the present mark; it is not treated as a
    // hash of the wrong size.
    s.fileId.sha256FileHash.value = zul::blob_t{};
    s.fileId.filePath.value = Wide(u"D:\\y");
    s.fileId.hashType.value = pex::DeleteFile::HashType{7};
    ApplyTask<DeleteConverter>(s);
    EXPECT_EQ(stored.m_forceDelete, 1u);
    EXPECT_EQ(FlagsOf(stored, stored.m_forceDelete), kLocked);
    EXPECT_EQ(stored.m_searchInSubfolders, 0u);
    EXPECT_EQ(FlagsOf(stored, stored.m_searchInSubfolders), kMandatory);
    EXPECT_EQ(Std8(stored.m_fileId.path), "D:\\y");
    EXPECT_EQ(stored.m_fileId.md5.present, 0u);
    EXPECT_EQ(stored.m_fileId.sha256.present, 0u);
    EXPECT_EQ(stored.m_fileId.hashKinds, 0u);  // 7 sets no bit
    EXPECT_EQ(FlagsOf(stored, stored.m_fileId), kNone);
}

TEST_F(SingleTasksTest, HashTypesApplyAsOneBitEach) {
    ProductDeleteFileTask& stored = AddDelete();
    const struct {
        // hashType is a choice and not a mask: 3 does not mean both kinds but sets no bit, just
        // like 7.
        std::uint32_t hashType, bits;
    } cases[] = {{0, 0}, {1, kFileHashKindFirst}, {2, kFileHashKindSecond}, {3, 0}, {7, 0}};
    // Each pass works on what the last one stored. When 3 is applied the record still holds the
    // second bit from the pass before, so the expected 0 shows that the old bit was removed.
    for (const auto& c : cases) {
        auto s = ReadTask<DeleteConverter>();
        s.fileId.hashType.value = pex::DeleteFile::HashType{c.hashType};
        ApplyTask<DeleteConverter>(s);
        EXPECT_EQ(stored.m_fileId.hashKinds, c.bits) << c.hashType;
    }
}

// Hash kinds the compatible hashType cannot show (both bits, a bit above them) stay while
// hashType reads unchanged; a changed hashType writes its one bit.
TEST_F(SingleTasksTest, AnUnchangedHashTypeKeepsTheStoredHashKinds) {
    ProductDeleteFileTask& stored = AddDelete();
    const struct {
        // Both bits read as 1, so applying 1 keeps both, while 2 leaves the second bit alone. A
        // stored 0x4 reads as 0, so applying 0 keeps it, but 7 is a change that sets no bit, and
        // 0x4 is lost.
        std::uint32_t storedBits, hashType, bits;
    } cases[] = {{kFileHashKindFirst | kFileHashKindSecond, 1, kFileHashKindFirst | kFileHashKindSecond},
                 {kFileHashKindFirst | kFileHashKindSecond, 2, kFileHashKindSecond},
                 {kFileHashKindFirst | kFileHashKindSecond, 0, 0},
                 {0x4u, 0, 0x4u},
                 {0x4u, 7, 0},
                 {0x4u | kFileHashKindSecond, 2, 0x4u | kFileHashKindSecond}};
    for (const auto& c : cases) {
        // The bits must be set before the read, because whether they are kept depends on hashType
        // still being what these bits read as.
        stored.m_fileId.hashKinds = c.storedBits;
        auto s = ReadTask<DeleteConverter>();
        s.fileId.hashType.value = pex::DeleteFile::HashType{c.hashType};
        ApplyTask<DeleteConverter>(s);
        EXPECT_EQ(stored.m_fileId.hashKinds, c.bits) << c.storedBits << " " << c.hashType;
    }
    ProductKillProcessTask& kill = AddKill();
    // The image of a kill-process task follows the same rule: a read and an apply with nothing
    // changed must not reduce both bits to one.
    kill.m_image.hashKinds = kFileHashKindFirst | kFileHashKindSecond;
    ApplyTask<KillConverter>(ReadTask<KillConverter>());
    EXPECT_EQ(kill.m_image.hashKinds, kFileHashKindFirst | kFileHashKindSecond);
}

TEST_F(SingleTasksTest, AShortMd5FailsAfterTheResponseIdWasWritten) {
    AddDelete();
    auto s = ReadTask<DeleteConverter>();
    s.responseId.value = 99;
    s.fileId.md5FileHash.value = zul::blob_t(std::vector<std::uint8_t>(15, 0xAA));
    // The store is kept outside the lambda so that it outlives the exception and the record inside
    // it can be examined afterwards.
    auto store = TaskStore<DeleteConverter>();
    const auto failure = threat_test::CheckFailureOf([&] { DeleteConverter(locator.get()).ApplySettings(s, *store); });
    EXPECT_EQ(failure.message, "blob and hash sizes are not equal");
    const auto& held = *tessel::RecordCast<ProductDeleteFileTask>((*store)[storage_test::S8("DeleteFile")].m_data.settings());
    // The response id is written before the identity is converted and is not rolled back. After a
    // failed apply the store therefore holds a partly changed record, and saving it would keep the
    // new id with the old file.
    EXPECT_EQ(held.m_responseId, 99u);
}

TEST_F(SingleTasksTest, KillProcessIdsInsideAndOutside32Bits) {
    ProductKillProcessTask& stored = AddKill();
    auto s = ReadTask<KillConverter>();
    EXPECT_EQ(s.pid.value, 4);
    EXPECT_EQ(FlagsOf(s.pid), kLocked);
    EXPECT_EQ(static_cast<std::uint32_t>(s.image.hashType.value), 2u);
    EXPECT_EQ(FlagsOf(s.image.filePath), kNone);
    ApplyTask<KillConverter>(s);
    EXPECT_EQ(stored.m_processId, 4u);
    EXPECT_EQ(FlagsOf(stored, stored.m_processId), kLocked);

    // The product's field is wider than 32 bits and the compatible pid is signed. A value that
    // fits 32 bits is taken over bit for bit, so 0xFFFFFFFF reads as -1 and does not fail.
    stored.m_processId = 0xFFFFFFFFu;
    EXPECT_EQ(ReadTask<KillConverter>().pid.value, -1);
    // The first value that needs a 33rd bit. Cutting it to 32 bits would give process id 0, so the
    // read fails instead, with a source name but no message.
    stored.m_processId = 0x100000000ull;
    const auto tooLarge = threat_test::CheckFailureOf([&] { ReadTask<KillConverter>(); });
    EXPECT_TRUE(tooLarge.thrown);
    EXPECT_EQ(tooLarge.file, "compatibility_layer/sources/lib/converters/kill_process_settings_converter");
    EXPECT_TRUE(tooLarge.message.empty());
}

TEST_F(SingleTasksTest, KillProcessRefusesANegativePidAndLeavesTheRecordAsItWas) {
    ProductKillProcessTask& stored = AddKill();
    auto s = ReadTask<KillConverter>();
    s.pid.value = -1;
    // Changed along with the bad pid, so that the check for 43 below shows that nothing of the
    // refused settings reached the stored record.
    s.responseId.value = 77;
    const auto refused = threat_test::CheckFailureOf([&] { ApplyTask<KillConverter>(s); });
    EXPECT_TRUE(refused.thrown);
    EXPECT_EQ(refused.file, "compatibility_layer/sources/lib/converters/kill_process_settings_converter");
    EXPECT_EQ(stored.m_processId, 4u);
    EXPECT_EQ(stored.m_responseId, 43u);
    // The largest pid the signed 32-bit side can express; it must pass in both directions.
    s.pid.value = 0x7FFFFFFF;
    ApplyTask<KillConverter>(s);
    EXPECT_EQ(stored.m_processId, 0x7FFFFFFFu);
    EXPECT_EQ(ReadTask<KillConverter>().pid.value, 0x7FFFFFFF);
}

TEST_F(SingleTasksTest, RunProgramTextsPassByteForByteAndEachKeepsItsFlags) {
    ProductRunProgramTask& stored = AddRun();
    auto s = ReadTask<RunConverter>();
    EXPECT_EQ(s.responseId.value, 44u);
    EXPECT_EQ(Std8(s.image.value), "C:\\tools\\collect.exe");
    // FF and FE are not valid in UTF-8, so these bytes come through only if the converter does not
    // decode the text.
    EXPECT_EQ(Std8(s.commandLine.value), "--out \xFF\xFE raw");
    EXPECT_EQ(FlagsOf(s.workingDirectory), kLocked);
    EXPECT_EQ(FlagsOf(s.commandLine), kNone);
    s.workingDirectory = {Bytes8("D:\\new"), false, true};
    // C0 AF is an overlong form that a strict UTF-8 decoder rejects. The apply must store it
    // untouched, with the mandatory flag on this field and the locked flag on the working
    // directory.
    s.commandLine = {Bytes8("\xC0\xAF --x"), true, false};
    ApplyTask<RunConverter>(s);
    EXPECT_EQ(Std8(stored.m_commandLine), "\xC0\xAF --x");
    EXPECT_EQ(FlagsOf(stored, stored.m_commandLine), kMandatory);
    EXPECT_EQ(FlagsOf(stored, stored.m_workingDirectory), kLocked);
    EXPECT_EQ(FlagsOf(stored, stored.m_image), kNone);
    EXPECT_EQ(FlagsOf(stored, stored.m_responseId), kNone);
}

TEST_F(SingleTasksTest, AForeignRecordFailsEachKindAtItsOwnSite) {
    ProductRunProgramTask run;
    // Every task gets a record of a type that its converter does not expect; one delete-file
    // record serves for both other kinds. The source name in the failure then tells which
    // converter refused it.
    AddTask("DeleteFile", "DeleteFile", run);
    ProductDeleteFileTask del;
    AddTask("KillProcess", "KillProcess", del);
    AddTask("RunProgram", "RunProgram", del);
    EXPECT_EQ(threat_test::CheckFailureOf([&] { ReadTask<DeleteConverter>(); }).file,
              "compatibility_layer/sources/lib/converters/delete_file_settings_converter");
    EXPECT_EQ(threat_test::CheckFailureOf([&] { ApplyTask<KillConverter>({}); }).file,
              "compatibility_layer/sources/lib/converters/kill_process_settings_converter");
    EXPECT_EQ(threat_test::CheckFailureOf([&] { ReadTask<RunConverter>(); }).file,
              "compatibility_layer/sources/lib/converters/run_program_settings_converter");
}

TEST_F(SingleTasksTest, TheSwitchBytesOfDeleteFileAndKillProcessAreCopiedAsStored) {
    ProductDeleteFileTask& deletion = AddDelete();
    ProductKillProcessTask& kill = AddKill();
    // A switch may hold more than 0 and 1. Passing 2 or 0xFF through a plain bool would store 1,
    // and a read with an unchanged apply would alter the record.
    for (const std::uint8_t byte : {0, 1, 2, 0xff}) {
        SCOPED_TRACE(byte);
        deletion.m_forceDelete = byte;
        // Flipping the lowest bit gives the second switch a different byte in each pass, such as 3
        // for 2 and 0xFE for 0xFF, so swapped fields cannot go unnoticed.
        deletion.m_searchInSubfolders = static_cast<std::uint8_t>(byte ^ 1);
        kill.m_caseSensitive = byte;
        const auto d = ReadTask<DeleteConverter>();
        EXPECT_EQ(static_cast<bool>(d.forceDelete.value), byte != 0);
        ApplyTask<DeleteConverter>(d);
        EXPECT_EQ(deletion.m_forceDelete, byte);
        EXPECT_EQ(deletion.m_searchInSubfolders, byte ^ 1);
        ApplyTask<KillConverter>(ReadTask<KillConverter>());
        EXPECT_EQ(kill.m_caseSensitive, byte);
    }
}

}  // namespace
}  // namespace response_test
