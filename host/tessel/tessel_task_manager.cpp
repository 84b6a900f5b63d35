#include "host/tessel/tessel_task_manager.h"

#include <cstring>
#include <utility>

#include "bridge/ts_zul_conversion.h"

namespace host {
namespace {

std::string Key(const char* name) { return name ? name : ""; }

// Profile names match without regard to ASCII case (the host's profile-name comparison), so the
// index keys them folded.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string NameKey(const cStringObj& name) {
    std::u16string key(name.c_str(), name.length());
    for (char16_t& c : key) c = FoldAscii(c);
    return key;
}

// A wanted name (narrow, as the comparison decodes it) as its key, written into key so that a
// key kept from an earlier lookup lends its storage.
void WantedKey(const char* name, std::u16string& key) {
    // ASCII widens and folds unit by unit in one pass; anything beyond it is decoded whole.
    key.resize(std::strlen(name));
    char16_t* unit = key.data();
    for (const char* p = name; *p != '\0'; ++p, ++unit) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x80) {
            key = tessel_text::Utf8ToUtf16(name);
            for (char16_t& c : key) c = FoldAscii(c);
            return;
        }
        *unit = FoldAscii(byte);
    }
}

// The request flag that has progress and statistics filled.
constexpr std::uint32_t kStatisticsRequest = 0x100u;
// The mask bit with which a profile or tree read asks for the settings records.
constexpr std::uint32_t kSettingsMask = 0x1u;

// The profile's own part of a tree, as GetProfileInfo and SetProfileInfo exchange it.
zul::SerializableObject& DataOf(cTmProfileTree& tree) { return *tree.m_profile.m_data.object(); }

// While it lives, records of the stored profile that a read does not ask for are lifted out of
// it, so that the read does not copy them only to throw them away; they go back when it ends,
// whatever the copy did. Settings: of the profile and, for a tree, of every profile below it (a
// read without them copies names, types and states only). Statistics: of the profile only, the
// one record an answer without them clears.
class LiftedRecords {
public:
    LiftedRecords(cTmProfileTree& stored, bool settings, bool withChildren, bool statistics) {
        if (statistics) Lift(stored.m_profile.m_extra);
        if (!settings) return;
        if (!withChildren) {
            Lift(stored.m_profile.m_data.m_settings);
            return;
        }
        std::vector<cTmProfileTree*> pending{&stored};
        for (std::size_t next = 0; next < pending.size(); ++next) {
            Lift(pending[next]->m_profile.m_data.m_settings);
            for (std::uint32_t i = 0; i < pending[next]->ChildCount(); ++i)
                if (cTmProfileTree* child = pending[next]->Child(i)) pending.push_back(child);
        }
    }
    ~LiftedRecords() {
        for (const Lifted& lifted : m_own)
            if (lifted.first) *lifted.first->slot() = lifted.second;
        for (const auto& [slot, record] : m_lifted) *slot->slot() = record;
    }
    LiftedRecords(const LiftedRecords&) = delete;
    LiftedRecords& operator=(const LiftedRecords&) = delete;

private:
    using Lifted = std::pair<cSerObj*, zul::SerializableObject*>;
    void Lift(cSerObj& record) {
        if (!record) return;
        const Lifted lifted{&record, record.get()};
        *record.slot() = nullptr;
        // The profile's own two need no vector, so that one profile's read allocates nothing here.
        for (Lifted& own : m_own)
            if (!own.first) {
                own = lifted;
                return;
            }
        m_lifted.push_back(lifted);
    }
    Lifted m_own[2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    std::vector<Lifted> m_lifted;
};

}  // namespace

TesselTaskManager::TesselTaskManager(TesselRoot& root) : m_root(root) {
    ScopedGRoot bind(&m_root);
    m_treeHolder.create(cTmProfileTree::kSerId);
    m_tree = tessel::RecordCast<cTmProfileTree>(m_treeHolder.get());
}

TesselTaskManager::~TesselTaskManager() {
    ScopedGRoot bind(&m_root);
    m_policies.clear();
    m_levels.clear();
    m_taskTypeDefaults.clear();
    m_treeHolder.reset();
}

