#pragma once
// The sandbox's records, made from their definitions in sandbox_records.def: the structs, their
// layout asserts, field copies and tables, tessel::descriptors::kSandboxDescriptors and
// tessel::registry::kSandboxTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/threat/sandbox_records.def"
#define TS_RECORDS_GROUP Sandbox
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> SandboxRecordTypes() { return tessel::registry::kSandboxTypes; }

}  // namespace product
