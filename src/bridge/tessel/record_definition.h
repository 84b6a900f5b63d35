#pragma once
// What a record definition file (*.def) may say, and the generic rules its records follow.
//
// A definition file lists records; each is opened, filled and closed:
//   TS_RECORD(T, serid, size, described)                 a record that begins with its own header
//   TS_RECORD_ON(T, serid, size, described, Base, member) a record whose first member is the
//                                                        record Base (sharing Base's header)
//   TS_FIELD(name, type, offset, extraFlags, default...) a member with its default value
//   TS_PAD(name, offset, width)                          padding, never written
//   TS_EXTRA(declarations...)                            hand-written members: constructors,
//                                                        accessors and the hooks below
//   TS_END(T)
// Including it through bridge/tessel/define_records.h gives, from that one list: the struct with
// its defaults and base chain, static_asserts on its size and every offset, the field copy, the
// assignment rules, its table of operations, its field descriptor (deciding the lock and
// mandatory bit positions) and the group's registry of record types and descriptors.
// `described` is true or false: a record whose members are still opaque blocks is not
// registered with a descriptor.
//
// extraFlags: kNoPosition marks fields that take no position in the lock and mandatory bitmaps
// (the bitmaps themselves); kOpaque marks a member that counts as one leaf.
//
// Hooks a record may declare in TS_EXTRA (all optional):
//   static void ClearMembers(T&)                        what Clear resets (default: nothing)
//   static tERROR CopyMembers(T&, const T&)             a copy other than field by field
//   static constexpr void CustomizeTable(RecordTable&)  operations beyond the standard twelve
#include <type_traits>

#include "bridge/tessel/record.h"

namespace tessel {

// Field flags the record descriptions use.
inline constexpr std::uint32_t kNoPosition = 0x800;
inline constexpr std::uint32_t kOpaque = 0x4000;

// The base chain of a record: true for every serid that a record based on B is based on.
template <class B>
constexpr bool BaseChainHas(std::uint32_t id) {
    if constexpr (std::is_void_v<B>) {
        return false;
    } else {
        return id == B::kSerId || B::IsBasedOnSerId(id);
    }
}

template <class T>
concept HasOwnCopy = requires(T& self, const T& src) { T::CopyMembers(self, src); };
template <class T>
concept HasOwnClear = requires(T& self) { T::ClearMembers(self); };

// The field copy: the record's own hook, or copyEach over a FirstFailure.
template <class T, class CopyEach>
tERROR CopyRecord(T& self, const T& src, CopyEach copyEach) {
    if constexpr (HasOwnCopy<T>) {
        return T::CopyMembers(self, src);
    } else {
        FirstFailure failure;
        copyEach(failure);
        return failure.result;
    }
}

template <class T>
void ClearByHook(T& self) {
    if constexpr (HasOwnClear<T>) T::ClearMembers(self);
}

// Assignment: a source based on T copies every field; strict refuses any other; otherwise a
// record with a base lets the base assign its part (down to the settings base, whose two
// bitmaps are all that another settings record shares), and a record without one refuses.
template <class T>
tERROR AssignByBase(T& self, const SO& src, bool strict, bool skipCopy) {
    return AssignByRules(self, src, strict, skipCopy, [&]() -> tERROR {
        if constexpr (std::is_void_v<typename T::BaseRecord>) {
            return errOBJECT_INCOMPATIBLE;
        } else {
            using Base = typename T::BaseRecord;
            return Base::AssignRecord(T::BasePart(self), src, false, skipCopy);
        }
    });
}

}  // namespace tessel

// Declares the parts every record type has.
#define TS_RECORD_COMMON(T, SERID)                                                              \
    static constexpr std::uint32_t kSerId = (SERID);                                            \
    static const ::tessel::RecordTable kTable;                                                  \
    static bool IsBasedOnSerId(std::uint32_t id) { return ::tessel::BaseChainHas<BaseRecord>(id); } \
    static tERROR CopyFields(T& self, const T& src);                                            \
    static tERROR AssignRecord(T& self, const ::tessel::SO& src, bool strict, bool skipCopy) {  \
        return ::tessel::AssignByBase(self, src, strict, skipCopy);                             \
    }                                                                                           \
    static void ClearRecord(T& self) { ::tessel::ClearByHook(self); }                           \
    /* Copies the fields as Assign does; the new record has reference count 1. A copy that */   \
    /* cannot be completed is left partial: use Assign where the result matters. */             \
    T(const T& other) : T() { CopyFields(*this, other); }                                       \
    T& operator=(const T&) = delete;