bool TesselTaskManager::Fails(Call call, tERROR& rc) {
    const int i = static_cast<int>(call);
    ++m_calls[i];
    ++m_totalCalls;
    if (m_failCallAt != 0 && --m_failCallAt == 0) {
        rc = m_failCallResult;
        return rc != 0;
    }
    rc = m_failures[i];
    return rc != 0;
}

cTmProfileTree* TesselTaskManager::Find(const char* name) {
    std::lock_guard lock(m_mutex);
    if (!m_tree) return nullptr;
    cTmProfileTree* found = Lookup(name);
    // The caller may change the tree through what it gets.
    if (found) m_indexCurrent = false;
    return found;
}

cTmProfileTree* TesselTaskManager::Lookup(const char* name) {
    if (!name) return m_tree;
    if (!m_tree || !*name) return nullptr;
    if (!m_indexCurrent) RebuildIndex();
    // Every caller holds the lock, so one kept key serves every lookup.
    WantedKey(name, m_wantedKey);
    const auto it = m_index.find(m_wantedKey);
    return it == m_index.end() ? nullptr : it->second;
}

void TesselTaskManager::RebuildIndex() {
    m_index.clear();
    if (m_tree) IndexChildren(*m_tree);
    m_indexCurrent = true;
}

// The order of cTmProfileTree::FindProfile(name, 0): a node's children, then each child's
// subtree; the first node of a name keeps its entry.
void TesselTaskManager::IndexChildren(cTmProfileTree& parent) {
    const std::uint32_t count = parent.ChildCount();
    for (std::uint32_t i = 0; i < count; ++i)
        if (cTmProfileTree* child = parent.Child(i)) m_index.try_emplace(NameKey(child->m_profile.m_base.m_name), child);
    for (std::uint32_t i = 0; i < count; ++i)
        if (cTmProfileTree* child = parent.Child(i)) IndexChildren(*child);
}

cTmProfileTree* TesselTaskManager::AddProfile(const char* name, const char* type, const char* parent) {
    std::lock_guard lock(m_mutex);
    cTmProfileTree* under = parent ? Lookup(parent) : m_tree;
    if (!under || !name) return nullptr;
    cTmProfileTree* child = under->AddChild();
    if (!child) return nullptr;
    // The caller may change the new profile through what it gets.
    m_indexCurrent = false;
    child->m_profile.m_base.m_name.assign(name, tessel::cCP_ANSI);
    if (type) child->m_profile.m_base.m_componentType.assign(type, tessel::cCP_ANSI);
    return child;
}

tERROR TesselTaskManager::SetSettings(const char* name, const zul::SerializableObject& settings) {
    std::lock_guard lock(m_mutex);
    cTmProfileTree* profile = Lookup(name);
    if (!profile) return tessel::errNOT_FOUND;
    return profile->m_profile.m_data.m_settings.assign(settings);
}

tERROR TesselTaskManager::SetLevelSettings(const char* name, std::uint32_t level, const cTmProfileData& data) {
    std::lock_guard lock(m_mutex);
    return m_levels[{Key(name), level}].assign(*data.object());
}

tERROR TesselTaskManager::SetStoredLevel(const char* name, std::uint32_t level, bool mandatory) {
    std::lock_guard lock(m_mutex);
    cTmProfileTree* profile = Lookup(name);
    if (!profile) return tessel::errNOT_FOUND;
    cTmProfileData& data = profile->m_profile.m_data;
    data.m_level = level;
    ts_zul::SetFieldMandatory(data, &data.m_level, mandatory);
    return ts_zul::IsFieldMandatory(data, &data.m_level) == mandatory ? tessel::errOK : tessel::errNOT_FOUND;
}

tERROR TesselTaskManager::SetPolicy(const char* name, const zul::SerializableObject& policy) {
    std::lock_guard lock(m_mutex);
    return m_policies[Key(name)].assign(policy);
}

const zul::SerializableObject* TesselTaskManager::Policy(const char* name) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_policies.find(Key(name));
    return it == m_policies.end() ? nullptr : it->second.get();
}

