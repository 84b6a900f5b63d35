#pragma once
// Any-pointers: one structure whose type is known only at run time, held together with its
// descriptor and the allocator that made it. With an allocator the pointer owns the object and
// creates, copies and destroys it through the descriptor's object operations; without one it
// only refers to it.
#include <cstdint>

#include "meta/descriptors.h"
#include "zul/host_interfaces.h"

namespace zul {

// The serid of a described type, as its generated structure declares it.
template <class T>
struct SerObjId_Unqualified {
    static constexpr types::serid_t eIID = T::eIID;
};

// Where typed access reports a structure of another type (a zul::exception with "zul.typeid").
inline constexpr const char kAnyPtrSourceFile[] = "component\\zul\\include\\component\\zul/util/rtl_impl/anyptr_helpers";
inline constexpr std::int32_t kAnyPtrTypeMismatchLine = 102;
inline constexpr const char kAnyPtrTypeMismatchMessage[] = "Containted serializable doesn`t match the requested one";

class anyptr_t {
public:
    anyptr_t() noexcept = default;
    // A new structure of descriptor's type at its defaults, created on allocator (both must be
    // given). Throws zul::bad_alloc when no object comes back.
    anyptr_t(const StructDescriptor* descriptor, IAllocator* allocator);
    // A deep copy made with the source's allocator (see copy()).
    anyptr_t(const anyptr_t& other);
    // Takes object, descriptor and allocator; the source is left empty.
    anyptr_t(anyptr_t&& other) noexcept;
    anyptr_t& operator=(const anyptr_t& other);
    anyptr_t& operator=(anyptr_t&& other) noexcept;
    ~anyptr_t();

    // Replaces the held object with a new default one of descriptor's type.
    void create(const StructDescriptor* descriptor, IAllocator* allocator);
    // Destroys and frees the object when it is owned; the pointer forgets it in every case.
    // Descriptor and allocator stay.
    void reset() noexcept;
    // A deep copy of source's object, made with allocator or else the source's. An empty source
    // only resets this pointer.
    void copy(const anyptr_t& source, IAllocator* allocator = nullptr);
    // Holds a new copy of object (of descriptor's type) made with allocator.
    void assign_copy(const void* object, const StructDescriptor* descriptor, IAllocator* allocator);

    // Holds object with descriptor and, when given, one new reference to allocator, without
    // creating or copying anything; the previous object is reset and its allocator released.
    // Used to lend a caller's structure as an any-pointer record for one call (see release()).
    void attach(void* object, const StructDescriptor* descriptor, IAllocator* allocator) noexcept;
    // Forgets the object without destroying or freeing it; descriptor and allocator stay.
    void* release() noexcept;

    void* get() const noexcept { return m_object; }
    const StructDescriptor* descriptor() const noexcept { return m_descriptor; }
    IAllocator* allocator() const noexcept { return m_allocator; }
    bool empty() const noexcept { return m_object == nullptr; }
    types::serid_t GetSerId() const noexcept { return m_descriptor ? m_descriptor->Serid() : 0; }

    // The held object as T; throws zul::exception when it is of another type or absent.
    template <class T>
    T& as() {
        check_type(SerObjId_Unqualified<T>::eIID);
        return *static_cast<T*>(m_object);
    }
    template <class T>
    const T& as() const {
        check_type(SerObjId_Unqualified<T>::eIID);
        return *static_cast<const T*>(m_object);
    }

private:
    void check_type(types::serid_t wanted) const;
    void swap(anyptr_t& other) noexcept;
    void release_allocator() noexcept;

    void* m_object = nullptr;
    const StructDescriptor* m_descriptor = nullptr;
    IAllocator* m_allocator = nullptr;  // one reference held when not null
};

template <class T>
class anydescrptr_holder_t : public anyptr_t {
public:
    using anyptr_t::anyptr_t;
};

struct anydescrptr_t : anydescrptr_holder_t<void> {
    using anydescrptr_holder_t<void>::anydescrptr_holder_t;
    anydescrptr_t() noexcept = default;
};

// The element and field type of type-erased structures in the schema.
using any_struct_t = anydescrptr_t;

static_assert(sizeof(anyptr_t) == 24);
static_assert(sizeof(any_struct_t) == 24);

}  // namespace zul
