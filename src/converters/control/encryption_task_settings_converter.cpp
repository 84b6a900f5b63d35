/*
 * Moves the two encryption parts between a task's settings and the storage by handing each to its
 * own converter, the file part first. Both directions check that the part's profiles exist:
 * reading records the answer in isInstalled, writing requires it together with the isInstalled
 * passed in.
 */
#include "converters/control/encryption_task_settings_converter.h"
#include "schema/gen/schema/encryption.h"

namespace pex_settings_compatibility {

namespace {

// Whether every profile the part's converter names is in the storage, asked in list order.
template <class X>
bool IsPresent(const ISettingsStorage& storage) {
    for (const DependentProfile& profile : X::GetDependentProfiles()) {
        if (!storage.HasProfile(profile.name)) return false;
    }
    return true;
}

template <class X, class State>
void ReadPart(ISettingsStorage& storage, State& state) {
    state.isInstalled = IsPresent<X>(storage);
    // The converter must not be called for an absent part, because a missing record makes it
    // throw.
    state.settings = state.isInstalled ? X::GetSettings(storage) : typename X::Settings{};
}

template <class X, class State>
void ApplyPart(const State& state, ISettingsStorage& storage) {
    // The storage is asked again, since settings read from one storage may be applied to another
    // without these profiles.
    if (state.isInstalled && IsPresent<X>(storage)) X::ApplySettings(state.settings, storage);
}

}  // namespace

EncryptionTask::Settings EncryptionTaskSettingsConverter::GetSettings(ISettingsStorage& storage) {
    static_cast<void>(GetServiceLocator());
    Settings out{};
    ReadPart<FileEncryptionSettingsConverter>(storage, out.fileEncryption);
    ReadPart<DiskEncryptionSettingsConverter>(storage, out.diskEncryption);
    return out;
}

void EncryptionTaskSettingsConverter::ApplySettings(const Settings& settings, ISettingsStorage& storage) {
    static_cast<void>(GetServiceLocator());
    ApplyPart<FileEncryptionSettingsConverter>(settings.fileEncryption, storage);
    ApplyPart<DiskEncryptionSettingsConverter>(settings.diskEncryption, storage);
}

}  // namespace pex_settings_compatibility
