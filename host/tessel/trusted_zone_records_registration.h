#pragma once
// Makes the trusted zone's product records known to the host stand-in: their types to the
// Tessel root (so records of them can be made by serid) and their descriptors (lock and
// mandatory positions, leaf walks). The profile store's records, on which the trusted-zone
// settings record is based, are registered too.
namespace host {

class TesselRoot;

void RegisterTrustedZoneRecords(TesselRoot& root);

}  // namespace host
