#pragma once
// The EDR exclusion rule lists between cEdrExclusions of the "Product" settings record and the
// compatible EDRExclusionsSettings. Lists are converted element by element, in order, with
// nothing dropped or merged. Enumerated fields map each value of their range to itself; a value
// outside fails the conversion with the enumeration failure that names both enumerations.
// Hash texts that are not hexadecimal end the reading with the runtime error of
// trusted_zone_text.h.
#include "product/trusted_zone/edr_exclusion_records.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {

// Every list with the flags of its member (the process rules' of cProcessRules).
void ReadEdrExclusionRules(const cEdrExclusions& product, ExclusionsSettings::EDRExclusionsSettings& out);
// Replaces every list of product, each built whole before it is stored, and gives each member
// its PolicyValue's flags.
void ApplyEdrExclusionRules(const ExclusionsSettings::EDRExclusionsSettings& in, cEdrExclusions& product);

}  // namespace pex_settings_compatibility::trusted_zone
