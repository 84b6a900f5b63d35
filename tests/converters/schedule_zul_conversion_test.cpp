/*
 * Checks the conversion between a task schedule and the scheduler's settings, which hold a
 * condition, flags, a limit and a user data blob. Most tests write a schedule and inspect or read
 * back the result; others build conditions by hand to reach input that the writer doesn't produce.
 * A schedule that is switched on becomes an AllOf list headed by its main condition, while one
 * that is switched off is stored as the bare condition. Conditions come from the fixture's
 * counting allocator, so a live block count of zero after a failure shows that nothing leaked.
 */
#include <gtest/gtest.h>

#include <functional>

#include "converters/tasks/schedule_time_conversion.h"
#include "converters/tasks/zul_schedule_converter.h"
#include "schedule_test_fixture.h"
#include "storage/schedule_user_data.h"

namespace schedule_test {
namespace {

namespace pc = pex_settings_compatibility;
namespace cs = pex_settings_compatibility::condition_serid;
using pc::Task::Schedule;
using pc::Task::ScheduleMode;
using pc::Task::ScheduleType;

// Wraps both directions of the conversion with the fixture's services and adds helpers to build
// and inspect conditions. The descriptions of the condition structures are registered by the base
// fixture, and the provider in Context finds them there.
class ZulScheduleTest : public ScheduleTest {
protected:
    pc::MetaInfoContext Context() const { return {provider.get(), allocator.get()}; }

    pc::ZulScheduleSettings Write(const Schedule& s) const {
        return pc::TaskScheduleToZulScheduler(sl(), Context(), s);
    }
    Schedule Read(const pc::ZulScheduleSettings& settings) const {
        return pc::ZulSchedulerToTaskSchedule(sl(), settings);
    }

    // Creates the condition that serid names and lets fill set its fields; fill must cast to the
    // structure belonging to that serid, as nothing checks the match. Without fill the condition
    // keeps its initial values.
    zul::anydescrptr_t Make(std::uint32_t serid, const std::function<void(void*)>& fill = {}) const {
        return pc::CreateCondition(Context(), serid, fill);
    }
    // Takes over the condition, which is then released together with the returned settings.
    pc::ZulScheduleSettings WithCondition(zul::anydescrptr_t condition) const {
        pc::ZulScheduleSettings settings;
        settings.condition = std::move(condition);
        return settings;
    }
    // A read that goes through gives "<nothing thrown>", so comparing with a message also proves
    // that the throw took place.
    std::string ReadRefusal(const pc::ZulScheduleSettings& settings) const {
        return RefusalMessage([&] { Read(settings); });
    }
    std::string WriteRefusal(const Schedule& s) const {
        return RefusalMessage([&] { Write(s); });
    }

