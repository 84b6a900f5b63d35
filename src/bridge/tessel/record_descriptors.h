#pragma once
// Field descriptors of the older framework's records, from the member types of their
// definitions (see define_records.h), so positions, offsets and sizes cannot drift. The host
// stand-in registers them with its root object; the library holds none of them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bridge/tessel/record.h"
#include "bridge/tessel/zul_schedule.h"
#include "meta/descriptors.h"

namespace tessel::descriptors {

template <class T>
inline constexpr bool kIsU32Group = false;
template <std::size_t N>
inline constexpr bool kIsU32Group<std::array<std::uint32_t, N>> = true;
template <class T>
inline constexpr bool kIsByteBlock = false;
template <std::size_t N>
inline constexpr bool kIsByteBlock<std::array<std::uint8_t, N>> = true;

// Type code and kind flags of a member, from its C++ type.
template <class T>
struct FieldKind {
    static constexpr std::uint32_t code() {
        if constexpr (std::is_same_v<T, std::uint8_t> || kIsByteBlock<T>) {
            return zul::field_type::UInt8;
        } else if constexpr (std::is_same_v<T, std::uint16_t>) {
            return zul::field_type::UInt16;
        } else if constexpr (std::is_same_v<T, std::uint32_t> || kIsU32Group<T>) {
            return zul::field_type::Int32;
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            return zul::field_type::Int64;
        } else if constexpr (std::is_same_v<T, cStringObj>) {
            return zul::field_type::String16;
        } else if constexpr (std::is_same_v<T, cSerObj>) {
            return zul::field_type::AnyStruct;
        } else if constexpr (std::is_same_v<T, zul::blob_t>) {
            return zul::field_type::UInt8;
        } else if constexpr (std::is_same_v<T, ZulTaskSchedule>) {
            return ZulTaskSchedule::kZulSerId;
        } else {
            return T::kSerId;
        }
    }
    static constexpr std::uint32_t flags() {
        if constexpr (std::is_same_v<T, cSerObj>) return 0x10;  // owned pointer
        if constexpr (std::is_same_v<T, zul::blob_t>) return zul::field_flags::Container;
        return 0;
    }
};

template <class E>
struct FieldKind<cVector<E>> {
    static constexpr std::uint32_t code() { return FieldKind<E>::code(); }
    static constexpr std::uint32_t flags() { return zul::field_flags::Container; }
};

template <class T>
constexpr zul::FieldDescriptor Field(const char* name, std::uint32_t offset, std::uint32_t extraFlags) {
    return zul::FieldDescriptor{FieldKind<T>::code(), 0, name, FieldKind<T>::flags() | extraFlags, offset,
                                sizeof(T), 0, 0, nullptr, 0};
}

template <class T>
constexpr zul::FieldDescriptor BaseEntry(std::uint32_t offset) {
    return zul::FieldDescriptor{T::kSerId, 0, nullptr, zul::field_flags::BaseMarker, offset, sizeof(T), 0, 0,
                                nullptr, 0};
}

}  // namespace tessel::descriptors
