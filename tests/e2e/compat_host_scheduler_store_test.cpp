// The host's scheduler and IOC data service through compat-host: the IOC-scan task reads and
// applies, what the two services hold is kept in the store's "scheduler" and "iocData" sections
// from one run to the next, and a section that does not fit is refused whole before anything
// is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat_host_process.h"

namespace {

using compat_host_test::CompatHostTest;
using compat_host_test::JsonText;
using compat_host_test::Outcome;
using compat_host_test::ParseJson;
using compat_host_test::ReadFile;
using compat_host_test::WriteFile;

// A scheduled task with every kind of value the section holds: a compound condition, a spare
// condition, a limit, texts beyond ASCII and user data.
Json::Value FilledSchedule() {
    // Returned by value, so each caller can spoil its own schedule. Some values are there to show
    // losses: datetime needs more than 32 bits, userData starts with a zero byte, text144 is
    // empty, and weekDays 65 (64 + 1) still fits in a byte.
    return ParseJson(R"({
        "flags": 1,
        "condition": {"kind": "AllOf", "conditions": [
            {"kind": "Daily", "flags": 2, "windowStart": 60, "windowEnd": 120, "days": 3, "timeOfDay": 3600},
            {"kind": "Weekly", "flags": 0, "windowStart": 0, "windowEnd": 0, "weekDays": 65, "timeOfDay": 7200},
            {"kind": "Internet", "flags": 0, "windowStart": 0, "windowEnd": 0}]},
        "spareCondition": {"kind": "Once", "flags": 8, "windowStart": 0, "windowEnd": 0,
                           "repeatInterval": 60000, "datetime": 13300000000000000},
        "limit": {"head": 1, "timeout": 3600, "timeoutAgain": 600},
        "value80": 3, "value84": 2, "value88": 2,
        "text96": "nächtlich", "text144": "",
        "userData": "00ff10"})");
}

class CompatHostSchedulerStore : public CompatHostTest {
protected:
    // The sample store with the given sections added.
    void WithSections(const Json::Value& scheduler, const Json::Value& iocData) {
        // A null argument leaves its section alone, while any other value, even a plain number,
        // replaces the section whole. The file is written out again in JsonText's layout, so a
        // byte comparison needs a reading taken after this call.
        Json::Value root = ParseJson(ReadFile(store));
        if (!scheduler.isNull()) root["scheduler"] = scheduler;
        if (!iocData.isNull()) root["iocData"] = iocData;
        WriteFile(store, JsonText(root));
    }
};

TEST_F(CompatHostSchedulerStore, TheIocScanTaskReadsAndItsSchedulerEntryIsSavedUnchanged) {
    Json::Value scheduler(Json::objectValue);
    scheduler["IocScanTask"] = FilledSchedule();
    Json::Value ioc(Json::objectValue);
    ioc["IocScanTask"] = "6576696c2e657865";  // "evil.exe"
    WithSections(scheduler, ioc);

    const Json::Value first = GetTask("LocalTask", "IocScanTask");
    ASSERT_TRUE(first.isObject());
    // The store holds the data as hex and the task as base64: both texts stand for the same eight
    // bytes.
    EXPECT_EQ(first["settings"]["value"]["IocData"]["ZRPRSS_Val"].asString(), "ZXZpbC5leGU=");
    const Outcome applied = ApplyTask("LocalTask", "IocScanTask", JsonText(first));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const Json::Value saved = ParseJson(ReadFile(store));
    // Comparing as text ignores key order, which jsoncpp sorts, and the signed or unsigned type of
    // a number. Only this task's entry is compared, so the scheduler section may hold others;
    // iocData must match in full.
    EXPECT_EQ(JsonText(saved["scheduler"]["IocScanTask"]), JsonText(scheduler["IocScanTask"]));
    EXPECT_EQ(JsonText(saved["iocData"]), JsonText(ioc));
    EXPECT_EQ(JsonText(GetTask("LocalTask", "IocScanTask")), JsonText(first));
}

