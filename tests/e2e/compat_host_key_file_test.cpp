// compat-host's key file: made by the first run that saves the store, beside it (or where
// --key-file says), owner-only; every later run decrypts what an earlier one encrypted. A key
// file that cannot be used is refused with one line, and neither the store nor the key file
// changes. A secret field of every kind that has one is set, read back in a new process, and
// found in clear neither in the store nor in the key file.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "compat_host_process.h"
#include "platform/private_file.h"
#include "platform/store_lock.h"

namespace {

namespace fs = std::filesystem;
using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

constexpr char kMarker[] = "compat-host key file 1\n";
// Valid base64, so that it also fits the fields that hold bytes; its bytes decode to kSecretText.
constexpr char kSecret[] = "UzNjcmV0LUtub3duLVRleHQtNDcxMQ==";
constexpr char kSecretText[] = "S3cret-Known-Text-4711";

unsigned ModeOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return error ? 0xffffu : static_cast<unsigned>(status.permissions()) & 07777u;
}

// The key file is readable by its owner only: mode 0600 on Linux; on Windows, where files have
// no mode bits, its owner is this user and its access list lets nobody else read it.
void ExpectOwnerOnly(const fs::path& path) {
#if defined(_WIN32)
    std::string text;
    EXPECT_EQ(platform::private_file::Read(path.string(), 4096, text).status, platform::private_file::ReadStatus::kRead)
        << path;
#else
    EXPECT_EQ(ModeOf(path), 0600u);
#endif
}

// The value at a dotted path of a structure (a number step indexes an array); the flagged
// value's "ZRPRSS_Val" when the field is a flagged one.
Json::Value& At(Json::Value& root, const std::string& path) {
    Json::Value* at = &root;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('.', begin), path.size());
        const std::string step = path.substr(begin, end - begin);
        at = !step.empty() && std::isdigit(static_cast<unsigned char>(step[0])) ? &(*at)[std::stoi(step)] : &(*at)[step];
        begin = end + 1;
    }
    return at->isObject() && at->isMember("ZRPRSS_Val") ? (*at)["ZRPRSS_Val"] : *at;
}

