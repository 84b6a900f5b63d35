/*
 * Walks two settings structures in step by their descriptors and stops at the first difference.
 * AreSettingsEqual sets up the tracer, the path and the two root views; CompareStructs then takes
 * the base parts before the members, and CompareMember picks the routine for a member's kind,
 * which leads back to CompareStructs or down to CompareFieldValues. The context is the state that
 * the steps share: whoever pushes a path element pops it again, because the skip rules and the
 * traces read the path. Failed checks travel as exceptions until AreSettingsEqual turns them into
 * false.
 */
#include "manager/settings_comparison.h"

#include <charconv>
#include <string_view>

#include "manager/settings_comparison_skip_sets.h"
#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/result.h"
#include "zul/trace.h"

namespace meta::helpers {

namespace {

namespace ff = zul::field_flags;

// Places of the failed checks of the structure walk.
constexpr std::int32_t kRootDescriptorLine = 512;
constexpr std::int32_t kStructObjectLine = 530;
constexpr std::int32_t kStructNameLine = 531;
constexpr std::int32_t kBaseCountLine = 545;
constexpr std::int32_t kBaseTypeLine = 548;
constexpr std::int32_t kBaseExtensionLine = 549;
constexpr std::int32_t kBaseDescriptorLine = 550;
constexpr std::int32_t kMemberCountLine = 566;
constexpr std::int32_t kMemberNameLine = 569;
constexpr std::int32_t kValueKindLine = 612;
constexpr std::int32_t kValueCountLine = 620;
constexpr std::int32_t kValueIndexLine = 627;
constexpr std::int32_t kValueElementLine = 629;

constexpr std::uint32_t kDetailLevel = zul::trace_level::kDetail;
// At least one of these bits must be set before a field's extension is read as a value accessor;
// ValueElement takes both off again for a single element.
constexpr std::uint32_t kContainerBits = ff::Container | value_flags::FixedContainer;

// Borrows the characters of s, so the view must not outlive the string.
std::string_view View(const zul::string8_t& s) { return {s.data(), s.size()}; }

zul::interface_ptr_t<zul::IServiceLocator> Counted(zul::IServiceLocator* locator) {
    return zul::interface_ptr_t<zul::IServiceLocator>(locator);
}

// What a member is, as the walk pairs them.
enum class MemberKind {
    Nested,           // a structure in place
    Held,             // one structure of any type, held by an any-pointer
    StructContainer,  // elements reached through the accessor
    ValueContainer,
    Value,
    Other,  // e.g. an extension without the structure bit: never equal to anything
};

// The first match wins, so the order counts. The Value test looks only at the Structure and
// Extension bits and has to follow the container tests, or it would claim containers of plain
// values as well.
MemberKind KindOf(const zul::FieldDescriptor& field) {
    if (IsNestedStruct(field)) return MemberKind::Nested;
    // A single any-pointer has no accessor to count; what it holds is compared as a structure.
    if (IsAnyStruct(field) && !(field.flags & ff::Container)) return MemberKind::Held;
    // Containers of any-pointers arrive here too, since the Container bit kept them out of Held;
    // CompareStructElements asks IsAnyStruct again to tell them apart.
    if (IsStructContainer(field)) return MemberKind::StructContainer;
    if (IsPrimitiveContainer(field)) return MemberKind::ValueContainer;
    if (!(field.flags & (ff::Structure | ff::Extension))) return MemberKind::Value;
    return MemberKind::Other;
}

// ---- path and traces ----

void PushIndex(FieldPath& path, std::uint32_t index) {
    // The longest 32-bit index, 4294967295, has ten digits, so the conversion cannot run out of
    // room and its error code is not looked at. No terminator is written; the end pointer bounds
    // the text.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    path.emplace_back(digits, end);
}

void TraceSkipped(zul::ITracer* tracer, const FieldPath& path) {
    zul::TraceRecord record;
    // The path is joined into text only when a record is really opened, which spares that work for
    // each leaf when it is not.
    if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, kDetailLevel)) {
        zul::trace_stream_t stream(open);
        stream << " skip field: " << FieldPathToString(path).c_str();
    }
}

void TraceCompared(zul::ITracer* tracer, const FieldPath& path, bool equal) {
    zul::TraceRecord record;
    if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, kDetailLevel)) {
        zul::trace_stream_t stream(open);
        stream << " field '" << FieldPathToString(path).c_str() << "' equal=" << std::uint32_t{equal ? 1u : 0u};
    }
}

