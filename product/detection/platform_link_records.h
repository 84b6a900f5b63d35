#pragma once
// The AntiAPT and NDR connector records, made from their definitions in platform_link_records.def:
// the structs, their layout asserts, field copies and tables,
// tessel::descriptors::kPlatformLinkDescriptors and tessel::registry::kPlatformLinkTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/detection/platform_link_records.def"
#define TS_RECORDS_GROUP PlatformLink
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> PlatformLinkRecordTypes() { return tessel::registry::kPlatformLinkTypes; }

}  // namespace product
