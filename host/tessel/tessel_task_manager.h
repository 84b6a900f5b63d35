#pragma once
// The host's Tessel task manager over an in-memory profile tree of real records.
//
// Choices of this stand-in: profiles are cTmProfileTree records under one root tree, found by
// name with the profile-name comparison; a missing profile, task, level or task type answers
// 0x8000004C; GetProfileInfo fills a tree with the profile and its children, a cTmProfile with
// the profile, a record based on cTmProfileData with the profile's data, and any other record
// from the policy record stored under the name ("" for none) by non-strict assignment;
// SetProfileInfo writes the same way round. CreateProfile adds the profile at the top level as
// given, and of an existing name answers 0x800000D1; a created profile that carries no settings
// record receives a copy of the defaults registered for its task type (SetTaskTypeDefaults, the
// type matched exactly), as a real task manager gives a new task of a known type that type's
// default settings; a type without registered defaults gets no settings record. A profile
// record asked for without the request flag 0x100 comes without its statistics record, as the
// task manager fills statistics only on request, and a profile record written without one keeps
// the stored one, as statistics are the task manager's own; a profile record (cTmProfile, or a
// tree with its children) comes with the settings records only when its mask word has bit 0x1,
// as the profile store's fetches ask (0x97, 9): a read that asks whether a profile exists, or
// reads the whole tree for its names, types and states, copies no settings. Every call is
// counted; FailCall makes one operation answer a code (any raw Tessel code, so callers' tables
// of raw results can be driven). Every operation runs under one lock, records copied in and out
// under it, so that a host can serve the module from several threads.
//
// A profile is found by name through an index (the folded name to the node the tree walk of
// cTmProfileTree::FindProfile(name, 0) finds first), so that a lookup costs one hash lookup
// however large the tree is. The manager's own calls that add, remove or rename a profile keep
// it current; Root(), Find() and AddProfile() hand the tree out for change, so after each of
// them the index is built again by the next lookup. A change made through a pointer or
// reference kept from before a later lookup is seen once one of them is called again.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_text.h"

namespace host {

// Profile configurations: records every update it is asked for.
class TesselProfileConfigurations final : public tessel::cProfileConfigurations {
public:
    struct Update {
        std::string profileName;
        tessel::tConfigurationRequest request;
        std::uint32_t kind;
        tessel::cObject* data;
    };

    class Configuration final : public tessel::cProfileConfiguration {
    public:
        Configuration(TesselProfileConfigurations& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}
        tERROR UpdateConfiguration(const tessel::tConfigurationRequest* request, std::uint32_t kind,
                                   tessel::cObject* data, tessel::cObject** operation) override {
            if (!request) return tessel::errPARAMETER_INVALID;
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_updates.push_back({m_name, *request, kind, data});
            if (operation) *operation = nullptr;
            return tessel::errOK;
        }

    private:
        TesselProfileConfigurations& m_owner;
        std::string m_name;
    };

    tERROR GetProfileConfiguration(const char* profileName, tessel::cProfileConfiguration** out) override {
        if (!profileName || !out) return tessel::errPARAMETER_INVALID;
        std::lock_guard lock(m_mutex);
        auto& slot = m_configurations[profileName];
        if (!slot) slot = std::make_unique<Configuration>(*this, profileName);
        *out = slot.get();
        return tessel::errOK;
    }

    // Not guarded: for a test that reads it once the calls are done.
    const std::vector<Update>& Updates() const { return m_updates; }

private:
    std::mutex m_mutex;  // guards both members while calls come in
    std::map<std::string, std::unique_ptr<Configuration>> m_configurations;
    std::vector<Update> m_updates;
};

class TesselTaskManager final : public tessel::cTaskManager {
public:
    enum class Call {
        SendMsg,
        FlushProfiles,
        GetProfileInfo,
        SetProfileInfo,
        CreateProfile,
        GetProfileStorage,
        DeleteProfile,
        SetProfileEnabled,
        RequestProfileState,
        GetSettingsByLevel,
        GetProfileConfigurations,
        GetTaskInfo,
        FindTaskType,
        DeleteProfile2,
        Count
    };

    struct Message {
        std::uint32_t msgClass;
        std::uint32_t msgId;
        void* data;
        std::uint32_t size;
    };

    // The root object whose records the profiles are; g_root must be that root while the
    // manager lives.
    explicit TesselTaskManager(TesselRoot& root);
    ~TesselTaskManager();
    TesselTaskManager(const TesselTaskManager&) = delete;
    TesselTaskManager& operator=(const TesselTaskManager&) = delete;

    tERROR SendMsg(std::uint32_t msgClass, std::uint32_t msgId, tessel::cObject* context, void* data,
                   std::uint32_t size) override;
    tERROR FlushProfiles(const char* reserved) override;
    tERROR GetProfileInfo(const char* profileName, zul::SerializableObject* record) override;
    tERROR SetProfileInfo(const char* profileName, const zul::SerializableObject* record, std::uint32_t reserved,
                          std::uint32_t flags) override;
    tERROR CreateProfile(const char* reserved, zul::SerializableObject* profile, std::uint32_t reserved1,
                         std::uint32_t reserved2) override;
    tERROR GetProfileStorage(const char* profileName, std::uint32_t reserved, tessel::cStorage** out,
                             std::uint32_t reserved2) override;
    tERROR DeleteProfile(const char* profileName, std::uint32_t flags) override;
    tERROR SetProfileEnabled(const char* profileName, std::uint32_t enabled, void*, void*) override;
    tERROR RequestProfileState(const char* profileName, std::uint32_t state, std::uint32_t, std::uint32_t,
                               std::uint32_t) override;
    tERROR GetSettingsByLevel(const char* profileName, std::uint32_t level, std::uint32_t reserved,
                              zul::SerializableObject* profileData) override;
    tERROR GetProfileConfigurations(tessel::cProfileConfigurations** out) override;
    tERROR GetTaskInfo(std::uint32_t taskId, zul::SerializableObject* profile) override;
    tERROR FindTaskType(const char* typeName, std::uint64_t* out) override;
    tERROR DeleteProfile2(const char* profileName, std::uint32_t flags) override;

