/*
 * Checks that the rollback task's profile holds a cRollbackSettings record and moves no data in
 * either direction. A missing or differently typed record fails the check, so a successful call
 * tells the caller that the task is well formed.
 */
#include "converters/tasks/rollback_update_settings_converter.h"

#include <cstdint>

#include "product/tasks/scan_update_task_records.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/tasks.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "rollback_update_settings_converter";
constexpr char kProfileName[] = "Rollback";
constexpr std::int32_t kReadCheckLine = 18;
constexpr std::int32_t kApplyCheckLine = 25;

}  // namespace

RollbackUpdate::Settings RollbackUpdateSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference makes the index operator resolve to the reading access; indexing storage
    // itself, as ApplySettings does, takes the modifying one.
    const ISettingsStorage& reader = storage;
    const zul::SerializableObject* settings = reader[zul::string8_t(kProfileName)].m_data.settings();
    ZUL_CHECK_AT(kSourceFile, kReadCheckLine, tessel::RecordCast<cRollbackSettings>(settings) != nullptr);
    return Settings{};
}

void RollbackUpdateSettingsConverter::ApplySettings(const Settings&, ISettingsStorage& storage) {
    const zul::SerializableObject* settings = storage[zul::string8_t(kProfileName)].m_data.settings();
    ZUL_CHECK_AT(kSourceFile, kApplyCheckLine, tessel::RecordCast<cRollbackSettings>(settings) != nullptr);
}

}  // namespace pex_settings_compatibility