// Without a tracer nothing is traced, and nothing is reported either.
zul::ITracer* TracerOf(const ComparisonContext& context) {
    return context.tracer.empty() ? nullptr : context.tracer.get();
}

// Element 0 is the root's descriptor name, so element 1 is the root's member. The path {root,
// "enabled", "x"} is skipped, while {root, "scan", "enabled"} is not, because there the name
// stands at index 2. For an element of a value container the last path element is its index, not
// the member's name.
bool IsSkipped(const FieldPath& path) {
    if (!path.empty() && ignoredLeafFields.Contains(View(path.back()))) return true;
    return path.size() >= 2 && ignoredTopLevelFields.Contains(View(path[1]));
}

// ---- base parts ----

std::uint32_t NextBaseEntry(const StructView& view, std::uint32_t from) {
    while (from < view.FieldCount() && !(view.Field(from)->flags & ff::Base)) ++from;
    // A result equal to FieldCount() means that no base entry is left; the loop in
    // CompareBaseParts ends on that.
    return from;
}

// Views the base part in place, at the owner's address plus the entry's offset, so the view lasts
// no longer than the owner's object. The checks run from the outside in: each one makes the next
// dereference possible, down to the two levels of the slot.
StructView BasePart(const StructView& owner, const zul::FieldDescriptor& entry) {
    ZUL_CHECK_AT(kTraversalSource, kBaseTypeLine, entry.type != 0);
    const zul::TypeExtension* extension = entry.typeExtension();
    ZUL_CHECK_AT(kTraversalSource, kBaseExtensionLine, extension != nullptr);
    ZUL_CHECK_AT(kTraversalSource, kBaseDescriptorLine, extension->slot != nullptr && *extension->slot != nullptr);
    return StructView(Counted(owner.ServiceLocator()), static_cast<char*>(owner.Object()) + entry.offset,
                      *extension->slot);
}

// Pairs the first base entry of a with the first of b, the second with the second, and so on,
// wherever they stand in the field lists. Base parts push no path element, so their members appear
// in the path directly below the owner.
bool CompareBaseParts(ComparisonContext& context, const StructView& a, const StructView& b) {
    std::uint32_t ia = NextBaseEntry(a, 0);
    std::uint32_t ib = NextBaseEntry(b, 0);
    // The loop goes on while either side has an entry, so that a surplus reaches the check. With
    // two base parts in a and one in b, the second round throws; with "and" here the extra part
    // would pass unnoticed.
    while (ia < a.FieldCount() || ib < b.FieldCount()) {
        ZUL_CHECK_AT(kTraversalSource, kBaseCountLine, ia < a.FieldCount() && ib < b.FieldCount());
        if (!CompareStructs(context, BasePart(a, *a.Field(ia)), BasePart(b, *b.Field(ib)))) return false;
        ia = NextBaseEntry(a, ia + 1);
        ib = NextBaseEntry(b, ib + 1);
    }
    return true;
}

// ---- members ----

// Two structures of any type: both empty is equal, one empty is not; otherwise their contents.
bool CompareHeld(ComparisonContext& context, const StructView& a, const StructView& b) {
    if (a.Empty() || b.Empty()) return a.Empty() && b.Empty();
    return CompareStructs(context, a, b);
}

// The any-pointer may hold nothing, and CompareStructs throws on an empty view, so the result goes
// to CompareHeld, which settles the empty cases first.
StructView HeldView(const FieldView& member) {
    const auto* held = static_cast<const zul::any_struct_t*>(member.Address());
    return StructView(Counted(member.m_struct->ServiceLocator()), held->get(), held->descriptor());
}

// Elements are paired by position: the same elements in another order are unequal. Different sizes
// end the comparison before an element is read.
bool CompareStructElements(ComparisonContext& context, const FieldView& a, const FieldView& b) {
    const std::uint32_t count = GetStructContainerSize(a);
    if (count != GetStructContainerSize(b)) return false;
    // An element of an any-pointer container may be empty, so it has to go through CompareHeld;
    // other elements are compared directly.
    const bool held = IsAnyStruct(*a.m_field);
    ElementIterator ea(&a, 0);
    ElementIterator eb(&b, 0);
    for (std::uint32_t i = 0; i < count; ++i, ++ea, ++eb) {
        PushIndex(context.fieldPath, i);
        const StructView va = *ea;
        const StructView vb = *eb;
        const bool equal = held ? CompareHeld(context, va, vb) : CompareStructs(context, va, vb);
        // Popped before the result is looked at, so that the early return also leaves the path as
        // it was found.
        context.fieldPath.pop_back();
        if (!equal) return false;
    }
    return true;
}

