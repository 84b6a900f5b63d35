/*
 * Walks a structure in memory by the field records of its descriptor and tells from the flag bits
 * of a record how that field is reached. HasLargeContainer drives the walk: a FieldIterator yields
 * a FieldView for each record, and a nested structure or container element becomes a new
 * StructView that is searched by recursion. Descriptors of children are looked up through the
 * locator that each view passes on, except for any-structures, which carry their own. Field views
 * and iterators hold plain pointers to the view or field they came from, so that object must
 * outlive them.
 */
#include "meta/zul_ser_traversal.h"

#include <utility>

#include "meta/any_ptr.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace meta::helpers {

namespace {

using zul::field_flags::Container;
using zul::field_flags::Extension;
using zul::field_flags::Signed;
using zul::field_flags::Structure;
using zul::field_flags::TypeErased;

constexpr std::uint32_t kContainerOfOthers = 0x4000;  // the second container kind of the format

// One gate for all views rather than one per view: ServiceLocator passes it to its assertion.
ZUL_SHARED_GATE(ViewLocatorGate)

const zul::ContainerAccessor* AccessorOf(const zul::FieldDescriptor& field) {
    // Only container records carry an accessor; anything else must never be asked.
    if (!(field.flags & Container) || (field.flags & Extension)) return nullptr;
    // The extension pointer is untyped, so this cast is right only after the flag test above.
    return static_cast<const zul::ContainerAccessor*>(field.extension);
}

// A container record without an accessor cannot be counted: the same refusal as a null container.
zul::result_t CountOf(const zul::FieldDescriptor& field, const void* address, std::uint32_t& count) {
    const zul::ContainerAccessor* accessor = AccessorOf(field);
    if (accessor == nullptr) return zul::eInvalidArgument;
    return accessor->GetCount(address, &count);
}

}  // namespace

const zul::StructDescriptor* LookupStructDescriptor(zul::IServiceLocator* serviceLocator, zul::types::serid_t serid) {
    zul::interface_ptr_t<zul::IMetaInfoProvider> provider;
    zul::GetInterface(serviceLocator, provider);
    // The number in each check is the place reported with kTraversalSource in the exception. It is
    // a fixed value that callers may see, so keep it when code moves.
    ZUL_CHECK_AT(kTraversalSource, 28, !provider.empty());
    const zul::StructDescriptor* descriptor = nullptr;
    ZUL_CHECK_RESULT_AT(kTraversalSource, 29, provider->FindDescriptor(serid, &descriptor));
    // A provider may report success and still leave the pointer null. Refusing that here lets
    // callers use the result without a test.
    ZUL_CHECK_AT(kTraversalSource, 30, descriptor != nullptr);
    return descriptor;
}

// The list has no stored length and ends at a record of type 0, which must exist because the loop
// has no other bound. Types 5, 9, 0 give 2. A missing descriptor or list gives 0, so a walk over
// it ends at once.
std::uint32_t CountFields(const zul::StructDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->fields == nullptr) return 0;
    std::uint32_t count = 0;
    while (descriptor->fields[count].type != 0) ++count;
    return count;
}

StructView::StructView(zul::interface_ptr_t<zul::IServiceLocator> serviceLocator, void* object,
                       const zul::StructDescriptor* descriptor)
    : m_serviceLocator(std::move(serviceLocator)),
      m_object(object),
      m_descriptor(descriptor),
      m_fieldCount(CountFields(descriptor)) {}

zul::IServiceLocator* StructView::ServiceLocator() const {
    // The presence is kept in a variable because it is used twice: for the assertion and for
    // choosing a null result. The pointer returned is borrowed from the view.
    const bool present = !m_serviceLocator.empty();
    ZUL_ASSERT_SHARED(ViewLocatorGate(), present, "m_serviceLocator");
    return present ? m_serviceLocator.raw() : nullptr;
}

// The index is not checked against the count. Null comes back only when there is no list at all.
const zul::FieldDescriptor* StructView::Field(std::uint32_t i) const {
    return m_descriptor != nullptr && m_descriptor->fields != nullptr ? m_descriptor->fields + i : nullptr;
}

