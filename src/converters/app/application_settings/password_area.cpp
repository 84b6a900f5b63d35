#include "converters/app/application_settings/password_area.h"

#include <cstdint>
#include <utility>

#include "bridge/enum_conversion.h"
#include "bridge/sid_conversion.h"
#include "converters/threat/scan_settings_rules.h"

// The compatible structure keeps the status as a plain number; the rule still names its type.
namespace pex_settings_compatibility::app_settings {
enum class StatusPassword : std::uint32_t {};
}  // namespace pex_settings_compatibility::app_settings
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::app_settings::StatusPassword,
                   "pex_settings_compatibility::ApplicationSettings::StatusPassword");

namespace pex_settings_compatibility::app_settings {

namespace {

using scan_rules::ReadFlagged;
using scan_rules::ToString16;
using Status = StatusPassword;

constexpr ConversionRule<std::uint32_t, Status> kStatusRules[] = {
    {0, Status{0}}, {1, Status{1}}, {2, Status{2}}, {3, Status{3}}};

// From 0001-01-01 to 1601-01-01 (584,388 days) in units of 10 ns.
constexpr std::uint64_t kEpochDistance = 5049112320000000000ull;

// The product's area bits, one per compatible area; remote connection has none.
template <class Areas, class Set>
void ForEachArea(Areas& areas, std::uint32_t mask, Set set) {
    set(areas.saveSettings, (mask & 0x1u) != 0);
    set(areas.exitApplication, (mask & 0x2u) != 0);
    set(areas.stopProtection, (mask & 0x8u) != 0);
    set(areas.stopControl, (mask & 0x10u) != 0);
    set(areas.exitPolicy, (mask & 0x20u) != 0);
    set(areas.uninstall, (mask & 0x4u) != 0);
    set(areas.startFDERecovery, (mask & 0x800u) != 0);
    set(areas.openReports, (mask & 0x1000u) != 0);
    set(areas.restoreFromBackup, (mask & 0x2000u) != 0);
    set(areas.changeZRAdmin, (mask & 0x80000000u) != 0);
    set(areas.manageBackup, (mask & 0x4000u) != 0);
    set(areas.manageParentControl, (mask & 0x8000u) != 0);
    set(areas.exportSettings, (mask & 0x800000u) != 0);
}

ApplicationSettings::AllowedAreas ToAllowedAreas(std::uint32_t mask) {
    ApplicationSettings::AllowedAreas areas{};
    ForEachArea(areas, mask, [](bool_t& area, bool value) { area = value; });
    return areas;
}

}  // namespace

std::uint64_t ToCompatibleTime(std::uint64_t productTime) {
    if (productTime == 0 || productTime == ~std::uint64_t{0}) return productTime;
    if (productTime < kEpochDistance) return 0;
    return (productTime - kEpochDistance) / 10;
}

void ReadPasswordProtection(const ProductSettings& product, ApplicationSettings::PasswordProtection& out) {
    const ProductPasswordProtection& p = product.m_passwordProtection;
    const auto flagged = [&](auto value) { return ReadFlagged(product, p, std::move(value)); };
    out.login = flagged(ToString16(p.m_login));
    const bool on = p.m_enabled == 1;
    out.passwordHash = flagged(on ? ToString16(p.m_passwordHash) : zul::string16_t());
    out.passwordSalt = flagged(on ? ToString16(p.m_passwordSalt) : zul::string16_t());
    ForEachArea(out.areas, p.m_areaMask, [&](PolicyValue<bool_t>& area, bool value) { area = flagged(value); });

    zul::types::vector_t<ApplicationSettings::PrincipalAllowedAreas> acl;
    for (const ProductAclEntry& entry : p.m_acl) {
        ApplicationSettings::PrincipalAllowedAreas element{};
        element.principal.sid = compatibility_layer::StringSidToBlob(entry.m_sid);
        element.allowedAreas = ToAllowedAreas(entry.m_areaMask);
        acl.push_back(std::move(element));
    }
    out.acl = flagged(std::move(acl));

    zul::types::vector_t<ApplicationSettings::CustomProtectionSettings> custom;
    for (const ProductCustomProtection& entry : p.m_customProtection) {
        ApplicationSettings::CustomProtectionSettings element{};
        element.login = ToString16(entry.m_login);
        element.passwordHash = ToString16(entry.m_passwordHash);
        element.passwordSalt = ToString16(entry.m_passwordSalt);
        element.allowedAreas = ToAllowedAreas(entry.m_areaMask);
        custom.push_back(std::move(element));
    }
    out.customProtection = flagged(std::move(custom));
    out.howLongStoreExpiredPassword =
        flagged(static_cast<ApplicationSettings::HowLongStoreExpiredPassword>(p.m_expiredPasswordKeepPeriod));
}

void ReadMasterPasswords(const ProductSettings& product, ApplicationSettings::Settings& out) {
    zul::types::vector_t<ApplicationSettings::MasterPasswordData> list;
    list.reserve(product.m_masterPasswords.size());
    for (const ProductMasterPassword& entry : product.m_masterPasswords) {
        ApplicationSettings::MasterPasswordData element{};
        element.passwordCreationDate = datetime_t::FromValue(ToCompatibleTime(entry.m_creationTime));
        element.passwordExpirationDate = datetime_t::FromValue(ToCompatibleTime(entry.m_expirationTime));
        element.allowedAreas = ToAllowedAreas(entry.m_areaMask);
        element.passwordHash = ToString16(entry.m_passwordHash);
        element.status = static_cast<std::uint32_t>(ConvertEnum(kStatusRules, entry.m_status));
        list.push_back(std::move(element));
    }
    out.masterPasswords = ReadFlagged(product, product.m_masterPasswords, std::move(list));
}

}  // namespace pex_settings_compatibility::app_settings
