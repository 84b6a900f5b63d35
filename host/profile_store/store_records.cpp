#include "host/profile_store/store_records.h"

#include "host/tessel/trusted_zone_records_registration.h"
#include "product/tessel/storage_records.h"

namespace host::profile_store {

void RegisterStoreRecords(TesselRoot& root) {
    for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors) root.RegisterDescriptor(d);
    RegisterTrustedZoneRecords(root);
}

}  // namespace host::profile_store
