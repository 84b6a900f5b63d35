#pragma once
// The object operations of one described type, written once over its generated field list.
#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "meta/object_operations.h"
#include "schema/schema_support.h"
#include "zul/checks.h"

namespace pex_settings_compatibility::schema_detail {

// One gate for the null-object check of every Construct of the schema.
ZUL_SHARED_GATE(ConstructObjectGate)

template <class T>
void CopyValue(const T& source, T& destination);
template <class T>
void MoveValue(T& source, T& destination);

template <class T, class... F>
void CopyFields(const T& source, T& destination, FieldList<F...>) {
    (CopyValue(F::Of(source), F::Of(destination)), ...);
}

template <class T, class... F>
void MoveFields(T& source, T& destination, FieldList<F...>) {
    (MoveValue(F::Of(source), F::Of(destination)), ...);
}

template <class T>
bool AssignsInPlace(const T& source, const T& destination) noexcept;

template <class T, class... F>
bool FieldsAssignInPlace(const T& source, const T& destination, FieldList<F...>) noexcept {
    return (AssignsInPlace(F::Of(source), F::Of(destination)) && ...);
}

// Whether copying source onto destination can reuse the destination's storage all the way
// down, so that nothing is allocated and nothing can fail: the same allocators, room enough in
// every string and vector, no element to be built anew unless it is a plain value, and no
// type-erased object to copy.
template <class T>
bool AssignsInPlace(const T& source, const T& destination) noexcept {
    if constexpr (Described<T>) {
        return FieldsAssignInPlace(source, destination, typename SchemaFields<T>::type{});
    } else if constexpr (IsVector<T>::value) {
        using E = typename T::value_type;
        if (!(source.get_allocator() == destination.get_allocator())) return false;
        if (source.size() > destination.capacity()) return false;
        if constexpr (std::is_trivially_copyable_v<E>) {
            return true;
        } else {
            if (source.size() > destination.size()) return false;
            for (std::size_t i = 0; i < source.size(); ++i)
                if (!AssignsInPlace(source[i], destination[i])) return false;
            return true;
        }
    } else if constexpr (kIsString<T>) {
        return source.get_allocator() == destination.get_allocator() && source.size() <= destination.capacity();
    } else if constexpr (std::is_same_v<T, zul::any_struct_t>) {
        return source.empty() && destination.empty();
    } else {
        static_assert(std::is_trivially_copyable_v<T>, "a member kind without an in-place rule");
        return true;  // numbers, flags, enums, times
    }
}

template <class T>
void CopyInPlace(const T& source, T& destination);

template <class T, class... F>
void CopyFieldsInPlace(const T& source, T& destination, FieldList<F...>) {
    (CopyInPlace(F::Of(source), F::Of(destination)), ...);
}

// The copy that AssignsInPlace allowed, over the destination's own storage: nothing is
// allocated, so nothing fails half-way.
template <class T>
void CopyInPlace(const T& source, T& destination) {
    if constexpr (Described<T>) {
        CopyFieldsInPlace(source, destination, typename SchemaFields<T>::type{});
    } else if constexpr (IsVector<T>::value) {
        if (&source == &destination) return;
        using E = typename T::value_type;
        const std::size_t common = std::min(source.size(), destination.size());
        if constexpr (std::is_trivially_copyable_v<E>) {
            std::copy(source.data(), source.data() + common, destination.data());
        } else {
            for (std::size_t i = 0; i < common; ++i) CopyInPlace(source[i], destination[i]);
        }
        if (source.size() < destination.size())
            destination.resize(source.size());  // shrinking keeps the block
        else if (source.size() > common)
            destination.append(source.data() + common, source.data() + source.size());  // plain values, room checked
    } else if constexpr (std::is_same_v<T, zul::any_struct_t>) {
        // both empty: nothing to copy
    } else {
        destination = source;  // strings with room on the same allocator, plain values
    }
}

// Copy assignment, member by member in declaration order.
template <class T>
void CopyValue(const T& source, T& destination) {
    if constexpr (Described<T>) {
        CopyFields(source, destination, typename SchemaFields<T>::type{});
    } else if constexpr (IsVector<T>::value) {
        if (&source == &destination) return;
        // Either way a failed copy leaves the destination as it was: storage is reused only where
        // nothing needs to be allocated; otherwise copy and swap, after which the destination
        // uses the source's allocator and the temporary returns the former contents.
        if (AssignsInPlace(source, destination)) {
            CopyInPlace(source, destination);
            return;
        }
        T copy(source);
        destination.swap(copy);
    } else if constexpr (std::is_same_v<T, zul::any_struct_t>) {
        if (&source != &destination) destination.copy(source);
    } else {
        destination = source;  // numbers, flags, enums, times, strings
    }
}

// Move assignment, member by member in declaration order.
template <class T>
void MoveValue(T& source, T& destination) {
    if constexpr (Described<T>) {
        MoveFields(source, destination, typename SchemaFields<T>::type{});
    } else if constexpr (IsVector<T>::value) {
        // The destination's elements go, its storage stays; then allocators and storage are
        // exchanged, so the source is left empty with the destination's former block.
        destination.clear();
        destination.swap(source);
    } else {
        destination = std::move(source);  // any-structures, strings; plain values copy
    }
}

template <class T>
class TypedObjectOperations final : public zul::ObjectOperations {
public:
    constexpr TypedObjectOperations() = default;

    void Construct(void* object, const void* source) const override {
        ZUL_ASSERT_SHARED(ConstructObjectGate(), object != nullptr, "obj != nullptr");
        if (object == nullptr) return;  // nothing to build in
        if (source != nullptr)
            ::new (object) T(*static_cast<const T*>(source));
        else
            ::new (object) T();
    }

    void* Create(const void* source, zul::IAllocator* allocator) const override {
        if (allocator == nullptr) return nullptr;  // no allocator, nothing to allocate from
        void* object = allocator->Alloc(sizeof(T));
        if (object == nullptr) return nullptr;
        try {
            Construct(object, source);
        } catch (...) {
            allocator->Free(object);
            throw;
        }
        return object;
    }

    void Destroy(void* object) const override {
        if (object != nullptr) static_cast<T*>(object)->~T();
    }

    void Copy(const void* source, void* destination) const override {
        if (source == nullptr || destination == nullptr) return;
        CopyValue(*static_cast<const T*>(source), *static_cast<T*>(destination));
    }

    bool Move(void* source, void* destination) const override {
        // Moving an instance onto itself keeps it as it is.
        if (source != nullptr && destination != nullptr && source != destination)
            MoveValue(*static_cast<T*>(source), *static_cast<T*>(destination));
        return true;
    }
};

}  // namespace pex_settings_compatibility::schema_detail
