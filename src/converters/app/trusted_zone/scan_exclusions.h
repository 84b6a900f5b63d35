#pragma once
// Scan exclusions between the product's lists of TrustedZoneExclusion and the compatible
// PolicyValue lists, with de-duplication (trusted_zone_keys.h). An element converted
// local-disabled reads and stores enabled false whatever its source says.
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {

using ScanExclusionList = PolicyValue<zul::vector_t<ExclusionsSettings::ScanExclusionSettings>>;

ExclusionsSettings::ScanExclusionSettings ToScanExclusionSettings(const TrustedZoneExclusion& element,
                                                                  bool localDisabled);
// HashScanExclusion and SameScanExclusion of ToScanExclusionSettings(stored, localDisabled),
// read from the stored element without converting it.
std::uint64_t HashStoredScanExclusion(const TrustedZoneExclusion& stored, bool localDisabled);
bool SameStoredScanExclusion(const TrustedZoneExclusion& stored, bool localDisabled,
                             const ExclusionsSettings::ScanExclusionSettings& element);
// unchanged: the stored element that reads as element; its enabled byte is kept.
// Fills a record with its defaults; throws on a failed store or a hash type outside the table.
void ToProductExclusion(const ExclusionsSettings::ScanExclusionSettings& element, bool localDisabled,
                        TrustedZoneExclusion& out, const TrustedZoneExclusion* unchanged = nullptr);

// The list in field (a member of settings) with that field's flags. Duplicates are judged on
// the elements as the product holds them, before local disabling, so elements that differ
// only in their enabled switch both stay.
ScanExclusionList GetScanExclusions(const TrustedZoneSettings& settings, const cVector<TrustedZoneExclusion>& field,
                                    bool localDisabled);
// The product list of the compatible list (out is replaced); its flags stay with list.
// stored: the list being replaced; an element that reads as one of them keeps its enabled byte.
void MakeProductScanExclusions(const ScanExclusionList& list, bool localDisabled, cVector<TrustedZoneExclusion>& out,
                               const cVector<TrustedZoneExclusion>* stored = nullptr);

}  // namespace pex_settings_compatibility::trusted_zone
