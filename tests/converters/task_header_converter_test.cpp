/*
 * Checks the conversion between task headers and product profile records, and the separate route
 * by which the schedule of an IOC scan task goes through the scheduler. The first fixture applies
 * a header to a profile and reads it back, comparing fields or looking into the record directly;
 * the profile must be given the header's name and type beforehand. The second fixture stores an
 * hourly schedule in the scheduler, then reads it through the converter or replaces it with a
 * modifier object. Modifiers are reference counted, and the tests follow the counts, the live
 * modifiers and the allocator's blocks to see that failures leave nothing behind.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bridge/compatibility_result.h"
#include "converters/tasks/task_headers_converter.h"
#include "converters/tasks/zul_schedule_converter.h"
#include "host/tessel/tessel_text.h"
#include "schedule_test_fixture.h"
#include "storage/task_header_writer.h"

namespace schedule_test {
namespace {

namespace pc = pex_settings_compatibility;
namespace cs = pex_settings_compatibility::condition_serid;
using pc::TaskHeadersConverter;
using pc::Task::Header;
using pc::Task::Schedule;
using pc::Task::ScheduleMode;
using pc::Task::ScheduleType;

class TaskHeaderTest : public ScheduleTest {
protected:
    // Counts the calls of the function below, so a test can tell whether a display name was taken
    // from the record or had to be asked for.
    std::uint32_t displayNameCalls = 0;

    // The returned function captures this fixture, so it must not outlive the test.
    TaskHeadersConverter::DisplayNameFunction NameFunction() {
        return [this](const cTmProfile&) {
            ++displayNameCalls;
            return zul::string16_t(u"Default name");
        };
    }

    // Sets the two fields that ApplyTaskHeaders compares with the header, so it has to run before
    // an apply. It returns void because the ASSERT macros return from the enclosing function
    // without a value.
    static void Name(cTmProfile& profile, const char* name, const char* type) {
        ASSERT_EQ(profile.m_base.m_name.assign(name, tessel::cCP_ANSI), 0u);
        ASSERT_EQ(profile.m_base.m_componentType.assign(type, tessel::cCP_ANSI), 0u);
    }

    // The schedule and the origin stay at their defaults; a test sets what it needs. The display
    // name is not empty, so reading the header back does not call the name function.
    Header HeaderFor(const char* name, const char* type) {
        Header h;
        h.name = zul::string8_t(name);
        h.type = zul::string8_t(type);
        h.displayName = zul::string16_t(u"Scan");
        h.accountEnabled = true;
        h.accountName = zul::string16_t(u"user");
        h.accountPassword = zul::string16_t(u"secret");
        return h;
    }

    // The origin is set to -1 by hand because the read refuses the 0 used in
    // ReadingTheProductForms; -1 is the form that reads as origin 0.
    Header RoundTrip(const Header& header) {
        cTmProfile profile;
        Name(profile, header.name.c_str(), header.type.c_str());
        profile.m_base.m_origin = static_cast<std::uint32_t>(-1);
        TaskHeadersConverter::ApplyTaskHeaders(sl(), header, profile);
        return TaskHeadersConverter::GetTaskHeaders(sl(), profile, NameFunction());
    }
};

// Both conversions pass the length, so the comparison covers the full text and does not end at an
// embedded zero.
std::u16string U16(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }
std::string U8(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

// Uses EXPECT throughout, so one run shows all the fields that differ and not just the first.
void ExpectSameSchedule(const Schedule& a, const Schedule& b) {
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.every, b.every);
    EXPECT_EQ(a.minutes, b.minutes);
    EXPECT_EQ(a.hours, b.hours);
    EXPECT_EQ(a.days, b.days);
    EXPECT_EQ(a.months, b.months);
    EXPECT_EQ(a.weekDays, b.weekDays);
    EXPECT_EQ(a.useTime, b.useTime);
    EXPECT_EQ(a.firstRunTime, b.firstRunTime);
    EXPECT_EQ(a.lastRunTime, b.lastRunTime);
    EXPECT_EQ(a.raiseIfSkipped, b.raiseIfSkipped);
    EXPECT_EQ(a.startDelta, b.startDelta);
    EXPECT_EQ(a.prepareStartDelta, b.prepareStartDelta);
    EXPECT_EQ(a.workingTimeout, b.workingTimeout);
    EXPECT_EQ(a.startDelay, b.startDelay);
    EXPECT_EQ(a.needInternet, b.needInternet);
    EXPECT_EQ(a.extScheduleFlags, b.extScheduleFlags);
    EXPECT_EQ(a.userData.useAutorandomization, b.userData.useAutorandomization);
    EXPECT_EQ(a.userData.extra, b.userData.extra);
}

// Header to product record to header, for every schedule type, with the record's own form of
// each field (including a negative start time and the last run time).
TEST_F(TaskHeaderTest, EveryScheduleTypeRoundTripsThroughTheRecord) {
    const struct {
        ScheduleType type;
        std::function<void(Schedule&)> fill;
    } cases[] = {
        {ScheduleType(1), [](Schedule& s) { s.minutes = 65535; }},
        {ScheduleType(2), [](Schedule& s) { s.hours = 12; }},
        {ScheduleType(3),
         [](Schedule& s) {
             s.days = 2;
             s.every = pc::Task::ScheduleEvery(1);
         }},
        {ScheduleType(4), [](Schedule& s) { s.weekDays = 0x7f; }},
        {ScheduleType(5), [](Schedule& s) { s.firstRunTime = -86400; }},
        {ScheduleType(6),
         [](Schedule& s) {
             s.days = 31;
             s.months = 3;
         }},
        {ScheduleType(7), [](Schedule& s) { s.startDelay = 15; }},
        {ScheduleType(8), [](Schedule& s) { s.every = pc::Task::ScheduleEvery(2); }},
    };
    // One common schedule is built per type and the case then changes the fields of interest.
    // Fields that a type has no use for are set as well, so the test also shows that they are
    // carried through the record.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Header h = HeaderFor("Scan", "ods");
        h.schedule.mode = ScheduleMode(1);
        h.schedule.type = c.type;
        h.schedule.useTime = true;
        h.schedule.firstRunTime = kFixedNowUnix;
        h.schedule.lastRunTime = kFixedNowUnix - 60;
        h.schedule.raiseIfSkipped = true;
        h.schedule.startDelta = 30;
        h.schedule.prepareStartDelta = 9;
        h.schedule.workingTimeout = 600;
        h.schedule.needInternet = true;
        // 0x81 sets the lowest and the highest bit of a byte, so a loss at either end would show.
        h.schedule.extScheduleFlags = 0x81;
        h.schedule.userData = {true, 3};
        // Runs after the common values, since a case may replace one of them: type 5 turns the
        // first run time into -86400, exactly one day before the Unix epoch.
        c.fill(h.schedule);
        const Header back = RoundTrip(h);
        ExpectSameSchedule(back.schedule, h.schedule);
        EXPECT_EQ(U8(back.name), U8(h.name));
        EXPECT_EQ(U8(back.type), U8(h.type));
        EXPECT_EQ(U16(back.displayName), U16(h.displayName));
        EXPECT_TRUE(back.accountEnabled);
        EXPECT_EQ(U16(back.accountName), U16(h.accountName));
        EXPECT_EQ(U16(back.accountPassword), U16(h.accountPassword));
        EXPECT_EQ(back.origin, pc::Task::ProfileOrigin(0));
    }
    // Each of the eight headers carried a display name, so the fallback was never needed.
    EXPECT_EQ(displayNameCalls, 0u);
}

TEST_F(TaskHeaderTest, ProductTypeIsTheCompatibleTypeLessOne) {
    Header h = HeaderFor("Scan", "ods");
    h.schedule.type = ScheduleType(8);
    cTmProfile profile;
    Name(profile, "Scan", "ods");
    TaskHeadersConverter::ApplyTaskHeaders(sl(), h, profile);
    // The compatible types start at 1 for the first real schedule and the record's types start at
    // 0, so 8 is stored as 7.
    EXPECT_EQ(profile.m_data.m_schedule.m_type, 7u);

    // No schedule: switched off or on demand keep the default product type 2; enabled has no form.
    h.schedule.type = ScheduleType(0);
    // The profile still holds type 7 from the apply above, so reading 2 afterwards shows that the
    // type is reset and not merely left alone.
    h.schedule.mode = ScheduleMode(2);
    TaskHeadersConverter::ApplyTaskHeaders(sl(), h, profile);
    EXPECT_EQ(profile.m_data.m_schedule.m_type, 2u);
    EXPECT_EQ(profile.m_data.m_schedule.m_mode, 2u);
    h.schedule.mode = ScheduleMode(1);
    EXPECT_TRUE(ThrowsCheckFailed([&] { TaskHeadersConverter::ApplyTaskHeaders(sl(), h, profile); }));
}

TEST_F(TaskHeaderTest, MonthlyDayOutsideTheMonthIsRefusedAndNotStored) {
    cTmProfile profile;
    Name(profile, "Scan", "ods");
    // 0 and 32 are the nearest values on either side of the range 1 to 31. The same profile is
    // used for both, so the second round would also notice damage done by the first.
    for (std::uint32_t day : {0u, 32u}) {
        Header h = HeaderFor("Scan", "ods");
        h.schedule.type = ScheduleType(6);
        h.schedule.days = day;
        EXPECT_NE(RefusalMessage([&] {
                      TaskHeadersConverter::ApplyTaskHeaders(sl(), h, profile);
                  }).find("Unsupported day of month"),
                  std::string::npos);
        EXPECT_EQ(profile.m_data.m_schedule.m_days, 1u);  // the record keeps its schedule
    }
}

TEST_F(TaskHeaderTest, ReadingTheProductForms) {
    cTmProfile profile;
    Name(profile, "Scan", "ods");
    profile.m_base.m_origin = static_cast<std::uint32_t>(-1);
    // The entry at index i becomes bit i, and only the value 1 counts. Indexes 0, 2 and 6 give 1 +
    // 4 + 64 = 0x45; the 2 at index 1 adds nothing.
    profile.m_data.m_schedule.m_weekDays = {1, 2, 1, 0, 0, 0, 1};  // 2 is not "on"
    profile.m_base.m_value76 = 5;
    profile.m_base.m_flags = 0x1234;
    Header h = TaskHeadersConverter::GetTaskHeaders(sl(), profile, NameFunction());
    EXPECT_EQ(h.schedule.weekDays, 0x45u);
    EXPECT_EQ(h.origin, pc::Task::ProfileOrigin(0));
    EXPECT_TRUE(h.profileFlagA);
    EXPECT_FALSE(h.profileFlagB);
    EXPECT_EQ(h.profileFlags, 0x1234u);
    // An empty display name is named by the function; a present one never calls it.
    EXPECT_EQ(U16(h.displayName), std::u16string(u"Default name"));
    // The count is 1 after the first read and must still be 1 after the second, when the record
    // has a display name of its own.
    EXPECT_EQ(displayNameCalls, 1u);
    ASSERT_EQ(profile.m_base.m_text.assign(u"Mine", tessel::cCP_UNICODE), 0u);
    h = TaskHeadersConverter::GetTaskHeaders(sl(), profile, NameFunction());
    EXPECT_EQ(U16(h.displayName), std::u16string(u"Mine"));
    EXPECT_EQ(displayNameCalls, 1u);

    // An origin of 0 in the record is refused, although 0 is the value the header shows for a
    // valid origin of -1. The two numberings must not be mixed.
    profile.m_base.m_origin = 0;
    EXPECT_NE(RefusalMessage([&] {
                  TaskHeadersConverter::GetTaskHeaders(sl(), profile, NameFunction());
              }).find("Unsupported value \"0\""),
              std::string::npos);
}

// Fills the record with leftovers that no header field stands for, then applies a header. Every
// leftover has to be gone, which would not be so if the converter changed just the fields it
// knows.
TEST_F(TaskHeaderTest, WritingReplacesTheScheduleRecordAndAccountBlockWhole) {
    cTmProfile profile;
    Name(profile, "Scan", "ods");
    profile.m_data.m_schedule.m_value108 = 9;
    profile.m_data.m_schedule.m_block120.fill(0xee);
    ASSERT_EQ(profile.m_data.m_record161400.m_blob16.size(), 0u);
    profile.m_data.m_record161400.m_blob16.push_back(1);
    profile.m_data.m_record161400.m_blob48.push_back(2);
    Header h = HeaderFor("Scan", "ods");
    h.schedule.type = ScheduleType(1);
    TaskHeadersConverter::ApplyTaskHeaders(sl(), h, profile);
    const cTmSchedule& s = profile.m_data.m_schedule;
    // The leftover 9 becomes 3 and the two fields after it hold 2, although the header sets none
    // of them: they are values of a freshly made schedule record.
    EXPECT_EQ(s.m_value108, 3u);
    EXPECT_EQ(s.m_value112, 2u);
    EXPECT_EQ(s.m_value116, 2u);
    for (std::uint8_t b : s.m_block120) EXPECT_EQ(b, 0u);
    EXPECT_TRUE(profile.m_data.m_record161400.m_blob16.empty());
    EXPECT_TRUE(profile.m_data.m_record161400.m_blob48.empty());
    // HeaderFor enables the account, and this flag is how the record keeps that.
    EXPECT_EQ(profile.m_data.m_record161400.m_flag80, 1u);
    EXPECT_TRUE(Traced(700,
                       "[pex_settings_compatibility::`anonymous-namespace'::ScheduleUserDataToVector] Convert to "
                       "blob, userData = "));
}

TEST_F(TaskHeaderTest, ApplyingToAnotherProfileWritesNothing) {
    cTmProfile profile;
    Name(profile, "Scan", "ods");
    // One header differs in the name and the other in the type. The type odsx begins with ods, so
    // a comparison by prefix would wrongly accept it.
    for (const auto& [name, type] : {std::pair{"Other", "ods"}, std::pair{"Scan", "odsx"}}) {
        EXPECT_TRUE(
            ThrowsCheckFailed([&] { TaskHeadersConverter::ApplyTaskHeaders(sl(), HeaderFor(name, type), profile); }));
    }
    // The header carries the display name Scan and an enabled account. An empty text and a flag of
    // 0 show that the match is checked before either is stored.
    EXPECT_TRUE(profile.m_base.m_text.empty());
    EXPECT_EQ(profile.m_data.m_record161400.m_flag80, 0u);
}

TEST_F(TaskHeaderTest, SettingsIdNamesTheSettingsRecordOnlyWhenUnset) {
    cTmProfile profile;
    Name(profile, "Scan", "ods");
    // Any record with a known id will do as the settings here; the schedule record is used because
    // its id is at hand to compare with.
    ASSERT_EQ(profile.m_data.m_settings.create(cTmSchedule::kSerId), 0u);
    TaskHeadersConverter::ApplyTaskHeaders(sl(), HeaderFor("Scan", "ods"), profile);
    EXPECT_EQ(profile.m_values856[0], cTmSchedule::kSerId);
    // A value that is already there wins: the second apply sees the same settings record but
    // leaves 0x1234 in place.
    profile.m_values856[0] = 0x1234;
    TaskHeadersConverter::ApplyTaskHeaders(sl(), HeaderFor("Scan", "ods"), profile);
    EXPECT_EQ(profile.m_values856[0], 0x1234u);
}

TEST_F(TaskHeaderTest, IocScanScheduleStaysOutOfTheRecord) {
    cTmProfile profile(0x301);
    Name(profile, "Ioc", "iocscan");
    // The expected mask is worked out from this value: 0x2f with 0x300 added is 0x32f, and with
    // bit 0x2 taken out it is 0x32d. The other bits that were set must survive.
    profile.m_data.m_mask = 0x2f;
    // Type 4 and 77 minutes are markers. The read must give a default schedule in spite of them,
    // and the apply must leave them untouched although the header asks for type 1 and 5 minutes.
    profile.m_data.m_schedule.m_type = 4;
    profile.m_data.m_schedule.m_minutes = 77;
    Header h = TaskHeadersConverter::GetTaskHeaders(sl(), profile, NameFunction());
    ExpectSameSchedule(h.schedule, Schedule{});

    h.schedule.type = ScheduleType(1);
    h.schedule.minutes = 5;
    TaskHeadersConverter::ApplyTaskHeaders(sl(), h, profile);
    EXPECT_EQ(profile.m_data.m_schedule.m_type, 4u);
    EXPECT_EQ(profile.m_data.m_schedule.m_minutes, 77u);
    EXPECT_EQ(profile.m_data.m_mask, (0x2fu | 0x300u) & ~0x2u);
    EXPECT_EQ(profile.m_requestFlags, 0x300u);
}

// The scheduler's side of the IOC scan task.

class SchedulerAccessTest : public TaskHeaderTest {
protected:
    Header Ioc() { return HeaderFor("Ioc", "iocscan"); }

    // Type 2 at 4 hours, used as the known old schedule that later updates replace or fail to
    // replace. Bit 0 of the extended flags is set, so writing it turns the profile option on.
    Schedule Hourly() const {
        Schedule s;
        s.mode = ScheduleMode(1);
        s.type = ScheduleType(2);
        s.hours = 4;
        s.firstRunTime = kFixedNowUnix;
        s.extScheduleFlags = 1;
        return s;
    }

    // The scheduler holds the hourly schedule for the task.
    void Store() {
        // The schedule is converted to the scheduler's own form first, with conditions created
        // through the provider and the allocator, so both must be working when this is called.
        const pc::MetaInfoContext context{provider.get(), allocator.get()};
        scheduler->AddTask("Ioc", pc::TaskScheduleToZulScheduler(sl(), context, Hourly()));
    }

    // Creates a modifier and hands it to the scheduler as the store does when it saves.
    zul::result_t Update(const Schedule& s) {
        // The caller owns one reference to the modifier. The task has to be in the scheduler
        // already, since the pointer that the lookup fills is used right after it; call Store
        // first.
        pc::IZulScheduleModifier* modifier =
            TaskHeadersConverter::CreateZulTaskScheduleModifier(sl(), Ioc(), zul::string8_t("iocscan"), s);
        pc::IScheduledTask* task = nullptr;
        EXPECT_EQ(scheduler->FindTask("Ioc", &task), 0);
        const zul::result_t rc = task->RequestConfigurationUpdate(nullptr, 8, modifier, 0);
        task->Release();
        // A count of 0 here shows that the scheduler gave back any reference it took during the
        // update, so the modifier ends with this function.
        EXPECT_EQ(modifier->Release(), 0u);
        return rc;
    }
};

TEST_F(SchedulerAccessTest, ReadsTheScheduleThatTheSchedulerKeeps) {
    Store();
    const Schedule back = TaskHeadersConverter::GetScheduleFromZulScheduler(sl(), Ioc(), zul::string8_t("iocscan"));
    EXPECT_EQ(back.type, ScheduleType(2));
    EXPECT_EQ(back.hours, 4u);
    EXPECT_EQ(back.firstRunTime, kFixedNowUnix);
    EXPECT_EQ(back.extScheduleFlags, 1u);
}

// A schedule that cannot be read fails the read instead of reading as an empty schedule.
TEST_F(SchedulerAccessTest, AnUnreadableScheduleFailsTheRead) {
    // Each entry breaks a later step of the read: finding the task manager provider, getting the
    // task manager, finding the task, reading its settings, and at last turning a condition back
    // into a schedule.
    const std::function<void()> breakages[] = {
        [&] { locator->Unregister(ITaskManagerProvider::kIid); },
        [&] { taskManager.Fail(0x80000046u); },
        [&] { scheduler->FailFind(zul::eNotFound); },
        [&] { scheduler->FailRead(0x80000041); },
        [&] {
            // A nested all-of list.
            const pc::MetaInfoContext context{provider.get(), allocator.get()};
            Schedule s = Hourly();
            // A schedule with more than one condition is kept as an all-of list, and needing the
            // internet adds a second one. The cast below relies on that; a plain hourly schedule
            // would not do.
            s.needInternet = true;
            pc::ZulScheduleSettings settings = pc::TaskScheduleToZulScheduler(sl(), context, s);
            auto& list = static_cast<pc::AllOfCondition*>(settings.condition.get())->conditions;
            list.push_back(pc::CreateCondition(context, cs::AllOfCondition));
            scheduler->AddTask("Ioc", settings);
        },
    };
    for (std::size_t i = 0; i < std::size(breakages); ++i) {
        SCOPED_TRACE(i);

        // Stored anew in each round and before the breakage, because the last entry puts its own
        // settings under the same task name and storing needs working services.
        Store();
        breakages[i]();
        // Whatever step fails, the caller gets the same conversion error; the cause is left to the
        // trace.
        EXPECT_EQ(ThrownResult([&] {
                      TaskHeadersConverter::GetScheduleFromZulScheduler(sl(), Ioc(), zul::string8_t("iocscan"));
                  }),
                  pc::eConversionFailed);
        EXPECT_TRUE(Traced(300, "pex_settings_compatibility::TaskHeadersConverter::GetScheduleFromZulScheduler: "));
        // Undoes all the breakages, whichever one ran, so that the next round fails for its own
        // reason and not for an earlier one.
        scheduler->FailFind(0);
        scheduler->FailRead(0);
        taskManager.Fail(0);
        locator->Register<ITaskManagerProvider>(tmProvider.get());
    }
    EXPECT_TRUE(Traced(300, "Condition is too complex"));
}

TEST_F(SchedulerAccessTest, ModifierWritesTheScheduleAndSetsTheOption) {
    Store();
    // The extended flags stay 0 here, so the option must be written as false. The hourly schedule
    // used for the second update has bit 0 set and must turn it to true.
    Schedule daily;
    daily.mode = ScheduleMode(1);
    daily.type = ScheduleType(3);
    daily.days = 2;
    EXPECT_EQ(Update(daily), 0);
    const auto stored = scheduler->Settings("Ioc");
    ASSERT_TRUE(stored.has_value());
    const Schedule back = pc::ZulSchedulerToTaskSchedule(sl(), *stored);
    EXPECT_EQ(back.type, ScheduleType(3));
    EXPECT_EQ(back.days, 2u);
    // One update makes exactly one option call; a second call would mean that the completion was
    // handled twice.
    ASSERT_EQ(options->Calls().size(), 1u);
    EXPECT_EQ(options->Calls()[0].profileName, "Ioc");
    EXPECT_EQ(options->Calls()[0].flag, std::optional<bool>(false));
    EXPECT_TRUE(Traced(700, "::UpdateTaskConfiguration: update schedule for task Ioc"));

    // A second update replaces the first; bit 0 of the extended flags is the option's flag.
    EXPECT_EQ(Update(Hourly()), 0);
    EXPECT_EQ(pc::ZulSchedulerToTaskSchedule(sl(), *scheduler->Settings("Ioc")).type, ScheduleType(2));
    EXPECT_EQ(options->Calls().back().flag, std::optional<bool>(true));
    // Both modifiers have been destroyed, the one from the first update included.
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 0u);
}

TEST_F(SchedulerAccessTest, RefusedUpdateKeepsTheOldScheduleAndIsTraced) {
    Store();
    // The scheduler refuses the new condition, so the update comes back with an error. The stored
    // type is still 2, the hourly one, and the option is untouched because it is set only once the
    // scheduler has accepted the change.
    scheduler->RefuseCondition(cs::DailyCondition);
    Schedule daily;
    daily.mode = ScheduleMode(1);
    daily.type = ScheduleType(3);
    daily.days = 1;
    EXPECT_EQ(Update(daily), host::Scheduler::kRefusedCondition);
    EXPECT_EQ(pc::ZulSchedulerToTaskSchedule(sl(), *scheduler->Settings("Ioc")).type, ScheduleType(2));
    EXPECT_TRUE(options->Calls().empty());
    EXPECT_TRUE(Traced(300,
                       "::ConfigurationUpdateRequestCompleted: failed to update schedule for task Ioc. Error is "
                       "0x80000046"));
}

// A modifier that cannot be built fails the apply rather than leaving the old schedule silently.
TEST_F(SchedulerAccessTest, AModifierThatCannotBeBuiltFails) {
    Schedule afterUpdate = Hourly();
    // Type 8 can be kept in a profile record, as the round trip test shows, but it has no
    // condition in the scheduler, so building the modifier fails.
    afterUpdate.type = ScheduleType(8);
    EXPECT_EQ(ThrownResult([&] {
                  TaskHeadersConverter::CreateZulTaskScheduleModifier(sl(), Ioc(), zul::string8_t("iocscan"),
                                                                      afterUpdate);
              }),
              pc::eConversionFailed);
    EXPECT_TRUE(Traced(300, "Task::ScheduleType::AfterUpdate condition is not supported"));
    // The header and the schedule are good here; the task type passed beside them is ods and not
    // iocscan, and that is enough for a refusal.
    EXPECT_EQ(ThrownResult([&] {
                  TaskHeadersConverter::CreateZulTaskScheduleModifier(sl(), Ioc(), zul::string8_t("ods"), Hourly());
              }),
              pc::eConversionFailed);
    // Removed last, since the modifier and its conditions cannot be allocated from here on.
    locator->Unregister(zul::IAllocator::kIid);
    EXPECT_EQ(ThrownResult([&] {
                  TaskHeadersConverter::CreateZulTaskScheduleModifier(sl(), Ioc(), zul::string8_t("iocscan"), Hourly());
              }),
              pc::eConversionFailed);
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 0u);
    EXPECT_TRUE(Traced(300, "pex_settings_compatibility::TaskHeadersConverter::CreateZulTaskScheduleModifier: "));
}

// Makes the first allocation fail, then the second, and so on until the modifier is built. In this
// way each allocation on the path gets its turn, and after each failure no block and no modifier
// may be left.
TEST_F(SchedulerAccessTest, AnAllocationFailureWhileBuildingAModifierLeavesNothing) {
    Schedule s = Hourly();
    // The internet need and the working timeout give the converter more to build, and so more
    // places where an allocation can fail.
    s.needInternet = true;
    s.workingTimeout = 5;
    std::uint64_t failures = 0;
    for (std::uint64_t k = 1; k < 100; ++k) {
        allocator->FailAllocationNumber(k);
        pc::IZulScheduleModifier* modifier = nullptr;
        const zul::result_t rc = ThrownResult([&] {
            modifier = TaskHeadersConverter::CreateZulTaskScheduleModifier(sl(), Ioc(), zul::string8_t("iocscan"), s);
        });
        // Switched off before anything else, so the pending failure cannot hit the release or the
        // checks. The value 0 stands for no failure.
        allocator->FailAllocationNumber(0);
        // Being built means that k has gone past the last allocation the converter makes, so there
        // is nothing more to try.
        if (modifier) {
            EXPECT_EQ(modifier->Release(), 0u);
            break;
        }
        EXPECT_EQ(rc, pc::eConversionFailed);
        ++failures;
        EXPECT_EQ(allocator->LiveBlocks(), 0u) << k;
        EXPECT_EQ(pc::ZulScheduleModifierCount(), 0u);
    }
    // Guards against a loop that proves nothing: if the modifier were built at once, failures
    // would be 0 and the checks inside would never have run.
    EXPECT_GE(failures, 4u);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 0u);
}

// Follows the reference count by hand. Creation gives 1 and two successful queries raise it to 3,
// so the first two releases return 2 and 1. The query for an unknown interface must not add to it.
TEST_F(SchedulerAccessTest, ModifierInterfaceAndCompletionTexts) {
    pc::IZulScheduleModifier* modifier =
        TaskHeadersConverter::CreateZulTaskScheduleModifier(sl(), Ioc(), zul::string8_t("iocscan"), Hourly());
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 1u);
    void* out = nullptr;
    EXPECT_EQ(modifier->QueryInterface(0x5ae6bc1a, &out), 0);
    EXPECT_EQ(out, modifier);
    // The id 0 is answered as well and takes a reference like the specific id does.
    EXPECT_EQ(modifier->QueryInterface(0, &out), 0);
    // Cleared because the earlier query left the modifier's address here; otherwise the null check
    // below would not show what the failed query did.
    out = nullptr;
    EXPECT_EQ(modifier->QueryInterface(0x12345678, &out), zul::eNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(modifier->Release(), 2u);
    EXPECT_EQ(modifier->Release(), 1u);

    // The completion call answers 0 even when it is told of a failure. The error is reported in
    // the trace with a readable text, so callers cannot learn of it from the return value.
    EXPECT_EQ(modifier->ConfigurationUpdateRequestCompleted(0xa07f0002), 0);
    EXPECT_TRUE(Traced(300, "Not supported or not installed"));
    EXPECT_EQ(modifier->ConfigurationUpdateRequestCompleted(0x80000046), 0);
    EXPECT_TRUE(Traced(300, "0x80000046 (Invalid argument)"));
    // The update itself is reported as successful this time, but setting the option fails. That
    // too is traced and the call still returns 0.
    options->Fail(0x80000041);
    EXPECT_EQ(modifier->ConfigurationUpdateRequestCompleted(0), 0);
    EXPECT_TRUE(Traced(300, "::ConfigurationUpdateRequestCompleted:"));
    // The last reference. The modifier is destroyed here, which the count of live modifiers
    // confirms, so it must not be used after this line.
    EXPECT_EQ(modifier->Release(), 0u);
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 0u);
}

}  // namespace
}  // namespace schedule_test
