#pragma once
// The part of a compatible structure that belongs to one of its bases, found by serid along the
// structure's base chain at any depth.
#include <cstdint>

#include "meta/any_ptr.h"
#include "meta/descriptors.h"

namespace pex_settings_compatibility::hips {

// The address of the object's part of type serid (the object itself when its descriptor has that
// serid), or null when the structure has no such base or the object is null.
const void* FindBaseBySerId(std::uint32_t serid, const void* object, const zul::StructDescriptor* descriptor);

template <class T>
const T* AnyBaseCast(const zul::anyptr_t& any) {
    return static_cast<const T*>(FindBaseBySerId(T::eIID, any.get(), any.descriptor()));
}

}  // namespace pex_settings_compatibility::hips
