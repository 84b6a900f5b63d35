/*
 * Stands between a converter and a borrowed profile store, forwarding what the view's form permits
 * and reporting the rest through ZUL_ASSERT_TEXT. The profile list decides only what is reported:
 * a name outside it still reaches the store. The derived forms override just the modifying
 * operator[] and SaveChanges, so the other calls behave alike in all three.
 */
#include "kinds/restricted_settings_storage.h"

#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/result.h"

namespace pex_settings_compatibility {

namespace {
// The report text of the profile check.
constexpr char kProfileCheckText[] = "IsProfileAllowed(profileName)";
}  // namespace

RestrictedSettingsStorage::RestrictedSettingsStorage(const std::vector<DependentProfile>& profiles,
                                                     ISettingsStorage& storage)
    : m_storage(storage), m_profiles(profiles) {}

bool RestrictedSettingsStorage::IsProfileAllowed(const zul::string8_t& profileName) const {
    for (const DependentProfile& profile : m_profiles) {
        if (profile.Matches(profileName)) return true;
    }
    // An empty list ends here too, so every checked access is then reported.
    return false;
}

std::uint32_t RestrictedSettingsStorage::IsAvailable() const { return m_storage.IsAvailable(); }

bool RestrictedSettingsStorage::HasProfile(const zul::string8_t& profileName) const {
    // Not checked against the list, so probing an undeclared name goes unreported.
    return m_storage.HasProfile(profileName);
}

cTmProfile& RestrictedSettingsStorage::operator[](const zul::string8_t& profileName) {
    ZUL_ASSERT_TEXT(false, "false");
    // The read form gives a const entry; it is the store's own cached profile, so handing it
    // out as modifiable is sound, and the store does not record it for saving.
    const ISettingsStorage& readOnly = m_storage;
    return const_cast<cTmProfile&>(readOnly[profileName]);
}

const cTmProfile& RestrictedSettingsStorage::operator[](const zul::string8_t& profileName) const {
    ZUL_ASSERT_TEXT(IsProfileAllowed(profileName), kProfileCheckText);
    // Constness of this method does not extend through the m_storage reference; without the const
    // alias the call would pick the store's modifying overload.
    const ISettingsStorage& readOnly = m_storage;
    return readOnly[profileName];
}

void RestrictedSettingsStorage::SetConfigurationModifier(const zul::string8_t&, IConfigurationModifier* modifier) {
    ZUL_ASSERT_TEXT(false, "false");
    if (modifier) modifier->Release();
}

void RestrictedSettingsStorage::SaveChanges() { ZUL_ASSERT_TEXT(false, "false"); }

ITaskContext* RestrictedSettingsStorage::GetTaskContext() { return m_storage.GetTaskContext(); }

bool RestrictedSettingsStorage::EnsureTaskExists(const Task::Header&) {
    ZUL_ASSERT_TEXT(false, "false");
    throw zul::ResultCodeException(zul::eNotSupported, zul::string16_t());
}

cTmProfile& RestrictedSettingsStorageNoSave::operator[](const zul::string8_t& profileName) {
    // The check does not stop the call: an undeclared profile is still opened for modification.
    ZUL_ASSERT_TEXT(IsProfileAllowed(profileName), kProfileCheckText);
    return m_modifyStorage[profileName];
}

void RestrictedSettingsStorageFull::SaveChanges() { m_saveStorage.SaveChanges(); }

}  // namespace pex_settings_compatibility
