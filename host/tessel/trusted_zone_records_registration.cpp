/*
 * Fills one root from tables kept elsewhere: record types first, then struct descriptors, each
 * list walked in full and in its own order. Only the root passed in is changed.
 */
#include "host/tessel/trusted_zone_records_registration.h"

#include "host/tessel/tessel_root.h"
#include "product/trusted_zone/trusted_zone_records.h"

namespace host {

void RegisterTrustedZoneRecords(TesselRoot& root) {
    for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
    for (const tessel::RecordType& type : product::trusted_zone::TrustedZoneRecordTypes())
        root.RegisterRecordType(type);
    for (const tessel::RecordType& type : product::trusted_zone::EdrExclusionRecordTypes())
        root.RegisterRecordType(type);
    // Passed by address because it is a single object; the arrays below already hold pointers.
    root.RegisterDescriptor(&tessel::descriptors::kDescriptor_cPolicySettingsBase);
    for (const zul::StructDescriptor* d : tessel::descriptors::kEdrExclusionDescriptors) root.RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors) root.RegisterDescriptor(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kTrustedZoneDescriptors) root.RegisterDescriptor(d);
}

}  // namespace host
