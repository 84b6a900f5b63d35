#pragma once
// The data table that the generator writes beside the schema: what it computed for every
// described structure and instance (serid, name, size, field records, non-zero defaults), so
// the tests can hold the compiled descriptors and objects against it.
#include <cstddef>
#include <cstdint>

#include "meta/descriptors.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::schema_table {

// One record of a field list as the generator laid it out.
struct FieldRow {
    const char* key;  // null for a base entry
    std::uint32_t type;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint64_t size;
};

// One step of the way from an object to a member: add offset, then, with index >= 0, go to
// element index (of elementSize bytes) of the vector found there.
struct Step {
    std::uint32_t offset;
    std::int32_t index;
    std::uint32_t elementSize;
};

enum class ProbeKind : std::uint8_t { End, Bool, U8, U16, U32, U64, I32, I64, Str8, Str16, Count };

// A non-zero default: the value that Construct without a source leaves at the end of steps.
struct Probe {
    Step steps[6];
    std::uint32_t depth;
    ProbeKind kind;
    std::uint64_t bits;      // numbers (sign-extended), flags, element counts
    std::uint32_t elementSize;  // Count: the size of one element
    const char* text8;       // Str8
    const char16_t* text16;  // Str16
};

struct Entry {
    std::uint32_t serid;
    const char* name;
    std::uint64_t size;
    bool hostRoot;  // descriptor registered by the host, never in the library's slot
    bool instance;  // a PolicyValue instance
    const zul::StructDescriptor* descriptor;
    const zul::DescriptorSlot* slot;
    const FieldRow* rows;
    std::size_t rowCount;
    const Probe* probes;
    std::size_t probeCount;
    // Gives every member a value that differs from its default, allocating through allocator.
    void (*fill)(void* object, zul::IAllocator* allocator, std::uint32_t seed);
    // Whether two constructed instances hold equal values.
    bool (*same)(const void* a, const void* b);
};

struct Group {
    const Entry* entries;
    std::size_t count;
    void (*registerAll)();
};

}  // namespace pex_settings_compatibility::schema_table

namespace pex_settings_compatibility {
// The table of the library's schema.
const schema_table::Group& SchemaTable();
}  // namespace pex_settings_compatibility
