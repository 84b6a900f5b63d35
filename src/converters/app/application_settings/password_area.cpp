/*
 * Converts password protection and the master password list between the product's settings record
 * and the compatible structure. Areas are separate booleans on the compatible side and bits of one
 * mask in the product; ForEachArea holds that mapping once, and reading and applying both go
 * through it. Times shift between two epochs and units, ToProductTime undoing ToCompatibleTime
 * down to 100 ns. Applying builds a complete new record or list and only then assigns it to the
 * product, followed by the flags. CheckAdministratorRight writes nothing and stands apart: neither
 * apply method here calls it.
 */
#include "converters/app/application_settings/password_area.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "bridge/enum_conversion.h"
#include "bridge/sid_conversion.h"
#include "converters/app/application_settings/member_writes.h"
#include "converters/common/converter_toolkit.h"
#include "schema/gen/schema/application.h"
#include "zul/exceptions.h"

// The compatible structure keeps the status as a plain number; the rule still names its type.
namespace pex_settings_compatibility::app_settings {
enum class StatusPassword : std::uint32_t {};
}  // namespace pex_settings_compatibility::app_settings
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::app_settings::StatusPassword,
                   "pex_settings_compatibility::ApplicationSettings::StatusPassword");

namespace pex_settings_compatibility::app_settings {

namespace {

using Status = StatusPassword;

constexpr ConversionRule<std::uint32_t, Status> kStatusRules[] = {
    {0, Status{0}}, {1, Status{1}}, {2, Status{2}}, {3, Status{3}}};

// From 0001-01-01 to 1601-01-01 (584,388 days) in units of 10 ns.
constexpr std::uint64_t kEpochDistance = 5049112320000000000ull;

// The product's area bits, one per compatible area; remote connection has none. set is called
// with each area and its bit.
template <class Areas, class Set>
void ForEachArea(Areas& areas, Set set) {
    set(areas.saveSettings, 0x1u);
    set(areas.exitApplication, 0x2u);
    set(areas.stopProtection, 0x8u);
    set(areas.stopControl, 0x10u);
    set(areas.exitPolicy, 0x20u);
    set(areas.uninstall, 0x4u);
    set(areas.startFDERecovery, 0x800u);
    set(areas.openReports, 0x1000u);
    set(areas.restoreFromBackup, 0x2000u);
    set(areas.changeZRAdmin, 0x80000000u);
    set(areas.manageBackup, 0x4000u);
    set(areas.manageParentControl, 0x8000u);
    set(areas.exportSettings, 0x800000u);
}

// Bits without an area are dropped, and areas{} leaves an area without a bit false. Mask 0x5, for
// example, sets saveSettings and uninstall.
ApplicationSettings::AllowedAreas ToAllowedAreas(std::uint32_t mask) {
    ApplicationSettings::AllowedAreas areas{};
    ForEachArea(areas, [mask](bool_t& area, std::uint32_t bit) { area = (mask & bit) != 0; });
    return areas;
}

}  // namespace

std::uint64_t ToCompatibleTime(std::uint64_t productTime) {
    // 0 and the all-ones value pass through unchanged in both directions, so they never enter the
    // arithmetic.
    if (productTime == 0 || productTime == ~std::uint64_t{0}) return productTime;
    // The subtraction is unsigned and would wrap to a huge number for times before 1601.
    if (productTime < kEpochDistance) return 0;
    // Dividing by 10 turns 10 ns units into 100 ns units: one second past the start of 1601,
    // kEpochDistance + 100000000, gives 10000000. A remainder below 100 ns is cut off.
    return (productTime - kEpochDistance) / 10;
}

void ReadPasswordProtection(const ProductSettings& product, ApplicationSettings::PasswordProtection& out) {
    const ProductPasswordProtection& p = product.m_passwordProtection;
    const auto flagged = [&](auto value) { return ReadFlagged(product, p, std::move(value)); };
    out.login = flagged(ToString16(p.m_login));
    const bool on = p.m_enabled == 1;
    // A disabled protection reads with empty hash and salt. ApplyPasswordProtection derives the
    // enabled state from a non-empty login and hash, so showing a stored hash here would switch
    // the protection on when the values are applied unchanged.
    out.passwordHash = flagged(on ? ToString16(p.m_passwordHash) : zul::string16_t());
    out.passwordSalt = flagged(on ? ToString16(p.m_passwordSalt) : zul::string16_t());
    ForEachArea(out.areas,
                [&](PolicyValue<bool_t>& area, std::uint32_t bit) { area = flagged((p.m_areaMask & bit) != 0); });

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
        // A status above 3 has no rule and throws before out.masterPasswords is assigned.
        element.status = static_cast<std::uint32_t>(ConvertEnum(kStatusRules, entry.m_status));
        list.push_back(std::move(element));
    }
    out.masterPasswords = ReadFlagged(product, product.m_masterPasswords, std::move(list));
}

namespace {

constexpr char kConverterSource[] = "compatibility_layer/sources/lib/converters/application_settings_converter";
constexpr std::int32_t kAdministratorRightLine = 1190;
constexpr char kRecordBuilder[] =
    "pex_settings_compatibility::ApplicationSettingsConverter::ApplySettings::<lambda_1>::operator ()";
constexpr char16_t kAdministrator[] = u"ZRAdmin";
constexpr std::uint32_t kDiskRecoveryArea = 0x800u;

// The two overloads let MaskOf take both the plain areas of list entries and the flagged areas of
// the main login.
bool IsSet(bool value) { return value; }
bool IsSet(const PolicyValue<bool_t>& value) { return value.value; }

// The or of the bits of the areas that are set.
template <class Areas>
std::uint32_t MaskOf(const Areas& areas) {
    std::uint32_t mask = 0;
    ForEachArea(areas, [&mask](const auto& area, std::uint32_t bit) {
        if (IsSet(area)) mask |= bit;
    });
    return mask;
}

// Compares length and characters exactly, so case matters: zradmin does not match.
bool IsAdministrator(const zul::string16_t& login) {
    const std::u16string_view name(kAdministrator);
    return login.size() == name.size() && std::u16string_view(login.c_str(), login.size()) == name;
}

// The throw follows the check so that the function never returns, as [[noreturn]] promises,
// whatever the check does.
[[noreturn]] void RefuseAdministratorRight() {
    ZUL_CHECK_AT(kConverterSource, kAdministratorRightLine, false)
        << kRecordBuilder << " changeZRAdmin field only for ZRAdmin";
    throw zul::RuntimeError(zul::string16_t(u"changeZRAdmin field only for ZRAdmin"));
}

}  // namespace