    // Building the tree. parent null: a top-level profile. The result is owned by the tree.
    cTmProfileTree* AddProfile(const char* name, const char* type, const char* parent = nullptr);
    cTmProfileTree* Find(const char* name);
    cTmProfileTree& Root() {
        std::lock_guard lock(m_mutex);
        m_indexCurrent = false;
        return *m_tree;
    }
    // The profile's settings record becomes a copy of settings.
    tERROR SetSettings(const char* name, const zul::SerializableObject& settings);
    // The data that GetSettingsByLevel answers for the profile and level.
    tERROR SetLevelSettings(const char* name, std::uint32_t level, const cTmProfileData& data);
    // The level that the profile's data stores, and whether a policy makes it mandatory (its bit
    // in the data's mandatory set), as GetProfileInfo then hands them out.
    tERROR SetStoredLevel(const char* name, std::uint32_t level, bool mandatory);
    tERROR SetPolicy(const char* name, const zul::SerializableObject& policy);
    const zul::SerializableObject* Policy(const char* name) const;
    void AddTask(std::uint32_t taskId, const char* profileName);
    // The profile's storage (what GetProfileStorage hands out, made on first use; not counted,
    // never failed), or null when there is no such profile. Storages are kept by the profile's
    // name as the tree spells it, and go with the profile when it is deleted.
    TesselStorage* StorageOf(const char* profileName);
    // The storages handed out or made so far, by profile name.
    const std::map<std::string, TesselStorage*>& Storages() const { return m_storages; }
    void AddTaskType(const char* typeName, std::uint64_t value);
    // The settings record that CreateProfile gives a new profile of the task type that comes
    // without one: a copy of settings.
    tERROR SetTaskTypeDefaults(const char* typeName, const zul::SerializableObject& settings);
    // The profile's statistics record becomes a copy of statistics.
    tERROR SetStatistics(const char* name, const zul::SerializableObject& statistics);
    // The request flags of the last profile record GetProfileInfo or GetTaskInfo filled.
    std::uint32_t LastRequestFlags() const {
        std::lock_guard lock(m_mutex);
        return m_lastRequestFlags;
    }

    void FailCall(Call call, tERROR rc) {
        std::lock_guard lock(m_mutex);
        m_failures[static_cast<int>(call)] = rc;
    }
    // The k-th call from now on (1-based, of any operation) answers rc; 0 turns it off.
    void FailCallNumber(std::uint64_t k, tERROR rc) {
        std::lock_guard lock(m_mutex);
        m_failCallAt = k;
        m_failCallResult = rc;
    }
    // Every call so far, of any operation.
    std::uint64_t TotalCalls() const {
        std::lock_guard lock(m_mutex);
        return m_totalCalls;
    }
    std::uint32_t CallCount(Call call) const {
        std::lock_guard lock(m_mutex);
        return m_calls[static_cast<int>(call)];
    }
    const std::vector<Message>& Messages() const { return m_messages; }
    TesselProfileConfigurations& Configurations() { return m_configurations; }
    std::vector<std::pair<std::string, std::uint32_t>> StateRequests() const {
        std::lock_guard lock(m_mutex);
        return m_stateRequests;
    }

private:
    bool Fails(Call call, tERROR& rc);
    bool Remove(cTmProfileTree& parent, const char* name);
    // The profile by name without handing the tree out (the index stays current): the root for
    // a null name, null for an empty one.
    cTmProfileTree* Lookup(const char* name);
    void RebuildIndex();
    void IndexChildren(cTmProfileTree& parent);

    // Recursive: an operation may serve itself through another (GetTaskInfo reads the profile).
    mutable std::recursive_mutex m_mutex;
    TesselRoot& m_root;
    cSerObj m_treeHolder;
    cTmProfileTree* m_tree = nullptr;
    // Folded profile name -> the node a walk of the tree finds first; valid while m_indexCurrent.
    std::unordered_map<std::u16string, cTmProfileTree*> m_index;
    // The folded key of the name being looked up, kept so that a lookup allocates nothing once
    // it has held a name as long.
    std::u16string m_wantedKey;
    bool m_indexCurrent = false;
    std::map<std::string, cSerObj> m_policies;
    std::map<std::pair<std::string, std::uint32_t>, cSerObj> m_levels;
    std::map<std::uint32_t, std::string> m_tasks;
    std::map<std::string, std::uint64_t> m_taskTypes;
    std::map<std::string, cSerObj> m_taskTypeDefaults;
    std::map<std::string, TesselStorage*> m_storages;
    TesselProfileConfigurations m_configurations;
    std::vector<Message> m_messages;
    std::vector<std::pair<std::string, std::uint32_t>> m_stateRequests;
    std::uint32_t m_lastRequestFlags = 0;
    tERROR m_failures[static_cast<int>(Call::Count)] = {};
    std::uint32_t m_calls[static_cast<int>(Call::Count)] = {};
    std::uint64_t m_totalCalls = 0;
    std::uint64_t m_failCallAt = 0;
    tERROR m_failCallResult = 0;
};

}  // namespace host
