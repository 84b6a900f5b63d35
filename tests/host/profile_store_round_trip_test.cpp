// The profile store file: a saved tree reads back field for field, and saving replaces the file
// whole or not at all.
#include <set>

#include "host/profile_store/policy_types_recorder.h"
#include "product/threat/scan_records.h"
#include "profile_store_fixture.h"

namespace {

using host::TesselTaskManager;
using host::profile_store::ProfileStore;
using host::profile_store::StoreError;
using profile_store_test::ProfileStoreTest;
using profile_store_test::Parse;
using profile_store_test::ReadFile;
using profile_store_test::WriteFile;

TEST_F(ProfileStoreTest, ASavedTreeLoadsBackFieldForField) {
    TesselTaskManager tm{root};
    ProfileStore store;
    Fill(tm, store);
    const auto path = dir / "store.json";
    store.Save(path.string(), tm);

    TesselTaskManager loaded{root};
    ProfileStore again;
    again.Load(path.string(), loaded);
    // Saving what was loaded gives the same bytes: nothing was lost or added on the way.
    EXPECT_EQ(again.Format(loaded), ReadFile(path));

    // And the records hold the values themselves, not only their text.
    cTmProfileTree* product = loaded.Find("Product");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->m_profile.m_base.m_origin, 1u);
    EXPECT_EQ(product->m_profile.m_data.m_level, 4u);
    EXPECT_EQ(product->m_profile.m_data.m_schedule.m_value112, 9u);
    EXPECT_EQ(product->m_profile.m_data.m_zulSchedule.m_schedule.m_value84, 11u);
    EXPECT_EQ(std::u16string(product->m_profile.m_data.m_zulSchedule.m_schedule.m_text96.c_str()), u"nightly");
    ASSERT_EQ(product->m_entries.size(), 1u);
    EXPECT_EQ(Text(product->m_entries[0].m_text16), "entry");
    ASSERT_EQ(product->m_entries[0].m_values.size(), 2u);
    EXPECT_EQ(product->m_entries[0].m_values[1], 0xffffffffu);

    const auto* entry = tessel::RecordCast<cIntegrityMonitorEntry>(loaded.Find("Web_Monitoring")->m_profile.m_data.settings());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(entry->m_name), "C:\\Daten\\\xc3\x9c" "bersicht \xe2\x9c\x93");
    EXPECT_EQ(entry->m_flags, 7u);

    const auto* source = tessel::RecordCast<UpdaterSource>(loaded.Find("Updater")->m_profile.m_data.settings());
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->m_sources.size(), 4u);
    EXPECT_EQ(source->m_sources[2].m_nSourceType, 255u);
    EXPECT_EQ(source->m_value112, 1280u);
    EXPECT_EQ(source->m_base.m_policy.m_locked, (tessel::u32x4{0x1, 0x0, 0x80000000u, 0x5}));
    EXPECT_EQ(source->m_base.m_policy.m_mandatory, (tessel::u32x4{0x3, 0x0, 0x0, 0x2}));
    const auto* proxy = tessel::RecordCast<ProxySettings>(source->m_base.m_record.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->m_serverPort, 3128u);
    EXPECT_EQ(Text(proxy->m_serverAddress), "proxy.example");

    const auto* syslog =
        tessel::RecordCast<ProductSyslogReportingSettings>(loaded.Find("Syslog")->m_profile.m_data.settings());
    ASSERT_NE(syslog, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(syslog->m_blob120.begin(), syslog->m_blob120.end()),
              (std::vector<unsigned char>{0xde, 0xad, 0xbe, 0xef, 0x00}));
    EXPECT_EQ(syslog->m_flag232, 1u);

    // Task types and tasks reach the task manager.
    std::uint64_t type = 0;
    EXPECT_EQ(loaded.FindTaskType("update", &type), 0u);
    EXPECT_EQ(type, 13u);
    cTmProfile task;
    EXPECT_EQ(loaded.GetTaskInfo(5, task.object()), 0u);
    EXPECT_EQ(Text(task.m_base.m_name), "Updater");
}

