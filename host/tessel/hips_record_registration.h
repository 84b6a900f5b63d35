#pragma once
// The HIPS and firewall records (product/hips) as the host knows them: their record types for
// the root object, their descriptors for the root and the meta-info provider.
#include <span>

#include "bridge/tessel/record.h"
#include "meta/descriptors.h"

namespace host {

std::span<const tessel::RecordType> HipsRecordTypes();
// The descriptors of the described HIPS records, with that of the product settings base on
// which the HIPS settings record stands.
std::span<const zul::StructDescriptor* const> HipsRecordDescriptors();

}  // namespace host
