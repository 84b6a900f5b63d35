#pragma once
// One available network in each direction between the record of the profile "NetWatch" and the
// compatible Hips::AvailableNetwork rows. Pairing old and new rows and the whole list are the
// firewall kind's work.
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// One row per network record, in order. A type outside the table fails (no rows are returned).
zul::types::vector_t<Hips::AvailableNetwork> ConvertAvailableNetworks(const cVector<cNetWatchNetwork>& networks);

// The network record of a row into out: a copy of the paired record, or a fresh record that
// takes the next network number of settings (which then grows by one); then the row's name,
// type and address. A type outside the table fails before any number is taken.
void WriteAvailableNetwork(cNetWatchSettings& settings, const Hips::AvailableNetwork& row,
                           const cNetWatchNetwork* paired, cNetWatchNetwork& out);

}  // namespace pex_settings_compatibility::hips
