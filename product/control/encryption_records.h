#pragma once
// The encryption records, made from their definitions in encryption_records.def: the structs,
// their layout asserts, field copies and tables, tessel::descriptors::kEncryptionDescriptors and
// tessel::registry::kEncryptionTypes.
#include <cstdint>
#include <cstring>
#include <span>

#include "bridge/tessel/records.h"
#include "product/tessel/storage_records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/control/encryption_records.def"
#define TS_RECORDS_GROUP Encryption
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> EncryptionRecordTypes() { return tessel::registry::kEncryptionTypes; }

// The disk protection task's time from its eight bytes, and back.
inline std::uint64_t DisableUntilTimeOf(const cBitlockerProtectionTask& task) {
    std::uint64_t value = 0;
    std::memcpy(&value, task.m_abyDisableUntilTime.data(), sizeof value);
    return value;
}
inline void SetDisableUntilTime(cBitlockerProtectionTask& task, std::uint64_t value) {
    std::memcpy(task.m_abyDisableUntilTime.data(), &value, sizeof value);
}

}  // namespace product
