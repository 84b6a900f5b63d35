// The task functors over probe converters, on a storage that keeps schedule modifiers as the
// profile store does (one per name, a later one replacing an earlier one).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bridge/compatibility_result.h"
#include "converters/tasks/apply_task_settings_functor.h"
#include "converters/tasks/get_task_settings_functor.h"
#include "converters/tasks/zul_schedule_converter.h"
#include "host/scheduler/task_settings_descriptor.h"
#include "schedule_test_fixture.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace schedule_test {

namespace pc = pex_settings_compatibility;

// The functors construct their converter themselves, so a test never holds the instance. The probe
// therefore reports through the one global g_probe: calls made, objects alive now, and a switch
// that makes the next conversions throw. TaskFunctorTest resets it before each test.
struct ProbeScript {
    int applied = 0;
    int read = 0;
    int live = 0;
    bool fail = false;
};
inline ProbeScript g_probe;

class TaskProbeConverter {
public:
    using Settings = pc::FileAv::Settings;
    // The constructor adds to live and the destructor takes away, so live is back at 0 once the
    // functor has dropped its converter, also when an exception unwound it. Copying is deleted
    // because an implicit copy would run the destructor without having been counted.
    explicit TaskProbeConverter(zul::IServiceLocator*) { ++g_probe.live; }
    TaskProbeConverter(const TaskProbeConverter&) = delete;
    ~TaskProbeConverter() { --g_probe.live; }

    static std::vector<pc::DependentProfile> GetDependentProfiles() {
        std::vector<pc::DependentProfile> list;
        list.emplace_back(zul::string8_t("Probe"), zul::string8_t("probe"), true);
        return list;
    }
    // The counter goes up before the fail check, so a call that throws is still counted.
    // ApplySettings keeps the same order.
    Settings GetSettings(pc::ISettingsStorage&) {
        ++g_probe.read;
        if (g_probe.fail) throw zul::CheckFailedException("probe", 1);
        Settings s;
        s.enabled.value = true;
        return s;
    }
    void ApplySettings(const Settings&, pc::ISettingsStorage&) {
        ++g_probe.applied;
        if (g_probe.fail) throw zul::CheckFailedException("probe", 2);
    }
};

}  // namespace schedule_test

namespace pex_settings_compatibility {
template <>
struct ConverterKind<schedule_test::TaskProbeConverter> {
    // The id must equal the one Task() creates its settings object with and the one the read test
    // expects. The name and the "struct" text reappear in kApplyPrefix, so a change here has to be
    // made there too.
    static constexpr SettingsKindRow kRow{0x4b741d57,
                                          "TaskProbeConverter",
                                          "test",
                                          {0, 0, 1, 0, 0},
                                          ConstructionForm::ServiceLocator,
                                          Conversion::Converter,
                                          "struct",
                                          "Probe"};
};
}  // namespace pex_settings_compatibility

namespace schedule_test {
namespace {

using Traits = pc::ConverterTraits<TaskProbeConverter>;
using Apply = pc::ApplyTaskSettingsFunctor<Traits>;
using Get = pc::GetTaskSettingsFunctor<Traits>;

// The prefix puts the probe under pex_settings_compatibility although the class lives in
// schedule_test, so the text does not follow the C++ type's real scope. The literals join into one
// string; the space after the closing bracket is part of it.
constexpr char kApplyPrefix[] =
    "[pex_settings_compatibility::ApplyTaskSettingsFunctor<struct pex_settings_compatibility::ConverterTraits<struct "
    "pex_settings_compatibility::TaskProbeConverter> >::Call] ";

// A store of task records by name that keeps modifiers like the profile store.
class TaskStorage final : public pc::ISettingsStorage {
public:
    // The map holds raw pointers and would not release them itself. Without this loop the
    // modifiers would outlive the storage and still show in ZulScheduleModifierCount() in later
    // tests.
    ~TaskStorage() override {
        for (auto& [name, modifier] : m_modifiers) modifier->Release();
    }
    std::uint32_t IsAvailable() const override { return 1; }
    bool HasProfile(const zul::string8_t& name) const override { return m_profiles.count(Str(name)) != 0; }
    // A name asked for the first time gets a default record, which is how AddTask creates one. A
    // std::map keeps its elements in place, so a reference returned here stays valid while further
    // tasks are added.
    cTmProfile& operator[](const zul::string8_t& name) override { return m_profiles[Str(name)]; }
    const cTmProfile& operator[](const zul::string8_t& name) const override { return m_profiles[Str(name)]; }
    // The storage takes over the caller's reference: it stores the pointer without adding one and
    // releases the modifier that held the name before. The pointer must not be null, because the
    // destructor releases whatever is kept without checking.
    void SetConfigurationModifier(const zul::string8_t& name, pc::IConfigurationModifier* modifier) override {
        auto& slot = m_modifiers[Str(name)];
        if (slot) slot->Release();
        slot = modifier;
    }
    // Saving is just counted, which lets a test prove that an apply leaves it to the caller.
    void SaveChanges() override { ++saves; }
    pc::ITaskContext* GetTaskContext() override { return nullptr; }
    bool EnsureTaskExists(const pc::Task::Header&) override { return true; }

