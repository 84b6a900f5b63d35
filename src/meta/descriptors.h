#pragma once
// The framework's structure meta-information records. The host's framework reads these
// records too, so their layout is exact (little-endian, 64-bit pointers).
#include <cstddef>
#include <cstdint>

namespace zul {

namespace types {
using serid_t = std::uint32_t;
}

class ObjectOperations;   // per-structure operations object (schema)
class ContainerAccessor;  // per-element-type container accessor (serialization core)

// Primitive codes of FieldDescriptor::type; any other value is the serid of a described structure.
namespace field_type {
inline constexpr std::uint32_t AnyStruct = 1;
inline constexpr std::uint32_t UInt8 = 15;  // with the container bit: zul::blob_t
inline constexpr std::uint32_t UInt16 = 17;
inline constexpr std::uint32_t Int32 = 18;  // unsigned unless flags::Signed; also every enum
inline constexpr std::uint32_t Int64 = 19;
inline constexpr std::uint32_t String8 = 33;
inline constexpr std::uint32_t Bool = 38;
inline constexpr std::uint32_t DateTime = 39;
inline constexpr std::uint32_t String16 = 64;
// Type words below this are primitive codes.
inline constexpr std::uint32_t FirstStructure = 66;
}  // namespace field_type

namespace field_flags {
inline constexpr std::uint32_t BaseMarker = 0x00000080;
inline constexpr std::uint32_t Signed = 0x00001000;
inline constexpr std::uint32_t Container = 0x00002000;
inline constexpr std::uint32_t Structure = 0x00010000;
inline constexpr std::uint32_t TypeErased = 0x00020000;
inline constexpr std::uint32_t Base = 0x00040000;
inline constexpr std::uint32_t Extension = 0x20000000;
inline constexpr std::uint32_t End = 0xffffffff;

// The field kinds that occur in the schema.
inline constexpr std::uint32_t KindPrimitive = 0;
inline constexpr std::uint32_t KindSigned = Signed;
inline constexpr std::uint32_t KindPrimitiveVector = Container;
inline constexpr std::uint32_t KindStructVector = Structure | Container;
inline constexpr std::uint32_t KindAnyStruct = Structure | TypeErased;
inline constexpr std::uint32_t KindAnyStructVector = Structure | TypeErased | Container;
inline constexpr std::uint32_t KindNested = Extension | Structure;
inline constexpr std::uint32_t KindBase = Extension | Base | BaseMarker;
}  // namespace field_flags

struct StructDescriptor;

// One pointer per described structure: written once at load with its descriptor's address.
using DescriptorSlot = const StructDescriptor*;

// Shared record of a nested type and kind of use.
struct TypeExtension {
    std::uint64_t kind;       // 2
    std::uint32_t flags;      // the field's flags
    std::uint32_t constant2;  // 2
    std::uint64_t size;       // size of the nested structure
    std::uint64_t reserved0;
    const DescriptorSlot* slot;  // the nested structure's slot
    std::uint64_t reserved1;
};

struct FieldDescriptor {
    std::uint32_t type;
    std::uint32_t reserved0;
    const char* name;  // serialized key; null in a base entry
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint64_t size;  // 0 with the extension bit: the extension holds the size
    std::uint64_t reserved1;
    std::uint64_t reserved2;
    // TypeExtension* with the extension bit, ContainerAccessor* with the container bit, else null.
    const void* extension;
    std::uint64_t reserved3;

    constexpr bool IsEnd() const { return flags == field_flags::End; }
    const TypeExtension* typeExtension() const {
        return (flags & field_flags::Extension) ? static_cast<const TypeExtension*>(extension) : nullptr;
    }
    const ContainerAccessor* containerAccessor() const {
        return ((flags & field_flags::Container) && !(flags & field_flags::Extension))
                   ? static_cast<const ContainerAccessor*>(extension)
                   : nullptr;
    }
};

struct StructDescriptor {
    std::uint64_t serid;  // low 32 bits
    const char* name;
    std::uint64_t size;
    const FieldDescriptor* fields;
    const ObjectOperations* operations;

    constexpr types::serid_t Serid() const { return static_cast<types::serid_t>(serid); }
};

static_assert(sizeof(StructDescriptor) == 40);
static_assert(offsetof(StructDescriptor, serid) == 0);
static_assert(offsetof(StructDescriptor, name) == 8);
static_assert(offsetof(StructDescriptor, size) == 16);
static_assert(offsetof(StructDescriptor, fields) == 24);
static_assert(offsetof(StructDescriptor, operations) == 32);

static_assert(sizeof(FieldDescriptor) == 64);
static_assert(offsetof(FieldDescriptor, type) == 0);
static_assert(offsetof(FieldDescriptor, name) == 8);
static_assert(offsetof(FieldDescriptor, flags) == 16);
static_assert(offsetof(FieldDescriptor, offset) == 20);
static_assert(offsetof(FieldDescriptor, size) == 24);
static_assert(offsetof(FieldDescriptor, extension) == 48);

static_assert(sizeof(TypeExtension) == 48);
static_assert(offsetof(TypeExtension, flags) == 8);
static_assert(offsetof(TypeExtension, size) == 16);
static_assert(offsetof(TypeExtension, slot) == 32);

// The record that closes every field list.
inline constexpr FieldDescriptor kEndField{0, 0, nullptr, field_flags::End, 0, 0, 0, 0, nullptr, 0};

}  // namespace zul
