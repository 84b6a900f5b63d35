#include "converters/app/application_settings/general_areas.h"

#include <cstdint>

#include "converters/threat/scan_settings_rules.h"

namespace pex_settings_compatibility::app_settings {

namespace {

using scan_rules::ReadFlagged;

PolicyValue<bool_t> ReadFlag(const ProductSettings& product, const std::uint32_t& field) {
    return ReadFlagged(product, field, field != 0);
}
PolicyValue<std::uint32_t> ReadNumber(const ProductSettings& product, const std::uint32_t& field) {
    return ReadFlagged(product, field, field);
}

}  // namespace

void ReadOperatingModeAndSelfDefence(const ProductSettings& product, ApplicationSettings::Settings& out) {
    out.operatingMode.runAtSystemStartup = ReadFlag(product, product.m_runAtStartup);
    ApplicationSettings::SelfDefense& defence = out.selfDefense;
    defence.enableSelfDefence = ReadFlag(product, product.m_selfDefence);
    defence.enableExternalManagement = ReadFlag(product, product.m_externalManagement);
    // Only the flags travel: the access itself is never reported as granted.
    defence.allowAccessForRemoteAdminTools = ReadFlagged(product, product.m_remoteAdminToolsAccess, false);
}

void ReadPerformance(const ProductSettings& product, ApplicationSettings::Performance& out) {
    // The pair's number is not part of the compatible switch.
    out.enableBatterySafeMode = ReadFlag(product, product.m_batterySafeMode);
}

void ReadBasesValidity(const ProductSettings& product, ApplicationSettings::AvBasesValidity& out) {
    out.veryOldBasesPeriod = ReadNumber(product, product.m_veryOldBasesPeriod);
    out.oldBasesPeriod = ReadNumber(product, product.m_oldBasesPeriod);
}

void ReadBackgroundScan(const ProductSettings& product, ApplicationSettings::BackgroundScan& out) {
    out.enableIdleScan = ReadFlag(product, product.m_idleScan);
}

}  // namespace pex_settings_compatibility::app_settings
