/*
 * Walks the tables of statistics record types and descriptors and hands each element to the root
 * or registry given. The root gets the types before the descriptors; the layer structures come as
 * a list read by its count and go to a registry alone.
 */
#include "host/statistics/statistics_registration.h"

#include "host/meta/meta_info_provider.h"
#include "host/tessel/tessel_root.h"
#include "product/statistics/statistics_layer.h"
#include "product/statistics/statistics_records.h"

namespace host {

void RegisterStatisticsRecords(TesselRoot& root) {
    for (const tessel::RecordType& type : tessel::registry::kStatisticsTypes) root.RegisterRecordType(type);
    for (const zul::StructDescriptor* d : tessel::descriptors::kStatisticsDescriptors) root.RegisterDescriptor(d);
}

void RegisterStatisticsRecordDescriptors(DescriptorRegistry& registry) {
    for (const zul::StructDescriptor* d : tessel::descriptors::kStatisticsDescriptors) registry.Register(d);
}

void RegisterStatisticsLayerDescriptors(DescriptorRegistry& registry) {
    const statistics_layer::DescriptorList list = statistics_layer::LayerDescriptors();
    for (std::size_t i = 0; i < list.count; ++i) registry.Register(list.items[i]);
}

}  // namespace host
