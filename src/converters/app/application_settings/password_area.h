#pragma once
// Password protection and the master passwords of the application settings. Passwords appear
// here only as hashes and salts; they are copied as text and never traced.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

// Every field with the flags of the whole password-protection member of product. The hash and
// salt are read only while the protection is on (exactly 1). Throws when an access-list SID is
// no SID.
void ReadPasswordProtection(const ProductSettings& product, ApplicationSettings::PasswordProtection& out);
// The list with the flags of its member. Throws on a status above 3.
void ReadMasterPasswords(const ProductSettings& product, ApplicationSettings::Settings& out);

// A product time (units of 10 ns from 0001-01-01) as a compatible datetime (100 ns from
// 1601-01-01): 0 stays 0 (no date), all ones stays all ones (no end); a time before 1601 has no
// compatible date and reads as 0.
std::uint64_t ToCompatibleTime(std::uint64_t productTime);
// The inverse for applying: 0 and all ones stay, any other date t becomes (t + distance) * 10.
std::uint64_t ToProductTime(std::uint64_t compatibleTime);

// The areas that applying always protects: stop protection, stop control, exit the policy and
// start the disk-encryption recovery.
inline constexpr std::uint32_t kAlwaysProtectedAreas = 0x838u;

// The right to change the administrator "ZRAdmin" is his alone: an access-list entry, a custom
// protection of another login or a master password that carries it fails with
// zul::CheckFailedException. Run before either of the two writes below.
void CheckAdministratorRight(const ApplicationSettings::Settings& in);
// Rebuilds the password-protection member as a whole, with the flags of login. Access-list
// entries never get the disk-encryption recovery. Throws when an access-list SID is no SID.
void ApplyPasswordProtection(const ApplicationSettings::PasswordProtection& in, ProductSettings& product);
// Replaces the list, with the flags of masterPasswords; a status above 3 throws.
void ApplyMasterPasswords(const ApplicationSettings::Settings& in, ProductSettings& product);

}  // namespace pex_settings_compatibility::app_settings
