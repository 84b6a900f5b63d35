#pragma once
// Elements of the newer framework's vectors that are plain structures, not records: they carry
// no header, so the root has no descriptor for them and only the record's field descriptor
// names them (by an id of their own). The store describes them here, field by field as a
// record's descriptor would, and builds and lists their vectors, which only typed code can do.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "meta/descriptors.h"

namespace host::profile_store {

struct PlainElementType {
    std::uint32_t serid;
    const zul::StructDescriptor* descriptor;
    // The vector's element count and one element.
    std::size_t (*count)(const void* vector);
    const void* (*element)(const void* vector, std::size_t index);
    // A fresh vector of count default elements, each handed to fill; it replaces the vector's
    // contents only when every fill returned, so a throwing fill leaves the vector as it was.
    void (*replace)(void* vector, std::size_t count, const std::function<void(void* element, std::size_t index)>& fill);
    // The size of the vector itself, which the field descriptor must give.
    std::size_t vectorSize;
};

// The element type of that id, or null.
const PlainElementType* FindPlainElementType(std::uint32_t serid);

// A plain structure held whole inside a record or another plain structure (a file identity,
// the port ranges and the address of an exclusion rule), by the id its field descriptor
// names, or null.
const zul::StructDescriptor* FindPlainStructure(std::uint32_t id);

}  // namespace host::profile_store