// The extension pointer does not tell what it points to, so the flags decide whether it may be
// read as an accessor. The null answer for other fields becomes eInvalidArgument in ValueCount and
// ValueElement.
const zul::ContainerAccessor* ValueAccessorOf(const zul::FieldDescriptor& field) {
    if (!(field.flags & kContainerBits) || (field.flags & ff::Extension)) return nullptr;
    return static_cast<const zul::ContainerAccessor*>(field.extension);
}

std::uint32_t ValueCount(const FieldView& member) {
    const zul::ContainerAccessor* accessor = ValueAccessorOf(*member.m_field);
    std::uint32_t count = 0;
    ZUL_CHECK_RESULT_AT(kTraversalSource, kValueCountLine,
                        accessor != nullptr ? accessor->GetCount(member.Address(), &count) : zul::eInvalidArgument);
    return count;
}

ValueRef ValueElement(const FieldView& member, std::uint32_t index, std::uint32_t count) {
    ZUL_CHECK_AT(kTraversalSource, kValueIndexLine, index < count);
    const zul::ContainerAccessor* accessor = ValueAccessorOf(*member.m_field);
    void* element = nullptr;
    ZUL_CHECK_RESULT_AT(
        kTraversalSource, kValueElementLine,
        accessor != nullptr ? accessor->GetElement(member.Address(), index, &element) : zul::eInvalidArgument);
    // The descriptor is still the container's, but the flags lose the container bits, so that the
    // reference stands for one element and not for the whole container.
    return ValueRef{member.m_field, element, member.m_field->flags & ~kContainerBits};
}

// Each element is a leaf of its own, with its own skip test and trace line: the second element of
// "list" is traced as "list.1." below its parents.
bool CompareValueElements(ComparisonContext& context, const FieldView& a, const FieldView& b) {
    const std::uint32_t count = ValueCount(a);
    const std::uint32_t otherCount = ValueCount(b);
    if (count != otherCount) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        PushIndex(context.fieldPath, i);
        const bool equal = CompareFieldValues(context, ValueElement(a, i, count), ValueElement(b, i, otherCount));
        context.fieldPath.pop_back();
        if (!equal) return false;
    }
    return true;
}

// Accepts plain values only and throws with the flags in the message otherwise. The flags are
// passed on whole, unlike in ValueElement, since no container bit has to come off.
ValueRef MemberValue(const FieldView& member) {
    const std::uint32_t flags = member.m_field->flags;
    ZUL_CHECK_RESULT_AT(kTraversalSource, kValueKindLine,
                        KindOf(*member.m_field) == MemberKind::Value ? zul::sOk : zul::eInvalidType)
        << "field type not value, flags = " << flags;
    return ValueRef{member.m_field, member.Address(), flags};
}

// The kinds are matched first because the branch is chosen from a's kind and then applied to both
// sides.
bool CompareMember(ComparisonContext& context, const FieldView& a, const FieldView& b) {
    const MemberKind kind = KindOf(*a.m_field);
    if (kind != KindOf(*b.m_field)) return false;
    switch (kind) {
        case MemberKind::Nested:
            return CompareStructs(context, GetNestedStruct(a), GetNestedStruct(b));
        case MemberKind::Held:
            return CompareHeld(context, HeldView(a), HeldView(b));
        case MemberKind::StructContainer:
            return CompareStructElements(context, a, b);
        case MemberKind::ValueContainer:
            return CompareValueElements(context, a, b);
        case MemberKind::Value:
            return CompareFieldValues(context, MemberValue(a), MemberValue(b));
        case MemberKind::Other:
            return false;
    }
    return false;
}

