#pragma once
// The structure serializer's JSON layout, shared by its reader, its writer and the check of JSON
// against a descriptor (struct_serializer_check.h), so that what the check passes is what the
// reader reads: how a field is written by its descriptor, where a nested structure's descriptor
// is found, which integers a field holds and which texts are well-formed UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/meta/json_document.h"
#include "host/meta/meta_info_provider.h"
#include "meta/descriptors.h"

namespace host::serializer_layout {

enum class Kind { End, Base, Nested, AnyStruct, AnyStructVector, StructVector, Blob, PrimitiveVector, Primitive };

inline Kind KindOf(const zul::FieldDescriptor& field) {
    namespace ff = zul::field_flags;
    if (field.IsEnd() || field.type == 0) return Kind::End;
    if (field.flags & ff::Base) return Kind::Base;
    if ((field.flags & ff::KindNested) == ff::KindNested) return Kind::Nested;
    if ((field.flags & ff::KindAnyStruct) == ff::KindAnyStruct)
        return (field.flags & ff::Container) ? Kind::AnyStructVector : Kind::AnyStruct;
    if ((field.flags & ff::KindStructVector) == ff::KindStructVector) return Kind::StructVector;
    if (field.flags & ff::Container) return field.type == zul::field_type::UInt8 ? Kind::Blob : Kind::PrimitiveVector;
    return Kind::Primitive;
}

// An any-structure is null when empty, otherwise {"serid": <number>, "value": <object>}.
inline constexpr char kSeridKey[] = "serid";
inline constexpr char kValueKey[] = "value";

// A nested structure or base entry: the host's registry first, then the slot in the field's extension.
const zul::StructDescriptor* NestedDescriptorOf(const DescriptorRegistry& registry, const zul::FieldDescriptor& field);
// The elements of a container of structures: the host's registry first, then the accessor.
const zul::StructDescriptor* ElementDescriptorOf(const DescriptorRegistry& registry, const zul::FieldDescriptor& field);

// The integers a primitive field (or a vector's element) of this type code, size and
// signedness holds: plain integers of 1, 2, 4 or 8 bytes (enumerations among them) and the
// date-time's 64-bit tick count. None for a type that is no integer (or of a size none has).
struct IntegerRange {
    bool isSigned = false;
    std::int64_t min = 0;    // when signed
    std::int64_t max = 0;    // when signed
    std::uint64_t umax = 0;  // when unsigned
};
std::optional<IntegerRange> IntegerRangeOf(std::uint32_t type, std::uint64_t size, bool isSigned);
// Whether value is a whole number within range (a whole real number counts, as JsonCpp judges).
bool Fits(const IntegerRange& range, const DocumentValue& value);

// UTF-8 into UTF-16 (out emptied first); false for text that is not well-formed UTF-8 (Unicode's
// table of well-formed byte sequences): overlong forms, encoded surrogates, code points above
// U+10FFFF, sequences cut short and stray continuation bytes are refused, never decoded into
// another character (an overlong "/" must not slip past a check of the text it is in).
bool Utf8ToUtf16(std::string_view text, std::u16string& out);

}  // namespace host::serializer_layout
