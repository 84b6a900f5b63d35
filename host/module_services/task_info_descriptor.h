#pragma once
// The host's descriptor of the facade's task record (TaskInfo, 0x26a8617b): the facade only dumps
// it into its traces.
#include "host/meta/meta_info_provider.h"
#include "meta/descriptors.h"

namespace host::module_services {

const zul::StructDescriptor* TaskInfoDescriptor();
void RegisterTaskInfoDescriptor(DescriptorRegistry& registry);

}  // namespace host::module_services
