#pragma once
// Walking a serializable structure in memory by its descriptor: non-owning views of a structure,
// of one of its fields and of a position in a container of structures. Descriptors of nested
// structures and elements come from the host's meta-info provider by the serid in the field
// record; containers are reached only through their accessors.
#include <cstdint>

#include "meta/container_accessor.h"
#include "meta/descriptors.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"

namespace meta::helpers {

inline constexpr char kTraversalSource[] = "product\\platform\\include\\platform/helpers/zul_ser_traversal";

// The descriptor of serid from the meta-info provider only; never null. Throws
// zul::GetInterfaceException without a provider, zul::CheckFailedException (lines 28, 30) for a
// null provider or descriptor, zul::CheckResultFailedException (line 29) when the provider does
// not know serid.
const zul::StructDescriptor* LookupStructDescriptor(zul::IServiceLocator* serviceLocator, zul::types::serid_t serid);

// What a walk starts from. The receiving operation releases reference.
struct SerObjectRef {
    void* object = nullptr;
    zul::types::serid_t serid = 0;
    zul::IObject* reference = nullptr;
};

class StructView {
public:
    StructView(zul::interface_ptr_t<zul::IServiceLocator> serviceLocator, void* object,
               const zul::StructDescriptor* descriptor);

    void* Object() const { return m_object; }
    const zul::StructDescriptor* Descriptor() const { return m_descriptor; }
    std::uint32_t FieldCount() const { return m_fieldCount; }
    bool Empty() const { return m_object == nullptr; }
    // The view's locator; reports "m_serviceLocator" once when it has none.
    zul::IServiceLocator* ServiceLocator() const;
    // Field record i of the descriptor (i below FieldCount, or the list end at FieldCount).
    const zul::FieldDescriptor* Field(std::uint32_t i) const;

private:
    zul::interface_ptr_t<zul::IServiceLocator> m_serviceLocator;
    void* m_object;
    const zul::StructDescriptor* m_descriptor;
    std::uint32_t m_fieldCount;
};

// The records before the first record whose type word is 0.
std::uint32_t CountFields(const zul::StructDescriptor* descriptor);

struct FieldView {
    const StructView* m_struct;
    const zul::FieldDescriptor* m_field;

    void* Address() const;
};

// Field kinds as the walk sees them.
bool IsNestedStruct(const zul::FieldDescriptor& field);
// Containers of structures; the any-structure kinds fall here as well.
bool IsStructContainer(const zul::FieldDescriptor& field);
// Containers of numbers, enumerations and strings; byte vectors are leaves.
bool IsPrimitiveContainer(const zul::FieldDescriptor& field);
bool IsAnyStruct(const zul::FieldDescriptor& field);

StructView MakeStructView(zul::IServiceLocator* serviceLocator, SerObjectRef&& ref);
// A nested structure's view; for any other field an empty view with the parent's descriptor.
StructView GetNestedStruct(const FieldView& field);
// GetCount of a container of structures (line 193 on failure); 0 for other fields and for a
// single any-structure, which has no accessor.
std::uint32_t GetStructContainerSize(const FieldView& field);
// GetCount of a container of primitives (line 434 on failure); 0 for other fields.
std::uint32_t GetContainerFieldSize(const FieldView& field);

// A position in a container of structures.
class ElementIterator {
public:
    ElementIterator(const FieldView* field, std::uint32_t index) : m_field(field), m_index(index) {}

    // The element's view (line 254 past the count, 257 when GetElement fails). An element of a
    // container of any-structures is viewed with the descriptor it carries (empty when it holds
    // nothing).
    StructView GetElementStruct() const;
    StructView operator*() const { return GetElementStruct(); }
    // Line 238 past the count.
    ElementIterator& operator++();

    std::uint32_t Index() const { return m_index; }
    friend bool operator==(const ElementIterator& a, const ElementIterator& b) {
        return a.m_field == b.m_field && a.m_index == b.m_index;
    }

private:
    const FieldView* m_field;
    std::uint32_t m_index;
};

// The fields of a view in walk order: every record not flagged as a base entry, up to the end.
class FieldIterator {
public:
    FieldIterator(const StructView& view, std::uint32_t index);

    // Line 657 at a record of type 0.
    FieldView operator*() const;
    // Line 643 at a record of type 0.
    FieldIterator& operator++();
    bool AtEnd() const { return m_index >= m_view->FieldCount(); }

private:
    void SkipBaseEntries();

    const StructView* m_view;
    std::uint32_t m_index;
};

// Whether any container anywhere in the structure, byte vectors excepted, holds more than limit
// elements. Depth first in field order; stops at the first hit.
bool HasLargeContainer(const StructView& view, std::uint32_t limit);

}  // namespace meta::helpers
