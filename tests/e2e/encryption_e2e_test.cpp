// File encryption, disk encryption, the disk accounts tasks, the disk protection task and the
// encryption task through the loaded module: the settings kinds through the facade's settings
// operations, the task kinds through its task operations. Each reads a filled profile, applies a
// changed structure, and read-apply-read gives the same structure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/encryption_profiles.h"
#include "host_contract/task_settings.h"
#include "host/module_services/task_info_descriptor.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "meta/any_ptr.h"
#include "meta/zul_struct_to_json.h"
#include "module/installed_features.h"
#include "facade_host_test.h"
#include "schema/gen/schema/encryption.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace fe = pex::FileEncryption;
namespace de = pex::DiskEncryption;
using pex::ISettingsCompatibilityFacade;
using pex::SettingsType;
using pex::TaskSettings;
using namespace encryption_test;

constexpr std::uint32_t kFileEncryption = 0x7ac1dbaau;
constexpr std::uint32_t kDiskEncryption = 0x895edee6u;
// The result expected when a structure cannot be converted; the test that uses it also checks that
// nothing was written.
constexpr std::uint32_t kConversionFailed = 0xa07f0001u;
// Links the two time scales: a compatible time t is stored as (t + kShift) * 10. For t = 1 that is
// 5049112320000000010, which still fits into 64 unsigned bits.
constexpr std::uint64_t kShift = 504911232000000000ull;
// The last two parts of a task id are the type and the name of the profile, so they must match the
// AddProfile call of the test: here fde_accounts and DiskAccounts.
constexpr char kDiskAccountsTask[] = "d132bb71@fde_accounts@DiskAccounts";
constexpr char kDiskGroupAccountsTask[] = "0c7176d5@fde_group_accounts@DiskGroupAccounts";
constexpr char kProtectionTask[] = "57ca5a03@bitlocker_protection@BitlockerProtection";
constexpr char kEncryptionTask[] = "93de9a8d@encryption@Encryption";

// Keeps the low byte of each character, which is enough for the ASCII texts of these tests.
std::string Text(const cStringObj& s) {
    std::string out;
    for (std::uint32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.c_str()[i]));
    return out;
}
// Narrows in the same way and does no real encoding, so expected texts must be ASCII here too.
std::string Utf8(const zul::string16_t& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(static_cast<char>(s.c_str()[i]));
    return out;
}
// The opposite direction: each char is widened by itself, up to the terminator.
zul::string16_t Text16(const char* text) {
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}
std::vector<std::string> Utf8s(const zul::types::vector_t<zul::string16_t>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(Utf8(item));
    return out;
}

