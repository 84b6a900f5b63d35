#pragma once
// Exclusion groups: an element belongs to a group when its user tag holds the group's id.
// Reading merges a scope's two product group lists into one compatible list; applying writes
// the compatible list into both and prunes each to the groups its own elements use.
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {

using ExclusionGroupList = PolicyValue<zul::vector_t<ExclusionsSettings::ExclusionGroup>>;

// Appends to groups every group of more whose name and id (exactly) groups lacks.
void MergeExclusionGroups(cVector<TrustedZoneExclusionGroup>& groups, const cVector<TrustedZoneExclusionGroup>& more);
// field's groups (duplicates dropped) with field's flags.
ExclusionGroupList GetExclusionGroups(const TrustedZoneSettings& settings,
                                      const cVector<TrustedZoneExclusionGroup>& field);
// groups (duplicates dropped) with the flags of field, a member of settings.
ExclusionGroupList GetExclusionGroups(const TrustedZoneSettings& settings,
                                      const cVector<TrustedZoneExclusionGroup>& field,
                                      const cVector<TrustedZoneExclusionGroup>& groups);
// The product list (out replaced), duplicates dropped.
void MakeProductExclusionGroups(const ExclusionGroupList& list, cVector<TrustedZoneExclusionGroup>& out);
// Keep only the groups whose id equals, ignoring case, the user tag of an element of the list.
void RemoveUnusedScanExclusionGroups(const cVector<TrustedZoneExclusion>& elements,
                                     cVector<TrustedZoneExclusionGroup>& groups);
void RemoveUnusedTrustedApplicationGroups(const cVector<TrustedApplication>& elements,
                                          cVector<TrustedZoneExclusionGroup>& groups);

}  // namespace pex_settings_compatibility::trusted_zone