    // Returns a borrowed pointer, or null when the name has none. It uses find, since indexing
    // would add an empty slot that KeptCount() then counts.
    pc::IConfigurationModifier* Kept(const std::string& name) const {
        const auto it = m_modifiers.find(name);
        return it == m_modifiers.end() ? nullptr : it->second;
    }
    std::size_t KeptCount() const { return m_modifiers.size(); }
    int saves = 0;

private:
    // Copies by length, so "iocscan " with its trailing space stays a different key from
    // "iocscan".
    static std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }
    // Mutable because the const operator[] also inserts a default record for an unknown name.
    mutable std::map<std::string, cTmProfile> m_profiles;
    std::map<std::string, pc::IConfigurationModifier*> m_modifiers;
};

class TaskFunctorTest : public ScheduleTest {
protected:
    // As a member of the derived fixture it is destroyed before the members of ScheduleTest, so
    // the kept modifiers are released while those still exist.
    TaskStorage storage;

    TaskFunctorTest() {
        // The global outlives a test, so a fail switch left on by the previous one would break the
        // next.
        g_probe = ProbeScript{};
        provider->RegisterSchema();
        host::RegisterTaskSettingsDescriptor(*provider);
    }

    // An ASSERT in this helper returns from the helper alone; the calling test goes on, already
    // marked as failed. The origin becomes 0xFFFFFFFF.
    void AddTask(const char* name, const char* type) {
        cTmProfile& p = storage[zul::string8_t(name)];
        ASSERT_EQ(p.m_base.m_name.assign(name, tessel::cCP_ANSI), 0u);
        ASSERT_EQ(p.m_base.m_componentType.assign(type, tessel::cCP_ANSI), 0u);
        p.m_base.m_origin = static_cast<std::uint32_t>(-1);
    }

    // Builds a complete task: the header is filled in place through t while task owns the object,
    // then the probe's settings are attached by id. Hours is set to 6 whatever the schedule type,
    // and tests look for that number in the record.
    zul::anydescrptr_t Task(const char* name, const char* type, pc::Task::ScheduleType scheduleType) {
        zul::anydescrptr_t task = compatibility_layer::CreateSettingsObject(sl(), pc::kTaskSettingsSerid);
        auto& t = *static_cast<pc::TaskSettings*>(task.get());
        t.header.name = zul::string8_t(name);
        t.header.type = zul::string8_t(type);
        t.header.displayName = zul::string16_t(u"Applied");
        t.header.schedule.mode = pc::Task::ScheduleMode(1);
        t.header.schedule.type = scheduleType;
        t.header.schedule.hours = 6;
        t.header.schedule.firstRunTime = kFixedNowUnix;
        t.settings = compatibility_layer::CreateSettingsObject(sl(), 0x4b741d57);
        return task;
    }