void TesselTaskManager::AddTask(std::uint32_t taskId, const char* profileName) { m_tasks[taskId] = Key(profileName); }

tERROR TesselTaskManager::SetStatistics(const char* name, const zul::SerializableObject& statistics) {
    std::lock_guard lock(m_mutex);
    cTmProfileTree* profile = Lookup(name);
    if (!profile) return tessel::errNOT_FOUND;
    return profile->m_profile.m_extra.assign(statistics);
}

void TesselTaskManager::AddTaskType(const char* typeName, std::uint64_t value) { m_taskTypes[Key(typeName)] = value; }

tERROR TesselTaskManager::SetTaskTypeDefaults(const char* typeName, const zul::SerializableObject& settings) {
    std::lock_guard lock(m_mutex);
    return m_taskTypeDefaults[Key(typeName)].assign(settings);
}

tERROR TesselTaskManager::SendMsg(std::uint32_t msgClass, std::uint32_t msgId, tessel::cObject*, void* data,
                                  std::uint32_t size) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::SendMsg, rc)) return rc;
    m_messages.push_back({msgClass, msgId, data, size});
    return tessel::errOK;
}

tERROR TesselTaskManager::FlushProfiles(const char*) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::FlushProfiles, rc)) return rc;
    return tessel::errOK;
}

tERROR TesselTaskManager::GetProfileInfo(const char* profileName, zul::SerializableObject* record) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::GetProfileInfo, rc)) return rc;
    if (!record) return tessel::errPARAMETER_INVALID;
    if (record->isBasedOn(cProfileBase::kSerId)) {
        cTmProfileTree* profile = Lookup(profileName);
        if (!profile) return tessel::errNOT_FOUND;
        cTmProfile* asked = tessel::RecordCast<cTmProfile>(record);
        const std::uint32_t flags = asked ? asked->m_requestFlags : 0;
        if (asked) m_lastRequestFlags = flags;
        if (asked) {
            const LiftedRecords lifted(*profile, !(asked->m_data.m_mask & kSettingsMask),
                                       record->isBasedOn(cTmProfileTree::kSerId), !(flags & kStatisticsRequest));
            rc = record->Assign(*profile->object(), false, false);
        } else {
            rc = record->Assign(*profile->object(), false, false);
        }
        if (rc == tessel::errOK && asked && !(flags & kStatisticsRequest)) asked->m_extra.reset();
        return rc;
    }
    if (record->isBasedOn(cTmProfileData::kSerId)) {
        cTmProfileTree* profile = Lookup(profileName);
        if (!profile) return tessel::errNOT_FOUND;
        return record->Assign(DataOf(*profile), false, false);
    }
    const zul::SerializableObject* policy = Policy(profileName);
    if (!policy) return tessel::errNOT_FOUND;
    return record->Assign(*policy, false, false);
}

tERROR TesselTaskManager::SetProfileInfo(const char* profileName, const zul::SerializableObject* record,
                                         std::uint32_t, std::uint32_t) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::SetProfileInfo, rc)) return rc;
    if (!record) return tessel::errPARAMETER_INVALID;
    if (profileName && (record->isBasedOn(cProfileBase::kSerId) ||
                        record->isBasedOn(cTmProfileData::kSerId))) {
        cTmProfileTree* profile = Lookup(profileName);
        if (!profile) return tessel::errNOT_FOUND;
        if (record->isBasedOn(cTmProfileTree::kSerId) || record->isBasedOn(cProfileBase::kSerId)) {
            // The record may rename the profile.
            const std::u16string before = NameKey(profile->m_profile.m_base.m_name);
            // Statistics are the task manager's own: a profile written without them (as a read
            // that did not ask for them hands it out) keeps the stored ones.
            const cTmProfile* written = tessel::RecordCast<cTmProfile>(record);
            zul::SerializableObject* statistics = nullptr;
            if (written && !written->m_extra) std::swap(statistics, *profile->m_profile.m_extra.slot());
            // A tree: only the profile itself, its children stay as the task manager has them.
            rc = record->isBasedOn(cTmProfileTree::kSerId)
                     ? cTmProfile::AssignRecord(profile->m_profile, *record, false, false)
                     : profile->Assign(*record, false, false);
            if (statistics) {
                profile->m_profile.m_extra.reset();
                *profile->m_profile.m_extra.slot() = statistics;
            }
            if (NameKey(profile->m_profile.m_base.m_name) != before) m_indexCurrent = false;
            return rc;
        }
        return DataOf(*profile).Assign(*record, false, false);
    }
    return SetPolicy(profileName, *record);
}

