#include "host/profile_store/profile_store.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "bridge/tessel/records.h"
#include "host/tessel/tessel_text.h"
#include "platform/store_file.h"

namespace host::profile_store {
namespace {

constexpr char kProfilesKey[] = "profiles";
constexpr char kTaskTypesKey[] = "taskTypes";
constexpr char kTasksKey[] = "tasks";
constexpr char kPoliciesKey[] = "policies";
constexpr char kStoragesKey[] = "storages";

std::string Described(const platform::store_file::Failure& failure) {
    return failure.step + " " + failure.path + ": " + failure.reason;
}

Json::Value ParseJson(const std::string& text, const std::string& source) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception& e) {
        // JsonCpp throws for nesting deeper than its stack limit.
        throw StoreError(source + ": not valid JSON: " + e.what());
    }
    if (!parsed) {
        // JsonCpp's first line names the place ("* Line 3, Column 5"), the second the fault.
        std::string line;
        std::istringstream lines(errors);
        std::string message;
        while (std::getline(lines, line) && message.size() < 200) {
            if (line.empty()) continue;
            if (!message.empty()) message += " ";
            message += line.substr(line.find_first_not_of("* "));
        }
        throw StoreError(source + ": not valid JSON: " + message);
    }
    return root;
}

}  // namespace

namespace {
std::atomic<std::uint64_t> g_readSizeLimit{kDefaultReadSizeLimit};

std::string TooLarge(const std::string& path, std::uint64_t limit) {
    return path + ": the file is larger than " + std::to_string(limit) + " bytes (the read size limit)";
}
}  // namespace

void SetReadSizeLimit(std::uint64_t bytes) { g_readSizeLimit.store(bytes); }
std::uint64_t ReadSizeLimit() { return g_readSizeLimit.load(); }

std::string ReadWholeFile(const std::string& path) {
    namespace sf = platform::store_file;
    std::string text;
    sf::Failure failure;
    const std::uint64_t limit = ReadSizeLimit();
    switch (sf::ReadRegularFile(path, limit, text, failure)) {
        case sf::ReadStatus::kRead:
            return text;
        case sf::ReadStatus::kNotRegular:
            throw StoreError(path + ": not a regular file");
        case sf::ReadStatus::kTooLarge:
            throw StoreError(TooLarge(path, limit));
        case sf::ReadStatus::kFailed:
            break;
    }
    throw StoreError(Described(failure));
}

void ProfileStore::Load(const std::string& path, TesselTaskManager& tm, storage::PolicyTaskManager* policies) {
    LoadText(ReadWholeFile(path), tm, path, policies);
}

