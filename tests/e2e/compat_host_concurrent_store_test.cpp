// compat-host runs that use one store at once. A run that saves holds the store alone, from
// before it reads the key file and the store until its save is in place; runs that only read
// share it; a run that waits for another says so on standard error. Writers of different kinds
// and tasks, many rounds each, lose no apply, and readers among them never see a torn store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compat_host_process.h"
#include "platform/store_lock.h"

namespace {

namespace fs = std::filesystem;
namespace sl = platform::store_lock;
using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

constexpr char kWaiting[] = "compat-host: waiting for another run to finish with ";

// Holds the store's lock from the test process, as a compat-host run holds it.
void HoldStore(const fs::path& store, sl::Mode mode, sl::Lock& lock) {
    platform::store_file::Failure failure;
    ASSERT_EQ(sl::Take(store.string() + ".lock", store.string(), mode, {}, lock, failure), sl::Status::kLocked)
        << failure.step << " " << failure.path << ": " << failure.reason;
}

// Whether the run writing its standard error to err says that it waits, watched until it does
// or has ended. The bound only keeps a run that neither waits nor ends from hanging the test.
bool SaysItWaits(const fs::path& err, const std::atomic<bool>& ended) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        const bool over = ended;  // read before the file, which is whole once the run has ended
        if (ReadFile(err).find(kWaiting) != std::string::npos) return true;
        if (over || std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(CompatHostTest, ARunWaitsWhileAnotherHoldsTheStoreAndSaysSo) {
    WriteFile(dir / "misc.json", JsonText(GetSettings("Local", "Miscellaneous")));
    const std::vector<std::string> apply = {"apply", "--type",  "Local", "--kind", "Miscellaneous", "--input",
                                            (dir / "misc.json").string(),   "--store", store.string()};
    const std::vector<std::string> get = {"get", "--type", "Local", "--kind", "Miscellaneous", "--store",
                                          store.string()};
    const struct {
        const char* name;
        sl::Mode held;
        std::vector<std::string> args;
        bool waits;
    } cases[] = {
        {"a writer behind a writer", sl::Mode::kExclusive, apply, true},
        {"a reader behind a writer", sl::Mode::kExclusive, get, true},
        {"a writer behind a reader", sl::Mode::kShared, apply, true},
        {"a reader beside a reader", sl::Mode::kShared, get, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool keyBefore = fs::exists(KeyFile());
        const std::string before = ReadFile(store);
        sl::Lock held;
        HoldStore(store, c.held, held);
        std::atomic<bool> ended{false};
        Outcome outcome;
        std::thread run([&] {
            outcome = RunTagged("waiter", c.args);
            ended = true;
        });
        const bool waited = SaysItWaits(ErrorPath("waiter"), ended);
        EXPECT_EQ(waited, c.waits);
        if (waited) {
            // Nothing is read or made before the lock is had: a first save's key file neither.
            EXPECT_FALSE(ended);
            EXPECT_EQ(ReadFile(store), before);
            EXPECT_EQ(fs::exists(KeyFile()), keyBefore);
        }
        held.Release();
        run.join();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.err, c.waits ? kWaiting + store.string() + "\n" : "");
        if (c.args[0] == "apply") {
            EXPECT_NE(outcome.out.find("; saved " + store.string()), std::string::npos) << outcome.out;
            EXPECT_TRUE(fs::exists(KeyFile()));
        } else {
            EXPECT_EQ(ParseJson(outcome.out), ParseJson(ReadFile(dir / "misc.json")));
        }
    }
}

#if !defined(_WIN32)
// Where no lock file can be made a save could not be made either: a reader reads without the
// lock, and a writer is refused before it changes anything.
TEST_F(CompatHostTest, AStoreInADirectoryThisUserCannotWriteIsReadWithoutALockAndNotSaved) {
    const fs::path readOnly = dir / "read-only";
    fs::create_directory(readOnly);
    const fs::path shared = readOnly / "st.json";
    fs::copy_file(store, shared);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    struct Restore {
        fs::path path;
        ~Restore() { fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace); }
    } restore{readOnly};
    WriteFile(readOnly / "probe", "x");
    if (fs::exists(readOnly / "probe")) GTEST_SKIP() << "this user may write every directory (the superuser)";
    const std::string before = ReadFile(shared);

    const Outcome read = Run({"get", "--type", "Local", "--kind", "Miscellaneous", "--store", shared.string()});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.err, "");
    EXPECT_TRUE(ParseJson(read.out).isObject());

