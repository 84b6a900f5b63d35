/*
 * Builds the profile tree that the store tests save, load and damage, and gives each test a
 * scratch directory for the files. Fill makes the tree directly through the task manager, then
 * formats it, adds task types and tasks to the JSON and loads the result back, so it depends on a
 * working Format and LoadText. Tests reach into the written JSON by index, which ties them to the
 * order in which Fill adds things. The small helpers move text between files and JSON values
 * without changing bytes on the way.
 */
#pragma once
// A task manager with a filled profile tree for the profile store tests: nested profiles,
// settings records of several types (with texts, lock and mandatory bits, byte vectors, blobs,
// owned and nested records), a schedule, task types and tasks; a scratch directory per test.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "bridge/tessel/records.h"
#include "host/profile_store/profile_store.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tessel/tessel_text.h"
#include "product/tessel/integrity_monitor_records.h"
#include "product/tessel/storage_records.h"

namespace profile_store_test {

// Binary mode keeps line ends as they are, which byte-for-byte comparisons need. A file that
// cannot be opened gives an empty string, not an error.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Meant for text known to be good: JsonCpp's >> throws on text it cannot parse.
inline Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
}

inline std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read right after. Earlier content is dropped.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class ProfileStoreTest : public ::testing::Test {
protected:
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;
    std::filesystem::path dir;

    // Types and descriptors are registered here, before any test body creates a task manager on
    // the root.
    ProfileStoreTest() {
        for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
        for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors) root.RegisterDescriptor(d);
    }
    void SetUp() override {
        // The random number keeps runs side by side apart, and the test's name tells whose
        // directory it is.
        dir = std::filesystem::temp_directory_path() /
              ("profile_store_test." + std::to_string(std::random_device{}()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string Text(const cStringObj& s) { return host::tessel_text::ToUtf8(s); }
    // A failed assertion leaves only this helper; the caller goes on with its next line.
    static void Set(cStringObj& s, const char* text) { ASSERT_EQ(s.assign(text, tessel::cCP_ANSI), 0u); }

    // The tree every test starts from.
    void Fill(host::TesselTaskManager& tm, host::profile_store::ProfileStore& store) {
        // This pointer is used again after more profiles have been added, but must not be used
        // after the load at the end, which replaces the tree.
        cTmProfileTree* product = tm.AddProfile("Product", "Product");
        ASSERT_NE(product, nullptr);
        product->m_profile.m_base.m_origin = 1;
        product->m_profile.m_data.m_enabled = 1;
        product->m_profile.m_data.m_level = 4;
        product->m_profile.m_data.m_schedule.m_value112 = 9;
        product->m_profile.m_data.m_zulSchedule.m_schedule.m_value84 = 11;
        product->m_profile.m_data.m_zulSchedule.m_schedule.m_text96 = zul::string16_t(u"nightly");
        // The order matters: Web_Monitoring becomes child 0 of Product and Updater child 1, and
        // tests use these indices. Syslog names no parent and stands beside Product.
        ASSERT_NE(tm.AddProfile("Web_Monitoring", "wm", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Updater", "upd", "Product"), nullptr);
        ASSERT_NE(tm.AddProfile("Syslog", "syslog"), nullptr);

        cIntegrityMonitorEntry entry;
        Set(entry.m_name, "C:\\Daten\\\xc3\x9c" "bersicht \xe2\x9c\x93");
        entry.m_flags = 7;
        ASSERT_EQ(tm.SetSettings("Web_Monitoring", *entry.object()), 0u);

        UpdaterSource source;
        // Tests look for 255 at index 2; the types are not sorted, so a changed order would show.
        for (std::uint32_t type : {0u, 1u, 255u, 7u}) {
            cUpdateSourceRecord element;
            element.m_nSourceType = type;
            ASSERT_EQ(source.m_sources.push_back(element), 0u);
        }
        source.m_value112 = 1280;
        Set(source.m_text88, "http://updates.example");
        // The third word has only its top bit set and must be written as 2147483648, not as a
        // negative number.
        source.m_base.m_policy.m_locked = {0x1, 0x0, 0x80000000u, 0x5};
        source.m_base.m_policy.m_mandatory = {0x3, 0x0, 0x0, 0x2};
        ProxySettings proxy;
        proxy.m_serverPort = 3128;
        Set(proxy.m_serverAddress, "proxy.example");
        ASSERT_EQ(source.m_base.m_record.assign(*proxy.object()), 0u);
        ASSERT_EQ(tm.SetSettings("Updater", *source.object()), 0u);

        ProductSyslogReportingSettings syslog;
        syslog.m_primaryPort = 514;
        // The last byte is zero, so a blob handled as zero-terminated text would lose it.
        syslog.m_blob120 = zul::blob_t(std::vector<unsigned char>{0xde, 0xad, 0xbe, 0xef, 0x00});
        syslog.m_flag232 = 1;
        ASSERT_EQ(tm.SetSettings("Syslog", *syslog.object()), 0u);

        // A vector of records with a vector of numbers inside.
        ASSERT_EQ(product->m_entries.emplace_back(), 0u);
        Set(product->m_entries[0].m_text16, "entry");
        ASSERT_EQ(product->m_entries[0].m_values.push_back(42), 0u);
        ASSERT_EQ(product->m_entries[0].m_values.push_back(0xffffffffu), 0u);

        // Task types and tasks come in through the store's own text.
        Json::Value document = Parse(host::profile_store::ProfileStore().Format(tm));
        document["taskTypes"]["ods"] = 12;
        document["taskTypes"]["update"] = 13;
        document["tasks"][0]["id"] = 5;
        document["tasks"][0]["profile"] = "Updater";
        // Loading into the same task manager gives the caller's store the task types and the
        // manager the tasks.
        store.LoadText(Write(document), tm);
    }
};

}  // namespace profile_store_test
