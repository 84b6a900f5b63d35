#pragma once
// The profile store of one request: it admits the profiles that the request's converters
// declared, loads each at its first access in the way the settings type demands, keeps it
// cached, and on SaveChanges writes every profile touched for modification back to the task
// manager, last touched first. An IOC-scan task's converter writes the task's IOC data to the
// host's IOC data service during the apply; the store notes that entry at the task profile's
// first modification access, and puts it back with everything else when the save fails (or,
// for an apply that fails before it saves, when its caller calls RollBackUnsaved).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bridge/dependent_profile.h"
#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "host_contract/host_services.h"
#include "storage/kept_profile_set.h"
#include "storage/product_cryptoutils.h"
#include "storage/profile_hooks/profile_hooks.h"
#include "storage/save_rollback.h"
#include "host_contract/settings_storage.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

// Unsigned byte order of names.
struct ProfileNameLess {
    bool operator()(const zul::string8_t& a, const zul::string8_t& b) const;
};
struct ProfileNameHash {
    std::size_t operator()(const zul::string8_t& name) const;
};
struct ProfileNameEqual {
    bool operator()(const zul::string8_t& a, const zul::string8_t& b) const;
};

using AllowedProfiles = std::map<zul::string8_t, DependentProfile, ProfileNameLess>;

// "Local", "Policy", ... ; any other value fails (0x8000004b, "Failed to match SettingsType: ").
const char* SettingsTypeName(SettingsType type);
// The task manager's level for a protection level: 0->0, 1->2, 2->3, 3->1, 4->0xFFFFFFFE;
// another value reports "false" once and maps to 1.
std::uint32_t MapProtectionLevel(std::uint32_t level);

class LegacySettingsFacade : public ISettingsStorage, public ITaskContext {
public:
    LegacySettingsFacade(zul::IServiceLocator* serviceLocator, SettingsType settingsType,
                         AllowedProfiles allowedProfiles, tessel::cTaskManager* tm,
                         const std::optional<DependentProfile>& taskProfile,
                         const std::optional<Task::Header>& taskHeader, std::uint8_t createIfMissing,
                         std::uint32_t level);
    // A store of a settings type (no task) that admits the kept profiles of its type's kinds,
    // shared with other stores; kept must not be null.
    LegacySettingsFacade(zul::IServiceLocator* serviceLocator, SettingsType settingsType,
                         std::shared_ptr<const KeptProfileSet> kept, tessel::cTaskManager* tm,
                         std::uint8_t createIfMissing, std::uint32_t level);
    ~LegacySettingsFacade() override;
    LegacySettingsFacade(const LegacySettingsFacade&) = delete;
    LegacySettingsFacade& operator=(const LegacySettingsFacade&) = delete;

    // ISettingsStorage
    std::uint32_t IsAvailable() const override { return 1; }
    bool HasProfile(const zul::string8_t& profileName) const override;
    cTmProfile& operator[](const zul::string8_t& profileName) override;
    const cTmProfile& operator[](const zul::string8_t& profileName) const override;
    void SetConfigurationModifier(const zul::string8_t& profileName, IConfigurationModifier* modifier) override;
    void SaveChanges() override;
    ITaskContext* GetTaskContext() override { return this; }
    bool EnsureTaskExists(const Task::Header& task) override;

    // Puts back what the request wrote beside its profiles before it saved (the IOC data that
    // the first modification access of an IOC-scan task noted), for an apply that failed before
    // SaveChanges. After a SaveChanges, which keeps such writes or puts them back itself, there
    // is nothing left to put back. A restore that fails is traced; nothing is thrown.
    void RollBackUnsaved() noexcept;

    // ITaskContext
    zul::string8_t GetTaskProfileName() const override;
    const Task::Header* GetTaskHeader() const override { return m_taskHeader ? &*m_taskHeader : nullptr; }

    // For tests and the derived store.
    std::size_t CachedProfiles() const { return m_profiles.size(); }
    std::size_t TouchedProfiles() const { return m_touchedProfiles.size(); }
    // The profiles the store admits besides a kept set it shares (a task's, for a task store).
    const AllowedProfiles& GetAllowedProfiles() const { return m_allowedProfiles; }

protected:
    zul::IServiceLocator* GetServiceLocator() const { return m_serviceLocator.raw(); }
    zul::ITracer* GetTracer() const { return m_tracer ? m_tracer.raw() : nullptr; }
    SettingsType GetSettingsType() const { return m_settingsType; }
    tessel::cTaskManager* GetTaskManagerPtr() const { return m_tm; }

