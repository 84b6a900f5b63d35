#pragma once
// What the generated schema code stands on: the PolicyValue wrapper, the value types of the
// schema, and the traits and field lists through which the generic code reaches a structure.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "meta/any_ptr.h"
#include "meta/container_accessor.h"
#include "meta/descriptors.h"
#include "schema/schema_bool.h"
#include "zul/datetime.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

// The container accessor that a container field record of element type E points at.
#define COMPAT_SCHEMA_CONTAINER_ACCESSOR(E) (&::zul::meta::kContainerAccessor<E>)

namespace pex_settings_compatibility {

using zul::datetime_t;

// A setting: its value, then the mandatory flag, then the lock flag.
template <class T>
struct PolicyValue {
    T value{};
    bool_t mandatory = false;
    bool_t locked = false;
};

static_assert(sizeof(PolicyValue<bool_t>) == 3);
static_assert(sizeof(PolicyValue<std::uint16_t>) == 4);
static_assert(sizeof(PolicyValue<std::uint32_t>) == 8);
static_assert(sizeof(PolicyValue<std::int64_t>) == 16);
static_assert(sizeof(PolicyValue<datetime_t>) == 16);
static_assert(sizeof(PolicyValue<zul::string16_t>) == 56);
static_assert(sizeof(PolicyValue<zul::blob_t>) == 40);
static_assert(sizeof(PolicyValue<zul::types::vector_t<zul::any_struct_t>>) == 40);

// Generated for every described structure and instance: serid, descriptor name, slot, descriptor
// and the shared type extensions.
template <class T>
struct SchemaTraits;

// Generated for every structure: its members in declaration order, the base first.
template <class T>
struct SchemaFields;

namespace schema_detail {

template <class... F>
struct FieldList {};

// A run of descriptors.
struct DescriptorList {
    const zul::StructDescriptor* const* items;
    std::size_t count;
};

// A member of the structure itself.
template <auto M>
struct Member {
    template <class T>
    static auto& Of(T& object) {
        return object.*M;
    }
    template <class T>
    static const auto& Of(const T& object) {
        return object.*M;
    }
};

// The base part at offset 0.
template <class B>
struct BaseOf {
    static B& Of(B& object) { return object; }
    static const B& Of(const B& object) { return object; }
};

template <class T>
concept Described = requires { typename SchemaFields<T>::type; };

template <class T>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<zul::types::vector_t<E>> : std::true_type {};

template <class T>
inline constexpr bool kIsString = std::is_same_v<T, zul::string8_t> || std::is_same_v<T, zul::string16_t>;

inline zul::string8_t MakeText8(const char* text) { return zul::string8_t(text); }
inline zul::string16_t MakeText16(const char16_t* text) { return zul::string16_t(text); }

}  // namespace schema_detail

template <class V>
struct SchemaFields<PolicyValue<V>> {
    using type = schema_detail::FieldList<schema_detail::Member<&PolicyValue<V>::value>,
                                          schema_detail::Member<&PolicyValue<V>::mandatory>,
                                          schema_detail::Member<&PolicyValue<V>::locked>>;
};

}  // namespace pex_settings_compatibility

// A PolicyValue instance carries its serid in its traits.
template <class V>
struct zul::SerObjId_Unqualified<pex_settings_compatibility::PolicyValue<V>> {
    static constexpr types::serid_t eIID = pex_settings_compatibility::SchemaTraits<pex_settings_compatibility::PolicyValue<V>>::kSerid;
};
