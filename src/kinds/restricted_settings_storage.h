#pragma once
// The view of a profile store that the settings functors hand to a converter: it knows the
// profiles the converter declares and, by its form, lets it read; read and modify without
// saving; or read, modify and save. Going beyond the list or the form is reported once per
// place and the call then goes on as the form says: the view never blocks a read and never
// throws on its own, except where a converter asks it to create a task profile (below).
//
//   RestrictedSettingsStorage view(Converter::GetDependentProfiles(), storage);  // read-only
//   RestrictedSettingsStorageFull apply(profiles, storage);                      // full access
//
// The wrapped stores are borrowed: they must outlive the view.
#include <cstdint>
#include <vector>

#include "bridge/dependent_profile.h"
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility {

class RestrictedSettingsStorage : public ISettingsStorage {
public:
    // Copies profiles (the caller may drop its list at once); an allocation failure leaves the
    // constructor and no view exists.
    RestrictedSettingsStorage(const std::vector<DependentProfile>& profiles, ISettingsStorage& storage);
    ~RestrictedSettingsStorage() override = default;

    std::uint32_t IsAvailable() const override;
    bool HasProfile(const zul::string8_t& profileName) const override;
    // Read-only form: reported ("false") and served as a read of the wrapped store.
    cTmProfile& operator[](const zul::string8_t& profileName) override;
    const cTmProfile& operator[](const zul::string8_t& profileName) const override;
    // Every form: reported ("false"); the modifier is released, nothing is kept or forwarded.
    void SetConfigurationModifier(const zul::string8_t& profileName, IConfigurationModifier* modifier) override;
    // Read-only and no-save forms: reported ("false"); nothing is saved.
    void SaveChanges() override;
    ITaskContext* GetTaskContext() override;
    // No form offers it: a converter must not create task profiles. Reported ("false") and
    // refused with zul::ResultCodeException 0x80000042 ("Not supported"); nothing is created.
    bool EnsureTaskExists(const Task::Header& task) override;

    // Byte-wise and case-sensitive against the names of the list; type and flag are not read.
    bool IsProfileAllowed(const zul::string8_t& profileName) const;
    const std::vector<DependentProfile>& AllowedProfiles() const { return m_profiles; }

protected:
    ISettingsStorage& m_storage;

private:
    std::vector<DependentProfile> m_profiles;
};

// Reads and modifies through the wrapped store; saving is refused.
class RestrictedSettingsStorageNoSave : public RestrictedSettingsStorage {
public:
    RestrictedSettingsStorageNoSave(const std::vector<DependentProfile>& profiles, ISettingsStorage& storage)
        : RestrictedSettingsStorage(profiles, storage), m_modifyStorage(storage) {}

    using RestrictedSettingsStorage::operator[];
    cTmProfile& operator[](const zul::string8_t& profileName) override;

protected:
    ISettingsStorage& m_modifyStorage;
};

// Reads, modifies and saves through the wrapped store. Over a no-save view the save reaches
// that view and is refused there.
class RestrictedSettingsStorageFull : public RestrictedSettingsStorageNoSave {
public:
    RestrictedSettingsStorageFull(const std::vector<DependentProfile>& profiles, ISettingsStorage& storage)
        : RestrictedSettingsStorageNoSave(profiles, storage), m_saveStorage(storage) {}

    void SaveChanges() override;

private:
    ISettingsStorage& m_saveStorage;
};

}  // namespace pex_settings_compatibility
