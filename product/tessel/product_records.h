#pragma once
// Every product record type of the older framework with its descriptor, for the host's root
// object to register.
#include <cstddef>

#include "product/tessel/integrity_monitor_records.h"

namespace product::tessel_records {

inline constexpr ::tessel::RecordType kRecordTypes[] = {
    ::tessel::RecordOps<cIntegrityMonitorPath>::Type(),
    ::tessel::RecordOps<cIntegrityMonitorEntry>::Type(),
};

inline constexpr const zul::StructDescriptor* kDescriptors[] = {
    &tessel_descriptors::kDescriptor_cIntegrityMonitorPath,
    &tessel_descriptors::kDescriptor_cIntegrityMonitorEntry,
};

}  // namespace product::tessel_records
