/*
 * Builds constant tables that describe each record field by field, all at compile time.
 * TS_DESCRIBE_RECORD runs a record's TS_FIELDS_ list with three macros: fields go to Field, which
 * asks FieldKind for the type code and flags, bases go to BaseEntry, and padding yields nothing.
 * The resulting array ends with kEndField, and the record's descriptor points to it. TS_RECORD
 * must name the record being described while this happens. A new record needs its own describe
 * block and an entry in kCatalogueDescriptors, which is filled by hand.
 */
#pragma once
// Field descriptors of the older framework's records, made from the same definition lists as
// the records themselves, so positions, offsets and sizes cannot drift. The host stand-in
// registers them with its root object; the library holds none of them.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bridge/tessel/records.h"
#include "meta/descriptors.h"

namespace product::tessel_descriptors {

// Type code and kind flags of a member, from its C++ type.
template <class T>
struct FieldKind {
    static constexpr std::uint32_t code() {
        if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, ::tessel::block16>) {
            return zul::field_type::UInt8;
        } else if constexpr (std::is_same_v<T, std::uint16_t>) {
            return zul::field_type::UInt16;
        } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, ::tessel::u32x4> ||
                             std::is_same_v<T, ::tessel::u32x5> || std::is_same_v<T, ::tessel::u32x7> ||
                             std::is_same_v<T, ::tessel::u32x11> || std::is_same_v<T, ::tessel::u32x13>) {
            // Arrays of words share the code of a single word; only the size that Field stores
            // tells them apart. m_weekDays, a u32x7 from offset 40 to 68, becomes Int32 with size
            // 28. A width not listed here falls through to the last branch, which needs a kSerId.
            return zul::field_type::Int32;
        } else if constexpr (std::is_same_v<T, cStringObj>) {
            return zul::field_type::String16;
        } else if constexpr (std::is_same_v<T, cSerObj>) {
            return zul::field_type::AnyStruct;
        } else if constexpr (std::is_same_v<T, zul::blob_t>) {
            return zul::field_type::UInt8;
        } else if constexpr (std::is_same_v<T, ::tessel::ZulTaskSchedule>) {
            // This type names its id kZulSerId, so the general branch below cannot serve it.
            return ::tessel::ZulTaskSchedule::kZulSerId;
        } else {
            // Nested records are described by their own id. A member type with neither a branch
            // above nor a kSerId stops the build here instead of getting a wrong code.
            return T::kSerId;
        }
    }
    static constexpr std::uint32_t flags() {
        if constexpr (std::is_same_v<T, cSerObj>) return 0x10;  // owned pointer
        // Together with the UInt8 code this describes a blob just like a cVector of bytes.
        if constexpr (std::is_same_v<T, zul::blob_t>) return zul::field_flags::Container;
        return 0;
    }
};

template <class E>
struct FieldKind<cVector<E>> {
    // A vector carries its element's code, and the Container flag alone marks it as a list:
    // m_userData is UInt8 plus Container. The element's own flags are not passed on.
    static constexpr std::uint32_t code() { return FieldKind<E>::code(); }
    static constexpr std::uint32_t flags() { return zul::field_flags::Container; }
};

template <class T>
constexpr zul::FieldDescriptor Field(const char* name, std::uint32_t offset, std::uint32_t extraFlags) {
    // The size is that of the member inside the record, so for a vector it covers the container
    // object and not its elements: m_userData has offset 136 and size 16 in the 152-byte
    // cTmSchedule.
    return zul::FieldDescriptor{FieldKind<T>::code(), 0, name, FieldKind<T>::flags() | extraFlags, offset,
                                sizeof(T), 0, 0, nullptr, 0};
}

template <class T>
constexpr zul::FieldDescriptor BaseEntry(std::uint32_t offset) {
    // A base has no name; BaseMarker and the base's id identify it. In cTmRecord161700 the first
    // entry is cPolicySettingsBase with offset 0 and size 48, and the record's own fields follow
    // from 48.
    return zul::FieldDescriptor{T::kSerId, 0, nullptr, zul::field_flags::BaseMarker, offset, sizeof(T), 0, 0,
                                nullptr, 0};
}

}  // namespace product::tessel_descriptors