TEST_F(ProfileStoreTest, TheFileNamesFieldsAndKeepsTheBitmapsAsNumbers) {
    TesselTaskManager tm{root};
    ProfileStore store;
    Fill(tm, store);
    const Json::Value document = Parse(store.Format(tm));
    const Json::Value& product = document["profiles"]["m_childProfiles"]["m_children"][0]["value"];
    EXPECT_EQ(product["m_name"].asString(), "Product");
    const Json::Value& updater = product["m_childProfiles"]["m_children"][1]["value"];
    const Json::Value& settings = updater["m_data"]["m_settings"];
    EXPECT_EQ(settings["serid"].asUInt(), UpdaterSource::kSerId);
    EXPECT_EQ(settings["value"]["m_locked"], Parse("[1, 0, 2147483648, 5]"));
    ASSERT_EQ(settings["value"]["m_sources"].size(), 4u);
    EXPECT_EQ(settings["value"]["m_sources"][2]["m_nSourceType"].asUInt(), 255u);
    EXPECT_EQ(settings["value"]["m_record"]["value"]["m_serverPort"].asUInt(), 3128u);
}

// The web monitor's link settings are one leaf for the lock and mandatory bits, but a record of
// their own in the file: they are kept field by field.
TEST_F(ProfileStoreTest, ARecordHeldAsOneLeafIsKeptFieldByField) {
    TesselTaskManager tm{root};
    ASSERT_NE(tm.AddProfile("httpscan", "httpscan"), nullptr);
    cHttpScanSettings http;
    http.m_link.m_nCheckScope = 2;
    ASSERT_EQ(http.m_link.m_vCategories.push_back(99), 0u);
    cUrlRule rule;
    rule.m_bEnabled = 1;
    Set(rule.m_strUrl, "https://blocked.example");
    ASSERT_EQ(http.m_link.m_vBlockedSites.push_back(rule), 0u);
    http.m_nAction = 6;
    ASSERT_EQ(tm.SetSettings("httpscan", *http.object()), 0u);
    ProfileStore store;
    const std::string text = store.Format(tm);
    const Json::Value link =
        Parse(text)["profiles"]["m_childProfiles"]["m_children"][0]["value"]["m_data"]["m_settings"]["value"]["m_link"];
    EXPECT_EQ(link["m_nCheckScope"].asUInt(), 2u);
    EXPECT_EQ(link["m_vBlockedSites"][0]["m_strUrl"].asString(), "https://blocked.example");

    TesselTaskManager loaded{root};
    ProfileStore again;
    again.LoadText(text, loaded);
    EXPECT_EQ(again.Format(loaded), text);
    const auto* read = tessel::RecordCast<cHttpScanSettings>(loaded.Find("httpscan")->m_profile.m_data.settings());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_link.m_nCheckScope, 2u);
    ASSERT_EQ(read->m_link.m_vCategories.size(), 1u);
    EXPECT_EQ(read->m_link.m_vCategories[0], 99u);
    ASSERT_EQ(read->m_link.m_vBlockedSites.size(), 1u);
    EXPECT_EQ(Text(read->m_link.m_vBlockedSites[0].m_strUrl), "https://blocked.example");
    EXPECT_EQ(read->m_nAction, 6u);
}

TEST_F(ProfileStoreTest, FieldsLeftOutKeepTheirDefaults) {
    TesselTaskManager tm{root};
    ProfileStore store;
    store.LoadText(R"({"profiles": {"m_childProfiles": {"m_children": [
        {"serid": 1445376, "value": {"m_name": "Updater", "m_data": {"m_enabled": 1,
            "m_settings": {"serid": 809822686, "value": {"m_value80": 3}}}}}]}}})",
                   tm);
    cTmProfileTree* updater = tm.Find("Updater");
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->m_profile.m_data.m_enabled, 1u);
    EXPECT_EQ(updater->m_profile.m_base.m_id, 0xffffffffu);  // the record's default
    const auto* source = tessel::RecordCast<UpdaterSource>(updater->m_profile.m_data.settings());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->m_value80, 3u);
    EXPECT_EQ(source->m_value112, 640u);
    EXPECT_EQ(source->m_base.m_value56, 1u);
    EXPECT_TRUE(store.TaskTypes().empty());
}