    WriteFile(dir / "misc.json", read.out);
    const Outcome saved = Run({"apply", "--type", "Local", "--kind", "Miscellaneous", "--input",
                               (dir / "misc.json").string(), "--store", shared.string()});
    EXPECT_EQ(saved.exitCode, 1);
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(saved.err, "compat-host: store: cannot lock " + shared.string() + ": cannot create " + shared.string() +
                             ".lock: Permission denied\n");
    EXPECT_EQ(ReadFile(shared), before);
    EXPECT_FALSE(fs::exists(shared.string() + ".lock"));
    EXPECT_FALSE(fs::exists(shared.string() + ".key"));
}
#endif

// What a writer does each round: apply its kind's settings with a value of the round, make a new
// task, or make a task in one round and delete it in the next.
enum class Work { kSettings, kNewTasks, kTasksMadeAndDeleted };

struct WriterPlan {
    Work work;
    const char* type;
    const char* kind;
};

// The first two writers of the table run in the test with two, all four in the one with four.
const WriterPlan kWriters[] = {
    {Work::kNewTasks, "LocalTask", "Wipe"},
    {Work::kSettings, "Local", "Miscellaneous"},
    {Work::kTasksMadeAndDeleted, "GroupTask", "Wipe"},
    {Work::kSettings, "Policy", "Miscellaneous"},
};

// Under Wine every test of a binary runs in one process, one after another (ctest gives each test
// its own), and processes start more slowly there, so fewer rounds.
#if defined(_WIN32)
constexpr int kRounds = 4;
#else
constexpr int kRounds = 6;
#endif

// The test's task names: "Concurrent<writer>R<round>".
constexpr char kTaskPrefix[] = "Concurrent";

// What one writer's runs said they did.
struct WriterRecord {
    std::vector<Outcome> runs;
    std::set<std::string> made;     // task names
    std::set<std::string> deleted;  // task names
    int lastValue = -1;             // the settings value of its last apply
};

std::string TaskName(std::size_t writer, int round, const WriterPlan& plan) {
    const std::string name = kTaskPrefix + std::to_string(writer) + "R" + std::to_string(round);
    // A group task's name carries its number.
    return std::string(plan.type) == "GroupTask" ? name + "$ak_" + std::to_string(100 + round) : name;
}

int SettingsValue(std::size_t writer, int round) { return 1000 * static_cast<int>(writer + 1) + round; }

// The names of the test's tasks that a tasks listing holds.
std::set<std::string> TestTasks(const Json::Value& listing) {
    std::set<std::string> names;
    for (const Json::Value& task : listing)
        if (task["name"].asString().rfind(kTaskPrefix, 0) == 0) names.insert(task["name"].asString());
    return names;
}

class CompatHostManyProcesses : public CompatHostTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CompatHostManyProcesses, EveryApplyThatSaidSavedIsInTheFinalStore) {
    const std::size_t writers = GetParam();
    ASSERT_LE(writers, std::size(kWriters));
    // Each writer's input, read before any of them runs; the store has no key file yet, so the
    // first saves race to make it.
    std::vector<Json::Value> inputs;
    for (std::size_t w = 0; w < writers; ++w) {
        const WriterPlan& plan = kWriters[w];
        inputs.push_back(plan.work == Work::kSettings ? GetSettings(plan.type, plan.kind)
                                                      : GetTask(plan.type, plan.kind));
        ASSERT_TRUE(inputs.back().isObject());
    }
    ASSERT_FALSE(fs::exists(KeyFile()));

