#pragma once
// The integrity monitor's records that live in cVector lists of its settings: a path record
// (0x4094E312) and a rule entry (0x40356899). One definition gives the struct, its table and its
// descriptor.
#include "bridge/tessel/record_definition.h"
#include "product/tessel/tessel_descriptors.h"

#define TS_FIELDS_cIntegrityMonitorPath(F, P, B) F(m_path, cStringObj, 16, 0)

#define TS_FIELDS_cIntegrityMonitorEntry(F, P, B) \
    F(m_name, cStringObj, 16, 0)                   \
    F(m_mask, cStringObj, 32, 0)                   \
    F(m_flags, std::uint32_t, 48, 0, 0)            \
    F(m_mode, std::uint32_t, 52, 0, 0)

TS_DEFINE_PLAIN_RECORD(cIntegrityMonitorPath, 0x4094e312u)
TS_DEFINE_PLAIN_RECORD(cIntegrityMonitorEntry, 0x40356899u)

#define TS_RECORD cIntegrityMonitorPath
static_assert(sizeof(cIntegrityMonitorPath) == 32);
TS_ASSERT_LAYOUT(cIntegrityMonitorPath)
#undef TS_RECORD
#define TS_RECORD cIntegrityMonitorEntry
static_assert(sizeof(cIntegrityMonitorEntry) == 56);
TS_ASSERT_LAYOUT(cIntegrityMonitorEntry)
#undef TS_RECORD

namespace product::tessel_descriptors {
#define TS_RECORD cIntegrityMonitorPath
TS_DESCRIBE_RECORD(cIntegrityMonitorPath, "cIntegrityMonitorPath")
#undef TS_RECORD
#define TS_RECORD cIntegrityMonitorEntry
TS_DESCRIBE_RECORD(cIntegrityMonitorEntry, "cIntegrityMonitorEntry")
#undef TS_RECORD
}  // namespace product::tessel_descriptors