void ProfileStore::LoadText(const std::string& text, TesselTaskManager& tm, const std::string& source,
                            storage::PolicyTaskManager* policies) {
    const Json::Value root = ParseJson(text, source);
    if (!root.isObject()) throw StoreError(source + ": expected an object at the top");
    for (const std::string& key : root.getMemberNames()) {
        const bool section = std::any_of(m_sections.begin(), m_sections.end(),
                                         [&](const StoreSection* s) { return key == s->Key(); });
        if (key != kProfilesKey && key != kTaskTypesKey && key != kTasksKey && key != kPoliciesKey &&
            key != kStoragesKey && !section)
            throw StoreError(source + ": " + key + ": unknown entry");
    }
    for (StoreSection* section : m_sections) {
        try {
            section->Read(root.get(section->Key(), Json::Value(Json::objectValue)), section->Key());
        } catch (const StoreError& e) {
            throw StoreError(source + ": " + e.what());
        }
    }
    if (!root.isMember(kProfilesKey)) throw StoreError(source + ": profiles: missing");

    std::map<std::string, std::uint64_t> taskTypes;
    const Json::Value& types = root.get(kTaskTypesKey, Json::Value(Json::objectValue));
    if (!types.isObject()) throw StoreError(source + ": taskTypes: expected an object");
    for (const std::string& name : types.getMemberNames()) {
        if (!types[name].isUInt64()) throw StoreError(source + ": taskTypes." + name + ": expected a whole number");
        taskTypes[name] = types[name].asUInt64();
    }
    std::map<std::uint32_t, std::string> tasks;
    const Json::Value& taskList = root.get(kTasksKey, Json::Value(Json::arrayValue));
    if (!taskList.isArray()) throw StoreError(source + ": tasks: expected an array");
    for (Json::ArrayIndex i = 0; i < taskList.size(); ++i) {
        const Json::Value& task = taskList[i];
        const std::string where = source + ": tasks[" + std::to_string(i) + "]";
        if (!task.isObject() || task.size() != 2 || !task["id"].isUInt() || !task["profile"].isString())
            throw StoreError(where + ": expected {\"id\": <number>, \"profile\": <name>}");
        if (!tasks.emplace(task["id"].asUInt(), task["profile"].asString()).second)
            throw StoreError(where + ": task id " + std::to_string(task["id"].asUInt()) + " given twice");
    }

    std::map<std::string, std::unique_ptr<cSerObj>> policyRecords;
    const Json::Value& policyList = root.get(kPoliciesKey, Json::Value(Json::objectValue));
    if (!policyList.isObject()) throw StoreError(source + ": policies: expected an object");
    if (!policyList.empty() && !policies) throw StoreError(source + ": policies: this host keeps no policies");
    for (const std::string& type : policyList.getMemberNames()) {
        auto& record = policyRecords[type];
        record = std::make_unique<cSerObj>();
        if (tessel::Failed(record->create(cTmRecordNode::kSerId))) throw StoreError(source + ": out of memory");
        try {
            RecordFromJson(policyList[type], *record->get(), std::string(kPoliciesKey) + "." + type);
        } catch (const StoreError& e) {
            throw StoreError(source + ": " + e.what());
        }
        // The policy-keeping task manager finds a policy by the type its record names: a record
        // that names none takes its key, one that names another is refused.
        cTmRecordNode& node = *tessel::RecordCast<cTmRecordNode>(record->get());
        if (node.m_componentType.empty()) {
            if (tessel::Failed(node.m_componentType.assign(type.c_str(), tessel::cCP_ANSI)))
                throw StoreError(source + ": out of memory");
            // A key that is not UTF-8 text (or holds a zero) would be saved beside a type that
            // reads back as other text, and the saved store would not load again.
            if (tessel_text::ToUtf8(node.m_componentType) != type)
                throw StoreError(source + ": policies: a component type must be UTF-8 text without a zero character");
        } else if (tessel_text::ToUtf8(node.m_componentType) != type) {
            throw StoreError(source + ": policies." + type + ".m_componentType: must be \"" + type + "\"");
        }
    }

    // The tree is read into a record of its own first, so a fault leaves the task manager's.
    cSerObj tree;
    if (tessel::Failed(tree.create(cTmProfileTree::kSerId))) throw StoreError(source + ": out of memory");
    try {
        RecordFromJson(root[kProfilesKey], *tree.get(), kProfilesKey);
    } catch (const StoreError& e) {
        throw StoreError(source + ": " + e.what());
    }
    // Each profile's storage: records by name, of a profile that the tree holds.
    std::map<std::string, std::map<std::string, cSerObj>> storages;
    const Json::Value& storageList = root.get(kStoragesKey, Json::Value(Json::objectValue));
    if (!storageList.isObject()) throw StoreError(source + ": storages: expected an object");
    cTmProfileTree& parsed = *tessel::RecordCast<cTmProfileTree>(tree.get());
    for (const std::string& profile : storageList.getMemberNames()) {
        const std::string where = std::string(kStoragesKey) + "." + profile;
        const Json::Value& records = storageList[profile];
        if (!records.isObject()) throw StoreError(source + ": " + where + ": expected an object");
        const cTmProfileTree* owner = profile.empty() ? nullptr : parsed.FindProfile(profile.c_str(), 0);
        if (!owner) throw StoreError(source + ": " + where + ": the profile tree has no such profile");
        // Kept under the name as the tree spells it, as the task manager keeps storages.
        const std::string name = tessel_text::ToUtf8(owner->m_profile.m_base.m_name);
        if (name != profile)
            throw StoreError(source + ": " + where + ": must be spelt as the profile \"" + name + "\"");
        auto& kept = storages[name];
        for (const std::string& recordName : records.getMemberNames()) {
            const std::string path = where + "." + recordName;
            if (records[recordName].isNull()) throw StoreError(source + ": " + path + ": expected a record");
            try {
                OwnedRecordFromJson(records[recordName], kept[recordName], path);
            } catch (const StoreError& e) {
                throw StoreError(source + ": " + e.what());
            }
        }
    }

    // Taking the tree over copies it into the task manager's own record; a copy that fails half
    // way (out of memory) is undone from a copy of the old tree made first.
    cSerObj previous;
    if (tessel::Failed(previous.assign(*tm.Root().object()))) throw StoreError(source + ": out of memory");
    if (tessel::Failed(tm.Root().Assign(*tree.get(), false, false))) {
        tm.Root().Assign(*previous.get(), false, false);
        throw StoreError(source + ": out of memory while the profile tree was taken over");
    }
    // Out of memory here puts the old tree back; policies already set stay (there is no way to
    // take one back), which only a host that is out of memory sees.
    for (const auto& [type, record] : policyRecords) {
        if (tessel::Failed(policies->SetPolicy(type, *tessel::RecordCast<cTmRecordNode>(record->get())))) {
            tm.Root().Assign(*previous.get(), false, false);
            throw StoreError(source + ": out of memory while the policies were taken over");
        }
        m_policyTypes.insert(type);
    }
    for (const auto& [profile, records] : storages) {
        TesselStorage* storage = tm.StorageOf(profile.c_str());
        for (const auto& [recordName, record] : records) {
            if (!storage || tessel::Failed(storage->Store(recordName, *record.get()))) {
                tm.Root().Assign(*previous.get(), false, false);
                throw StoreError(source + ": out of memory while the profile storages were taken over");
            }
        }
    }
    for (StoreSection* section : m_sections) section->Take();
    for (const auto& [name, value] : taskTypes) tm.AddTaskType(name.c_str(), value);
    for (const auto& [id, profile] : tasks) tm.AddTask(id, profile.c_str());
    m_taskTypes = std::move(taskTypes);
    m_tasks = std::move(tasks);
}