TEST_F(ProfileStoreTest, PoliciesWrittenThroughTheRecorderAreSavedAndLoadBack) {
    TesselTaskManager tm{root};
    host::storage::PolicyTaskManager policies{tm};
    host::profile_store::PolicyTypesRecorder recorder{policies};
    ProfileStore store;
    Fill(tm, store);
    cTmRecordNode node;
    Set(node.m_componentType, "oas");
    Set(node.m_name, "File_Monitoring");
    node.m_data.m_enabled = 1;
    node.m_data.m_policy.m_locked = {0x10, 0, 0, 0};
    cIntegrityMonitorEntry entry;
    entry.m_mode = 2;
    ASSERT_EQ(node.m_data.m_settings.assign(*entry.object()), 0u);
    // Written as the library writes a policy: a record node without a profile name.
    ASSERT_EQ(recorder.SetProfileInfo(nullptr, node.object(), 0, 0), 0u);
    EXPECT_EQ(recorder.Types(), (std::set<std::string>{"oas"}));
    const auto path = dir / "store.json";
    store.Save(path.string(), tm, &policies, recorder.Types());

    TesselTaskManager loaded{root};
    host::storage::PolicyTaskManager loadedPolicies{loaded};
    ProfileStore again;
    again.Load(path.string(), loaded, &loadedPolicies);
    const cTmRecordNode* policy = loadedPolicies.Policy("oas");
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(Text(policy->m_name), "File_Monitoring");
    EXPECT_EQ(policy->m_data.m_policy.m_locked[0], 0x10u);
    const auto* settings = tessel::RecordCast<cIntegrityMonitorEntry>(policy->m_data.settings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->m_mode, 2u);
    // The policies that were loaded are saved again without being written anew.
    EXPECT_EQ(again.Format(loaded, &loadedPolicies), ReadFile(path));

    // A host without a policy keeper cannot take the store; a policy filed under another type
    // than its record names is refused.
    TesselTaskManager plain{root};
    EXPECT_THROW(ProfileStore().Load(path.string(), plain), StoreError);
    Json::Value document = Parse(ReadFile(path));
    document["policies"]["wm"] = document["policies"]["oas"];
    WriteFile(path, profile_store_test::Write(document));
    TesselTaskManager other{root};
    host::storage::PolicyTaskManager otherPolicies{other};
    try {
        ProfileStore().Load(path.string(), other, &otherPolicies);
        ADD_FAILURE() << "loaded";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("policies.wm.m_componentType: must be \"wm\""), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(otherPolicies.Policy("oas"), nullptr);

    // A policy filed under a key that is not UTF-8 text is refused: its record would name the
    // type as other text, and the store saved from it would not load again.
    // The keys as they stand in the file: a byte that starts no UTF-8 character (which the
    // store's text rules refuse before any record is read), an escaped zero.
    const Json::Value saved = Parse(ReadFile(path));
    const struct {
        std::string key;
        const char* message;
    } keys[] = {
        {"\x98oas", "Bytes that are not well-formed UTF-8 (0x98) inside a key of \"policies\""},
        {"o\\u0000as", "policies: a component type must be UTF-8 text"},
    };
    for (const auto& [key, message] : keys) {
        SCOPED_TRACE(key);
        document = saved;
        Json::Value policy = document["policies"]["wm"];
        policy.removeMember("m_componentType");
        document["policies"].clear();
        document["policies"]["KEY"] = policy;
        std::string text = profile_store_test::Write(document);
        text.replace(text.find("\"KEY\""), 5, "\"" + key + "\"");
        WriteFile(path, text);
        TesselTaskManager bad{root};
        host::storage::PolicyTaskManager badPolicies{bad};
        try {
            ProfileStore().Load(path.string(), bad, &badPolicies);
            ADD_FAILURE() << "loaded";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(badPolicies.Policy("oas"), nullptr);
    }
}

TEST_F(ProfileStoreTest, SavingReplacesTheFileAndKeepsItsMode) {
    TesselTaskManager tm{root};
    ProfileStore store;
    Fill(tm, store);
    const auto path = dir / "store.json";
    WriteFile(path, "old");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    store.Save(path.string(), tm);
    EXPECT_EQ(ReadFile(path), store.Format(tm));
#if !defined(_WIN32)
    // Windows files have no mode bits to keep.
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
#endif
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(ProfileStoreTest, AFailedSaveLeavesTheOldFile) {
    TesselTaskManager tm{root};
    ProfileStore store;
    Fill(tm, store);
    const auto path = dir / "store.json";
    WriteFile(path, "old");
    // A record that has no stored form fails before anything is written.
    ProductSettings opaque;
    ASSERT_EQ(tm.SetSettings("Syslog", *opaque.object()), 0u);
    EXPECT_THROW(store.Save(path.string(), tm), StoreError);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    // A directory that cannot be written to: the temporary file cannot be made.
    EXPECT_THROW(store.Save((dir / "missing" / "store.json").string(), tm), StoreError);
}

}  // namespace