TEST_F(CompatHostSchedulerStore, IndicatorDataAppliedInOneRunReadsBackInTheNext) {
    Json::Value task = GetTask("LocalTask", "IocScanTask");
    ASSERT_TRUE(task.isObject());
    // The final newline is part of the data: it has to appear as the closing 0a in the store's
    // hex, so trimming would be noticed.
    task["settings"]["value"]["IocData"]["ZRPRSS_Val"] = "YmFkLmRsbAo=";  // "bad.dll\n"
    const Outcome applied = ApplyTask("LocalTask", "IocScanTask", JsonText(task));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const Json::Value saved = ParseJson(ReadFile(store));
    EXPECT_EQ(saved["iocData"]["IocScanTask"].asString(), "6261642e646c6c0a");
    // A store written before the scheduler was kept gets the scheduler's default entry.
    EXPECT_TRUE(saved["scheduler"].isMember("IocScanTask"));
    // GetTask starts a new process, so the value can't come from the memory of the run that
    // applied it.
    EXPECT_EQ(GetTask("LocalTask", "IocScanTask")["settings"]["value"]["IocData"]["ZRPRSS_Val"].asString(),
              "YmFkLmRsbAo=");
}

TEST_F(CompatHostSchedulerStore, ASectionThatDoesNotFitIsRefusedAndTheStoreKept) {
    // A section left as {} is null, which WithSections skips. Every fragment must occur in the
    // single error line.
    struct Case {
        const char* what;
        Json::Value scheduler;
        Json::Value ioc;
        std::vector<std::string> fragments;
    };
    Json::Value unknownKind = FilledSchedule();
    unknownKind["condition"]["conditions"][1]["kind"] = "Fortnightly";
    Json::Value missingKey = FilledSchedule();
    missingKey.removeMember("userData");
    Json::Value extraKey = FilledSchedule();
    // The spare condition is of kind Once; days belongs to the Daily condition in the same
    // schedule, so a key known elsewhere is still refused here.
    extraKey["spareCondition"]["days"] = 1;
    Json::Value badWeekDays = FilledSchedule();
    // 256 is the first number that no longer fits in a byte.
    badWeekDays["condition"]["conditions"][1]["weekDays"] = 256;
    Json::Value badHex = FilledSchedule();
    // The length is even, so the letter g is the only fault. The odd-length case below does the
    // reverse, with valid digits only.
    badHex["userData"] = "0g";
    auto named = [](const Json::Value& task) {
        Json::Value section(Json::objectValue);
        section["IocScanTask"] = task;
        return section;
    };
    Json::Value iocOdd(Json::objectValue);
    iocOdd["IocScanTask"] = "abc";
    Json::Value iocName(Json::objectValue);
    // The value is valid hex, which leaves the name as the only reason for refusal.
    iocName["Scan\u00e9"] = "00";
    const std::vector<Case> cases = {
        {"unknown condition kind", named(unknownKind), {}, {"scheduler.IocScanTask.condition.conditions[1].kind"}},
        {"missing key", named(missingKey), {}, {"scheduler.IocScanTask.userData: missing"}},
        {"extra key", named(extraKey), {}, {"scheduler.IocScanTask.spareCondition"}},
        {"week days above a byte", named(badWeekDays), {}, {"weekDays"}},
        {"bad hex", named(badHex), {}, {"scheduler.IocScanTask.userData: expected hex text"}},
        {"not an object", Json::Value(3), {}, {"scheduler: expected an object"}},
        {"odd hex", {}, iocOdd, {"iocData.IocScanTask"}},
        {"non-ASCII name", {}, iocName, {"iocData.", "ASCII"}},
    };
    const std::string sample = ReadFile(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the sample again. Otherwise the scheduler section set to 3 would
        // remain for the two iocData cases, which pass no scheduler, and its error could hide
        // theirs.
        WriteFile(store, sample);
        WithSections(c.scheduler, c.ioc);
        const std::string before = ReadFile(store);
        // The command is get, which shows that a bad section is refused even when a run is only
        // asked to read.
        ExpectRefused(RunOnStore({"get", "--type", "LocalTask", "--kind", "IocScanTask"}), before, c.fragments);
    }
}

}  // namespace
