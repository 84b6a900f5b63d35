// Each profile's storage is kept in the store file: what a save hook put there (the updater's
// group record) is saved with the profiles and read back by a new task manager; a storage
// entry that fits no profile, or holds no record, is refused and changes nothing.
#include "profile_store_fixture.h"

namespace {

using host::TesselTaskManager;
using host::profile_store::ProfileStore;
using host::profile_store::StoreError;
using profile_store_test::Parse;
using profile_store_test::ProfileStoreTest;
using profile_store_test::Write;

class ProfileStoreStoragesTest : public ProfileStoreTest {
protected:
    // A storage record of the Updater profile, as a save hook leaves it.
    void Keep(TesselTaskManager& tm, const char* name, std::uint32_t value) {
        cIntegrityMonitorEntry entry;
        Set(entry.m_name, "group");
        entry.m_flags = value;
        tessel::cStorage* storage = nullptr;
        ASSERT_EQ(tm.GetProfileStorage("Updater", 0, &storage, 0), 0u);
        ASSERT_EQ(root.SaveSerObject(entry.object(), 0, storage, name), 0u);
    }
    static std::uint32_t Flags(TesselTaskManager& tm, const char* name) {
        const TesselStorage* storage = tm.StorageOf("Updater");
        const zul::SerializableObject* record = storage ? storage->Find(name) : nullptr;
        const auto* entry = tessel::RecordCast<cIntegrityMonitorEntry>(record);
        return entry ? entry->m_flags : 0xdeadu;
    }
    using TesselStorage = host::TesselStorage;
};

TEST_F(ProfileStoreStoragesTest, StorageRecordsAreSavedAndReadBackByANewTaskManager) {
    TesselTaskManager tm{root};
    ProfileStore store;
    Fill(tm, store);
    Keep(tm, "GroupUpdateTaskSettings", 41);
    Keep(tm, "Other", 7);
    // A storage handed out but left empty is not written.
    tessel::cStorage* empty = nullptr;
    ASSERT_EQ(tm.GetProfileStorage("Web_Monitoring", 0, &empty, 0), 0u);
    const std::string text = store.Format(tm);
    const Json::Value document = Parse(text);
    ASSERT_TRUE(document["storages"].isObject());
    EXPECT_EQ(document["storages"].getMemberNames(), std::vector<std::string>{"Updater"});
    EXPECT_EQ(document["storages"]["Updater"]["GroupUpdateTaskSettings"]["serid"].asUInt(),
              cIntegrityMonitorEntry::kSerId);

    TesselTaskManager again{root};
    ProfileStore reread;
    reread.LoadText(text, again);
    EXPECT_EQ(Flags(again, "GroupUpdateTaskSettings"), 41u);
    EXPECT_EQ(Flags(again, "Other"), 7u);
    // The module reaches the same records through GetProfileStorage, by the name in any case.
    tessel::cStorage* storage = nullptr;
    ASSERT_EQ(again.GetProfileStorage("updater", 0, &storage, 0), 0u);
    EXPECT_EQ(storage, again.StorageOf("Updater"));
    EXPECT_EQ(reread.Format(again), text);
}

TEST_F(ProfileStoreStoragesTest, BadStorageEntriesAreRefusedAndChangeNothing) {
    TesselTaskManager source{root};
    ProfileStore store;
    Fill(source, store);
    Keep(source, "GroupUpdateTaskSettings", 41);
    const Json::Value good = Parse(store.Format(source));
    struct Case {
        const char* name;
        std::function<void(Json::Value&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"not an object", [](Json::Value& d) { d["storages"] = 1; }, "storages: expected an object"},
        {"no such profile", [](Json::Value& d) { d["storages"]["Nobody"] = d["storages"]["Updater"]; },
         "storages.Nobody: the profile tree has no such profile"},
        {"other spelling", [](Json::Value& d) { d["storages"]["UPDATER"] = d["storages"]["Updater"]; },
         "storages.UPDATER: must be spelt as the profile \"Updater\""},
        {"null record", [](Json::Value& d) { d["storages"]["Updater"]["X"] = Json::Value(); },
         "storages.Updater.X: expected a record"},
        {"bad field",
         [](Json::Value& d) { d["storages"]["Updater"]["GroupUpdateTaskSettings"]["value"]["m_flags"] = "x"; },
         "storages.Updater.GroupUpdateTaskSettings.value.m_flags: expected a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TesselTaskManager tm{root};
        ProfileStore target;
        Fill(tm, target);
        const std::string before = target.Format(tm);
        Json::Value bad = good;
        c.change(bad);
        try {
            target.LoadText(Write(bad), tm, "store.json");
            ADD_FAILURE() << "accepted";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(target.Format(tm), before);
        EXPECT_EQ(tm.StorageOf("Updater")->Records().size(), 0u);
    }
}

}  // namespace
