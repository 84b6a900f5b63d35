/*
 * Shows the settings of one protection level through the ordinary profile store interface. A read
 * takes the profile from the base facade, has the task manager write the level's settings into
 * that same object, reveals its secrets and returns it. The fetch is repeated on each read, and
 * the two writing operations always throw.
 */
#include "storage/settings_by_level_tm_accessor.h"

#include "bridge/tessel_result.h"
#include "storage/storage_trace.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace compatibility_layer {

namespace {
constexpr char kFile[] = "compatibility_layer/sources/lib/settings_by_level_tm_accessor";
constexpr char kIndexName[] = "compatibility_layer::SettingsByLevelAccessor::operator []";
}  // namespace

SettingsByLevelAccessor::SettingsByLevelAccessor(zul::IServiceLocator* serviceLocator,
                                                 pex_settings_compatibility::SettingsType settingsType,
                                                 const pex_settings_compatibility::AllowedProfiles& allowedProfiles,
                                                 tessel::cTaskManager* tm, std::uint32_t level, bool forceEnabled)
    : LegacySettingsFacade(serviceLocator, settingsType, allowedProfiles, tm, std::nullopt, std::nullopt, 0, 3),
      m_level(level),
      m_forceEnabled(forceEnabled ? 1 : 0) {}

SettingsByLevelAccessor::~SettingsByLevelAccessor() = default;

const cTmProfile& SettingsByLevelAccessor::operator[](const zul::string8_t& profileName) const {
    // The cast gives write access to the profile that the base returned. No copy is made, so what
    // is changed below shows through other references to the same profile, and a later read
    // overwrites it.
    cTmProfile& profile = const_cast<cTmProfile&>(LegacySettingsFacade::operator[](profileName));
    // Set before the fetch and again after it, because the fetched data may replace the word.
    if (m_forceEnabled) profile.m_data.m_enabled = 1;
    tessel::cTaskManager* tm = GetTaskManagerPtr();
    ZUL_ASSERT_TEXT(tm != nullptr, "m_tm");
    // Without a task manager there are no level settings to fetch: refuse rather than call it.
    if (!tm) {
        ZUL_CHECK_RESULT_AT(kFile, 40, zul::eNotInitialized);
    }
    // Writes straight into the profile's data object. The stored level is first mapped to the task
    // manager's own numbering by MapProtectionLevel.
    const zul::result_t rc = ts_zul::TesselErrorToZulResult(tm->GetSettingsByLevel(
        profileName.c_str(), pex_settings_compatibility::MapProtectionLevel(m_level), 0, profile.m_data.object()));
    if (zul::Failed(rc))
        throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 46, rc)
            << kIndexName << " GetSettingsByLevel failed";
    // Has to follow the fetch, since it works on the data that the fetch has just put in place.
    RevealLevelSecrets(profile);
    // The level's data may carry its own enabled word: a forced store shows the profile enabled
    // whatever the level says.
    if (m_forceEnabled) profile.m_data.m_enabled = 1;
    // Traces the level found in the fetched data, not the m_level that was asked for, so the line
    // shows what the task manager delivered.
    compat_storage::TraceLine(GetTracer(), zul::trace_level::kDetail, kIndexName,
                              ": level = ", compat_storage::TraceDecimal{profile.m_data.m_level});
    return profile;
}

void SettingsByLevelAccessor::SaveChanges() {
    // Throws without condition, so a converter that tries to save through this store fails visibly
    // and does not lose its changes unnoticed.
    throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 60, zul::eNotSupported)
        << "compatibility_layer::SettingsByLevelAccessor::SaveChanges";
}

// Throws before looking at the header, even for a task that exists, so it cannot serve as an
// existence test.
bool SettingsByLevelAccessor::EnsureTaskExists(const pex_settings_compatibility::Task::Header&) {
    throw zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), kFile, 66, zul::eNotSupported)
        << "compatibility_layer::SettingsByLevelAccessor::EnsureTaskExists";
}

}  // namespace compatibility_layer
