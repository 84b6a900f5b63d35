#pragma once
// Device control's product lists built in place: an element is appended and filled where it
// stays instead of being filled apart and copied in, and a list built apart moves into its
// member instead of being copied. A failed growth fails the apply (ThrowIfFailed).
#include <cstddef>
#include <cstring>

#include "bridge/tessel/record.h"
#include "converters/common/product_operations.h"

namespace pex_settings_compatibility::device_control {

// Room for count elements in all; a count beyond what a product list can hold fails.
template <class T>
void ReserveRecords(cVector<T>& list, std::size_t count) {
    ThrowIfFailed(count > 0xffffffffu ? tessel::errNOT_ENOUGH_MEMORY : list.reserve(static_cast<std::uint32_t>(count)));
}

// A default element appended to list; the new element.
template <class T>
T& AppendRecord(cVector<T>& list) {
    ThrowIfFailed(list.emplace_back());
    return list[list.size() - 1];
}

// Takes back the element AppendRecord gave, for one that turned out not to convert.
template <class T>
void DropLastRecord(cVector<T>& list) {
    list.truncate(list.size() - 1);
}

// built's elements become target's; built is left with target's former elements. A vector owns
// only storage on the root heap, never storage inside itself, so its bytes may change places.
template <class T>
void MoveListInto(cVector<T>& target, cVector<T>& built) noexcept {
    static_assert(tessel::kRelocatable<cVector<T>>);
    alignas(cVector<T>) unsigned char held[sizeof(cVector<T>)];
    std::memcpy(held, static_cast<const void*>(&target), sizeof held);
    std::memcpy(static_cast<void*>(&target), static_cast<const void*>(&built), sizeof held);
    std::memcpy(static_cast<void*>(&built), held, sizeof held);
}

}  // namespace pex_settings_compatibility::device_control