    std::vector<WriterRecord> records(writers);
    std::atomic<std::size_t> running{writers};
    auto write = [&](std::size_t w) {
        const WriterPlan& plan = kWriters[w];
        WriterRecord& record = records[w];
        const std::string tag = "w" + std::to_string(w);
        const fs::path input = dir / (tag + ".json");
        std::string madeId;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::string> args;
            if (plan.work == Work::kTasksMadeAndDeleted && round % 2 == 1) {
                args = {"delete-task", "--task-id", madeId};
            } else {
                Json::Value structure = inputs[w];
                if (plan.work == Work::kSettings)
                    structure["proxy"]["serverPort"]["ZRPRSS_Val"] = SettingsValue(w, round);
                WriteFile(input, JsonText(structure));
                args = {"apply", "--type", plan.type, "--kind", plan.kind, "--input", input.string()};
                if (plan.work != Work::kSettings) args.insert(args.end(), {"--task", TaskName(w, round, plan)});
            }
            args.insert(args.end(), {"--store", store.string()});
            const Outcome o = RunTagged(tag, args);
            record.runs.push_back(o);
            if (o.exitCode != 0 || o.out.find("; saved " + store.string() + "\n") == std::string::npos) continue;
            if (plan.work == Work::kSettings) {
                record.lastValue = SettingsValue(w, round);
            } else if (args[0] == "delete-task") {
                record.deleted.insert(TaskName(w, round - 1, plan));
            } else {
                record.made.insert(TaskName(w, round, plan));
                // "applied task <id> (a new task); saved <store>"
                const std::string prefix = "applied task ";
                madeId = o.out.substr(prefix.size(), o.out.find(' ', prefix.size()) - prefix.size());
            }
        }
        --running;
    };
    // A reader lists the tasks while the writers run: every listing is a whole store's.
    std::vector<Outcome> reads;
    auto read = [&] {
        do reads.push_back(RunTagged("reader", {"tasks", "--store", store.string()}));
        while (running > 0);
    };

    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < writers; ++w) threads.emplace_back(write, w);
    threads.emplace_back(read);
    for (std::thread& t : threads) t.join();

    std::set<std::string> made, deleted;
    for (std::size_t w = 0; w < writers; ++w) {
        SCOPED_TRACE("writer " + std::to_string(w));
        for (const Outcome& o : records[w].runs) {
            EXPECT_EQ(o.exitCode, 0) << o.err;
            EXPECT_NE(o.out.find("; saved " + store.string() + "\n"), std::string::npos) << o.out;
            for (const std::string& line : o.ErrorLines()) EXPECT_EQ(line, kWaiting + store.string());
        }
        made.insert(records[w].made.begin(), records[w].made.end());
        deleted.insert(records[w].deleted.begin(), records[w].deleted.end());
    }

    // Each listing holds every new task of the listings before it.
    std::set<std::string> seenNew;
    for (const Outcome& o : reads) {
        ASSERT_EQ(o.exitCode, 0) << o.err;
        const Json::Value listing = ParseJson(o.out);
        ASSERT_TRUE(listing.isArray()) << o.out;
        const std::set<std::string> now = TestTasks(listing);
        for (const std::string& name : seenNew) EXPECT_TRUE(now.count(name)) << name << " is gone from a later listing";
        for (const std::string& name : now)
            if (name.rfind(kTaskPrefix + std::string("0R"), 0) == 0) seenNew.insert(name);
    }

    ASSERT_TRUE(ParseJson(ReadFile(store)).isObject());
    std::set<std::string> expected;
    for (const std::string& name : made)
        if (!deleted.count(name)) expected.insert(name);
    EXPECT_EQ(TestTasks(Tasks()), expected);
    for (std::size_t w = 0; w < writers; ++w) {
        if (kWriters[w].work != Work::kSettings) continue;
        const Json::Value settings = GetSettings(kWriters[w].type, kWriters[w].kind);
        EXPECT_EQ(settings["proxy"]["serverPort"]["ZRPRSS_Val"].asInt(), records[w].lastValue)
            << kWriters[w].type << " " << kWriters[w].kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, CompatHostManyProcesses, ::testing::Values(std::size_t{2}, std::size_t{4}));

}  // namespace
