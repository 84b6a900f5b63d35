/*
 * Fills schema objects with seeded sample values and compares two objects member by member.
 * FillSample and SameValue choose a branch by type at compile time; for a described type they go
 * through FillFields or SameFields, which call them again for each field, so nested structures and
 * vectors are covered by recursion. The erased forms give both a signature without T, so that a
 * table can hold them.
 */
#pragma once
// Sample values and value comparison over the generated field lists, for the tests of the
// generated table: every member gets a value that differs from its default and, for strings,
// vectors and type-erased members, storage of its own from the given allocator.
#include <cstdint>
#include <cstring>

#include "schema/schema_support.h"

namespace pex_settings_compatibility::schema_detail {

// Longer than the inline buffer of either string form, so each sample string owns a block.
inline constexpr char kSampleText8[] = "sample text that does not fit inline";
inline constexpr char16_t kSampleText16[] = u"sample text that does not fit inline";

// Declared ahead because FillFields and SameFields call these templates before their definitions,
// which in turn call back.
template <class T>
void FillSample(T& value, zul::IAllocator* allocator, std::uint32_t seed);
template <class T>
bool SameValue(const T& a, const T& b);

template <class T, class... F>
void FillFields(T& object, [[maybe_unused]] zul::IAllocator* allocator, std::uint32_t seed, FieldList<F...>) {
    // Each field gets the next seed, so neighbours of the same integer type differ: from seed 5
    // they are seeded 6, 7 and so on.
    std::uint32_t n = seed;
    (FillSample(F::Of(object), allocator, ++n), ...);
}

template <class T, class... F>
bool SameFields(const T& a, const T& b, FieldList<F...>) {
    return (SameValue(F::Of(a), F::Of(b)) && ...);
}

template <class T>
void FillSample(T& value, zul::IAllocator* allocator, std::uint32_t seed) {
    const zul::abi_v1_allocator alloc(allocator);
    if constexpr (Described<T>) {
        FillFields(value, allocator, seed, typename SchemaFields<T>::type{});
    } else if constexpr (std::is_same_v<T, zul::string8_t>) {
        T text(kSampleText8, alloc);
        // The added character varies with the seed: 9 % 8 is 1, which appends 'a'. Seeds that
        // differ by a multiple of 8 give equal strings.
        text.append(kSampleText8 + (seed % 8), 1);
        value = std::move(text);
    } else if constexpr (std::is_same_v<T, zul::string16_t>) {
        T text(kSampleText16, alloc);
        text.append(kSampleText16 + (seed % 8), 1);
        value = std::move(text);
    } else if constexpr (IsVector<T>::value) {
        T items(alloc);
        using E = typename T::value_type;
        // Two elements with successive seeds, so that swapped integer elements show up in a
        // comparison.
        for (std::uint32_t i = 0; i < 2; ++i) {
            E element{};
            FillSample(element, allocator, seed + i);
            items.push_back(std::move(element));
        }
        value = std::move(items);
    } else if constexpr (std::is_same_v<T, zul::any_struct_t>) {
        using Held = PolicyValue<zul::string16_t>;
        // The value must be created with this descriptor before as<Held>() can refer to it;
        // SameValue recognises the same descriptor.
        value.create(&SchemaTraits<Held>::descriptor, allocator);
        FillSample(value.template as<Held>(), allocator, seed);
    } else if constexpr (std::is_same_v<T, bool_t>) {
        value = true;
    } else if constexpr (std::is_same_v<T, datetime_t>) {
        value = datetime_t{seed + 1, seed + 2};
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(seed + 1);
    } else if constexpr (std::is_array_v<T>) {
        // padding arrays are not members of the schema
    } else {
        // Adding 1 keeps seed 0 from giving 0. A narrow type keeps only the low bits, so seed 255
        // gives 0 in an unsigned byte.
        value = static_cast<T>(seed + 1);
    }
}

template <class T>
bool SameValue(const T& a, const T& b) {
    if constexpr (Described<T>) {
        return SameFields(a, b, typename SchemaFields<T>::type{});
    } else if constexpr (schema_detail::kIsString<T>) {
        // Sizes are compared first, so memcmp stays within both texts; the factor turns characters
        // into bytes for 16-bit strings.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(*a.data())) == 0;
    } else if constexpr (IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!SameValue(a.data()[i], b.data()[i])) return false;
        return true;
    } else if constexpr (std::is_same_v<T, zul::any_struct_t>) {
        // Two empty values are equal, and an empty one never equals a filled one.
        if (a.empty() || b.empty()) return a.empty() && b.empty();
        if (a.descriptor() != b.descriptor()) return false;
        using Held = PolicyValue<zul::string16_t>;
        if (a.descriptor() == &SchemaTraits<Held>::descriptor) return SameValue(a.template as<Held>(), b.template as<Held>());
        // For other held types a matching descriptor alone counts as equal; their contents are not
        // compared.
        return true;
    } else {
        return a == b;
    }
}

template <class T>
void FillSampleErased(void* object, zul::IAllocator* allocator, std::uint32_t seed) {
    // The cast is unchecked: object must point to a live T.
    FillSample(*static_cast<T*>(object), allocator, seed);
}

template <class T>
bool SameValueErased(const void* a, const void* b) {
    return SameValue(*static_cast<const T*>(a), *static_cast<const T*>(b));
}

}  // namespace pex_settings_compatibility::schema_detail
