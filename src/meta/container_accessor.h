#pragma once
// Container accessors: how a walker that knows a structure only by its descriptor reaches the
// elements of a vector field. Each vector element type has one static accessor; container field
// records point at it. The host's serializer calls these too, so the operations are a table of
// exactly five slots, and no exception ever leaves them.
#include <cstdint>
#include <type_traits>

#include "meta/descriptors.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/result.h"
// The string header first: the vector header opens zul::types::detail, which would hide
// zul::detail from the string header's unqualified uses.
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {
template <class T>
struct SchemaTraits;
}  // namespace pex_settings_compatibility

namespace zul {

class ContainerAccessor {
public:
    // Grows with default elements or shrinks to count; keeps the contents when growing fails.
    virtual result_t Resize(void* container, std::uint32_t count) const = 0;
    virtual result_t GetCount(const void* container, std::uint32_t* count) const = 0;
    // The address of element index inside the vector (for any-structures: the any-pointer record).
    virtual result_t GetElement(void* container, std::uint32_t index, void** element) const = 0;
    // The element type's registered descriptor; null with eNotFound for types that are not
    // described structures or before registration.
    virtual result_t GetElementDescriptor(const StructDescriptor** descriptor) const = 0;
    virtual result_t GetElementSize(std::uint32_t* size) const = 0;

protected:
    constexpr ContainerAccessor() = default;
    ~ContainerAccessor() = default;
};

namespace meta {

namespace detail {

// One gate per assertion text, shared by every accessor.
ZUL_SHARED_GATE(ResizeNullContainerGate)
ZUL_SHARED_GATE(CountNullContainerGate)
ZUL_SHARED_GATE(CountNullOutputGate)
ZUL_SHARED_GATE(ElementNullContainerGate)
ZUL_SHARED_GATE(ElementNullOutputGate)
ZUL_SHARED_GATE(ElementIndexGate)
ZUL_SHARED_GATE(DescriptorNullOutputGate)
ZUL_SHARED_GATE(SizeNullOutputGate)

inline constexpr char kResizeNullContainer[] = "!\"ZUL serialization: Attempt to resize a nullptr container.\"";
inline constexpr char kCountNullContainer[] =
    "!\"ZUL serialization: Attempt to get the number of elements of a nullptr container.\"";
inline constexpr char kCountNullOutput[] =
    "!\"ZUL serialization: Number of elements in a container cannot be stored to nullptr output argument.\"";
inline constexpr char kElementNullContainer[] =
    "!\"ZUL serialization: Attempt to access an element of a nullptr vector_t.\"";
inline constexpr char kElementNullOutput[] =
    "!\"ZUL serialization: Pointer to the element of a vector_t cannot be stored to nullptr output argument.\"";
inline constexpr char kElementIndex[] =
    "!\"ZUL serialization: Element index is out of range while trying to access an element of a vector_t.\"";
inline constexpr char kDescriptorNullOutput[] =
    "!\"ZUL serialization: Pointer to the serialization descriptor of an element of a container cannot be "
    "stored to nullptr output argument.\"";
inline constexpr char kSizeNullOutput[] =
    "!\"ZUL serialization: Size of an element of a container cannot be stored to nullptr output argument.\"";

// Reports a failed argument check once per text; true when the argument is bad.
inline bool Refuse(::zul::detail::ReportGate& (*gate)(), bool bad, const char* text) {
    ZUL_ASSERT_SHARED(gate(), !bad, text);
    return bad;
}

// The slot that nothing writes, one per element type that is not a described structure.
template <class E>
inline constinit DescriptorSlot kUnwrittenSlot = nullptr;

}  // namespace detail

// Where the accessor of element type E finds E's descriptor: the schema's registration slot of a
// described structure (one that declares its serid), otherwise a slot that stays null. Tests may
// specialise it for structures of their own.
template <class E>
struct ElementSlot {
    static const DescriptorSlot& Get() noexcept {
        if constexpr (requires { E::eIID; })
            return ::pex_settings_compatibility::SchemaTraits<E>::slot;
        else
            return detail::kUnwrittenSlot<E>;
    }
};

template <class E>
class VectorAccessor final : public ContainerAccessor {
public:
    using vector_type = types::vector_t<E>;

    constexpr VectorAccessor() = default;

    result_t Resize(void* container, std::uint32_t count) const override {
        if (detail::Refuse(detail::ResizeNullContainerGate, container == nullptr, detail::kResizeNullContainer))
            return eInvalidArgument;
        try {
            static_cast<vector_type*>(container)->resize(count);
            return sOk;
        } catch (...) {
            // No tracer and no prefix: only the code of what was thrown.
            return TraceCurrentException();
        }
    }

    result_t GetCount(const void* container, std::uint32_t* count) const override {
        if (detail::Refuse(detail::CountNullContainerGate, container == nullptr, detail::kCountNullContainer))
            return eInvalidArgument;
        if (detail::Refuse(detail::CountNullOutputGate, count == nullptr, detail::kCountNullOutput))
            return eInvalidArgument;
        *count = static_cast<std::uint32_t>(static_cast<const vector_type*>(container)->size());
        return sOk;
    }

    result_t GetElement(void* container, std::uint32_t index, void** element) const override {
        if (detail::Refuse(detail::ElementNullContainerGate, container == nullptr, detail::kElementNullContainer))
            return eInvalidArgument;
        if (detail::Refuse(detail::ElementNullOutputGate, element == nullptr, detail::kElementNullOutput))
            return eInvalidArgument;
        auto* vector = static_cast<vector_type*>(container);
        const auto count = static_cast<std::uint32_t>(vector->size());
        if (detail::Refuse(detail::ElementIndexGate, !(index < count), detail::kElementIndex)) return eInvalidArgument;
        *element = static_cast<void*>(vector->data() + index);
        return sOk;
    }

    result_t GetElementDescriptor(const StructDescriptor** descriptor) const override {
        if (detail::Refuse(detail::DescriptorNullOutputGate, descriptor == nullptr, detail::kDescriptorNullOutput))
            return eInvalidArgument;
        const DescriptorSlot value = ElementSlot<E>::Get();
        *descriptor = value;
        return value != nullptr ? sOk : eNotFound;
    }

    result_t GetElementSize(std::uint32_t* size) const override {
        if (detail::Refuse(detail::SizeNullOutputGate, size == nullptr, detail::kSizeNullOutput))
            return eInvalidArgument;
        *size = static_cast<std::uint32_t>(sizeof(E));
        return sOk;
    }
};

// The accessor of vector element type E; container field records hold its address. It is
// writable static data that is never destroyed.
template <class E>
inline constinit VectorAccessor<E> kContainerAccessor{};

}  // namespace meta
}  // namespace zul