std::uint64_t ToProductTime(std::uint64_t compatibleTime) {
    if (compatibleTime == 0 || compatibleTime == ~std::uint64_t{0}) return compatibleTime;
    // Adds the distance in 100 ns units, then scales to 10 ns: 10000000 gives kEpochDistance +
    // 100000000, the reverse of the example in ToCompatibleTime. kEpochDistance is a multiple of
    // 10, so its division loses nothing.
    return (compatibleTime + kEpochDistance / 10) * 10;
}

// An access list entry with the right is refused without exception, as is a master password; a
// custom entry may have it only under the administrator's login. The first entry that breaks the
// rule throws.
void CheckAdministratorRight(const ApplicationSettings::Settings& in) {
    for (const ApplicationSettings::PrincipalAllowedAreas& entry : in.passwordProtection.acl.value)
        if (entry.allowedAreas.changeZRAdmin) RefuseAdministratorRight();
    for (const ApplicationSettings::CustomProtectionSettings& entry : in.passwordProtection.customProtection.value)
        if (entry.allowedAreas.changeZRAdmin && !IsAdministrator(entry.login)) RefuseAdministratorRight();
    for (const ApplicationSettings::MasterPasswordData& entry : in.masterPasswords.value)
        if (entry.allowedAreas.changeZRAdmin) RefuseAdministratorRight();
}

void ApplyPasswordProtection(const ApplicationSettings::PasswordProtection& in, ProductSettings& product) {

    // Filled completely before the product is touched, so a text or SID that fails to convert
    // leaves the old protection in place. Old list entries are replaced, not merged.
    ProductPasswordProtection fresh;
    AssignText(fresh.m_login, in.login.value, fresh);
    AssignText(fresh.m_passwordHash, in.passwordHash.value, fresh);
    AssignText(fresh.m_passwordSalt, in.passwordSalt.value, fresh);
    // The salt is not asked for: a login and a hash are enough.
    const std::uint32_t on = ToWord(!in.login.value.empty() && !in.passwordHash.value.empty());
    fresh.m_enabled = on;
    fresh.m_value104 = on;
    // kAlwaysProtectedAreas is added whatever in.areas says, so an area passed as false can read
    // back as set.
    fresh.m_areaMask = MaskOf(in.areas) | kAlwaysProtectedAreas;
    for (const ApplicationSettings::PrincipalAllowedAreas& entry : in.acl.value) {
        ProductAclEntry element;
        element.m_sid = compatibility_layer::BlobSidToString(entry.principal.sid);
        // The disk recovery bit is cleared for access list entries, so 0x801 is stored as 0x1;
        // custom entries below keep it.
        element.m_areaMask = MaskOf(entry.allowedAreas) & ~kDiskRecoveryArea;
        element.m_value36 = 0;
        PushBack(fresh.m_acl, element);
    }
    for (const ApplicationSettings::CustomProtectionSettings& entry : in.customProtection.value) {
        ProductCustomProtection element;
        AssignText(element.m_login, entry.login, element);
        AssignText(element.m_passwordHash, entry.passwordHash, element);
        AssignText(element.m_passwordSalt, entry.passwordSalt, element);
        element.m_areaMask = MaskOf(entry.allowedAreas);
        PushBack(fresh.m_customProtection, element);
    }
    fresh.m_expiredPasswordKeepPeriod = static_cast<std::uint32_t>(in.howLongStoreExpiredPassword.value);
    fresh.m_value112 = 1;

    ProductPasswordProtection& target = product.m_passwordProtection;
    ThrowIfFailed(target.Assign(fresh));
    // One pair of flags, taken from login, covers the whole record; the flags of the other values
    // are not used.
    FlagWholeMember(product, target, in.login);
}

void ApplyMasterPasswords(const ApplicationSettings::Settings& in, ProductSettings& product) {
    const auto& passwords = in.masterPasswords;
    cVector<ProductMasterPassword> list;
    // An empty list skips the reservation and still replaces the product's list, which removes all
    // stored passwords.
    if (!passwords.value.empty()) ThrowIfFailed(list.reserve(static_cast<std::uint32_t>(passwords.value.size())));
    for (const ApplicationSettings::MasterPasswordData& entry : passwords.value) {
        ProductMasterPassword element;
        element.m_creationTime = ToProductTime(entry.passwordCreationDate.value());
        element.m_expirationTime = ToProductTime(entry.passwordExpirationDate.value());
        element.m_areaMask = MaskOf(entry.allowedAreas);
        AssignText(element.m_passwordHash, entry.passwordHash, element);
        // Throws for a status above 3 while the list is still local, so the product's passwords
        // stay unchanged.
        element.m_status = ConvertEnum(kStatusRules, Status{entry.status});
        PushBack(list, element);
    }
    AssignList(product.m_masterPasswords, list);
    SetFlags(product, product.m_masterPasswords, passwords);
}

}  // namespace pex_settings_compatibility::app_settings