// Settings kinds are read and applied as copies of the structure. Task kinds keep the task object
// between reading and applying, because the settings are only one part of it. In both cases Stored
// shows the product record behind them.
class EncryptionE2e : public e2e::FacadeHostTest {
protected:
    void SetUp() override {
        // Both descriptors have to be registered before a test uses the task operations, which
        // hand out TaskSettings objects. Derived fixtures therefore call this SetUp first.
        host::module_services::RegisterTaskInfoDescriptor(*meta);
        host::RegisterTaskSettingsDescriptor(*meta);
        ASSERT_NE(tm.AddProfile("Product", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Protection", "Protection"), nullptr);
    }
    // The name is what Find, SetSettings and Stored look up later; the type is what the facade's
    // task ids repeat.
    void AddProfile(const char* name, const char* type, const zul::SerializableObject& settings, bool task = false) {
        cTmProfileTree* p = tm.AddProfile(name, type);
        ASSERT_NE(p, nullptr);
        if (task) p->m_profile.m_base.m_flags = 1;
        ASSERT_EQ(tm.SetSettings(name, settings), 0u);
    }
    // The record type must fit the profile, or the cast gives null. The reference is not const, so
    // a test can also change the stored record directly, without an apply.
    template <class R>
    R& Stored(const char* name) {
        R* r = tessel::RecordCast<R>(tm.Find(name)->m_profile.m_data.settings());
        EXPECT_NE(r, nullptr);
        return *r;
    }

    // Settings kinds, as the web API asks for them.
    template <class S>
    S Read(std::uint32_t serid) {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(serid, out, SettingsType::WebApi), 0u);
        // Returns a copy, so the structure outlives the object it was read into. After a failed
        // read the test gets a default structure and carries on to its own checks.
        return out.get() ? *static_cast<const S*>(out.get()) : S{};
    }
    // For reads that are expected to fail, where Read would record a test failure.
    zul::result_t ReadResult(std::uint32_t serid) {
        zul::anydescrptr_t out;
        return Facade().GetSettings(serid, out, SettingsType::WebApi);
    }
    // Wraps a plain structure in an object with its descriptor, which the facade and the JSON
    // helper need. S must be the structure that belongs to serid, as the cast is not checked.
    template <class S>
    zul::anydescrptr_t Object(std::uint32_t serid, const S& settings) {
        zul::anydescrptr_t object(meta->Peek(serid), allocator.get());
        *static_cast<S*>(object.get()) = settings;
        return object;
    }
    template <class S>
    zul::result_t Apply(std::uint32_t serid, const S& settings) {
        return Facade().ApplySettings(Object(serid, settings), SettingsType::WebApi);
    }
    template <class S>
    std::string Json(std::uint32_t serid, const S& settings) {
        const zul::string8_t text = meta::helpers::ToJson(Locator(), Object(serid, settings));
        return std::string(text.data(), text.size());
    }
    // Compares through JSON, so a difference in any field that is written out shows up without
    // listing the fields here.
    template <class S>
    void ExpectReadApplyReadStable(std::uint32_t serid) {
        const S first = Read<S>(serid);
        ASSERT_EQ(Apply(serid, first), 0u);
        EXPECT_EQ(Json(serid, first), Json(serid, Read<S>(serid)));
    }

    // Task kinds, through the task operations.
    template <class S>
    S ReadTask(const char* taskId, zul::anydescrptr_t& task) {
        // The task object is handed back to the caller, because ApplyTask needs it again later.
        EXPECT_EQ(Facade().GetTaskSettings(taskId, task), 0u);
        if (!task.get()) return S{};
        const TaskSettings& t = *static_cast<const TaskSettings*>(task.get());
        // Two null checks, one for the task and one for the settings inside it; each leads to a
        // default structure.
        return t.settings.get() ? *static_cast<const S*>(t.settings.get()) : S{};
    }
    template <class S>
    zul::result_t ApplyTask(const char* taskId, zul::anydescrptr_t& task, const S& settings) {
        // Replaces only the inner settings and leaves the rest of the task as it was read. A
        // successful ReadTask into the same object must come first.
        TaskSettings& t = *static_cast<TaskSettings*>(task.get());
        *static_cast<S*>(t.settings.get()) = settings;
        return Facade().ApplyTaskSettings(taskId, task);
    }
    template <class S>
    std::string TaskJson(const zul::anydescrptr_t& task) {
        const TaskSettings& t = *static_cast<const TaskSettings*>(task.get());
        // Only the inner settings are turned into text, so other fields of the task do not take
        // part in the comparison.
        const zul::string8_t text = meta::helpers::ToJson(Locator(), t.settings);
        return std::string(text.data(), text.size());
    }
    template <class S>
    void ExpectTaskReadApplyReadStable(const char* taskId) {
        zul::anydescrptr_t task;
        const S first = ReadTask<S>(taskId, task);
        ASSERT_EQ(ApplyTask(taskId, task, first), 0u);
        // Taken from the object that was just applied, then compared with a fresh read from the
        // store.
        const std::string before = TaskJson<S>(task);
        zul::anydescrptr_t again;
        ReadTask<S>(taskId, again);
        EXPECT_EQ(before, TaskJson<S>(again));
    }

    bool TracesMention(const std::string& text) const {
        // A negative result covers these four levels only, so text traced at another level would
        // not be found.
        for (const std::uint32_t level : {300u, 500u, 700u, 800u})
            for (const std::string& line : tracer->Texts(level))
                if (line.find(text) != std::string::npos) return true;
        return false;
    }

};

// ---- File encryption ------------------------------------------------------------------------

class FileEncryptionE2e : public EncryptionE2e {
protected:
    // The base fixture goes first, since it prepares the descriptors and the common profiles.
    void SetUp() override {
        EncryptionE2e::SetUp();
        cFileEncryptionSettings s;
        FillFileEncryptionSettings(s);
        AddProfile("FileEncryption", "fle", *s.object());
    }
    cFileEncryptionSettings& File() { return Stored<cFileEncryptionSettings>("FileEncryption"); }
};

TEST_F(FileEncryptionE2e, ReadsAFilledProfileAppliesAChangeAndReadApplyReadIsStable) {
    fe::Settings s = Read<fe::Settings>(kFileEncryption);
    // The empty entry between doc and pdf is kept on purpose: dropping it would change the stored
    // text on the next apply.
    EXPECT_EQ(Utf8s(s.fixedDriveSettings.encryptionRules.fileExtensions.value),
              (std::vector<std::string>{"doc", "", "pdf", "a", "b", "c"}));
    EXPECT_EQ(Utf8(s.complaintRecipient.value), "sec@example.org");
    s.complaintRecipient.value = Text16("soc@example.org");
    s.fixedDriveSettings.encryptionRules.fileExtensions.value.clear();
    // Two extensions replace six, so entries that are no longer needed must disappear from the
    // product list.
    for (const char* e : {"doc", "pdf"}) s.fixedDriveSettings.encryptionRules.fileExtensions.value.push_back(Text16(e));
    ASSERT_EQ(Apply(kFileEncryption, s), 0u);
    EXPECT_EQ(Text(File().m_strComplaintRecipient), "soc@example.org");
    // Two extensions, two entries, after the folder and before the category and the folder.
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    // Kind and value are enough to check the order; the folder number of the last rule is checked
    // separately.
    for (const cFileEncryptionRule& r : File().m_vecEncryptionRules) entries.emplace_back(r.m_nKind, Text(r.m_strValue));
    EXPECT_EQ(entries, (std::vector<std::pair<std::uint32_t, std::string>>{
                           {1, "C:\\Secret"}, {2, "doc"}, {2, "pdf"}, {3, "Office"}, {4, ""}}));
    EXPECT_EQ(File().m_vecEncryptionRules[4].m_nFolder, 7u);  // compatible 6
    ExpectReadApplyReadStable<fe::Settings>(kFileEncryption);
}

TEST_F(FileEncryptionE2e, ExtensionTextsAndEmptyListsRoundTripExactly) {
    // An empty piece in the middle and a completely empty text are the two cases where splitting
    // and joining easily lose something.
    for (const char* text : {"doc;;pdf", ""}) {
        SCOPED_TRACE(text);
        // Changes the stored record directly, so the read starts from exactly this text and not
        // from one an apply has already rewritten.
        File().m_vecExclusionRules.clear();
        ASSERT_EQ(File().m_vecExclusionRules.push_back(MakeRule(2, text)), 0u);
        ExpectReadApplyReadStable<fe::Settings>(kFileEncryption);
    }
    fe::Settings s = Read<fe::Settings>(kFileEncryption);
    // A list with no entries must come back with none, and not with a single empty text, although
    // the product keeps the applications as one joined text.
    s.fixedDriveSettings.fileExtensionCategories.value[0].extensions.clear();
    s.fixedDriveSettings.applicationRules.value[0].applications.clear();
    ASSERT_EQ(Apply(kFileEncryption, s), 0u);
    const fe::Settings back = Read<fe::Settings>(kFileEncryption);
    EXPECT_TRUE(back.fixedDriveSettings.fileExtensionCategories.value[0].extensions.empty());
    EXPECT_TRUE(back.fixedDriveSettings.applicationRules.value[0].applications.empty());
    EXPECT_EQ(Json(kFileEncryption, s), Json(kFileEncryption, back));
}

TEST_F(FileEncryptionE2e, AnApplicationPathWithACommaIsRefusedAndTheStoreKept) {
    fe::Settings s = Read<fe::Settings>(kFileEncryption);
    s.fixedDriveSettings.applicationRules.value[0].applications.push_back(Text16("C:\\Tools,Old\\x.exe"));
    // A valid change next to the refused one: the body must still be the old one afterwards, which
    // shows that the apply is all or nothing.
    s.complaintBodyTemplate.value = Text16("changed");
    EXPECT_EQ(Apply(kFileEncryption, s), kConversionFailed);
    EXPECT_EQ(Text(File().m_strComplaintBody), "body");
    // Both application names share one product text, separated by a semicolon, and neither the
    // comma path nor any part of it has been added.
    EXPECT_EQ(Text(File().m_vecApplicationRules[0].m_strApplications), "a.exe;b.exe");
}

TEST_F(FileEncryptionE2e, WellKnownFoldersOutsideTheTableFailTheRead) {
    // These are the values just outside the range 1 to 7. Product folder 7 is compatible 6, so 0
    // has no counterpart below and 8 has none above.
    for (const std::uint32_t folder : {0u, 8u}) {
        SCOPED_TRACE(folder);
        File().m_vecExclusionRules.clear();
        ASSERT_EQ(File().m_vecExclusionRules.push_back(MakeRule(4, "", folder)), 0u);
        // One rule that cannot be converted fails the whole read; it is not skipped.
        const zul::result_t rc = ReadResult(kFileEncryption);
        EXPECT_TRUE(zul::Failed(rc)) << std::hex << rc;
    }
}

// ---- Disk encryption ------------------------------------------------------------------------

class DiskEncryptionE2e : public EncryptionE2e {
protected:
    void SetUp() override {
        EncryptionE2e::SetUp();
        cDiskEncryptionSettings s;
        FillDiskEncryptionSettings(s);
        AddProfile("DiskEncryption", "fde", *s.object());
    }
    cDiskEncryptionSettings& Disk() { return Stored<cDiskEncryptionSettings>("DiskEncryption"); }
};

TEST_F(DiskEncryptionE2e, ReadsAFilledProfileAppliesAChangeAndReadApplyReadIsStable) {
    de::Settings s = Read<de::Settings>(kDiskEncryption);
    const auto& g = s.tervaluneFdeFixedDisksSettings.accountsGenerationSettings;
    // Inclusion bits 0x45.
    EXPECT_TRUE(g.allLocalProfiles.include.value);
    // 0x45 is binary 1000101 with bits 0, 2 and 6 set, so three of the seven switches are true and
    // the other four must be false.
    EXPECT_FALSE(g.domainLocalProfiles.include.value);
    EXPECT_TRUE(g.allLocalUsers.include.value);
    EXPECT_FALSE(g.includeLocalAdministrator.value || g.includeHostManager.value || g.includeActiveUsers.value);
    EXPECT_TRUE(g.includeServiceAccount.value);
    // Authentication 2 is 0 with the password failover.
    EXPECT_EQ(static_cast<std::uint32_t>(s.bitlockerFixedDisksSettings.authenticationMode.value), 0u);
    EXPECT_TRUE(s.bitlockerFixedDisksSettings.allowPasswordFailover.value);

    // The password failover is still true in this structure from the read. Mode 1 is stored as 1
    // all the same, so the failover has no effect outside mode 0.
    s.bitlockerFixedDisksSettings.authenticationMode.value = de::AuthenticationMode{1};
    auto& w = s.tervaluneFdeFixedDisksSettings.passwordPolicySettings;
    w.minimumLength = {14, false, false};
    // Only this field is locked and minimumLength is not, yet minimumLength reads back as locked:
    // the policy has its flags in common, and one locked field locks them all.
    w.enableSingleSignOn = {false, false, true};
    ASSERT_EQ(Apply(kDiskEncryption, s), 0u);
    EXPECT_EQ(Disk().m_systemFixedDisks.m_nAuthenticationMode, 1u);
    EXPECT_EQ(Disk().m_passwordPolicy.m_nMinimumLength, 14u);
    const de::Settings back = Read<de::Settings>(kDiskEncryption);
    EXPECT_TRUE(back.tervaluneFdeFixedDisksSettings.passwordPolicySettings.minimumLength.locked);
    // Product value 1 has no room for the failover, so the true that was applied comes back as
    // false.
    EXPECT_FALSE(back.bitlockerFixedDisksSettings.allowPasswordFailover.value);

    // Mode 0 with the failover is the pair that makes product value 2, the value the profile
    // started with.
    s.bitlockerFixedDisksSettings.authenticationMode.value = de::AuthenticationMode{0};
    s.bitlockerFixedDisksSettings.allowPasswordFailover.value = true;
    ASSERT_EQ(Apply(kDiskEncryption, s), 0u);
    EXPECT_EQ(Disk().m_systemFixedDisks.m_nAuthenticationMode, 2u);
    ExpectReadApplyReadStable<de::Settings>(kDiskEncryption);
}

// ---- Disk accounts tasks --------------------------------------------------------------------

class DiskAccountsE2e : public EncryptionE2e {
protected:
    void SetUp() override {
        EncryptionE2e::SetUp();
        cFdeAccountsTaskSettings local;
        FillAccountsTask(local);
        // The last argument marks the profile as a task.
        AddProfile("DiskAccounts", "fde_accounts", *local.object(), true);
        cFdeGroupAccountsTaskSettings group;
        FillAccountsTask(group);
        AddProfile("DiskGroupAccounts", "fde_group_accounts", *group.object(), true);
    }
};

TEST_F(DiskAccountsE2e, TheLocalTaskReadsAppliesAndIsStable) {
    using S = pex::FdeAccountsTask::Settings;
    zul::anydescrptr_t task;
    S s = ReadTask<S>(kDiskAccountsTask, task);
    ASSERT_EQ(s.accountCommands.value.size(), 1u);
    // A reference into s, so the changes below are part of what ApplyTask writes.
    auto& account = s.accountCommands.value[0].account;
    // The two ends of the 64-bit range, zero and all ones, are read as they are and not as shifted
    // times.
    EXPECT_EQ(account.createdTime.value(), 0u);
    EXPECT_EQ(account.passwordChangedTime.value(), ~std::uint64_t{0});
    EXPECT_EQ(s.accountCommands.value[0].operation, 1u);
    account.createdTime = zul::datetime_t::FromValue(1);
    account.description = Text16("rotated");
    ASSERT_EQ(ApplyTask(kDiskAccountsTask, task, s), 0u);
    const auto& stored = Stored<cFdeAccountsTaskSettings>("DiskAccounts").m_vecCommands[0].m_account;
    // With the value 1 applied above, both the shift and the factor of ten show in the stored
    // number.
    EXPECT_EQ(stored.m_tCreated, (1 + kShift) * 10);
    EXPECT_EQ(Text(stored.m_strDescription), "rotated");
    ExpectTaskReadApplyReadStable<S>(kDiskAccountsTask);
}

TEST_F(DiskAccountsE2e, TheGroupTaskReadsAppliesAndIsStable) {
    using S = pex::FdeAccountsTask::Settings;
    zul::anydescrptr_t task;
    // The group task has its own product record but uses the same compatible structure as the
    // local one.
    S s = ReadTask<S>(kDiskGroupAccountsTask, task);
    ASSERT_EQ(s.accountCommands.value.size(), 1u);
    // Removing the only command tests the empty list, both in the store and in the round trip
    // below.
    s.accountCommands.value.clear();
    ASSERT_EQ(ApplyTask(kDiskGroupAccountsTask, task, s), 0u);
    EXPECT_EQ(Stored<cFdeGroupAccountsTaskSettings>("DiskGroupAccounts").m_vecCommands.size(), 0u);
    ExpectTaskReadApplyReadStable<S>(kDiskGroupAccountsTask);
}

TEST_F(DiskAccountsE2e, NoPasswordReachesTheProductOrATrace) {
    using S = pex::FdeAccountsTask::Settings;
    zul::anydescrptr_t task;
    S s = ReadTask<S>(kDiskAccountsTask, task);
    // Plain text is put into the structure as a caller might do; the apply succeeds, but the
    // password must not be kept.
    s.accountCommands.value[0].account.credentials.password = Text16("Pl41n-S3cret");
    ASSERT_EQ(ApplyTask(kDiskAccountsTask, task, s), 0u);
    zul::anydescrptr_t again;
    const S back = ReadTask<S>(kDiskAccountsTask, again);
    EXPECT_TRUE(back.accountCommands.value[0].account.credentials.password.empty());
    // The encrypted password is still there at its full length, so only the plain one was dropped.
    EXPECT_EQ(back.accountCommands.value[0].account.encryptedPassword.size(), sizeof kEncryptedPassword);
    // Looks for the first part only, so a shortened password in a trace would be found as well.
    EXPECT_FALSE(TracesMention("Pl41n"));
    // Proves that the data was traced at all; without any trace the check above would pass for no
    // reason.
    EXPECT_TRUE(TracesMention("<sensitive data was hidden>"));
}

// ---- Disk protection task -------------------------------------------------------------------

TEST_F(EncryptionE2e, TheProtectionTaskReadsAppliesAndIsStable) {
    using S = pex::BitlockerProtection::Settings;
    cBitlockerProtectionTask t;
    FillProtectionTask(t);
    AddProfile("BitlockerProtection", "bitlocker_protection", *t.object(), true);
    services.features->Install(pex::kBitLockerFeatureName);  // the kind is offered only then
    zul::anydescrptr_t task;
    S s = ReadTask<S>(kProtectionTask, task);
    EXPECT_EQ(static_cast<std::uint32_t>(s.mode.value), 1u);
    EXPECT_TRUE(s.disableProtectionUntil.value);
    EXPECT_EQ(s.disableProtectionUntilTime.value.value(), ~std::uint64_t{0});
    // Zero is a special case and is stored as 0, not as kShift * 10, while 1 goes through the
    // usual shift and gives (1 + kShift) * 10.
    for (const std::uint64_t time : {std::uint64_t{0}, std::uint64_t{1}}) {
        s.disableProtectionUntilTime.value = zul::datetime_t::FromValue(time);
        s.rebootCount.value = 5;
        ASSERT_EQ(ApplyTask(kProtectionTask, task, s), 0u);
        const auto& stored = Stored<cBitlockerProtectionTask>("BitlockerProtection");
        EXPECT_EQ(product::DisableUntilTimeOf(stored), time == 0 ? 0 : (1 + kShift) * 10);
        EXPECT_EQ(stored.m_nRebootCount, 5u);
    }
    // Runs on what the last pass stored, with time 1 and a reboot count of 5.
    ExpectTaskReadApplyReadStable<S>(kProtectionTask);
}

// ---- Encryption task ------------------------------------------------------------------------

TEST_F(FileEncryptionE2e, TheEncryptionTaskWithoutTheDiskProfile) {
    using S = pex::EncryptionTask::Settings;
    // The task profile gets no settings of its own: what the task shows comes from the encryption
    // profiles, so the AddProfile helper with its settings argument is not used.
    cTmProfileTree* p = tm.AddProfile("Encryption", "encryption");
    ASSERT_NE(p, nullptr);
    p->m_profile.m_base.m_flags = 1;
    zul::anydescrptr_t task;
    S s = ReadTask<S>(kEncryptionTask, task);
    // Whether a part counts as installed follows from its profile: this fixture adds
    // FileEncryption but not DiskEncryption.
    EXPECT_TRUE(s.fileEncryption.isInstalled);
    EXPECT_FALSE(s.diskEncryption.isInstalled);
    EXPECT_EQ(Utf8(s.fileEncryption.settings.complaintSubject.value), "subject");

    // Marked not installed: the file part is left alone; the disk part has no profile to write.
    s.fileEncryption.isInstalled = false;
    s.fileEncryption.settings.complaintSubject.value = Text16("ignored");
    s.diskEncryption.isInstalled = true;
    // Neither part can be written here, and the apply still reports success.
    ASSERT_EQ(ApplyTask(kEncryptionTask, task, s), 0u);
    EXPECT_EQ(Text(File().m_strComplaintSubject), "subject");
    // The apply must not create the profile that is missing.
    EXPECT_EQ(tm.Find("DiskEncryption"), nullptr);

    // The same change as before with only the mark turned on, so the mark alone decides whether
    // the file part is written.
    s.fileEncryption.isInstalled = true;
    s.fileEncryption.settings.complaintSubject.value = Text16("written");
    ASSERT_EQ(ApplyTask(kEncryptionTask, task, s), 0u);
    EXPECT_EQ(Text(File().m_strComplaintSubject), "written");
    ExpectTaskReadApplyReadStable<S>(kEncryptionTask);
}

}  // namespace