// Walks both member lists in order. As CompareStructs has already matched the types, lists of
// unequal length mean a malformed descriptor, which throws instead of answering false.
bool CompareMembers(ComparisonContext& context, const StructView& a, const StructView& b) {
    FieldIterator ia(a, 0);
    FieldIterator ib(b, 0);
    while (!ia.AtEnd() || !ib.AtEnd()) {
        ZUL_CHECK_AT(kTraversalSource, kMemberCountLine, !ia.AtEnd() && !ib.AtEnd());
        const FieldView fa = *ia;
        const FieldView fb = *ib;
        ZUL_CHECK_AT(kTraversalSource, kMemberNameLine, fa.m_field->name != nullptr && fb.m_field->name != nullptr);
        // Pushed ahead of the comparison because the leaves below read the path. Members whose
        // names differ are not descended into, so they leave no leaf trace.
        context.fieldPath.emplace_back(fa.m_field->name);
        // One descriptor per type: the same member has the very same name record.
        const bool equal = fa.m_field->name == fb.m_field->name && CompareMember(context, fa, fb);
        context.fieldPath.pop_back();
        if (!equal) return false;
        ++ia;
        ++ib;
    }
    return true;
}

}  // namespace

// The last element gets its dot too: {"root", "list", "0"} gives "root.list.0.", and an empty path
// gives an empty string.
zul::string8_t FieldPathToString(const FieldPath& fieldPath) {
    zul::string8_t text;
    for (const zul::string8_t& element : fieldPath) {
        text.append(element.data(), element.size());
        text.append(".", 1);
    }
    return text;
}

// Both views must hold an object and a named descriptor, or this throws; a caller that may have
// empty views settles them beforehand, as CompareHeld does. The recursion goes as deep as the
// structures are nested.
bool CompareStructs(ComparisonContext& context, const StructView& a, const StructView& b) {
    ZUL_CHECK_AT(kTraversalSource, kStructObjectLine, !a.Empty() && !b.Empty());
    ZUL_CHECK_AT(kTraversalSource, kStructNameLine,
                 a.Descriptor() != nullptr && b.Descriptor() != nullptr && a.Descriptor()->name != nullptr &&
                     b.Descriptor()->name != nullptr);
    // One registered descriptor per type: the same type has the very same name.
    if (a.Descriptor()->name != b.Descriptor()->name) return false;
    // A difference in a base part ends the comparison here, so the structure's own members are
    // then neither read nor traced.
    if (!CompareBaseParts(context, a, b)) return false;
    return CompareMembers(context, a, b);
}

bool CompareFieldValues(ComparisonContext& context, const ValueRef& a, const ValueRef& b) {
    FieldPath& path = context.fieldPath;
    ZUL_ASSERT_TEXT(!path.empty(), "!fieldPath.empty()");
    // Tested before the values are visited: a skipped leaf is never read, so even a type that
    // cannot be compared does not throw there.
    if (IsSkipped(path)) {
        TraceSkipped(TracerOf(context), path);
        return true;
    }
    ValueComparisonState state;
    ValueEqualityVisitor visitor(state);
    // One visitor sees a and then b; the shared state links the two visits, and its verdict counts
    // only after the second.
    VisitValue(a, visitor);
    VisitValue(b, visitor);
    TraceCompared(TracerOf(context), path, state.equal);
    return state.equal;
}

bool AreSettingsEqual(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                      const zul::anydescrptr_t& other) noexcept {
    const zul::types::serid_t serid = settings.GetSerId();
    if (serid != other.GetSerId()) return false;
    try {
        ComparisonContext context;
        zul::GetInterface(serviceLocator, context.tracer);
        const zul::StructDescriptor* descriptor = settings.descriptor();
        ZUL_CHECK_AT(kTraversalSource, kRootDescriptorLine, descriptor != nullptr && descriptor->name != nullptr);
        // The root's name has to be element 0, since IsSkipped looks for the root's members at
        // index 1.
        context.fieldPath.emplace_back(descriptor->name);
        const StructView a = MakeStructView(serviceLocator, SerObjectRef{settings.get(), serid, nullptr});
        const StructView b = MakeStructView(serviceLocator, SerObjectRef{other.get(), serid, nullptr});
        const bool equal = CompareStructs(context, a, b);
        // An exception leaves elements on the path, but the context is local to the try block and
        // is gone by the time the handler runs.
        context.fieldPath.pop_back();
        return equal;
    } catch (...) {
        // Nothing was changed on either side; a comparison that cannot be finished counts as a
        // difference.
        zul::TraceCurrentException(serviceLocator, nullptr);
        return false;
    }
}

}  // namespace meta::helpers
