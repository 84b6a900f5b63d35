// The "updater" profile: while cached it holds the group update task settings (local and mobile
// halves, with the group record of its storage); written back, it holds fresh updater task
// settings stamped with the time of the save and the group record goes to its storage.
#include <cstdint>

#include "bridge/tessel/root.h"
#include "platform/system_time.h"
#include "product/tessel/storage_records.h"
#include "storage/file_time_text.h"
#include "storage/profile_hooks/profile_hooks.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::profile_hooks {

namespace {

// The load and the save must use the same name, or the save would write a record that the next
// load does not find.
constexpr char kGroupRecordName[] = "GroupUpdateTaskSettings";
constexpr std::uint32_t kUpdaterSettingsSlot = 0;  // the u32 at offset 856 of cTmProfile

// A profile with bit 0x4 and without bit 0x10 is left as it is.
bool UpdaterTakesPart(const cTmProfile& profile) {
    // Flags 0x4 skip both hooks, while 0x14 and 0x0 take part. The load and the save ask the same
    // question, so a profile left unconverted by one is not refused by the type check of the
    // other.
    const std::uint32_t flags = profile.m_base.m_flags;
    return !((flags & 0x4) && !(flags & 0x10));
}

void OnLoad(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t& name) {
    if (!UpdaterTakesPart(profile)) return;
    zul::SerializableObject* settings = profile.m_data.settings();
    ZUL_CHECK_AT(kFacadeFile, 380, settings != nullptr);
    GroupUpdateTaskSettings group;
    // Both halves are filled from the one loaded record, before that record is replaced by the
    // group.
    ZUL_CHECK_RESULT_AT(kFacadeFile, 382, Mapped(group.m_local.Assign(*settings)));
    ZUL_CHECK_RESULT_AT(kFacadeFile, 383, Mapped(group.m_mobile.Assign(*settings)));
    ZUL_CHECK_RESULT_AT(kFacadeFile, 384, Mapped(profile.m_data.m_settings.assign(*group.object())));
    // The slot carries the id of the record type now in m_settings, so the two change together
    // here and in OnSave.
    profile.m_values856[kUpdaterSettingsSlot] = GroupUpdateTaskSettings::kSerId;
    tessel::cStorage* storage = nullptr;
    ZUL_CHECK_AT(kFacadeFile, 387, store.taskManager != nullptr);
    ZUL_CHECK_RESULT_AT(kFacadeFile, 388, Mapped(store.taskManager->GetProfileStorage(name.c_str(), 0, &storage, 0)));
    zul::SerializableObject* held = profile.m_data.settings();
    // The storage's group record is read over the one just built, but only into a slot that is
    // empty or already holds that type.
    if ((!held || held->isBasedOn(GroupUpdateTaskSettings::kSerId)) && g_root)
        g_root->LoadSerObject(profile.m_data.m_settings.slot(), storage, kGroupRecordName,
                              GroupUpdateTaskSettings::kSerId);
}

void OnSave(const ProfileHookContext& store, cTmProfile& profile, const zul::string8_t& name,
            product::cryptoutils::PreservedSensitiveData&) {
    if (!UpdaterTakesPart(profile)) return;
    zul::SerializableObject* settings = profile.m_data.settings();
    ZUL_CHECK_AT(kFacadeFile, 410, settings && settings->isBasedOn(GroupUpdateTaskSettings::kSerId));
    GroupUpdateTaskSettings group;
    ZUL_CHECK_RESULT_AT(kFacadeFile, 412, Mapped(group.Assign(*settings)));
    ZUL_CHECK_AT(kFacadeFile, 413, store.taskManager != nullptr);
    tessel::cStorage* storage = nullptr;
    ZUL_CHECK_RESULT_AT(kFacadeFile, 415, Mapped(store.taskManager->GetProfileStorage(name.c_str(), 0, &storage, 0)));
    // The note has to come before the write, because it reads the record that the write replaces.
    if (store.rollback) {
        ZUL_CHECK_RESULT_AT(kFacadeFile, 416, Mapped(store.rollback->NoteStorageRecord(storage, name, kGroupRecordName)));
    }
    zul::SerializableObject* copy = nullptr;
    // Without a root or a copy this error stands and the check below fails the save.
    zul::result_t rc = tessel::errOBJECT_NOT_INITIALIZED;
    if (g_root && tessel::Succeeded(g_root->CopySerObject(&copy, group.object())) && copy) {
        // With a rollback, a record that already exists is written now, and a new one is only held
        // until SavePendingStorageRecords.
        rc = store.rollback ? Mapped(store.rollback->SaveStorageRecord(*copy))
                            : Mapped(g_root->SaveSerObject(copy, tessel::cANY_SERID, storage, kGroupRecordName));
    }
    // The copy goes back to the root before rc is checked, since a failing check would leave the
    // function without releasing it.
    if (copy && g_root) g_root->DestroySerObject(copy);
    ZUL_CHECK_RESULT_AT(kFacadeFile, 422, rc);
    UpdaterTaskSettings fresh;
    platform::FILETIME now;
    platform::GetSystemTimeAsFileTime(&now);
    // The two 32-bit halves form one 64-bit count: high 1 and low 5 give 4294967301.
    const zul::string16_t stamp =
        zul::FileTimeToText((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    ZUL_CHECK_RESULT_AT(kFacadeFile, 427,
                        Mapped(fresh.m_schedule.m_timeStamp.assign(stamp.c_str(), tessel::cCP_UNICODE)));
    // The group settings can be replaced now because they were handed to the storage or the
    // rollback above; an earlier failure leaves them in the profile.
    ZUL_CHECK_RESULT_AT(kFacadeFile, 428, Mapped(profile.m_data.m_settings.assign(*fresh.object())));
    profile.m_values856[kUpdaterSettingsSlot] = UpdaterTaskSettings::kSerId;
}

}  // namespace

// onLevelData stays false, as this load hook swaps the record type and reads a storage instead of
// only opening secrets.
const ProfileTypeHooks kUpdaterProfileHooks = {"updater", &OnLoad, &OnSave};

}  // namespace pex_settings_compatibility::profile_hooks