TEST_F(CompatHostTest, TheFirstSaveMakesAnOwnerOnlyKeyFileBesideTheStore) {
    for (const char* verb : {"supported", "describe"}) ASSERT_EQ(RunOnStore({verb, "--type", "Local"}).exitCode, 0);
    ASSERT_EQ(RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"}).exitCode, 0);
    ASSERT_EQ(RunOnStore({"tasks"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(KeyFile())) << "a run that saves nothing makes no key file";

    const Json::Value misc = GetSettings("Local", "Miscellaneous");
    ASSERT_EQ(ApplySettings("Local", "Miscellaneous", JsonText(misc)).exitCode, 0);
    ASSERT_TRUE(fs::exists(KeyFile()));
    ExpectOwnerOnly(KeyFile());
    const std::string key = ReadFile(KeyFile());
    ASSERT_EQ(key.rfind(kMarker, 0), 0u) << key;
    EXPECT_EQ(key.size(), sizeof kMarker - 1 + 64 + 1);
    EXPECT_EQ(ReadFile(store).find(key.substr(sizeof kMarker - 1, 64)), std::string::npos) << "the key is in the store";

    // Later saves keep the key.
    ASSERT_EQ(ApplySettings("Local", "Miscellaneous", JsonText(misc)).exitCode, 0);
    EXPECT_EQ(ReadFile(KeyFile()), key);
}

TEST_F(CompatHostTest, APasswordAppliedInOneRunReadsBackInTheNextAndIsNeverEncryptedTwice) {
    Json::Value misc = GetSettings("Local", "Miscellaneous");
    At(misc, "proxy.userPassword") = kSecret;
    ASSERT_EQ(ApplySettings("Local", "Miscellaneous", JsonText(misc)).exitCode, 0);
    const Json::Value read = GetSettings("Local", "Miscellaneous");
    Json::Value copy = read;
    EXPECT_EQ(At(copy, "proxy.userPassword"), kSecret);
    // Applying the read again keeps the password (no second encryption).
    ASSERT_EQ(ApplySettings("Local", "Miscellaneous", JsonText(read)).exitCode, 0);
    Json::Value again = GetSettings("Local", "Miscellaneous");
    EXPECT_EQ(At(again, "proxy.userPassword"), kSecret);
}

TEST_F(CompatHostTest, KeyFileNamesAnotherKeyFileAndTheDefaultOneStaysUntouched) {
    const fs::path other = dir / "keys" / "store.key";
    fs::create_directories(other.parent_path());
    Json::Value misc = GetSettings("Local", "Miscellaneous");
    At(misc, "proxy.userPassword") = kSecret;
    WriteFile(dir / "misc.json", JsonText(misc));
    const Outcome applied = RunOnStore({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input",
                                        (dir / "misc.json").string(), "--key-file", other.string()});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(fs::exists(KeyFile()));
    const Outcome withKey =
        RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous", "--key-file", other.string()});
    ASSERT_EQ(withKey.exitCode, 0) << withKey.err;
    Json::Value read = ParseJson(withKey.out);
    EXPECT_EQ(At(read, "proxy.userPassword"), kSecret);
    // Without the key the secret cannot be read; it is never handed out as its ciphertext.
    Json::Value withoutKey = GetSettings("Local", "Miscellaneous");
    EXPECT_NE(At(withoutKey, "proxy.userPassword"), kSecret);
    EXPECT_FALSE(fs::exists(KeyFile()));
}

TEST_F(CompatHostTest, TheSampleStoresWorkCopyKeepsItsKeyBesideIt) {
    const Json::Value misc = GetSettings("Local", "Miscellaneous");
    WriteFile(dir / "misc.json", JsonText(misc));
    const Outcome o = Run({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input", (dir / "misc.json").string()});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    std::vector<fs::path> copies, keys;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("compat-host-store-", 0) != 0) continue;
        (name.size() > 4 && name.substr(name.size() - 4) == ".key" ? keys : copies).push_back(e.path());
    }
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].string(), copies[0].string() + ".key");
    ExpectOwnerOnly(keys[0]);
    // A run that saves nothing leaves neither a work copy nor a key behind.
    fs::remove(copies[0]);
    fs::remove(keys[0]);
    ASSERT_EQ(Run({"get", "--type", "Local", "--kind", "Miscellaneous"}).exitCode, 0);
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("compat-host-store-", 0), 0u) << e.path();
}

TEST_F(CompatHostTest, AKeyFileThatCannotBeUsedIsRefusedAndNothingChanges) {
    const std::string digits(64, 'a');
    const struct {
        const char* name;
        std::string text;
        unsigned mode;
        std::string fragment;
    } cases[] = {
        {"foreign marker", "ssh-ed25519 AAAA\n" + digits + "\n", 0600, "is not a compat-host key file"},
        {"empty", "", 0600, "is not a compat-host key file"},
        {"short key", kMarker + digits.substr(0, 62) + "\n", 0600, "holds no key of 32 bytes"},
        {"long key", kMarker + digits + "ab\n", 0600, "is not a compat-host key file (it is too long)"},
        {"key without its line end, one digit short", kMarker + digits.substr(0, 63), 0600, "holds no key of 32 bytes"},
        {"not hexadecimal", kMarker + std::string(63, 'a') + "g\n", 0600, "holds no key of 32 bytes"},
        {"trailing text", kMarker + digits + "\nmore\n", 0600, "too long"},
#if defined(_WIN32)
        // No mode bits: the access list decides (see the case after the loop).
#else
        {"readable by others", kMarker + digits + "\n", 0644, "is open to group or others (mode 0644)"},
        {"writable by the group", kMarker + digits + "\n", 0620, "is open to group or others (mode 0620)"},
#endif
    };
    WriteFile(dir / "misc.json", JsonText(GetSettings("Local", "Miscellaneous")));
    const std::string before = ReadFile(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(_WIN32)
        // Made as compat-host makes its key files, so that only the content is at fault.
        fs::remove(KeyFile());
        std::string reason;
        ASSERT_EQ(platform::private_file::Create(KeyFile().string(), c.text, reason),
                  platform::private_file::CreateStatus::kCreated)
            << reason;
#else
        WriteFile(KeyFile(), c.text);
        fs::permissions(KeyFile(), static_cast<fs::perms>(c.mode), fs::perm_options::replace);
#endif
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"apply", "--type", "Local", "--kind", "Miscellaneous", "--input",
                                       (dir / "misc.json").string()},
              {"get", "--type", "Local", "--kind", "Miscellaneous"},
              {"tasks"}}) {
            ExpectRefused(RunOnStore(args), before, {"key file " + KeyFile().string(), c.fragment});
            EXPECT_EQ(ReadFile(KeyFile()), c.text);
#if defined(_WIN32)
            ExpectOwnerOnly(KeyFile());
#else
            EXPECT_EQ(ModeOf(KeyFile()), c.mode);
#endif
        }
    }
