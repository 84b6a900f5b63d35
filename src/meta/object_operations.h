#pragma once
// The operations object that every structure descriptor points to. The host's framework calls
// it too, so it is an object whose only member is the pointer to its table of five operations,
// in this slot order.
#include <cstdint>

#include "meta/descriptors.h"
#include "zul/host_interfaces.h"

namespace zul {

class ObjectOperations {
public:
    // Builds an instance in uninitialised storage of the descriptor's size: a copy of source,
    // or every member at its schema default when source is null.
    virtual void Construct(void* object, const void* source) const = 0;
    // Allocates the descriptor's size from allocator and constructs there; null when the
    // allocator gives nothing.
    virtual void* Create(const void* source, IAllocator* allocator) const = 0;
    // Ends the instance's lifetime; its own storage is not freed.
    virtual void Destroy(void* object) const = 0;
    // Copy-assigns source onto destination, both constructed.
    virtual void Copy(const void* source, void* destination) const = 0;
    // Move-assigns source onto destination; always true.
    virtual bool Move(void* source, void* destination) const = 0;

protected:
    constexpr ObjectOperations() = default;
    ~ObjectOperations() = default;
};

// The table pointer is the object's only member.
static_assert(sizeof(ObjectOperations) == sizeof(void*));

}  // namespace zul
