#include "host/profile_store/profile_store.h"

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
#include "host/meta/json_document.h"
#include "host/profile_store/store_text_writer.h"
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

// The store's text as a document, read by the text rules of every file the host reads (a store
// that breaks them would reach the records as other characters than its own).
JsonDocument ReadStoreText(std::string_view text, const std::string& source) {
    std::string errors;
    std::optional<JsonDocument> document = JsonDocument::Parse(text, errors, JsonTextRules::WellFormed);
    if (document) return std::move(*document);
    // JsonCpp's first line names the place ("* Line 3, Column 5"), the second the fault.
    std::string line;
    std::istringstream lines(errors);
    std::string message;
    while (std::getline(lines, line) && message.size() < 200) {
        if (line.empty()) continue;
        if (!message.empty()) message += " ";
        const std::size_t start = line.find_first_not_of("* ");
        message += start == std::string::npos ? std::string() : line.substr(start);
    }
    throw StoreError(source + ": not valid JSON: " + message);
}

// A member of the top object, or fallback when it has none.
const DocumentValue& MemberOr(const DocumentValue& root, const char* key, const DocumentValue& fallback) {
    const DocumentValue* found = root.Find(key);
    return found ? *found : fallback;
}

// Exchanges two vectors of one type whose bytes are all they own (their block and counts).
template <class T>
void ExchangeBytes(T& a, T& b) {
    alignas(T) unsigned char buffer[sizeof(T)];
    std::memcpy(buffer, static_cast<void*>(&a), sizeof(T));
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(T));
    std::memcpy(static_cast<void*>(&b), buffer, sizeof(T));
}

const DocumentValue& EmptyObject() {
    static const JsonDocument empty = JsonDocument::FromJson(Json::Value(Json::objectValue));
    return empty.Root();
}

const DocumentValue& EmptyArray() {
    static const JsonDocument empty = JsonDocument::FromJson(Json::Value(Json::arrayValue));
    return empty.Root();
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
    // The text is freed once it is parsed, before the records are made from it.
    JsonDocument document = ReadStoreText(ReadWholeFile(path), path);
    LoadParsed(document.Root(), tm, path, policies);
}

void ProfileStore::LoadText(const std::string& text, TesselTaskManager& tm, const std::string& source,
                            storage::PolicyTaskManager* policies) {
    const JsonDocument document = ReadStoreText(text, source);
    LoadParsed(document.Root(), tm, source, policies);
}