std::string ProfileStore::Format(TesselTaskManager& tm, const storage::PolicyTaskManager* policies,
                                 const std::set<std::string>& written) const {
    Json::Value root(Json::objectValue);
    root[kProfilesKey] = RecordToJson(*tm.Root().object(), kProfilesKey);
    Json::Value types(Json::objectValue);
    for (const auto& [name, value] : m_taskTypes) types[name] = Json::UInt64{value};
    root[kTaskTypesKey] = types;
    Json::Value tasks(Json::arrayValue);
    for (const auto& [id, profile] : m_tasks) {
        Json::Value task(Json::objectValue);
        task["id"] = Json::UInt64{id};
        task["profile"] = profile;
        tasks.append(task);
    }
    root[kTasksKey] = tasks;
    Json::Value policyList(Json::objectValue);
    if (policies) {
        std::set<std::string> types = m_policyTypes;
        types.insert(written.begin(), written.end());
        for (const std::string& type : types)
            if (const cTmRecordNode* node = policies->Policy(type))
                policyList[type] = RecordToJson(*node->object(), std::string(kPoliciesKey) + "." + type);
    }
    root[kPoliciesKey] = policyList;
    Json::Value storageList(Json::objectValue);
    for (const auto& [profile, storage] : tm.Storages()) {
        Json::Value records(Json::objectValue);
        for (const auto& [recordName, record] : storage->Records()) {
            if (!record) continue;
            const std::string path = std::string(kStoragesKey) + "." + profile + "." + recordName;
            Json::Value owned(Json::objectValue);
            owned["serid"] = Json::UInt64{record->GetSerId()};
            owned["value"] = RecordToJson(*record, path + ".value");
            records[recordName] = owned;
        }
        if (!records.empty()) storageList[profile] = records;
    }
    root[kStoragesKey] = storageList;
    for (const StoreSection* section : m_sections) {
        Json::Value value = section->Write(section->Key());
        if (!value.empty()) root[section->Key()] = std::move(value);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root) + "\n";
}

void ProfileStore::Save(const std::string& path, TesselTaskManager& tm, const storage::PolicyTaskManager* policies,
                        const std::set<std::string>& written) const {
    WriteFileAtomically(path, Format(tm, policies, written));
}

namespace {
bool IsTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".tmp-";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}
}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
    // Split by the system's rules, so that a Windows path's backslashes count too.
    const std::filesystem::path file(path);
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    const std::string base = file.filename().string();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsTemporaryName(name, base)) names.push_back(name);
    }
    for (const std::string& name : names) platform::store_file::RemoveIfUnheld((directory / name).string());
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
    RemoveStaleTemporaries(path);
    platform::store_file::Failure failure;
    if (!platform::store_file::ReplaceContents(path, path + ".tmp-", text, failure)) throw StoreError(Described(failure));
}

}  // namespace host::profile_store
