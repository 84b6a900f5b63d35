#pragma once
// The host's descriptors of the task kinds that travel with their task header only (integrity
// check, integrity monitor on access, integrity reset status): structures without fields of
// their own, read as their defaults.
#include "host/meta/meta_info_provider.h"

namespace host {

void RegisterHeaderOnlyTaskDescriptors(DescriptorRegistry& registry);

}  // namespace host