#if defined(_WIN32)
    // A well-formed key file whose access list lets everyone read it.
    SCOPED_TRACE("readable by everyone");
    fs::remove(KeyFile());
    std::string reason;
    ASSERT_EQ(platform::private_file::Create(KeyFile().string(), kMarker + digits + "\n", reason),
              platform::private_file::CreateStatus::kCreated);
    ASSERT_TRUE(platform::private_file::private_file_control::ShareWithEveryone(KeyFile().string()));
    ExpectRefused(RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"}), before,
                  {"key file " + KeyFile().string(), "is open to group or others (its access list lets S-1-1-0 read it)"});
#endif
    fs::remove(KeyFile());
    fs::create_directory(KeyFile());
    ExpectRefused(RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"}), before, {"is not a regular file"});
}

// A key file that is a link (on Windows a symbolic link where the system lets this user make
// one, else a junction: any reparse point) is refused, and what it names is not made.
TEST_F(CompatHostTest, AKeyFileThatIsALinkIsRefusedAndNothingChanges) {
    const std::string before = ReadFile(store);
    fs::remove(KeyFile());
    const bool linked = platform::private_file::private_file_control::MakeSymbolicLink(
        (dir / "elsewhere.key").string(), KeyFile().string());
#if defined(_WIN32)
    // A system that makes no reparse point at all (Wine) cannot show this refusal: the test says
    // so rather than pass.
    if (!linked) GTEST_SKIP() << "this system makes neither a symbolic link nor a junction at " << KeyFile();
#endif
    ASSERT_TRUE(linked);
    ExpectRefused(RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"}), before, {"is a symbolic link"});
    EXPECT_FALSE(fs::exists(dir / "elsewhere.key"));
}

// A store named through a symbolic link is saved to the file the link names, beside that file,
// and the link stays; the key file and the lock file are the file's, so every name of the store
// shares them.
TEST_F(CompatHostTest, AStoreNamedThroughALinkIsSavedToTheFileItNamesAndTheLinkStays) {
    const Json::Value wipe = GetTask("LocalTask", "Wipe");
    WriteFile(dir / "wipe.json", JsonText(wipe));
    const fs::path real = dir / "data" / "real.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(dir / "links");
    const struct {
        const char* name;
        fs::path link;
        fs::path target;  // as the link holds it
    } cases[] = {
        {"beside the file", dir / "data" / "link.json", "real.json"},
        {"from another directory", dir / "links" / "link.json", fs::path("..") / "data" / "real.json"},
        {"by its full name", dir / "links" / "absolute.json", real},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(real.string() + ".key");
        fs::copy_file(store, real, fs::copy_options::overwrite_existing);
        std::error_code error;
        fs::create_symlink(c.target, c.link, error);
        if (error) GTEST_SKIP() << "this system makes no symbolic link for this user: " << error.message();
        const std::string before = ReadFile(real);

        const std::string input = (dir / "wipe.json").string();
        const Outcome applied = Run({"apply", "--type", "LocalTask", "--kind", "Wipe", "--input", input, "--task",
                                     "ThroughLink", "--store", c.link.string()});
        ASSERT_EQ(applied.exitCode, 0) << applied.err;
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), c.target);
        EXPECT_NE(ReadFile(real), before);
        EXPECT_TRUE(fs::exists(real.string() + ".key"));
        ExpectOwnerOnly(real.string() + ".key");
        EXPECT_TRUE(fs::exists(real.string() + ".lock"));
        for (const char* beside : {".key", ".lock"}) EXPECT_FALSE(fs::exists(c.link.string() + beside)) << beside;

        // Read through the other name: the task, and the key beside the file, are there.
        const Outcome read = Run({"get", "--type", "LocalTask", "--kind", "Wipe", "--task", "ThroughLink", "--store",
                                  real.string()});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(ParseJson(read.out)["name"], "ThroughLink");
    }
}

