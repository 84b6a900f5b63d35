#pragma once
// Writers of product fields with their mandatory and locked bits: the value is stored, then
// every leaf field inside the field's byte window [offset, offset + width) takes the mandatory
// and the locked bit of the source. A leaf of an embedded record without bitmaps of its own
// shares the bits of the member that embeds it. Bits outside the window are not touched.
#include <cstdint>

#include "product/hips/hips_records.h"

namespace pex_settings_compatibility::hips {

// A field of a record, by the byte offset of the field in it.
template <class Record>
struct FieldWriter {
    Record* record;
    std::uint32_t offset;
};

// The flags a source value carries.
struct PolicyFlags {
    bool mandatory = false;
    bool locked = false;
};

// Sets the two bits of every leaf field of the record in the window. Failures of the leaf walk
// (a descriptor the host does not give) pass through as its exceptions.
void SetPolicyFlagsInWindow(zul::SerializableObject* record, std::uint32_t serid, std::uint32_t offset,
                            std::uint32_t width, PolicyFlags flags);

// The HIPS settings record (0xbf8d5000).
void WriteUInt64Field(FieldWriter<CHipsSettings> field, std::uint64_t value, PolicyFlags flags);
// Only the bits of the four bytes at the offset: the caller stored the value.
void WriteFlagsOnly4(FieldWriter<CHipsSettings> field, PolicyFlags flags);

// The firewall's network settings record (0x05d15000).
void WriteUInt32Field(FieldWriter<cNetWatchSettings> field, std::uint32_t value, PolicyFlags flags);
// Assigns the network list at the offset element by element, growing the target first. When the
// target cannot grow nothing is written, neither the list nor its bits, and zul::bad_alloc is
// thrown (0x80000041).
void WriteVectorField(FieldWriter<cNetWatchSettings> field, const cVector<cNetWatchNetwork>& value, PolicyFlags flags);

}  // namespace pex_settings_compatibility::hips