tERROR TesselTaskManager::CreateProfile(const char*, zul::SerializableObject* profile, std::uint32_t, std::uint32_t) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::CreateProfile, rc)) return rc;
    const cTmProfile* source = tessel::RecordCast<cTmProfile>(profile);
    if (!source) return tessel::errPARAMETER_INVALID;
    const std::string name = tessel_text::ToUtf8(source->m_base.m_name);
    if (name.empty()) return tessel::errPARAMETER_INVALID;
    if (Lookup(name.c_str())) return tessel::errALREADY_REGISTERED;
    cTmProfileTree* child = m_tree->AddChild();
    if (!child) return tessel::errNOT_ENOUGH_MEMORY;
    rc = child->m_profile.Assign(*profile, false, false);
    if (rc == tessel::errOK && !child->m_profile.m_data.settings()) {
        const auto defaults = m_taskTypeDefaults.find(tessel_text::ToUtf8(source->m_base.m_componentType));
        if (defaults != m_taskTypeDefaults.end() && defaults->second)
            rc = child->m_profile.m_data.m_settings.assign(*defaults->second.get());
    }
    // A creation that fails creates nothing: the half-made profile goes again.
    if (rc != tessel::errOK) {
        m_tree->m_childProfiles.m_children.erase(m_tree->ChildCount() - 1);
        return rc;
    }
    // A new name goes into the index; one a deeper profile already has (a name that spells
    // differently in UTF-8) has the index built again, as the new top-level profile comes first.
    if (m_indexCurrent && !m_index.try_emplace(NameKey(child->m_profile.m_base.m_name), child).second)
        m_indexCurrent = false;
    return rc;
}

tERROR TesselTaskManager::GetProfileStorage(const char* profileName, std::uint32_t, tessel::cStorage** out,
                                            std::uint32_t) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::GetProfileStorage, rc)) return rc;
    if (!out || !profileName) return tessel::errPARAMETER_INVALID;
    *out = nullptr;
    TesselStorage* storage = StorageOf(profileName);
    if (!storage) return tessel::errNOT_FOUND;
    *out = storage;
    return tessel::errOK;
}

TesselStorage* TesselTaskManager::StorageOf(const char* profileName) {
    std::lock_guard lock(m_mutex);
    cTmProfileTree* profile = profileName ? Lookup(profileName) : nullptr;
    if (!profile) return nullptr;
    TesselStorage*& storage = m_storages[tessel_text::ToUtf8(profile->m_profile.m_base.m_name)];
    if (!storage) storage = m_root.CreateStorage();
    return storage;
}

bool TesselTaskManager::Remove(cTmProfileTree& parent, const char* name) {
    auto& children = parent.m_childProfiles.m_children;
    for (std::uint32_t i = 0; i < children.size(); ++i) {
        cTmProfileTree* child = parent.Child(i);
        if (!child) continue;
        if (tessel::ProfileNameMatches(child->m_profile.m_base.m_name, name)) {
            // Close the gap: later children move down one slot.
            cSerObj* slots = children.data();
            slots[i].reset();
            for (std::uint32_t j = i + 1; j < children.size(); ++j) {
                std::memcpy(static_cast<void*>(&slots[j - 1]), &slots[j], sizeof(cSerObj));
                std::memset(static_cast<void*>(&slots[j]), 0, sizeof(cSerObj));
            }
            children.truncate(children.size() - 1);
            return true;
        }
        if (Remove(*child, name)) return true;
    }
    return false;
}

