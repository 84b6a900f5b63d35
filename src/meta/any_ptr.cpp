/*
 * Holds one object whose type is known only through its descriptor. The descriptor's operations
 * create and destroy the object, the allocator frees its memory, and the holder keeps a counted
 * reference to that allocator. create and assign_copy make the new object before giving up the old
 * one, so a failure to make it leaves the holder unchanged. Emptying the holder drops the object
 * alone; descriptor and allocator stay until they are replaced or the holder ends.
 */
#include "meta/any_ptr.h"

#include "zul/exceptions.h"

#include <cstdint>
#include <utility>

#include "meta/object_operations.h"
#include "zul/checks.h"
#include "zul/std_exceptions.h"

namespace zul {

namespace {
const ObjectOperations* OperationsOf(const StructDescriptor* descriptor) {
    return descriptor != nullptr ? descriptor->operations : nullptr;
}
}  // namespace

anyptr_t::anyptr_t(const StructDescriptor* descriptor, IAllocator* allocator) {
    ZUL_ASSERT_TEXT(descriptor != nullptr, "descr != nullptr");
    ZUL_ASSERT_TEXT(allocator != nullptr, "alloc");
    const ObjectOperations* operations = OperationsOf(descriptor);
    // Without a descriptor there is nothing to create the structure with.
    if (operations == nullptr) throw bad_alloc();
    void* object = operations->Create(nullptr, allocator);
    if (object == nullptr) throw bad_alloc();
    m_object = object;
    m_descriptor = descriptor;
    m_allocator = allocator;
    // Taken last, because a constructor that throws runs no destructor and an earlier reference
    // would never be released.
    m_allocator->AddRef();
}

anyptr_t::anyptr_t(const anyptr_t& other) { copy(other); }

anyptr_t::anyptr_t(anyptr_t&& other) noexcept
    : m_object(other.m_object), m_descriptor(other.m_descriptor), m_allocator(other.m_allocator) {
    other.m_object = nullptr;
    other.m_descriptor = nullptr;
    other.m_allocator = nullptr;
}

anyptr_t& anyptr_t::operator=(const anyptr_t& other) {
    if (this != &other) copy(other);
    return *this;
}

anyptr_t& anyptr_t::operator=(anyptr_t&& other) noexcept {
    // The temporary takes the source's fields and, after the exchange, goes with the previous
    // object, descriptor and allocator.
    anyptr_t taken(std::move(other));
    swap(taken);
    return *this;
}

anyptr_t::~anyptr_t() {
    reset();
    release_allocator();
}

void anyptr_t::create(const StructDescriptor* descriptor, IAllocator* allocator) {
    anyptr_t fresh(descriptor, allocator);
    swap(fresh);
}

void anyptr_t::reset() noexcept {
    // With no allocator, which attach accepts, the object is neither destroyed nor freed, only
    // forgotten.
    if (m_object != nullptr && m_allocator != nullptr) {
        if (const ObjectOperations* operations = OperationsOf(m_descriptor)) operations->Destroy(m_object);
        m_allocator->Free(m_object);
    }
    m_object = nullptr;
}

void anyptr_t::copy(const anyptr_t& source, IAllocator* allocator) {
    if (source.m_object == nullptr) {
        reset();
        return;
    }
    // A source attached without an allocator can be copied only if the caller gives one; otherwise
    // assign_copy throws.
    assign_copy(source.m_object, source.m_descriptor, allocator != nullptr ? allocator : source.m_allocator);
}

void anyptr_t::assign_copy(const void* object, const StructDescriptor* descriptor, IAllocator* allocator) {
    if (allocator == nullptr) {
        ZUL_ASSERT_TEXT(false, "false && \"Allocator should be specified for make a copy of anyptr_t or anydescrptr_t value\"");
        throw bad_alloc();
    }
    const ObjectOperations* operations = OperationsOf(descriptor);
    ZUL_VERIFY(operations != nullptr);
    // An object without a descriptor cannot be copied; the pointer stays as it is.
    if (operations == nullptr) throw bad_alloc();
    // Made before reset because object may be the very one held here.
    void* fresh = operations->Create(object, allocator);
    if (fresh == nullptr) throw bad_alloc();
    reset();
    // Added before the old reference goes: if both are the same allocator with a count of 1, it
    // runs 1, 2, 1 and does not touch 0.
    allocator->AddRef();
    release_allocator();
    m_object = fresh;
    m_descriptor = descriptor;
    m_allocator = allocator;
}

void anyptr_t::attach(void* object, const StructDescriptor* descriptor, IAllocator* allocator) noexcept {
    // The object passed in must not be the one already held, which is freed here.
    reset();
    if (allocator != nullptr) allocator->AddRef();
    release_allocator();
    m_object = object;
    m_descriptor = descriptor;
    m_allocator = allocator;
}

// The caller takes over destroying and freeing the object.
void* anyptr_t::release() noexcept {
    void* object = m_object;
    m_object = nullptr;
    return object;
}

void anyptr_t::check_type(types::serid_t wanted) const {
    if (m_object == nullptr || GetSerId() != wanted)
        throw exception(kAnyPtrSourceFile, kAnyPtrTypeMismatchLine, kAnyPtrTypeMismatchMessage,
                        sizeof(kAnyPtrTypeMismatchMessage) - 1, type_id_t{GetSerId()});
}

void anyptr_t::swap(anyptr_t& other) noexcept {
    std::swap(m_object, other.m_object);
    std::swap(m_descriptor, other.m_descriptor);
    std::swap(m_allocator, other.m_allocator);
}

// Leaves an unusable pointer behind, so a caller must store a new allocator at once or, like the
// destructor, be finished with the holder.
void anyptr_t::release_allocator() noexcept {
    if (m_allocator == nullptr) return;
    IAllocator* held = m_allocator;
    // The complement marks the reference as released, so it is never taken for a live one.
    m_allocator = reinterpret_cast<IAllocator*>(~reinterpret_cast<std::uintptr_t>(held));
    held->Release();
}

}  // namespace zul