    // The type passed is "any", yet tests still get the behaviour of "iocscan" or "ods", so the
    // choice follows the type in the stored record. The callback supplies "Named" as display name
    // for whichever record it is given.
    zul::anydescrptr_t Read(const char* name) {
        const pc::DependentProfile task(zul::string8_t(name), zul::string8_t("any"), true);
        return Get::Call(sl(), task, storage, [](const cTmProfile&) { return zul::string16_t(u"Named"); });
    }
};

TEST_F(TaskFunctorTest, IocScanTaskKeepsOneModifierAndLeavesTheRecordsSchedule) {
    AddTask("Ioc", "iocscan");
    // Taken before the apply, to show below that the schedule went into the modifier while the
    // display name still reached the record.
    const std::uint32_t recordType = storage[zul::string8_t("Ioc")].m_data.m_schedule.m_type;
    const auto list = Apply::Call(sl(), Task("Ioc", "iocscan", pc::Task::ScheduleType(2)), storage);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list.data()[0].name.data(), list.data()[0].name.size()), "Probe");
    EXPECT_EQ(g_probe.applied, 1);
    EXPECT_EQ(g_probe.live, 0);
    EXPECT_NE(storage.Kept("Ioc"), nullptr);
    EXPECT_EQ(storage[zul::string8_t("Ioc")].m_data.m_schedule.m_type, recordType);
    EXPECT_TRUE(tessel::IsEqual(storage[zul::string8_t("Ioc")].m_base.m_text, u"Applied"));

    // A second apply replaces (and releases) the first modifier.
    Apply::Call(sl(), Task("Ioc", "iocscan", pc::Task::ScheduleType(3)), storage);
    EXPECT_EQ(storage.KeptCount(), 1u);
    // Two modifiers were created under one name; a count of 1 proves that the first was really
    // destroyed and not just dropped from the map.
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 1u);
    EXPECT_EQ(storage.saves, 0);
}

TEST_F(TaskFunctorTest, OtherTypesCarryTheScheduleInTheRecord) {
    // The near misses differ from "iocscan" in case, by a trailing space and by a missing last
    // letter, so the type has to match exactly. Using the type as record name gives each round its
    // own record.
    for (const char* type : {"IocScan", "iocscan ", "iocsca", "ods"}) {
        SCOPED_TRACE(type);
        AddTask(type, type);
        Apply::Call(sl(), Task(type, type, pc::Task::ScheduleType(2)), storage);
        EXPECT_EQ(storage.Kept(type), nullptr);
        // The record numbers its types differently: ScheduleType(2) is stored as 1, just as the
        // record's 3 reads back as ScheduleType(4) in the reading test.
        EXPECT_EQ(storage[zul::string8_t(type)].m_data.m_schedule.m_type, 1u);  // hours
        EXPECT_EQ(storage[zul::string8_t(type)].m_data.m_schedule.m_hours, 6u);
    }
}

TEST_F(TaskFunctorTest, ApplyFailuresBecomeConversionFailed) {
    AddTask("Ioc", "iocscan");
    // Another type than the product task's: nothing converted, nothing kept.
    EXPECT_EQ(ThrownResult([&] { Apply::Call(sl(), Task("Ioc", "ods", pc::Task::ScheduleType(2)), storage); }),
              pc::eConversionFailed);
    // Zero calls show that the type is compared before the converter gets to apply anything.
    EXPECT_EQ(g_probe.applied, 0);
    EXPECT_TRUE(Traced(300, kApplyPrefix));

    // A schedule the scheduler cannot take fails the apply; a modifier kept before stays.
    Apply::Call(sl(), Task("Ioc", "iocscan", pc::Task::ScheduleType(2)), storage);
    // Kept for its address: the same pointer and a count of 1 after the refused ScheduleType(8)
    // show that the earlier modifier was neither replaced nor joined by a leaked one.
    pc::IConfigurationModifier* earlier = storage.Kept("Ioc");
    EXPECT_EQ(ThrownResult([&] { Apply::Call(sl(), Task("Ioc", "iocscan", pc::Task::ScheduleType(8)), storage); }),
              pc::eConversionFailed);
    EXPECT_EQ(storage.Kept("Ioc"), earlier);
    EXPECT_EQ(pc::ZulScheduleModifierCount(), 1u);

    // The task is valid now, so the failure comes from the probe. Its CheckFailedException leaves
    // the apply as eConversionFailed, and the converter is destroyed on the way out.
    g_probe.fail = true;
    EXPECT_EQ(ThrownResult([&] { Apply::Call(sl(), Task("Ioc", "iocscan", pc::Task::ScheduleType(2)), storage); }),
              pc::eConversionFailed);
    EXPECT_EQ(g_probe.live, 0);
}