// The offset counts bytes from the start of the object, hence the char pointer: an object at
// 0x1000 and an offset of 0x18 give 0x1018. The view must not be empty.
void* FieldView::Address() const { return static_cast<char*>(m_struct->Object()) + m_field->offset; }

// Both bits must be set, so the masked value is compared with the whole mask; a plain non-zero
// test would also accept a field with just one of them.
bool IsNestedStruct(const zul::FieldDescriptor& field) {
    return (field.flags & (Extension | Structure)) == (Extension | Structure);
}

// The Container bit is not tested here, so a true result does not yet mean that there is an
// accessor to ask.
bool IsStructContainer(const zul::FieldDescriptor& field) {
    return (field.flags & Structure) && !(field.flags & Extension);
}

bool IsPrimitiveContainer(const zul::FieldDescriptor& field) {
    // Signed is dropped first so that signed and unsigned numbers compare alike. The comparison is
    // then exact: any other flag left beside the container kind makes the result false.
    const std::uint32_t kind = field.flags & ~Signed;
    return (kind == Container || kind == kContainerOfOthers) && field.type != zul::field_type::UInt8;
}

// True for a single any-structure and for a container of them; callers tell the two apart by the
// Container bit.
bool IsAnyStruct(const zul::FieldDescriptor& field) {
    return (field.flags & (Structure | TypeErased)) == (Structure | TypeErased) && !(field.flags & Extension);
}

StructView MakeStructView(zul::IServiceLocator* serviceLocator, SerObjectRef&& ref) {
    // The reference carried in the argument belongs to this call.
    auto carried = zul::interface_ptr_t<zul::IObject>::adopt(ref.reference);
    // The argument must not keep naming a reference that carried now releases, which happens on
    // return and also when the lookup throws.
    ref.reference = nullptr;
    const zul::StructDescriptor* descriptor = LookupStructDescriptor(serviceLocator, ref.serid);
    // The view gets only the plain object pointer, not the carried reference, so something else
    // must keep the object alive while the view is used.
    return StructView(zul::interface_ptr_t<zul::IServiceLocator>(serviceLocator), ref.object, descriptor);
}

StructView GetNestedStruct(const FieldView& field) {
    const StructView& parent = *field.m_struct;
    zul::IServiceLocator* locator = parent.ServiceLocator();
    if (!IsNestedStruct(*field.m_field))
        return StructView(zul::interface_ptr_t<zul::IServiceLocator>(locator), nullptr, parent.Descriptor());
    // For a nested structure the type word is the serid of its descriptor. The structure lies
    // inside its parent, so its view points into the parent's memory.
    const zul::StructDescriptor* descriptor = LookupStructDescriptor(locator, field.m_field->type);
    return StructView(zul::interface_ptr_t<zul::IServiceLocator>(locator), field.Address(), descriptor);
}

std::uint32_t GetStructContainerSize(const FieldView& field) {
    // The Container test is needed besides the kind test: a single any-structure passes the first,
    // and CountOf would then fail instead of giving 0.
    if (!IsStructContainer(*field.m_field) || !(field.m_field->flags & Container)) return 0;
    std::uint32_t count = 0;
    ZUL_CHECK_RESULT_AT(kTraversalSource, 193, CountOf(*field.m_field, field.Address(), count));
    return count;
}

std::uint32_t GetContainerFieldSize(const FieldView& field) {
    if (!IsPrimitiveContainer(*field.m_field)) return 0;
    std::uint32_t count = 0;
    ZUL_CHECK_RESULT_AT(kTraversalSource, 434, CountOf(*field.m_field, field.Address(), count));
    return count;
}

