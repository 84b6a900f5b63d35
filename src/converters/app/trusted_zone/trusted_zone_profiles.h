#pragma once
// The trusted-zone converter's steps, one per product profile: the profile "TrustedZoneTask"
// (threats, scan exclusions, trusted applications, groups, the allow-local switches), the
// profile "ApplicationManager" (certificate storage) and the EDR exclusion rules of the profile
// "Product". Each looks its profile up through the storage it is given and checks the settings
// record's type; a missing profile or a record of another type fails the check
// (zul::CheckFailedException, reported once per place).
#include "schema/gen/schema/trusted_zone.h"
#include "host_contract/settings_storage.h"

namespace pex_settings_compatibility::trusted_zone {

// Reading works on a copy of the record: the group merge never reaches the profile.
void ReadTrustedZoneTask(const ISettingsStorage& storage, ExclusionsSettings::Settings& settings);
void ApplyTrustedZoneTask(const ExclusionsSettings::Settings& settings, ISettingsStorage& storage);

void ReadCertificateStorage(const ISettingsStorage& storage, ExclusionsSettings::CertificateStorageSettings& out);
void ApplyCertificateStorage(const ExclusionsSettings::CertificateStorageSettings& in, ISettingsStorage& storage);

// The EDR exclusion rule lists of the "Product" settings record.
void ReadEdrExclusions(const ISettingsStorage& storage, ExclusionsSettings::EDRExclusionsSettings& out);
void ApplyEdrExclusions(const ExclusionsSettings::EDRExclusionsSettings& in, ISettingsStorage& storage);

}  // namespace pex_settings_compatibility::trusted_zone