TEST_F(TaskFunctorTest, ATaskWithoutAnObjectIsReportedOnceAndRefusedUnread) {
    AddTask("Ioc", "iocscan");
    // Compared as a difference, so reports made earlier do not matter. Both rounds must throw, but
    // together they add one report.
    const std::size_t before = reports.Reports().size();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ThrownResult([&] { Apply::Call(sl(), zul::anydescrptr_t(), storage); }), pc::eConversionFailed);
    }
    EXPECT_EQ(reports.Reports().size(), before + 1);  // the place reports once
    EXPECT_EQ(g_probe.applied, 0);
    EXPECT_EQ(storage.Kept("Ioc"), nullptr);
    EXPECT_TRUE(Traced(300, kApplyPrefix));
}

TEST_F(TaskFunctorTest, ReadingTakesTheIocScanScheduleFromTheScheduler) {
    AddTask("Ioc", "iocscan");
    AddTask("Scan", "ods");
    // The ods task has its schedule in the record, so setting it here is enough; the scheduler is
    // given no task named "Scan".
    storage[zul::string8_t("Scan")].m_data.m_schedule.m_type = 3;  // weekly
    pc::Task::Schedule hourly;
    hourly.mode = pc::Task::ScheduleMode(1);
    hourly.type = pc::Task::ScheduleType(2);
    hourly.hours = 5;
    hourly.firstRunTime = kFixedNowUnix;
    // The schedule is stored in the scheduler's own form under the record's name. AddTask wrote no
    // schedule into the record, so the 5 hours read below can come from nowhere else.
    scheduler->AddTask("Ioc", pc::TaskScheduleToZulScheduler(sl(), {provider.get(), allocator.get()}, hourly));

    zul::anydescrptr_t ioc = Read("Ioc");
    ASSERT_EQ(ioc.GetSerId(), pc::kTaskSettingsSerid);
    const auto& task = *static_cast<const pc::TaskSettings*>(ioc.get());
    EXPECT_EQ(task.header.schedule.type, pc::Task::ScheduleType(2));
    EXPECT_EQ(task.header.schedule.hours, 5u);
    EXPECT_EQ(task.settings.GetSerId(), 0x4b741d57u);
    EXPECT_TRUE(static_cast<const pc::FileAv::Settings*>(task.settings.get())->enabled.value);
    EXPECT_TRUE(task.header.tag.empty());
    EXPECT_EQ(std::u16string(task.header.displayName.data(), task.header.displayName.size()), u"Named");

    zul::anydescrptr_t scan = Read("Scan");
    EXPECT_EQ(static_cast<const pc::TaskSettings*>(scan.get())->header.schedule.type, pc::Task::ScheduleType(4));
}

TEST_F(TaskFunctorTest, ReadingFailsWholeAndLeavesNothing) {
    AddTask("Ioc", "iocscan");
    // No scheduled task: the read fails instead of giving an empty schedule.
    EXPECT_EQ(ThrownResult([&] { Read("Ioc"); }), pc::eConversionFailed);
    // With the task scheduled, the read gets past the failure above and the probe's own error
    // shows.
    scheduler->AddTask("Ioc");
    g_probe.fail = true;
    // Unlike the apply, the read lets the converter's exception through unchanged instead of
    // turning it into eConversionFailed.
    EXPECT_TRUE(ThrowsCheckFailed([&] { Read("Ioc"); }));
    EXPECT_EQ(g_probe.live, 0);
    // The task object under construction must be given back to the allocator when the converter
    // throws.
    EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

}  // namespace
}  // namespace schedule_test