void ProfileStore::LoadParsed(const DocumentValue& root, TesselTaskManager& tm, const std::string& source,
                              storage::PolicyTaskManager* policies) {
    if (!root.IsObject()) throw StoreError(source + ": expected an object at the top");
    for (std::size_t i = 0; i < root.Size(); ++i) {
        const std::string_view key = root.KeyAt(i);
        const bool section = std::any_of(m_sections.begin(), m_sections.end(),
                                         [&](const StoreSection* s) { return key == s->Key(); });
        if (key != kProfilesKey && key != kTaskTypesKey && key != kTasksKey && key != kPoliciesKey &&
            key != kStoragesKey && !section)
            throw StoreError(source + ": " + std::string(key) + ": unknown entry");
    }
    for (StoreSection* section : m_sections) {
        try {
            section->Read(MemberOr(root, section->Key(), EmptyObject()).ToJson(), section->Key());
        } catch (const StoreError& e) {
            throw StoreError(source + ": " + e.what());
        }
    }
    const DocumentValue* profiles = root.Find(kProfilesKey);
    if (!profiles) throw StoreError(source + ": profiles: missing");

    std::map<std::string, std::uint64_t> taskTypes;
    const DocumentValue& types = MemberOr(root, kTaskTypesKey, EmptyObject());
    if (!types.IsObject()) throw StoreError(source + ": taskTypes: expected an object");
    for (std::size_t i = 0; i < types.Size(); ++i) {
        const std::string name(types.KeyAt(i));
        if (!types.ValueAt(i).IsUInt64()) throw StoreError(source + ": taskTypes." + name + ": expected a whole number");
        taskTypes[name] = types.ValueAt(i).AsUInt64();
    }
    std::map<std::uint32_t, std::string> tasks;
    const DocumentValue& taskList = MemberOr(root, kTasksKey, EmptyArray());
    if (!taskList.IsArray()) throw StoreError(source + ": tasks: expected an array");
    for (std::size_t i = 0; i < taskList.Size(); ++i) {
        const DocumentValue& task = taskList.Element(i);
        const std::string where = source + ": tasks[" + std::to_string(i) + "]";
        const DocumentValue* id = task.Find("id");
        const DocumentValue* profile = task.Find("profile");
        if (!task.IsObject() || task.Size() != 2 || !id || !id->IsUInt() || !profile || !profile->IsString())
            throw StoreError(where + ": expected {\"id\": <number>, \"profile\": <name>}");
        if (!tasks.emplace(id->AsUInt(), std::string(profile->Text())).second)
            throw StoreError(where + ": task id " + std::to_string(id->AsUInt()) + " given twice");
    }

    std::map<std::string, std::unique_ptr<cSerObj>> policyRecords;
    const DocumentValue& policyList = MemberOr(root, kPoliciesKey, EmptyObject());
    if (!policyList.IsObject()) throw StoreError(source + ": policies: expected an object");
    if (!policyList.Empty() && !policies) throw StoreError(source + ": policies: this host keeps no policies");
    for (std::size_t i = 0; i < policyList.Size(); ++i) {
        const std::string type(policyList.KeyAt(i));
        auto& record = policyRecords[type];
        record = std::make_unique<cSerObj>();
        if (tessel::Failed(record->create(cTmRecordNode::kSerId))) throw StoreError(source + ": out of memory");
        try {
            RecordFromJson(policyList.ValueAt(i), *record->get(), std::string(kPoliciesKey) + "." + type);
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
        RecordFromJson(*profiles, *tree.get(), kProfilesKey);
    } catch (const StoreError& e) {
        throw StoreError(source + ": " + e.what());
    }
    // Each profile's storage: records by name, of a profile that the tree holds.
    std::map<std::string, std::map<std::string, cSerObj>> storages;
    const DocumentValue& storageList = MemberOr(root, kStoragesKey, EmptyObject());
    if (!storageList.IsObject()) throw StoreError(source + ": storages: expected an object");
    cTmProfileTree& parsed = *tessel::RecordCast<cTmProfileTree>(tree.get());
    for (std::size_t i = 0; i < storageList.Size(); ++i) {
        const std::string profile(storageList.KeyAt(i));
        const std::string where = std::string(kStoragesKey) + "." + profile;
        const DocumentValue& records = storageList.ValueAt(i);
        if (!records.IsObject()) throw StoreError(source + ": " + where + ": expected an object");
        const cTmProfileTree* owner = profile.empty() ? nullptr : parsed.FindProfile(profile.c_str(), 0);
        if (!owner) throw StoreError(source + ": " + where + ": the profile tree has no such profile");
        // Kept under the name as the tree spells it, as the task manager keeps storages.
        const std::string name = tessel_text::ToUtf8(owner->m_profile.m_base.m_name);
        if (name != profile)
            throw StoreError(source + ": " + where + ": must be spelt as the profile \"" + name + "\"");
        auto& kept = storages[name];
        for (std::size_t r = 0; r < records.Size(); ++r) {
            const std::string recordName(records.KeyAt(r));
            const std::string path = where + "." + recordName;
            if (records.ValueAt(r).IsNull()) throw StoreError(source + ": " + path + ": expected a record");
            try {
                OwnedRecordFromJson(records.ValueAt(r), kept[recordName], path);
            } catch (const StoreError& e) {
                throw StoreError(source + ": " + e.what());
            }
        }
    }

    // Taking the tree over copies the root's own fields into the task manager's record and hands
    // it the parsed children whole (a copy of a large tree would cost its time and hold it
    // twice); a copy that fails half way (out of memory) is undone from a copy of the old tree
    // made first.
    cSerObj previous;
    if (tessel::Failed(previous.assign(*tm.Root().object()))) throw StoreError(source + ": out of memory");
    cVector<cSerObj> children;
    ExchangeBytes(children, parsed.m_childProfiles.m_children);
    if (tessel::Failed(tm.Root().Assign(*tree.get(), false, false))) {
        tm.Root().Assign(*previous.get(), false, false);
        throw StoreError(source + ": out of memory while the profile tree was taken over");
    }
    // The copy left the root without children (the parsed tree had none left to copy).
    ExchangeBytes(children, tm.Root().m_childProfiles.m_children);
    // The parsed policy records are handed over, not copied; what a policy held before goes with
    // the parsed records.
    for (const auto& [type, record] : policyRecords) {
        policies->TakePolicy(type, *record);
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

void ProfileStore::Write(std::ostream& out, TesselTaskManager& tm, const storage::PolicyTaskManager* policies,
                         const std::set<std::string>& written) const {
    using Member = StoreTextWriter::Member;
    std::vector<Member> members;
    // Each member is made as it is written and freed before the next; the profile tree and
    // every policy, the large ones, are written field by field straight from their records.
    Member profilesMember{kProfilesKey, nullptr, nullptr};
    profilesMember.stream = [&](StoreTextWriter& writer) { WriteRecordText(writer, *tm.Root().object(), kProfilesKey); };
    members.push_back(std::move(profilesMember));
    members.push_back({kTaskTypesKey,
                       [&] {
                           Json::Value types(Json::objectValue);
                           for (const auto& [name, value] : m_taskTypes) types[name] = Json::UInt64{value};
                           return types;
                       },
                       nullptr});
    members.push_back({kTasksKey,
                       [&] {
                           Json::Value tasks(Json::arrayValue);
                           for (const auto& [id, profile] : m_tasks) {
                               Json::Value task(Json::objectValue);
                               task["id"] = Json::UInt64{id};
                               task["profile"] = profile;
                               tasks.append(std::move(task));
                           }
                           return tasks;
                       },
                       nullptr});
    std::vector<std::pair<std::string, const cTmRecordNode*>> policyNodes;
    if (policies) {
        std::set<std::string> types = m_policyTypes;
        types.insert(written.begin(), written.end());
        for (const std::string& type : types)
            if (const cTmRecordNode* node = policies->Policy(type)) policyNodes.emplace_back(type, node);
    }
    Member policyMember{kPoliciesKey, nullptr, [&](StoreTextWriter& writer, int depth) {
                            bool first = true;
                            for (const auto& policy : policyNodes) {
                                const std::string path = std::string(kPoliciesKey) + "." + policy.first;
                                Member member{policy.first, nullptr, nullptr};
                                member.stream = [&](StoreTextWriter& w) {
                                    WriteRecordText(w, *policy.second->object(), path);
                                };
                                writer.WriteMember(member, depth, first);
                                first = false;
                            }
                        }};
    policyMember.emptyMembers = policyNodes.empty();
    members.push_back(std::move(policyMember));
    // A storage without records is not written.
    std::vector<std::pair<std::string, const TesselStorage*>> storages;
    for (const auto& [profile, storage] : tm.Storages()) {
        const auto& records = storage->Records();
        if (std::any_of(records.begin(), records.end(), [](const auto& r) { return static_cast<bool>(r.second); }))
            storages.emplace_back(profile, storage);
    }
    std::sort(storages.begin(), storages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Member storageMember{kStoragesKey, nullptr, [&](StoreTextWriter& writer, int depth) {
                             bool first = true;
                             for (const auto& entry : storages) {
                                 const std::string& profile = entry.first;
                                 const TesselStorage* storage = entry.second;
                                 auto records = [&] {
                                     Json::Value list(Json::objectValue);
                                     for (const auto& [recordName, record] : storage->Records()) {
                                         if (!record) continue;
                                         const std::string path =
                                             std::string(kStoragesKey) + "." + profile + "." + recordName;
                                         Json::Value owned(Json::objectValue);
                                         owned["serid"] = Json::UInt64{record->GetSerId()};
                                         owned["value"] = RecordToJson(*record, path + ".value");
                                         list[recordName] = std::move(owned);
                                     }
                                     return list;
                                 };
                                 writer.WriteMember({profile, records, nullptr}, depth, first);
                                 first = false;
                             }
                         }};
    storageMember.emptyMembers = storages.empty();
    members.push_back(std::move(storageMember));
    // A section is written only when it holds anything.
    std::vector<Json::Value> sectionValues;
    sectionValues.reserve(m_sections.size());
    for (const StoreSection* section : m_sections) {
        sectionValues.push_back(section->Write(section->Key()));
        if (sectionValues.back().empty()) continue;
        Json::Value* value = &sectionValues.back();
        members.push_back({section->Key(), [value] { return std::move(*value); }, nullptr});
    }
    // In the order of the keys, as the whole object would be written.
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
    StoreTextWriter(out).WriteObject(members, 0);
    out << '\n';
}

std::string ProfileStore::Format(TesselTaskManager& tm, const storage::PolicyTaskManager* policies,
                                 const std::set<std::string>& written) const {
    std::ostringstream out;
    Write(out, tm, policies, written);
    return std::move(out).str();
}

void ProfileStore::Save(const std::string& path, TesselTaskManager& tm, const storage::PolicyTaskManager* policies,
                        const std::set<std::string>& written) const {
    WriteFileAtomically(path, [&](std::ostream& out) { Write(out, tm, policies, written); });
}

}  // namespace host::profile_store
