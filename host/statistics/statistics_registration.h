#pragma once
// What the host knows of task statistics: the record types of every task kind's statistics with
// their descriptors, and the descriptors of the layer structures, which the host (not the
// library) describes.
namespace host {

class TesselRoot;
class DescriptorRegistry;

// The statistics record types and their descriptors (called by the root at construction).
void RegisterStatisticsRecords(TesselRoot& root);
// The statistics records' descriptors, for a meta-info provider.
void RegisterStatisticsRecordDescriptors(DescriptorRegistry& registry);
// The layer structures' descriptors (called with the roots that the host describes).
void RegisterStatisticsLayerDescriptors(DescriptorRegistry& registry);

}  // namespace host