    // The cast relies on the condition being an AllOf, so this doesn't suit schedules written
    // switched off. The reference points into settings, which must outlive it; callers therefore
    // keep the written value in a local.
    static const pc::AllOfCondition& AllOf(const pc::ZulScheduleSettings& settings) {
        EXPECT_EQ(settings.condition.GetSerId(), cs::AllOfCondition);
        return *static_cast<const pc::AllOfCondition*>(settings.condition.get());
    }
    // Keeps the stored order, so comparing the result checks the position of each condition as
    // well as its presence.
    static std::vector<std::uint32_t> Kinds(const pc::ZulScheduleSettings& settings) {
        std::vector<std::uint32_t> kinds;
        for (const auto& c : AllOf(settings).conditions) kinds.push_back(c.GetSerId());
        return kinds;
    }
};

// Mode 1 is switched on, which makes the writer wrap the condition in an AllOf list. The fields a
// type needs, such as minutes or days, are left for the test to fill.
Schedule On(ScheduleType type) {
    Schedule s;
    s.mode = ScheduleMode(1);
    s.type = type;
    s.useTime = true;
    return s;
}

// Each schedule type written and read back keeps what the scheduler can hold. Daily, weekly and
// monthly schedules keep their time of day (the scheduler has no start date for them).
TEST_F(ZulScheduleTest, EveryTypeRoundTrips) {
    const std::int32_t start = kFixedNowUnix + 86400 + 3 * 3600 + 15 * 60;  // tomorrow 15:15
    struct Case {
        ScheduleType type;
        std::function<void(Schedule&)> fill;
        bool keepsStartDate;
    };
    // 90 minutes is used because it isn't a whole number of hours: a period of 7200 seconds would
    // come back as type 2. Type 7 is missing since it refuses the start window set below, and has
    // its own test.
    const Case cases[] = {
        {ScheduleType(1), [](Schedule& s) { s.minutes = 90; }, true},
        {ScheduleType(2), [](Schedule& s) { s.hours = 2; }, true},
        {ScheduleType(3), [](Schedule& s) { s.days = 3; }, false},
        {ScheduleType(4), [](Schedule& s) { s.weekDays = 0x15; }, false},
        {ScheduleType(5), [](Schedule&) {}, true},
        {ScheduleType(6), [](Schedule& s) { s.days = 31; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Schedule s = On(c.type);
        // These options are common to all the cases and must survive next to the type's own
        // fields, which fill sets last.
        s.firstRunTime = start;
        s.raiseIfSkipped = true;
        s.startDelta = 120;
        s.needInternet = true;
        s.extScheduleFlags = 1;
        s.workingTimeout = 3600;
        s.userData = {true, 7};
        c.fill(s);
        const Schedule back = Read(Write(s));
        // Fields belonging to other types are compared too, so a value that strays into the wrong
        // field, such as hours into minutes, is caught.
        EXPECT_EQ(back.type, s.type);
        EXPECT_EQ(back.mode, s.mode);
        EXPECT_EQ(back.minutes, s.minutes);
        EXPECT_EQ(back.hours, s.hours);
        EXPECT_EQ(back.days, s.days);
        EXPECT_EQ(back.weekDays, s.weekDays);
        EXPECT_TRUE(back.useTime);
        if (c.keepsStartDate) {
            EXPECT_EQ(back.firstRunTime, start);
        } else {
            // Only the time of day is left to compare: 15:15 is 54900 seconds after midnight, on
            // whichever day the reader picks.
            EXPECT_EQ(back.firstRunTime % 86400, start % 86400);
        }
        EXPECT_TRUE(back.raiseIfSkipped);
        EXPECT_EQ(back.startDelta, 120u);
        EXPECT_TRUE(back.needInternet);
        EXPECT_EQ(back.extScheduleFlags, 1u);
        EXPECT_EQ(back.workingTimeout, 3600u);
        EXPECT_TRUE(back.userData.useAutorandomization);
        EXPECT_EQ(back.userData.extra, 7u);
    }
}

TEST_F(ZulScheduleTest, StartUpScheduleRoundTripsInBothModes) {
    Schedule s = On(ScheduleType(7));
    s.startDelay = 5;
    const pc::ZulScheduleSettings written = Write(s);
    // An assertion that ends the test, because the next line takes the first element and casts it.
    ASSERT_EQ(Kinds(written), (std::vector<std::uint32_t>{cs::StartedUpCondition, cs::TrailingCondition}));
    const auto& startedUp = *static_cast<const pc::TimeCondition*>(AllOf(written).conditions.data()[0].get());
    // The delay is in minutes and the window in milliseconds: 5 * 60 * 1000 = 300000. Start and
    // end are equal because the delay is one exact value, and the reader refuses a window where
    // they differ.
    EXPECT_EQ(startedUp.windowStart, 300000u);
    EXPECT_EQ(startedUp.windowEnd, 300000u);
    EXPECT_EQ(startedUp.flags, 0x2u);
    Schedule back = Read(written);
    EXPECT_EQ(back.type, ScheduleType(7));
    EXPECT_EQ(back.startDelay, 5u);

    // Written switched off, the start-up condition stands alone and still carries its delay.
    s.mode = ScheduleMode(0);
    const pc::ZulScheduleSettings alone = Write(s);
    EXPECT_EQ(alone.condition.GetSerId(), cs::StartedUpCondition);
    // There is no AllOf list here, so this covers reading the delay from a condition that stands
    // alone.
    back = Read(alone);
    EXPECT_EQ(back.type, ScheduleType(7));
    EXPECT_EQ(back.startDelay, 5u);
}

TEST_F(ZulScheduleTest, StartUpScheduleWithAStartWindowIsRefusedOnWriting) {
    Schedule s = On(ScheduleType(7));
    s.startDelay = 5;
    // startDelta asks for a window, but a start-up condition's window fields already carry the
    // delay.
    s.startDelta = 60;
    EXPECT_EQ(WriteRefusal(s), "StartedUp condition cannot have a start window");
    // Anything allocated before the refusal must have been released.
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(ZulScheduleTest, StartDelayOfATimedScheduleAddsAStartUpCondition) {
    Schedule s = On(ScheduleType(1));
    s.minutes = 30;
    s.firstRunTime = kFixedNowUnix;
    s.startDelay = 5;
    const pc::ZulScheduleSettings written = Write(s);
    ASSERT_EQ(Kinds(written),
              (std::vector<std::uint32_t>{cs::PeriodicCondition, cs::StartedUpCondition, cs::TrailingCondition}));
    // The flags differ from the 0x2 of a true start-up schedule, where this condition is the main
    // one.
    EXPECT_EQ(static_cast<const pc::TimeCondition*>(AllOf(written).conditions.data()[1].get())->flags, 0x6u);
    const Schedule back = Read(written);
    // The periodic condition decides the type; the start-up condition behind it only supplies the
    // delay.
    EXPECT_EQ(back.type, ScheduleType(1));
    EXPECT_EQ(back.startDelay, 5u);
}

TEST_F(ZulScheduleTest, MonthlyDayOutsideTheMonthIsRefused) {
    // The valid range is 1 to 31. Day 32 would still fit bit 31 of a 32-bit mask while day 33
    // would not, so both are tried besides 0.
    for (std::uint32_t day : {0u, 32u, 33u}) {
        Schedule s = On(ScheduleType(6));
        s.days = day;
        EXPECT_NE(WriteRefusal(s).find("Unsupported day of month"), std::string::npos) << day;
    }
    Schedule first = On(ScheduleType(6));
    first.days = 1;
    const auto written = Write(first);
    const auto& all = AllOf(written);
    // Day 1 is bit 0, the inverse of DayOfMonthFromMask.
    EXPECT_EQ(static_cast<const pc::MonthlyCondition*>(all.conditions.data()[0].get())->days, 1u);
}

TEST_F(ZulScheduleTest, WritingRefusals) {
    // Type 8 has a refusal of its own, while 9 falls through to the text that prints the value in
    // hex. Both texts are compared whole, so any change of wording breaks the test.
    EXPECT_EQ(WriteRefusal(On(ScheduleType(8))), "Task::ScheduleType::AfterUpdate condition is not supported");
    EXPECT_EQ(WriteRefusal(On(ScheduleType(9))), "Unknown type of codition: 0x9");
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST_F(ZulScheduleTest, SwitchedOffScheduleStoresTheBareCondition) {
    Schedule s = On(ScheduleType(5));
    s.mode = ScheduleMode(0);
    s.firstRunTime = kFixedNowUnix;
    s.needInternet = true;
    const pc::ZulScheduleSettings written = Write(s);
    // Even with needInternet set there is no AllOf list around the condition.
    EXPECT_EQ(written.condition.GetSerId(), cs::OnceCondition);
    EXPECT_EQ(written.flags, 1u);
    EXPECT_EQ(written.value80, 3u);
    EXPECT_EQ(written.value84, 2u);
    EXPECT_EQ(written.value88, 2u);
    // The condition doesn't record that the schedule was off: any schedule read from this one
    // comes back with mode 1, so the off state is lost in the round trip.
    EXPECT_EQ(Read(written).mode, ScheduleMode(1));
}

TEST_F(ZulScheduleTest, PeriodsReadAsMinutesOrHours) {
    struct Case {
        std::uint32_t seconds;
        ScheduleType type;
        std::uint16_t minutes;
        std::uint16_t hours;
    };
    // 5400 seconds is 90 minutes, not a whole number of hours, so it stays in minutes; 7200
    // divides evenly and becomes 2 hours.
    for (const Case& c : {Case{5400, ScheduleType(1), 90, 0}, Case{7200, ScheduleType(2), 0, 2}}) {
        const Schedule back = Read(WithCondition(Make(cs::PeriodicCondition, [&](void* p) {
            static_cast<pc::PeriodicCondition*>(p)->periodInSeconds = c.seconds;
            static_cast<pc::PeriodicCondition*>(p)->start = kFixedNow;
        })));
        EXPECT_EQ(back.type, c.type);
        EXPECT_EQ(back.minutes, c.minutes);
        EXPECT_EQ(back.hours, c.hours);
        EXPECT_EQ(back.firstRunTime, kFixedNowUnix);
    }
}

TEST_F(ZulScheduleTest, OnceWithARepeatReadsAsAPeriod) {
    // The repeat is in milliseconds, unlike the seconds of a periodic condition, and comes with
    // the RepeatInterval flag set.
    auto once = [&](std::uint32_t repeatMs) {
        return WithCondition(Make(cs::OnceCondition, [&](void* p) {
            auto* c = static_cast<pc::OnceCondition*>(p);
            c->flags = pc::condition_flags::RepeatInterval;
            c->repeatInterval = repeatMs;
            c->datetime = kFixedNow;
        }));
    };
    Schedule back = Read(once(3600000));
    EXPECT_EQ(back.type, ScheduleType(1));
    // Whole hours stay in minutes here as long as they fit, unlike a periodic condition, where
    // 7200 seconds reads as hours.
    EXPECT_EQ(back.minutes, 60u);
    // 65536 minutes is one more than a 16-bit field holds, so the reader goes over to hours: 65536
    // / 60 = 1092, with 16 minutes lost. The loss is reported, not refused. The product,
    // 3932160000 ms, still fits in 32 unsigned bits.
    back = Read(once(65536u * 60000u));
    EXPECT_EQ(back.type, ScheduleType(2));
    EXPECT_EQ(back.hours, 1092u);
    EXPECT_EQ(ReportCount("periodInMinutes % 60 == 0 && periodInMinutes / 60 <= "
                          "(std::numeric_limits<uint16_t>::max)()"),
              1u);
    EXPECT_EQ(ReadRefusal(WithCondition(Make(cs::OnceCondition))), "");
}

TEST_F(ZulScheduleTest, ReadingRefusals) {
    // Builds the list by hand, because the writer gives no way to make these combinations.
    auto allOf = [&](std::vector<zul::anydescrptr_t> elements) {
        zul::anydescrptr_t all = Make(cs::AllOfCondition);
        for (auto& e : elements) static_cast<pc::AllOfCondition*>(all.get())->conditions.push_back(std::move(e));
        return WithCondition(std::move(all));
    };
    {
        std::vector<zul::anydescrptr_t> inner;
        inner.push_back(Make(cs::PeriodicCondition));
        // An AllOf inside an AllOf is refused: a schedule is flat and has no place for nested
        // conditions.
        inner.push_back(Make(cs::AllOfCondition));
        EXPECT_EQ(ReadRefusal(allOf(std::move(inner))), "Condition is too complex");
    }
    {
        std::vector<zul::anydescrptr_t> inner;
        inner.push_back(Make(cs::StartedUpCondition, [](void* p) {
            // A window from one to two minutes can't be held by the single startDelay, so the
            // reader refuses it instead of picking one end.
            static_cast<pc::TimeCondition*>(p)->windowStart = 60000;
            static_cast<pc::TimeCondition*>(p)->windowEnd = 120000;
        }));
        EXPECT_EQ(ReadRefusal(allOf(std::move(inner))), "Unexpected StartedUp condition's delay");
    }
    {
        std::vector<zul::anydescrptr_t> inner;
        // An InternetCondition placed directly in the list counts as an unknown kind, although the
        // needInternet option itself survives a round trip.
        inner.push_back(Make(cs::InternetCondition));
        EXPECT_EQ(ReadRefusal(allOf(std::move(inner))), "Unknown type of condition: 1321145684");
    }
    EXPECT_EQ(ReadRefusal(allOf({})), "");
}

TEST_F(ZulScheduleTest, SettingsWithoutAConditionStillReadUserDataAndLimit) {
    pc::ZulScheduleSettings settings;
    settings.limit =
        Make(cs::WorkingTimeoutLimit, [](void* p) { static_cast<pc::WorkingTimeoutLimit*>(p)->timeout = 90; });
    settings.userData = pc::details::ScheduleUserDataToBlob(sl(), {true, 4});
    const Schedule back = Read(settings);
    // Mode 0 comes from the missing condition; limit and user data are read regardless of it.
    EXPECT_EQ(back.mode, ScheduleMode(0));
    EXPECT_EQ(back.type, ScheduleType(0));
    EXPECT_EQ(back.workingTimeout, 90u);
    EXPECT_TRUE(back.userData.useAutorandomization);
    EXPECT_EQ(back.userData.extra, 4u);
}

TEST_F(ZulScheduleTest, UserDataForms) {
    const zul::blob_t empty;
    const pc::Task::ScheduleUserData none = pc::details::ScheduleUserDataFromBlob(sl(), empty);
    EXPECT_FALSE(none.useAutorandomization);
    EXPECT_EQ(none.extra, 0u);
    EXPECT_TRUE(Traced(700,
                       "[pex_settings_compatibility::details::ScheduleUserDataFromBlob] Convert from blob, "
                       "userData = (empty)"));
    // The value is above the signed 32-bit maximum, so it survives only if the text is written and
    // parsed as unsigned.
    const zul::blob_t written = pc::details::ScheduleUserDataToBlob(sl(), {true, 0xfffffffeu});
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written.data()[written.size() - 1], 0u);  // no terminating zero
    const auto back = pc::details::ScheduleUserDataFromBlob(sl(), written);
    EXPECT_TRUE(back.useAutorandomization);
    EXPECT_EQ(back.extra, 0xfffffffeu);

    // Bytes that are not the structure's text read as the default, with a trace of the failure.
    zul::blob_t garbage;
    const unsigned char text[] = "{\"extra\": \"seven\"}";
    // Leaves out the literal's terminating zero, as the writer does, so that only the wrong type
    // of the value is at fault.
    garbage.append(text, text + sizeof text - 1);
    const auto bad = pc::details::ScheduleUserDataFromBlob(sl(), garbage);
    EXPECT_EQ(bad.extra, 0u);
    EXPECT_TRUE(Traced(300, "ScheduleUserDataFromBlob"));
}

TEST_F(ZulScheduleTest, AnAllocationFailureAnywhereLeaksNothing) {
    Schedule s = On(ScheduleType(2));
    s.hours = 3;
    s.firstRunTime = kFixedNowUnix;
    s.needInternet = true;
    s.extScheduleFlags = 1;
    s.startDelay = 2;
    s.workingTimeout = 10;
    bool succeeded = false;
    std::uint64_t failures = 0;
    // Each pass makes allocation number k fail, so the failure moves one step further through
    // Write until k exceeds the number of allocations and the write succeeds. The limit of 200
    // only keeps a converter that never succeeds from looping forever.
    for (std::uint64_t k = 1; !succeeded && k < 200; ++k) {
        allocator->FailAllocationNumber(k);
        try {
            const pc::ZulScheduleSettings written = Write(s);
            succeeded = true;
            allocator->FailAllocationNumber(0);
            EXPECT_EQ(Kinds(written).size(), 5u);
        } catch (const std::exception&) {
            ++failures;
        }
        // Also switches the failure off after a throw, which skips the reset inside the try block.
        allocator->FailAllocationNumber(0);
        // Holds after the successful pass too, since written has been destroyed at the end of the
        // try block.
        EXPECT_EQ(allocator->LiveBlocks(), 0u) << k;
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GE(failures, 5u);  // every condition object is one allocation
}

TEST_F(ZulScheduleTest, ConditionThatCannotBeDescribedIsRefusedWithTheResult) {
    // The trailing condition comes last in the list, so the lookup fails when the main condition
    // may already exist and has to be released. The schedule must be switched on, as the bare form
    // has no trailing condition.
    provider->FailFind(cs::TrailingCondition, zul::eNotFound);
    Schedule s = On(ScheduleType(5));
    s.firstRunTime = kFixedNowUnix;
    EXPECT_EQ(ThrownResult([&] { Write(s); }), zul::eNotFound);
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

}  // namespace
}  // namespace schedule_test
