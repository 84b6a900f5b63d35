#pragma once
// How the trusted zone's converted lists and switches go into product records: the member is
// replaced whole, then every leaf field inside it gets the mandatory and then the locked flag
// of the PolicyValue it came from. A record operation that fails (an allocation) ends the
// conversion with its result code; no list is ever left truncated behind a success.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bridge/tessel/record.h"
#include "bridge/tessel_result.h"
#include "bridge/ts_zul_conversion.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::trusted_zone {

inline constexpr char kListsSource[] = "compatibility_layer/sources/lib/converters/trusted_zone_settings_converter";

// Throws zul::CheckResultFailedException with the record operation's failure as its result.
void CheckRecordOperation(tERROR result, std::int32_t line);

// Every leaf of the member [member, member + size) of record gets both flags.
void SetMemberFlags(zul::SerializableObject* record, std::uint32_t recordSerId, const void* member, std::size_t size,
                    bool mandatory, bool locked);

template <class Record, class Member>
void SetMemberFlags(Record& record, const Member& member, bool mandatory, bool locked) {
    SetMemberFlags(record.object(), Record::kSerId, &member, sizeof(Member), mandatory, locked);
}

template <class Record, class Element>
void AssignListField(Record& record, cVector<Element>& member, const cVector<Element>& list, bool mandatory,
                     bool locked) {
    CheckRecordOperation(member.assign(list), __LINE__);
    SetMemberFlags(record, member, mandatory, locked);
}

// Swaps two lists by their bytes: a vector owns only storage on the root heap, never storage
// inside itself, so it may change its address as its bytes.
template <class Element>
void SwapLists(cVector<Element>& a, cVector<Element>& b) noexcept {
    static_assert(tessel::kRelocatable<cVector<Element>>);
    alignas(cVector<Element>) unsigned char held[sizeof(cVector<Element>)];
    std::memcpy(held, static_cast<const void*>(&a), sizeof held);
    std::memcpy(static_cast<void*>(&a), static_cast<const void*>(&b), sizeof held);
    std::memcpy(static_cast<void*>(&b), held, sizeof held);
}

// As AssignListField, but list's elements move into member without a copy; list is left
// with member's former elements.
template <class Record, class Element>
void MoveListIntoField(Record& record, cVector<Element>& member, cVector<Element>& list, bool mandatory, bool locked) {
    SwapLists(member, list);
    SetMemberFlags(record, member, mandatory, locked);
}

template <class Record>
void AssignSwitchField(Record& record, std::uint8_t& member, bool value, bool mandatory, bool locked) {
    member = value ? 1 : 0;
    SetMemberFlags(record, member, mandatory, locked);
}

// A default element appended to list; the new element.
template <class Element>
Element& AppendElement(cVector<Element>& list) {
    CheckRecordOperation(list.emplace_back(), __LINE__);
    return list[list.size() - 1];
}

template <class Element>
void ReserveList(cVector<Element>& list, std::size_t count) {
    CheckRecordOperation(
        count > 0xffffffffu ? tessel::errNOT_ENOUGH_MEMORY : list.reserve(static_cast<std::uint32_t>(count)), __LINE__);
}

}  // namespace pex_settings_compatibility::trusted_zone