tERROR TesselTaskManager::DeleteProfile(const char* profileName, std::uint32_t) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::DeleteProfile, rc)) return rc;
    if (!profileName || !*profileName) return tessel::errPARAMETER_INVALID;
    const cTmProfileTree* found = Lookup(profileName);
    const std::string name = found ? tessel_text::ToUtf8(found->m_profile.m_base.m_name) : Key(profileName);
    if (!Remove(*m_tree, profileName)) return tessel::errNOT_FOUND;
    // The removed subtree's names may have other holders further on in the walk.
    m_indexCurrent = false;
    m_storages.erase(name);
    return tessel::errOK;
}

tERROR TesselTaskManager::SetProfileEnabled(const char* profileName, std::uint32_t enabled, void*, void*) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::SetProfileEnabled, rc)) return rc;
    cTmProfileTree* profile = Lookup(profileName);
    if (!profile || !profileName) return tessel::errNOT_FOUND;
    profile->m_profile.m_data.m_enabled = enabled ? 1 : 0;
    return tessel::errOK;
}

tERROR TesselTaskManager::RequestProfileState(const char* profileName, std::uint32_t state, std::uint32_t,
                                              std::uint32_t, std::uint32_t) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::RequestProfileState, rc)) return rc;
    cTmProfileTree* profile = Lookup(profileName);
    if (!profile || !profileName) return tessel::errNOT_FOUND;
    if (state != 1 && state != 4) return tessel::errPARAMETER_INVALID;
    profile->m_profile.m_data.m_enabled = state == 1 ? 1 : 0;
    m_stateRequests.emplace_back(profileName, state);
    return tessel::errOK;
}

tERROR TesselTaskManager::GetSettingsByLevel(const char* profileName, std::uint32_t level, std::uint32_t,
                                             zul::SerializableObject* profileData) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::GetSettingsByLevel, rc)) return rc;
    if (!profileData) return tessel::errPARAMETER_INVALID;
    const auto it = m_levels.find({Key(profileName), level});
    if (it == m_levels.end() || !it->second) return tessel::errNOT_FOUND;
    return profileData->Assign(*it->second.get(), false, false);
}

tERROR TesselTaskManager::GetProfileConfigurations(tessel::cProfileConfigurations** out) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::GetProfileConfigurations, rc)) return rc;
    if (!out) return tessel::errPARAMETER_INVALID;
    *out = &m_configurations;
    return tessel::errOK;
}

tERROR TesselTaskManager::GetTaskInfo(std::uint32_t taskId, zul::SerializableObject* profile) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::GetTaskInfo, rc)) return rc;
    const auto it = m_tasks.find(taskId);
    if (it == m_tasks.end()) return tessel::errNOT_FOUND;
    --m_calls[static_cast<int>(Call::GetProfileInfo)];
    return GetProfileInfo(it->second.c_str(), profile);
}

tERROR TesselTaskManager::FindTaskType(const char* typeName, std::uint64_t* out) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::FindTaskType, rc)) return rc;
    const auto it = m_taskTypes.find(Key(typeName));
    if (it == m_taskTypes.end()) return tessel::errNOT_FOUND;
    if (out) *out = it->second;
    return tessel::errOK;
}

tERROR TesselTaskManager::DeleteProfile2(const char* profileName, std::uint32_t) {
    std::lock_guard lock(m_mutex);
    tERROR rc;
    if (Fails(Call::DeleteProfile2, rc)) return rc;
    if (!profileName || !*profileName) return tessel::errPARAMETER_INVALID;
    const cTmProfileTree* found = Lookup(profileName);
    const std::string name = found ? tessel_text::ToUtf8(found->m_profile.m_base.m_name) : Key(profileName);
    if (!Remove(*m_tree, profileName)) return tessel::errNOT_FOUND;
    // The removed subtree's names may have other holders further on in the walk.
    m_indexCurrent = false;
    m_storages.erase(name);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        it = it->second == profileName ? m_tasks.erase(it) : std::next(it);
    }
    return tessel::errOK;
}

}  // namespace host