    // Run the hooks of the profile's type (storage/profile_hooks) after a load and before a save.
    void CustomizeProfileOnLoad(cTmProfile& profile) const;
    // The data of a protection level, fetched over a loaded profile, comes as the task manager
    // stores it: its secrets go through the load transforms the profile went through, so that a
    // level never hands out protected text.
    void RevealLevelSecrets(cTmProfile& profile) const;
    void CustomizeProfileOnSave(cTmProfile& profile, SaveRollback& rollback);

private:
    struct ModifierRef {
        IConfigurationModifier* p = nullptr;
        ModifierRef() = default;
        explicit ModifierRef(IConfigurationModifier* m) : p(m) {}
        ModifierRef(ModifierRef&& o) noexcept : p(o.p) { o.p = nullptr; }
        ModifierRef& operator=(ModifierRef&& o) noexcept;
        ModifierRef(const ModifierRef&) = delete;
        ModifierRef& operator=(const ModifierRef&) = delete;
        ~ModifierRef();
    };

    profile_hooks::ProfileHookContext HookContext(SaveRollback* rollback = nullptr) const;
    DependentProfile FindKey(const zul::string8_t& profileName) const;
    // The admitted record of the name, before a task store gives it the task's name.
    DependentProfile FindAdmitted(const zul::string8_t& profileName) const;
    void LoadProfile(const DependentProfile& key, cTmProfile& record) const;
    product::cryptoutils::PreservedSensitiveData& PreservedFor(const zul::string8_t& name) const;
    product::cryptoutils::PreservedSensitiveData& PreservedFor(const cTmProfile& record) const;
    void WriteProfile(cTmProfile& record, const zul::string8_t& name, SaveRollback& rollback);
    void SaveTouchedProfiles(SaveRollback& rollback);
    // Keeps the record as the task manager handed it out, to put back if the save fails; a
    // storage that may not create profiles (a read) keeps nothing.
    void KeepStored(const zul::string8_t& key, const cTmProfile& record) const;
    void KeepStoredPolicy(const zul::string8_t& key, const cTmRecordNode* policy) const;
    // What a storage that serves reads did not keep at load: the profile (or policy) as the task
    // manager holds it now, fetched just before it is written.
    void FetchStored(const zul::string8_t& key);
    // Notes what the write of the cached record under key overwrites.
    void NoteStored(const zul::string8_t& key, SaveRollback& rollback);
    // Empties the readable passwords of a cached record before it goes.
    void ClearSensitiveFields(cTmProfile& record) const noexcept;
    // Notes the IOC data of an IOC-scan task profile before the apply writes it.
    void NoteIocData(const cTmProfile& record);

    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    zul::interface_ptr_t<zul::ITracer> m_tracer;
    SettingsType m_settingsType;
    std::uint8_t m_createIfMissing;
    AllowedProfiles m_allowedProfiles;
    std::shared_ptr<const KeptProfileSet> m_keptProfiles;  // looked up before m_allowedProfiles
    tessel::cTaskManager* m_tm;
    std::optional<DependentProfile> m_taskProfile;
    std::optional<Task::Header> m_taskHeader;
    mutable std::map<zul::string8_t, std::unique_ptr<cTmProfile>, ProfileNameLess> m_profiles;
    std::vector<cTmProfile*> m_touchedProfiles;
    // Every write of the request that SaveChanges puts back when it fails: what the apply wrote
    // beside its profiles, then what the save writes.
    SaveRollback m_rollback;
    std::unordered_map<zul::string8_t, ModifierRef, ProfileNameHash, ProfileNameEqual> m_configurationModifiers;
    zul::interface_ptr_t<ISettingsStringEncryptor> m_encryptor;
    zul::interface_ptr_t<IUiDataProtector> m_uiDataProtector;
    std::uint32_t m_level;
    // What the sensitive fields of each cached profile were loaded from.
    mutable std::map<zul::string8_t, std::unique_ptr<product::cryptoutils::PreservedSensitiveData>, ProfileNameLess>
        m_preserved;
    // What each cached profile was in the task manager when it was loaded, by cache key; for a
    // policy, the policy node (null when there was none).
    mutable std::map<zul::string8_t, std::unique_ptr<cTmProfile>, ProfileNameLess> m_stored;
    mutable std::map<zul::string8_t, std::unique_ptr<cTmRecordNode>, ProfileNameLess> m_storedPolicies;
};

}  // namespace pex_settings_compatibility