StructView ElementIterator::GetElementStruct() const {
    // The size is 0 for a field that is not a container of structures, so this check also refuses
    // such fields before their accessor is asked.
    ZUL_CHECK_AT(kTraversalSource, 254, m_index < GetStructContainerSize(*m_field));
    const zul::FieldDescriptor& record = *m_field->m_field;
    const StructView& parent = *m_field->m_struct;
    zul::IServiceLocator* locator = parent.ServiceLocator();
    void* element = nullptr;
    const zul::ContainerAccessor* accessor = AccessorOf(record);
    ZUL_CHECK_RESULT_AT(
        kTraversalSource, 257,
        accessor != nullptr ? accessor->GetElement(m_field->Address(), m_index, &element) : zul::eInvalidArgument);
    if (IsAnyStruct(record)) {
        // The element carries its own descriptor; the type word (1) names no structure.
        const auto* held = static_cast<const zul::any_struct_t*>(element);
        // An element that holds nothing gives a view with a null object, which HasLargeContainer
        // treats as having no containers.
        return StructView(zul::interface_ptr_t<zul::IServiceLocator>(locator), held->get(), held->descriptor());
    }
    const zul::StructDescriptor* descriptor = LookupStructDescriptor(locator, record.type);
    return StructView(zul::interface_ptr_t<zul::IServiceLocator>(locator), element, descriptor);
}

ElementIterator& ElementIterator::operator++() {
    // Stepping from the last element to the end is allowed, stepping further is not: with 3
    // elements, 2 goes to 3 and the next step throws. The count is asked anew at each step.
    ZUL_CHECK_AT(kTraversalSource, 238, m_index < GetStructContainerSize(*m_field));
    ++m_index;
    return *this;
}

// Base entries are skipped here too, so the first dereference already lands on a field to visit or
// the iterator is at its end.
FieldIterator::FieldIterator(const StructView& view, std::uint32_t index) : m_view(&view), m_index(index) {
    SkipBaseEntries();
}

void FieldIterator::SkipBaseEntries() {
    while (!AtEnd() && (m_view->Field(m_index)->flags & zul::field_flags::Base)) ++m_index;
}

FieldView FieldIterator::operator*() const {
    const zul::FieldDescriptor* field = m_view->Field(m_index);
    // Catches both a view without a field list, where the pointer is null, and the end of the
    // list, where the type is 0.
    ZUL_CHECK_AT(kTraversalSource, 657, field != nullptr && field->type != 0);
    return FieldView{m_view, field};
}

FieldIterator& FieldIterator::operator++() {
    const zul::FieldDescriptor* field = m_view->Field(m_index);
    ZUL_CHECK_AT(kTraversalSource, 643, field != nullptr && field->type != 0);
    // Step first, then skip: with a base entry at index 1, the iterator goes from 0 to 1 and on to
    // 2.
    ++m_index;
    SkipBaseEntries();
    return *this;
}

bool HasLargeContainer(const StructView& view, std::uint32_t limit) {
    // Ends the recursion for views without an object, before any field address is computed from a
    // null pointer.
    if (view.Empty()) return false;
    for (FieldIterator it(view, 0); !it.AtEnd(); ++it) {
        const FieldView field = *it;
        const zul::FieldDescriptor& record = *field.m_field;
        // The order of the branches matters. IsStructContainer is also true for a single
        // any-structure, so that case must be taken out before it.
        if (IsNestedStruct(record)) {
            if (HasLargeContainer(GetNestedStruct(field), limit)) return true;
        } else if (IsAnyStruct(record) && !(record.flags & Container)) {
            // A single any-structure has no accessor: walk what it holds, by its own descriptor.
            const auto* held = static_cast<const zul::any_struct_t*>(field.Address());
            if (held->get() != nullptr && held->descriptor() != nullptr) {
                const StructView inner(zul::interface_ptr_t<zul::IServiceLocator>(view.ServiceLocator()), held->get(),
                                       held->descriptor());
                if (HasLargeContainer(inner, limit)) return true;
            }
        } else if (IsStructContainer(record)) {
            const std::uint32_t count = GetStructContainerSize(field);
            // Exactly limit elements are still accepted: with a limit of 100, 100 pass and 101 are
            // a hit. Testing before the loop means that the elements of an oversized container are
            // never visited.
            if (count > limit) return true;
            for (ElementIterator element(&field, 0); element.Index() < count; ++element) {
                if (HasLargeContainer(element.GetElementStruct(), limit)) return true;
            }
        } else if (IsPrimitiveContainer(record)) {
            if (GetContainerFieldSize(field) > limit) return true;
        }
    }
    return false;
}

}  // namespace meta::helpers