// A first save killed before its key file was in place leaves the key's temporary file beside it
// ("<key file>.tmp-" and six letters or digits, a whole key). The next run that saves, holding the
// store alone, clears it as it clears the store's; a run that only reads does not, and no run
// touches one that a living process holds or a file of another form.
TEST_F(CompatHostTest, AKilledFirstSavesKeyTemporaryIsClearedByTheNextSave) {
    WriteFile(dir / "misc.json", JsonText(GetSettings("Local", "Miscellaneous")));
    const std::string key = kMarker + std::string(64, 'c') + "\n";
    const struct {
        const char* name;
        const char* suffix;  // after the store's name
        bool held;
        bool saves;
        bool removed;
    } cases[] = {
        {"then a save", ".key.tmp-Ab12Cd", false, true, true},
        {"then a run that only reads", ".key.tmp-Ab12Cd", false, false, false},
        {"held by a living process", ".key.tmp-Ab12Cd", true, true, false},
        {"the store's, held by a living process", ".tmp-Ab12Cd", true, true, false},
        {"a copy of the key under a name of another form", ".key.backup", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(KeyFile());
        const fs::path temporary = store.string() + c.suffix;
        std::string reason;
        ASSERT_EQ(platform::private_file::Create(temporary.string(), key, reason),
                  platform::private_file::CreateStatus::kCreated)
            << reason;
        // Held as a living writer holds its temporary file: locked (Linux), open to no deletion
        // (Windows).
        platform::store_lock::Lock held;
        if (c.held) {
            platform::store_file::Failure failure;
            ASSERT_EQ(platform::store_lock::Take(temporary.string(), temporary.string(),
                                                 platform::store_lock::Mode::kExclusive, {}, held, failure),
                      platform::store_lock::Status::kLocked)
                << failure.reason;
        }
        const Outcome o = c.saves ? RunOnStore({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input",
                                                (dir / "misc.json").string()})
                                  : RunOnStore({"get", "--type", "Local", "--kind", "Miscellaneous"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(fs::exists(temporary), !c.removed);
        EXPECT_EQ(fs::exists(KeyFile()), c.saves);
        held.Release();
        fs::remove(temporary);
    }
}

// One secret field of each kind that has one: where get shows it, and the settings type (or task
// type) whose chain holds the kind.
struct SecretField {
    const char* type;
    const char* kind;
    const char* path;
};

const SecretField kSecretFields[] = {
    {"Local", "Miscellaneous", "proxy.userPassword"},
    {"Local", "SiemTelemetry", "clientPKSPassword"},
    {"Local", "EdrZorvexCloud", "cloudXdrSettings.clientPKSPassword"},
    {"Local", "VemoConnector", "clientPKSPassword"},
    {"Local", "Sandbox", "standaloneSandboxSettings.serverSettings.clientPKSPassword"},
    {"Policy", "NdrConnector", "clientPKSPassword"},
    {"LocalTask", "NdrConnector", "settings.value.clientPKSPassword"},
    {"LocalTask", "EdrZorvexCloud", "settings.value.cloudXdrSettings.edrTelemetrySettings.clientPKSPassword"},
    {"Local", "Miscellaneous", "notifications.email.userPassword"},
    {"Policy", "PLAVO", "dwixPassword"},
    {"LocalTask", "Scan_Objects", "accountPassword"},
};

class CompatHostSecretTest : public CompatHostTest {
protected:
    // Sets the field to the known secret, applies, reads it back in a new process and looks for
    // it, as text and as its bytes, in the store and the key file.
    void CheckSecret(const SecretField& f) const {
        SCOPED_TRACE(std::string(f.type) + " " + f.kind + " " + f.path);
        const bool task = std::string(f.type) == "LocalTask";
        Json::Value read = task ? GetTask(f.type, f.kind) : GetSettings(f.type, f.kind);
        ASSERT_TRUE(read.isObject());
        At(read, f.path) = kSecret;
        const Outcome applied =
            task ? ApplyTask(f.type, f.kind, JsonText(read)) : ApplySettings(f.type, f.kind, JsonText(read));
        ASSERT_EQ(applied.exitCode, 0) << applied.err;
        Json::Value again = task ? GetTask(f.type, f.kind) : GetSettings(f.type, f.kind);
        EXPECT_EQ(At(again, f.path), kSecret);
        const std::string stored = ReadFile(store);
        const std::string keyText = ReadFile(KeyFile());
        bool clear = false;
        for (const std::string* text : {&stored, &keyText})
            clear = clear || text->find(kSecret) != std::string::npos || text->find(kSecretText) != std::string::npos;
        EXPECT_FALSE(clear) << "the secret is in clear in the store or the key file";
    }
};

TEST_F(CompatHostSecretTest, EverySecretReadsBackInANewProcessAndIsNotInClearAtRest) {
    for (const SecretField& f : kSecretFields) CheckSecret(f);
}

}  // namespace
