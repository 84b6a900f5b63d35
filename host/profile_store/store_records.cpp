#include "host/profile_store/store_records.h"

#include "host/tessel/hips_record_registration.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "product/tasks/agent_task_records.h"
#include "product/tasks/response_task_records.h"
#include "product/tessel/storage_records.h"

namespace host::profile_store {

void RegisterStoreRecords(TesselRoot& root) {
    for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors) root.RegisterDescriptor(d);
    RegisterTrustedZoneRecords(root);
    // The root knows these from the start; registered here too, so the store's own list names
    // every family it holds (HIPS and firewall, response tasks, network isolation).
    for (const tessel::RecordType& type : HipsRecordTypes()) root.RegisterRecordType(type);
    for (const zul::StructDescriptor* d : HipsRecordDescriptors()) root.RegisterDescriptor(d);
    for (const tessel::RecordType& type : product::ResponseTaskRecordTypes()) root.RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kResponseTaskDescriptors) root.RegisterDescriptor(d);
    for (const tessel::RecordType& type : product::AgentTaskRecordTypes()) root.RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kAgentTaskDescriptors) root.RegisterDescriptor(d);
}

}  // namespace host::profile_store