// The variadic part swallows the default values, which descriptors do not hold. The trailing comma
// lets the entries follow one another in the array initializer.
#define TS_DESCRIBE_FIELD(name, type, offset, extraFlags, ...) \
    ::product::tessel_descriptors::Field<type>(#name, offsetof(TS_RECORD, name), (extraFlags)),
// Padding leaves a gap in the offsets: in cProfileBase, m_id ends at 20 and the next entry is
// m_type at 24.
#define TS_DESCRIBE_PAD(name, offset, width)
#define TS_DESCRIBE_BASE(name, type, offset) \
    ::product::tessel_descriptors::BaseEntry<type>(offsetof(TS_RECORD, name)),

// kFields_T, the field list of T closed by the end record, and kDescriptor_T.
#define TS_DESCRIBE_RECORD(T, NAME)                                                                        \
    inline constexpr zul::FieldDescriptor kFields_##T[] = {                                                \
        TS_FIELDS_##T(TS_DESCRIBE_FIELD, TS_DESCRIBE_PAD, TS_DESCRIBE_BASE) zul::kEndField};               \
    inline constexpr zul::StructDescriptor kDescriptor_##T{T::kSerId, NAME, sizeof(T), kFields_##T, nullptr};

namespace product::tessel_descriptors {

// The field macros take offsetof from TS_RECORD, so it has to match the record named in the next
// line and be redefined for each one.
#define TS_RECORD cPolicySettingsBase
TS_DESCRIBE_RECORD(cPolicySettingsBase, "cPolicySettingsBase")
#undef TS_RECORD
#define TS_RECORD cTmSchedule
TS_DESCRIBE_RECORD(cTmSchedule, "cTmSchedule")
#undef TS_RECORD
#define TS_RECORD cProfileBase
TS_DESCRIBE_RECORD(cProfileBase, "cProfileBase")
#undef TS_RECORD
#define TS_RECORD cTmRecord161A00
TS_DESCRIBE_RECORD(cTmRecord161A00, "cTmRecord161A00")
#undef TS_RECORD
#define TS_RECORD cTmRecord161800
TS_DESCRIBE_RECORD(cTmRecord161800, "cTmRecord161800")
#undef TS_RECORD
#define TS_RECORD cTmRecord161900
TS_DESCRIBE_RECORD(cTmRecord161900, "cTmRecord161900")
#undef TS_RECORD
#define TS_RECORD cTmRecord161700
TS_DESCRIBE_RECORD(cTmRecord161700, "cTmRecord161700")
#undef TS_RECORD
#define TS_RECORD cTmRecord161400
TS_DESCRIBE_RECORD(cTmRecord161400, "cTmRecord161400")
#undef TS_RECORD
#define TS_RECORD cTmRecord160600
TS_DESCRIBE_RECORD(cTmRecord160600, "cTmRecord160600")
#undef TS_RECORD
#define TS_RECORD cTmZulScheduleWrapper
TS_DESCRIBE_RECORD(cTmZulScheduleWrapper, "cTmZulScheduleWrapper")
#undef TS_RECORD
#define TS_RECORD cTmProfileData
TS_DESCRIBE_RECORD(cTmProfileData, "cTmProfileData")
#undef TS_RECORD
#define TS_RECORD cTmRecordNode
TS_DESCRIBE_RECORD(cTmRecordNode, "cTmRecordNode")
#undef TS_RECORD
#define TS_RECORD cTmProfile
TS_DESCRIBE_RECORD(cTmProfile, "cTmProfile")
#undef TS_RECORD
#define TS_RECORD cTmChildProfiles
TS_DESCRIBE_RECORD(cTmChildProfiles, "cTmChildProfiles")
#undef TS_RECORD
#define TS_RECORD cTmProfileTree
TS_DESCRIBE_RECORD(cTmProfileTree, "cTmProfileTree")
#undef TS_RECORD

// Every catalogue descriptor, for the host's registry.
inline constexpr const zul::StructDescriptor* kCatalogueDescriptors[] = {
    &kDescriptor_cPolicySettingsBase, &kDescriptor_cTmSchedule,       &kDescriptor_cProfileBase,
    &kDescriptor_cTmRecord161A00,     &kDescriptor_cTmRecord161800,   &kDescriptor_cTmRecord161900,
    &kDescriptor_cTmRecord161700,     &kDescriptor_cTmRecord161400,   &kDescriptor_cTmRecord160600,
    &kDescriptor_cTmZulScheduleWrapper, &kDescriptor_cTmProfileData, &kDescriptor_cTmRecordNode,
    &kDescriptor_cTmProfile,          &kDescriptor_cTmChildProfiles,  &kDescriptor_cTmProfileTree,
};

}  // namespace product::tessel_descriptors
