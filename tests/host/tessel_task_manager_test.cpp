// The task manager stand-in over an in-memory profile tree, called as the library calls it.
#include <gtest/gtest.h>

#include "bridge/tessel/records.h"
#include "bridge/tessel_result.h"
#include "host/report_recorder.h"
#include "host/tessel/tessel_task_manager.h"
#include "product/statistics/statistics_records.h"
#include "product/tessel/integrity_monitor_records.h"

namespace {

using namespace tessel;
using host::TesselTaskManager;

// Every test starts from a fresh root, a manager and a small tree: Product at the top with
// Web_Monitoring and Scan_Objects below it. Tests seed and inspect the stored tree through `tm`
// and make the calls under test through `api`, so each one compares what a caller receives with
// what the manager holds. The reads follow one pattern: the type and flags of the record passed in
// decide what is copied out, and the stored records must stay as they were.
class TaskManagerTest : public ::testing::Test {
protected:
    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the manager is created while the root is bound and is gone before the binding
    // and the root end.
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};
    TesselTaskManager tm{root};
    // This is the same object as `tm`, seen through the library's interface. A change made through
    // one is visible through the other at once.
    tessel::cTaskManager& api = tm;

    // Product has to come first because the two children name it as their parent. The origin 1,
    // the flags 7 and the child count of 2 are what later tests compare against, so changing them
    // here changes those expectations. A fatal failure here keeps the test body from running.
    void SetUp() override {
        cTmProfileTree* product = tm.AddProfile("Product", "Product");
        ASSERT_NE(product, nullptr);
        product->m_profile.m_base.m_origin = 1;
        ASSERT_NE(tm.AddProfile("Web_Monitoring", "wm", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Scan_Objects", "ods", "Product"), nullptr);
        cIntegrityMonitorEntry settings;
        settings.m_name.assign("C:\\Data", cCP_ANSI);
        settings.m_flags = 7;
        // The settings entry is a local that ends with SetUp, while tests read its flags
        // afterwards, so the manager has to hold a record of its own. Scan_Objects gets no
        // settings here.
        ASSERT_EQ(tm.SetSettings("Web_Monitoring", *settings.object()), 0u);
    }

    static std::string Text(const cStringObj& s) { return host::tessel_text::ToUtf8(s); }
};

// The mask 0x97 includes bit 0x1, which is the one that brings the settings record along. Without
// it the settings pointer below would be null, as the mask tests further down show.
TEST_F(TaskManagerTest, GetProfileInfoFillsAProfileWithItsSettingsRecord) {
    cTmProfile profile(0x97);  // as the profile store fetches: with the settings
    ASSERT_EQ(ts_zul::TesselErrorToZulResult(api.GetProfileInfo("Web_Monitoring", profile.object())), 0u);
    EXPECT_EQ(Text(profile.m_base.m_name), "Web_Monitoring");
    EXPECT_EQ(Text(profile.m_base.m_componentType), "wm");
    // The settings are held as a pointer to the general record type, so the cast to the concrete
    // entry is checked for null before any member is read.
    auto* settings = RecordCast<cIntegrityMonitorEntry>(profile.m_data.settings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(Text(settings->m_name), "C:\\Data");
    EXPECT_EQ(settings->m_flags, 7u);
    // The caller's copy is its own.
    EXPECT_NE(profile.m_data.settings(), tm.Find("Web_Monitoring")->m_profile.m_data.settings());
}

// The same missing name is asked for with three record types, because the record type selects what
// is read. Each must give the same raw code, which the caller's conversion then turns into
// eNotFound.
TEST_F(TaskManagerTest, MissingProfilesAnswerNotFound) {
    struct Case {
        const char* name;
        zul::SerializableObject* record;
    };
    // The case table keeps raw pointers into these three records, so they have to be declared
    // before it and live as long as the loop.
    cTmProfile profile;
    cTmProfileData data;
    cTmProfileTree tree;
    const Case cases[] = {{"Missing", profile.object()}, {"Missing", data.object()}, {"Missing", tree.object()}};
    for (const Case& c : cases) {
        const tERROR rc = api.GetProfileInfo(c.name, c.record);
        EXPECT_EQ(rc, 0x8000004cu);
        EXPECT_EQ(ts_zul::TesselErrorToZulResult(rc), zul::eNotFound);
    }
    // A miss must leave the caller's record unwritten. The next call uses a name that does exist,
    // so the null record is the only thing it can be refused for.
    EXPECT_TRUE(profile.m_base.m_name.empty());
    EXPECT_EQ(api.GetProfileInfo("Web_Monitoring", nullptr), errPARAMETER_INVALID);
}

// A null name with a tree record reads from the root. Finding Product with both children, and the
// settings on Web_Monitoring, shows that the copy goes down through the levels and that the
// settings bit reaches the descendants too.
TEST_F(TaskManagerTest, TheRootOfTheTreeComesWithItsChildren) {
    cTmProfileTree tree(0x1);  // asks for the settings records
    ASSERT_EQ(api.GetProfileInfo(nullptr, tree.object()), 0u);
    cTmProfileTree* product = tree.FindProfile("Product", 0);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->m_profile.m_base.m_origin, 1u);
    ASSERT_EQ(product->ChildCount(), 2u);
    cTmProfileTree* wm = tree.FindProfile("Web_Monitoring", 0);
    ASSERT_NE(wm, nullptr);
    auto* settings = RecordCast<cIntegrityMonitorEntry>(wm->m_profile.m_data.settings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->m_flags, 7u);
}

// A read of the tree for its names and types copies no settings records; the stored profiles
// keep theirs, and a read that asks for them still carries them. Children keep their
// statistics (the task list reads their progress); the tree's own profile has them on request.
TEST_F(TaskManagerTest, ATreeReadWithoutTheSettingsMaskCopiesNoSettings) {
    // SetUp gives Scan_Objects no statistics. They are stored before the loop so that the check of
    // the child's m_extra has something to find.
    cTaskStatistics statistics;
    ASSERT_EQ(tm.SetStatistics("Scan_Objects", *statistics.object()), 0u);
    // The address is kept, not the contents: if a read moved the record away and put back an equal
    // one, only a comparison of addresses would notice.
    const zul::SerializableObject* storedSettings = tm.Find("Web_Monitoring")->m_profile.m_data.settings();
    ASSERT_NE(storedSettings, nullptr);
    // Setting this flag shows that leaving out the settings does not leave out the rest of m_data:
    // the copy must still say 1.
    tm.Find("Web_Monitoring")->m_profile.m_data.m_enabled = 1;

    struct Case {
        std::uint32_t flags;
        bool settings;
    };
    // Only bit 0x1 decides about settings: 0x101 & 0x1 is 1, so they are copied, while 0x20 and
    // 0x100 both give 0 and the pointer stays null.
    for (const Case c : {Case{0, false}, Case{0x20, false}, Case{0x1, true}, Case{0x100, false}, Case{0x101, true}}) {
        SCOPED_TRACE(c.flags);
        // Web_Monitoring is two levels below the root and one below Product, so the rule is
        // checked from both starting points. The cast is needed because a braced list of a bare
        // nullptr and a string literal has no common type to deduce.
        for (const char* name : {static_cast<const char*>(nullptr), "Product"}) {
            cTmProfileTree tree(c.flags);
            ASSERT_EQ(api.GetProfileInfo(name, tree.object()), 0u);
            cTmProfileTree* wm = tree.FindProfile("Web_Monitoring", 0);
            ASSERT_NE(wm, nullptr);
            EXPECT_EQ(Text(wm->m_profile.m_base.m_componentType), "wm");
            EXPECT_EQ(wm->m_profile.m_data.m_enabled, 1u);
            EXPECT_EQ(wm->m_profile.m_data.settings() != nullptr, c.settings);
            cTmProfileTree* ods = tree.FindProfile("Scan_Objects", 0);
            ASSERT_NE(ods, nullptr);
            // This holds for all five masks, including those without 0x100: a child's statistics
            // come along in a tree read whether or not they were asked for.
            EXPECT_TRUE(static_cast<bool>(ods->m_profile.m_extra));
        }
        // The stored tree keeps its records, the very same ones.
        EXPECT_EQ(tm.Find("Web_Monitoring")->m_profile.m_data.settings(), storedSettings);
        EXPECT_TRUE(static_cast<bool>(tm.Find("Scan_Objects")->m_profile.m_extra));
    }
    // A profile record: the same rule, so asking whether a profile exists copies no settings.
    cTmProfile scratch(0);
    ASSERT_EQ(api.GetProfileInfo("Web_Monitoring", scratch.object()), 0u);
    EXPECT_EQ(Text(scratch.m_base.m_name), "Web_Monitoring");
    // With mask 0 the name is filled in but no settings are copied, which makes this a cheap way
    // to ask whether a profile exists.
    EXPECT_EQ(scratch.m_data.settings(), nullptr);
    cTmProfile profile(0x97);
    ASSERT_EQ(api.GetProfileInfo("Web_Monitoring", profile.object()), 0u);
    EXPECT_NE(profile.m_data.settings(), nullptr);
    EXPECT_EQ(tm.Find("Web_Monitoring")->m_profile.m_data.settings(), storedSettings);
}

// A profile record carries the statistics only on request and the settings only with the mask
// bit, whatever the stored profile holds; the stored profile keeps the very same records, and
// its children keep theirs, however the profile was read.
TEST_F(TaskManagerTest, AProfileReadCarriesOnlyTheRecordsItAsksFor) {
    // Web_Monitoring ends up with both settings and statistics, Product with settings only. The
    // loop below can then tell a record that was not asked for from one that is not there.
    cTaskStatistics statistics;
    ASSERT_EQ(tm.SetStatistics("Web_Monitoring", *statistics.object()), 0u);
    cIntegrityMonitorEntry productSettings;
    ASSERT_EQ(tm.SetSettings("Product", *productSettings.object()), 0u);
    const cTmProfileTree* wm = tm.Find("Web_Monitoring");
    const zul::SerializableObject* storedSettings = wm->m_profile.m_data.settings();
    const zul::SerializableObject* storedStatistics = wm->m_profile.m_extra.get();
    const zul::SerializableObject* storedProductSettings = tm.Find("Product")->m_profile.m_data.settings();
    ASSERT_NE(storedStatistics, nullptr);

    struct Case {
        std::uint32_t flags;  // the mask word; the record takes its 0x300 bits as the request flags
        bool settings;
        bool statistics;
    };
    // Two bits matter here: 0x1 for settings and 0x100 for statistics. 0x101 has both. 0x97 has
    // 0x1, but 0x97 & 0x300 is 0, so it brings settings without statistics.
    for (const Case c : {Case{0, false, false}, Case{0x1, true, false}, Case{0x100, false, true},
                         Case{0x101, true, true}, Case{0x97, true, false}}) {
        SCOPED_TRACE(c.flags);
        for (const char* name : {"Web_Monitoring", "Product"}) {
            SCOPED_TRACE(name);
            cTmProfile profile(c.flags);
            ASSERT_EQ(api.GetProfileInfo(name, profile.object()), 0u);
            EXPECT_EQ(Text(profile.m_base.m_name), name);
            EXPECT_EQ(profile.m_data.settings() != nullptr, c.settings);
            // Asking is not enough; the profile must have statistics to give. For Product with
            // 0x101 the expectation is true && false, so m_extra has to be empty.
            const bool holdsStatistics = std::string(name) == "Web_Monitoring";
            EXPECT_EQ(static_cast<bool>(profile.m_extra), c.statistics && holdsStatistics);
            if (profile.m_data.settings()) EXPECT_NE(profile.m_data.settings(), storedSettings);
            // A different address shows that the caller received a copy and not the stored record
            // itself.
            if (profile.m_extra) EXPECT_NE(profile.m_extra.get(), storedStatistics);
        }
        EXPECT_EQ(tm.Find("Web_Monitoring")->m_profile.m_data.settings(), storedSettings);
        EXPECT_EQ(tm.Find("Web_Monitoring")->m_profile.m_extra.get(), storedStatistics);
        EXPECT_EQ(tm.Find("Product")->m_profile.m_data.settings(), storedProductSettings);
    }
    // Each allocation of the copy failing in turn leaves the stored records in place too.
    for (std::uint64_t k = 1; k < 40; ++k) {
        cTmProfile profile(0);
        // Round k makes the k-th allocation fail, so successive rounds break the copy at a later
        // point each time. The failure is switched off right after the call, before the checks, so
        // that nothing but the read runs into it.
        root.FailAllocationNumber(k);
        const tERROR rc = api.GetProfileInfo("Web_Monitoring", profile.object());
        root.FailAllocationNumber(0);
        EXPECT_EQ(tm.Find("Web_Monitoring")->m_profile.m_data.settings(), storedSettings);
        EXPECT_EQ(tm.Find("Web_Monitoring")->m_profile.m_extra.get(), storedStatistics);
        // A successful read ends the sweep, since the injected failure no longer stops the copy.
        // The limit of 40 keeps the loop finite.
        if (rc == 0) break;
    }
}

// A tree read that runs out of memory halfway still leaves the stored records in place.
TEST_F(TaskManagerTest, AFailedTreeReadLeavesTheStoredRecordsInPlace) {
    const zul::SerializableObject* storedSettings = tm.Find("Web_Monitoring")->m_profile.m_data.settings();
    for (std::uint64_t k = 1; k < 40; ++k) {
        // Each round reads into a new tree, so whatever a failed attempt left half filled cannot
        // influence the next one.
        cTmProfileTree tree;
        root.FailAllocationNumber(k);
        const tERROR rc = api.GetProfileInfo(nullptr, tree.object());
        root.FailAllocationNumber(0);
        EXPECT_EQ(tm.Find("Web_Monitoring")->m_profile.m_data.settings(), storedSettings);
        if (rc == 0) break;
    }
}

// This is the read, change and write back cycle of a caller. The edits are made on a copy and
// reach the stored profile only through SetProfileInfo.
TEST_F(TaskManagerTest, SetProfileInfoWritesBackWhatGetProfileInfoRead) {
    // This record type is built without a mask and still comes back with the settings, which the
    // edit below depends on.
    cTmProfileData data;
    ASSERT_EQ(api.GetProfileInfo("Web_Monitoring", data.object()), 0u);
    auto* settings = RecordCast<cIntegrityMonitorEntry>(data.settings());
    ASSERT_NE(settings, nullptr);
    settings->m_flags = 9;
    data.m_policy.m_locked[0] = 1;
    ASSERT_EQ(api.SetProfileInfo("Web_Monitoring", data.object(), 0, 0x1000000), 0u);

    // The result is read into a new record, so the 9 must come from the store and not from the
    // copy that was edited.
    cTmProfile again(0x97);
    ASSERT_EQ(api.GetProfileInfo("Web_Monitoring", again.object()), 0u);
    EXPECT_EQ(RecordCast<cIntegrityMonitorEntry>(again.m_data.settings())->m_flags, 9u);
    EXPECT_EQ(again.m_data.m_policy.m_locked[0], 1u);
    // A write to an unknown name is refused; it does not create the profile.
    EXPECT_EQ(api.SetProfileInfo("Missing", data.object(), 0, 0), 0x8000004cu);

    // Writing a whole tree keeps the stored children.
    cTmProfileTree tree;
    ASSERT_EQ(api.GetProfileInfo("Product", tree.object()), 0u);
    tree.Clear();
    // The name is assigned again after Clear because a tree record's name is written along with
    // the rest. A different name would rename the stored profile, and the lookups of Product below
    // would fail.
    tree.m_profile.m_base.m_name.assign("Product", cCP_ANSI);
    tree.m_profile.m_base.m_origin = 5;
    ASSERT_EQ(api.SetProfileInfo("Product", tree.object(), 0, 0), 0u);
    EXPECT_EQ(tm.Find("Product")->m_profile.m_base.m_origin, 5u);
    EXPECT_EQ(tm.Find("Product")->ChildCount(), 2u);
}

// Statistics are the task manager's: a profile written back as it was read without them keeps
// the stored ones; one that carries statistics (read with them) writes them.
TEST_F(TaskManagerTest, AProfileWrittenWithoutStatisticsKeepsTheStoredOnes) {
    // The expected value follows from the mask. 0x97 and 0x1 lack the 0x100 bit, so the record
    // read has no statistics to change and the stored 3 survives the write. 0x197 has it, so the 8
    // set on the copy is written.
    const struct {
        const char* what;
        std::uint32_t readFlags;
        bool tree;
        std::uint32_t expected;  // the stored statistics' m_value16 after the write
    } cases[] = {{"profile read without statistics", 0x97, false, 3},
                 {"tree read without statistics", 0x1, true, 3},
                 {"profile read with statistics", 0x197, false, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cTaskStatistics statistics;
        statistics.m_value16 = 3;
        // Storing the statistics anew in every round starts each case from 3, whatever the
        // previous case wrote.
        ASSERT_EQ(tm.SetStatistics("Scan_Objects", *statistics.object()), 0u);
        cTmProfileTree tree(c.readFlags);
        cTmProfile profile(c.readFlags);
        // Both records exist in every round, but only one is read and written. This reference
        // names the profile part of that one, so the edits below serve both kinds.
        cTmProfile& read = c.tree ? tree.m_profile : profile;
        ASSERT_EQ(api.GetProfileInfo("Scan_Objects", c.tree ? tree.object() : profile.object()), 0u);
        // In the first two cases m_extra is empty, the cast gives null and the edit is skipped.
        // Only the last case changes the value to 8.
        if (auto* own = RecordCast<cTaskStatistics>(read.m_extra.get())) own->m_value16 = 8;
        read.m_base.m_origin = 6;
        ASSERT_EQ(api.SetProfileInfo("Scan_Objects", c.tree ? tree.object() : profile.object(), 0, 0), 0u);
        const cTmProfile& stored = tm.Find("Scan_Objects")->m_profile;
        EXPECT_EQ(stored.m_base.m_origin, 6u);
        const auto* kept = RecordCast<cTaskStatistics>(stored.m_extra.get());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->m_value16, c.expected);
    }
}

// With a null name, the record type decides what is meant: a tree record reads the root of the
// tree, while this type reads the policy stored without a name. An unused name answers not found.
TEST_F(TaskManagerTest, PoliciesAreRecordsStoredUnderANameOrNone) {
    cTmRecord161700 policy;
    policy.m_scheduleEnabled = 3;
    ASSERT_EQ(api.SetProfileInfo(nullptr, policy.object(), 0, 0x1000000), 0u);
    cTmRecord161700 read;
    ASSERT_EQ(api.GetProfileInfo(nullptr, read.object()), 0u);
    EXPECT_EQ(read.m_scheduleEnabled, 3u);
    cTmRecord161700 none;
    EXPECT_EQ(api.GetProfileInfo("NoPolicy", none.object()), 0x8000004cu);
}

TEST_F(TaskManagerTest, TasksByIdTypesAndDeletion) {
    // The task id refers to a profile by name, so GetTaskInfo(42) fills the record from
    // Scan_Objects.
    tm.AddTask(42, "Scan_Objects");
    tm.AddTaskType("iocscan", 0x17);
    cTmProfile task(0x100);
    ASSERT_EQ(api.GetTaskInfo(42, task.object()), 0u);
    EXPECT_EQ(Text(task.m_base.m_name), "Scan_Objects");
    EXPECT_EQ(api.GetTaskInfo(43, task.object()), 0x8000004cu);

    std::uint64_t value = 0;
    EXPECT_EQ(api.FindTaskType("iocscan", &value), 0u);
    EXPECT_EQ(value, 0x17u);
    EXPECT_EQ(api.FindTaskType("wipe", &value), 0x8000004cu);

    EXPECT_EQ(api.DeleteProfile2("Scan_Objects", 0), 0u);
    EXPECT_EQ(tm.Find("Scan_Objects"), nullptr);
    // Deleting the profile also ends the task that pointed to it: id 42, found above, is now
    // unknown. Deleting the same name a second time answers not found as well.
    EXPECT_EQ(api.GetTaskInfo(42, task.object()), 0x8000004cu);
    EXPECT_EQ(api.DeleteProfile2("Scan_Objects", 0), 0x8000004cu);
    EXPECT_EQ(api.DeleteProfile("Web_Monitoring", 0), 0u);
    // Product started with two children. Both delete calls reach below the top level, so the count
    // is now 0.
    EXPECT_EQ(tm.Find("Product")->ChildCount(), 0u);
}

// The null first argument creates the profile at the top level. The same record is then offered
// again, so the taken name is what gets it refused.
TEST_F(TaskManagerTest, CreateProfileAddsATopLevelProfileOnce) {
    cTmProfile fresh;
    fresh.m_base.m_name.assign("NewTask", cCP_ANSI);
    fresh.m_base.m_componentType.assign("wipe", cCP_ANSI);
    ASSERT_EQ(api.CreateProfile(nullptr, fresh.object(), 0, 0), 0u);
    ASSERT_NE(tm.Find("NewTask"), nullptr);
    EXPECT_EQ(Text(tm.Find("NewTask")->m_profile.m_base.m_componentType), "wipe");
    EXPECT_EQ(api.CreateProfile(nullptr, fresh.object(), 0, 0), errALREADY_REGISTERED);
}

// Defaults are registered per component type and apply only when the new profile brings no
// settings record. The profile's own record wins over them, and a type without defaults leaves the
// settings empty.
TEST_F(TaskManagerTest, ACreatedProfileOfATypeWithDefaultsReceivesThemUnlessItBringsItsOwn) {
    cIntegrityMonitorEntry defaults;
    defaults.m_name.assign("C:\\Default", cCP_ANSI);
    defaults.m_flags = 3;
    ASSERT_EQ(tm.SetTaskTypeDefaults("wm", *defaults.object()), 0u);
    defaults.m_flags = 4;  // the registered defaults are a copy

    struct Case {
        const char* name;
        const char* type;
        std::uint32_t ownFlags;  // 0: no settings record of its own
        bool expectSettings;
        std::uint32_t expectFlags;
    };
    // Wm_Defaults expects 3 and not 4, because 4 is set on the local record after registration.
    // Wm_Own brings 9 and keeps it. The type "wipe" has no defaults here, so its profile gets a
    // record only if it brings one.
    const Case cases[] = {{"Wm_Defaults", "wm", 0, true, 3},
                          {"Wm_Second", "wm", 0, true, 3},
                          {"Wm_Own", "wm", 9, true, 9},
                          {"Unregistered", "wipe", 0, false, 0},
                          {"UnregisteredOwn", "wipe", 9, true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cTmProfile fresh;
        fresh.m_base.m_name.assign(c.name, cCP_ANSI);
        fresh.m_base.m_componentType.assign(c.type, cCP_ANSI);
        if (c.ownFlags) {
            cIntegrityMonitorEntry own;
            own.m_name.assign("C:\\Own", cCP_ANSI);
            own.m_flags = c.ownFlags;
            // The settings are attached only when ownFlags is not 0, so a case with 0 really
            // offers a profile without a record, not one with an empty record.
            ASSERT_EQ(fresh.m_data.m_settings.assign(*own.object()), 0u);
        }
        ASSERT_EQ(api.CreateProfile(nullptr, fresh.object(), 0, 0), 0u);
        cTmProfileTree* created = tm.Find(c.name);
        ASSERT_NE(created, nullptr);
        auto* settings = RecordCast<cIntegrityMonitorEntry>(created->m_profile.m_data.settings());
        ASSERT_EQ(settings != nullptr, c.expectSettings);
        // For the Unregistered case a null pointer is the expected result, and there is nothing
        // further to compare.
        if (!settings) continue;
        EXPECT_EQ(settings->m_flags, c.expectFlags);
        EXPECT_EQ(Text(settings->m_name), c.ownFlags ? "C:\\Own" : "C:\\Default");
    }
    // Each created profile holds its own copy.
    auto* first = RecordCast<cIntegrityMonitorEntry>(tm.Find("Wm_Defaults")->m_profile.m_data.settings());
    // The pointer leads into the stored tree, so this changes Wm_Defaults itself. If the two
    // profiles shared one record, Wm_Second would now show 5 instead of 3.
    first->m_flags = 5;
    EXPECT_EQ(RecordCast<cIntegrityMonitorEntry>(tm.Find("Wm_Second")->m_profile.m_data.settings())->m_flags, 3u);
    // A profile that exists already stays as it is.
    cTmProfile again;
    again.m_base.m_name.assign("Wm_Defaults", cCP_ANSI);
    again.m_base.m_componentType.assign("wm", cCP_ANSI);
    EXPECT_EQ(api.CreateProfile(nullptr, again.object(), 0, 0), errALREADY_REGISTERED);
    // The refused creation must neither apply the defaults again, which would bring back 3, nor
    // replace the record, as `first` still points to it.
    EXPECT_EQ(first->m_flags, 5u);
}

// These smaller services share one test but depend little on each other; each block stores or
// sends something and then checks the answer or what the manager kept.
TEST_F(TaskManagerTest, LevelsStatesStoragesMessagesAndConfigurations) {
    cTmProfileData level;
    level.m_level = 4;
    // The 2 is the key the settings are stored under, and the 4 in m_level is only their content.
    // Asking for level 3 therefore misses, though the profile exists.
    ASSERT_EQ(tm.SetLevelSettings("Web_Monitoring", 2, level), 0u);
    cTmProfileData read;
    ASSERT_EQ(api.GetSettingsByLevel("Web_Monitoring", 2, 0, read.object()), 0u);
    EXPECT_EQ(read.m_level, 4u);
    EXPECT_EQ(api.GetSettingsByLevel("Web_Monitoring", 3, 0, read.object()), 0x8000004cu);

    EXPECT_EQ(api.SetProfileEnabled("Product", 1, nullptr, nullptr), 0u);
    EXPECT_EQ(tm.Find("Product")->m_profile.m_data.m_enabled, 1u);
    // State 4 clears the enabled flag that SetProfileEnabled has just set. State 3 is refused as a
    // bad parameter although the profile exists.
    EXPECT_EQ(api.RequestProfileState("Product", 4, 0, 0xffffffffu, 0), 0u);
    EXPECT_EQ(tm.Find("Product")->m_profile.m_data.m_enabled, 0u);
    EXPECT_EQ(api.RequestProfileState("Product", 3, 0, 0xffffffffu, 0), errPARAMETER_INVALID);

    tessel::cStorage* storage = nullptr;
    ASSERT_EQ(api.GetProfileStorage("Web_Monitoring", 0, &storage, 0), 0u);
    ASSERT_NE(storage, nullptr);
    cTmRecord161800 item;
    item.m_value16 = 11;
    ASSERT_EQ(root.SaveSerObject(item.object(), 0xffffffffu, storage, "item"), 0u);
    cSerObj loaded;
    // The object is loaded by storage, item name and type id and comes back as a general record,
    // so its concrete type is checked before the saved 11 is compared.
    ASSERT_EQ(root.LoadSerObject(loaded.slot(), storage, "item", 0x161800), 0u);
    ASSERT_NE(RecordCast<cTmRecord161800>(loaded.get()), nullptr);
    EXPECT_EQ(RecordCast<cTmRecord161800>(loaded.get())->m_value16, 11u);
    EXPECT_EQ(api.GetProfileStorage("Missing", 0, &storage, 0), 0x8000004cu);

    int payload = 0;
    EXPECT_EQ(api.SendMsg(0xf35c70cbu, 0x100b, nullptr, &payload, 4), 0u);
    ASSERT_EQ(tm.Messages().size(), 1u);
    EXPECT_EQ(tm.Messages()[0].msgId, 0x100bu);

    tessel::cProfileConfigurations* configurations = nullptr;
    ASSERT_EQ(api.GetProfileConfigurations(&configurations), 0u);
    tessel::cProfileConfiguration* configuration = nullptr;
    // The path goes from the manager to its configurations, then to the one for a profile name.
    // The update request does not carry that name, so the recorded entry shows that the
    // configuration object remembered whose it is.
    ASSERT_EQ(configurations->GetProfileConfiguration("Product", &configuration), 0u);
    // The empty braces give the remaining fields defined values before the request is passed on.
    tessel::tConfigurationRequest request{};
    request.kind = 2;
    ASSERT_EQ(configuration->UpdateConfiguration(&request, 1, nullptr, nullptr), 0u);
    ASSERT_EQ(tm.Configurations().Updates().size(), 1u);
    EXPECT_EQ(tm.Configurations().Updates()[0].profileName, "Product");
    EXPECT_EQ(tm.Configurations().Updates()[0].request.kind, 2u);
}

// The injected code must come back unchanged. Both 0x800000c5 and the usual 0x8000004c convert to
// eNotFound, so comparing converted results alone could not tell an injected failure from an
// ordinary miss.
TEST_F(TaskManagerTest, InjectedFailuresAreAnsweredRaw) {
    tm.FailCall(TesselTaskManager::Call::GetProfileInfo, 0x800000c5u);
    cTmProfile profile;
    const tERROR rc = api.GetProfileInfo("Product", profile.object());
    EXPECT_EQ(rc, 0x800000c5u);
    EXPECT_EQ(ts_zul::TesselErrorToZulResult(rc), zul::eNotFound);
    // The failed call is counted too. The count is exactly 1 because SetUp builds the tree without
    // calling GetProfileInfo.
    EXPECT_EQ(tm.CallCount(TesselTaskManager::Call::GetProfileInfo), 1u);
    // A code of 0 removes the injection, and the same read then succeeds.
    tm.FailCall(TesselTaskManager::Call::GetProfileInfo, 0);
    EXPECT_EQ(api.GetProfileInfo("Product", profile.object()), 0u);
}

TEST_F(TaskManagerTest, NothingLeaksWhenTheManagerGoes) {
    // The fixture's own manager already holds blocks from this root, so the test compares with a
    // starting count instead of expecting zero.
    const std::size_t before = root.LiveBlocks();
    {
        // The second manager lives in an inner block so that it and the local records are
        // destroyed before the blocks are counted again.
        TesselTaskManager other(root);
        ASSERT_NE(other.AddProfile("A", "a"), nullptr);
        cIntegrityMonitorEntry settings;
        settings.m_name.assign("x", cCP_ANSI);
        ASSERT_EQ(other.SetSettings("A", *settings.object()), 0u);
        // Registering defaults for type "a" makes the creation of B below copy them, so the count
        // also covers the registered defaults and the copy given to a new profile.
        ASSERT_EQ(other.SetTaskTypeDefaults("a", *settings.object()), 0u);
        cTmProfile fresh;
        fresh.m_base.m_name.assign("B", cCP_ANSI);
        fresh.m_base.m_componentType.assign("a", cCP_ANSI);
        ASSERT_EQ(other.CreateProfile(nullptr, fresh.object(), 0, 0), 0u);
    }
    EXPECT_EQ(root.LiveBlocks(), before);
    EXPECT_EQ(root.ForeignFrees(), 0u);
}

}  // namespace
