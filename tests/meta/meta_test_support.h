/*
 * Describes a set of small structures by hand and builds the host in which they can be looked up.
 * Each structure has a field list ended by kEndField, an operations object and a StructDescriptor
 * that ties them together under a serid. Container fields point at an accessor, which learns the
 * descriptor of a Leaf or Rule element from an ElementSlot. Those slots are null until the first
 * Host is constructed, so a test that needs element descriptors must create a Host first. The
 * slots are shared by the whole process, while the providers and the locator belong to one Host.
 */
#pragma once
// Small structures with hand-written descriptors, so the walks can be tested on exactly the
// shapes they must handle (base entries, any-structures, large containers), and a host set-up
// with a locator, meta-info providers, JSON services and a tracer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/counting_allocator.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "meta/container_accessor.h"
#include "meta/descriptors.h"
#include "meta/object_operations.h"
#include "schema/typed_operations.h"
#include "meta/any_ptr.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace meta_test {

// The hand-described structures here use the schema's object operations; without a field list
// they copy and move as whole values.
template <class T>
using Operations = pex_settings_compatibility::schema_detail::TypedObjectOperations<T>;

namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// Fills in what differs between fields and leaves the rest zero. The extension has two uses: a
// container field passes its accessor, a nested or base field its TypeExtension. The offset is
// narrowed to 32 bits, which is ample for these structures.
constexpr zul::FieldDescriptor Field(std::uint32_t type, const char* name, std::uint32_t flags, std::size_t offset,
                                     std::uint64_t size, const void* extension = nullptr) {
    return {type, 0, name, flags, static_cast<std::uint32_t>(offset), size, 0, 0, extension, 0};
}

// serids of the test structures
inline constexpr zul::types::serid_t kLeafSerid = 0x7e5a0001;
// Each serid must stay unique among the registered structures, since it is the key of the lookup
// and also serves as the field type of nested, base and structure vector fields.
inline constexpr zul::types::serid_t kHolderSerid = 0x7e5a0002;
inline constexpr zul::types::serid_t kBaseSerid = 0x7e5a0003;
inline constexpr zul::types::serid_t kDerivedSerid = 0x7e5a0004;
inline constexpr zul::types::serid_t kRuleSerid = 0x7e5a0005;
inline constexpr zul::types::serid_t kAppControlSerid = 0x7e5a0009;  // shaped like the application-control settings
inline constexpr zul::types::serid_t kTaskSerid = 0x4ab9be17;
inline constexpr zul::types::serid_t kProxySerid = 0x7e5a0006;
inline constexpr zul::types::serid_t kSecretValueSerid = 0x7e5a0007;
inline constexpr zul::types::serid_t kEmptySerid = 0x7e5a0008;

// The default of flag tells a constructed element from one that was merely zero-filled: the first
// reads true, the second false.
struct Leaf {
    std::uint32_t number = 0;
    bool flag = true;  // a non-zero default
    zul::string16_t text;
};

// Puts the field kinds side by side: signed and unsigned numbers, a narrow string, vectors of
// strings, bytes, numbers and structures, a nested structure, and any-structures both single and
// in a vector. A new member also needs an entry in kHolderFields, or the walks will not see it.
struct Holder {
    std::int32_t signedNumber = 0;
    std::uint64_t big = 0;
    zul::string8_t narrow;
    zul::types::vector_t<zul::string16_t> names;
    zul::blob_t bytes;
    zul::types::vector_t<std::uint32_t> numbers;
    zul::types::vector_t<Leaf> leaves;
    Leaf nested;
    zul::any_struct_t any;
    zul::types::vector_t<zul::any_struct_t> anys;
};

// Its only member is a container, so a walk that skips the base entry of Derived loses a whole
// vector and not just a number.
struct Base {
    zul::types::vector_t<std::uint32_t> baseNumbers;
};
struct Derived : Base {
    std::uint32_t own = 0;
};

// As with Leaf::flag, state starts non-zero, so an element that was built without its constructor
// shows up as 0 instead of 1.
struct Rule {
    std::uint32_t state = 1;
    zul::types::vector_t<zul::string16_t> paths;
};

// Shaped like the application-control settings: rules with lists of paths.
struct AppControl {
    zul::types::vector_t<Rule> rules;
    zul::types::vector_t<std::uint32_t> ids;
    zul::blob_t certificate;
};

// Stands in for the task structure: a header, then the task's settings.
struct Task {
    zul::string8_t name;
    zul::any_struct_t settings;
};

// A PolicyValue of text, as the schema wraps a setting.
struct SecretValue {
    zul::string16_t value;
    bool mandatory = false;
    bool locked = false;
};

// Holds two members with similar names: usePassword is a plain switch, userPassword the wrapped
// text. Code that picks out secrets by name has to tell them apart.
struct Proxy {
    std::uint32_t port = 0;
    bool usePassword = false;
    SecretValue userPassword;
};

// Has no members, yet its size is 1 in C++, so its descriptor pairs a non-zero size with an empty
// field list.
struct Empty {};

}  // namespace meta_test

// Element descriptors of the test structures come from slots the tests fill.
template <>
struct zul::meta::ElementSlot<meta_test::Leaf> {
    // Starts as null and is filled by the constructor of Host. Get returns a reference to the slot
    // and not a copy, so code that took the reference earlier still sees the descriptor stored
    // later.
    static inline zul::DescriptorSlot slot = nullptr;
    static const zul::DescriptorSlot& Get() noexcept { return slot; }
};
// Both specializations must stand before the field lists below: the language requires a
// specialization to be declared before the first use that would instantiate the general template.
template <>
struct zul::meta::ElementSlot<meta_test::Rule> {
    static inline zul::DescriptorSlot slot = nullptr;
    static const zul::DescriptorSlot& Get() noexcept { return slot; }
};

namespace meta_test {

// One operations object for each structure, defined ahead of the descriptors that store its
// address.
inline constexpr Operations<Leaf> kLeafOps{};
inline constexpr Operations<Holder> kHolderOps{};
inline constexpr Operations<Derived> kDerivedOps{};
inline constexpr Operations<Base> kBaseOps{};
inline constexpr Operations<Rule> kRuleOps{};
inline constexpr Operations<AppControl> kAppControlOps{};
inline constexpr Operations<Task> kTaskOps{};
inline constexpr Operations<Proxy> kProxyOps{};
inline constexpr Operations<SecretValue> kSecretValueOps{};
inline constexpr Operations<Empty> kEmptyOps{};

// Nested and base fields pass 0 as their own size; the real size is the sizeof given here. The
// kind has to agree with the flags of the field that uses the extension.
inline const zul::TypeExtension kLeafNested{2, ff::KindNested, 2, sizeof(Leaf), 0, nullptr, 0};
inline const zul::TypeExtension kBaseExtension{2, ff::KindBase, 2, sizeof(Base), 0, nullptr, 0};
inline const zul::TypeExtension kSecretNested{2, ff::KindNested, 2, sizeof(SecretValue), 0, nullptr, 0};

// The sizes are written as literals and must match the members: 4 for the number, 1 for the bool,
// 48 for a string object. The 48 is the size of the object itself, whatever the length of its
// text.
inline const zul::FieldDescriptor kLeafFields[] = {
    Field(ft::Int32, "number", ff::KindPrimitive, offsetof(Leaf, number), 4),
    Field(ft::Bool, "flag", ff::KindPrimitive, offsetof(Leaf, flag), 1),
    Field(ft::String16, "text", ff::KindPrimitive, offsetof(Leaf, text), 48),
    zul::kEndField,
};
// Int32 stands for both signed and unsigned 32-bit members, and the flags tell them apart:
// signedNumber has KindSigned, whereas number in Leaf is also Int32 but KindPrimitive. For
// vectors, 32 is the size of the vector object, and the type is that of one element: Int32 for
// numbers, kLeafSerid for leaves.
inline const zul::FieldDescriptor kHolderFields[] = {
    Field(ft::Int32, "signedNumber", ff::KindSigned, offsetof(Holder, signedNumber), 4),
    Field(ft::Int64, "big", ff::KindPrimitive, offsetof(Holder, big), 8),
    Field(ft::String8, "narrow", ff::KindPrimitive, offsetof(Holder, narrow), 48),
    Field(ft::String16, "names", ff::KindPrimitiveVector, offsetof(Holder, names), 32,
          &zul::meta::kContainerAccessor<zul::string16_t>),
    Field(ft::UInt8, "bytes", ff::KindPrimitiveVector, offsetof(Holder, bytes), 32,
          &zul::meta::kContainerAccessor<std::uint8_t>),
    Field(ft::Int32, "numbers", ff::KindPrimitiveVector, offsetof(Holder, numbers), 32,
          &zul::meta::kContainerAccessor<std::uint32_t>),
    Field(kLeafSerid, "leaves", ff::KindStructVector, offsetof(Holder, leaves), 32,
          &zul::meta::kContainerAccessor<Leaf>),
    Field(kLeafSerid, "nested", ff::KindNested, offsetof(Holder, nested), 0, &kLeafNested),
    Field(ft::AnyStruct, "any", ff::KindAnyStruct, offsetof(Holder, any), 24),
    Field(ft::AnyStruct, "anys", ff::KindAnyStructVector, offsetof(Holder, anys), 32,
          &zul::meta::kContainerAccessor<zul::any_struct_t>),
    zul::kEndField,
};
inline const zul::FieldDescriptor kBaseFields[] = {
    Field(ft::Int32, "baseNumbers", ff::KindPrimitiveVector, offsetof(Base, baseNumbers), 32,
          &zul::meta::kContainerAccessor<std::uint32_t>),
    zul::kEndField,
};
// The base entry has no name, so a walk has to recognise it by its flags and look up the base by
// serid. Derived and Base both hold data, which makes offsetof on Derived only conditionally
// supported; that is why the warning is turned off above.
inline const zul::FieldDescriptor kDerivedFields[] = {
    Field(kBaseSerid, nullptr, ff::KindBase, 0, 0, &kBaseExtension),
    Field(ft::Int32, "own", ff::KindPrimitive, offsetof(Derived, own), 4),
    zul::kEndField,
};
inline const zul::FieldDescriptor kRuleFields[] = {
    Field(ft::Int32, "state", ff::KindPrimitive, offsetof(Rule, state), 4),
    Field(ft::String16, "paths", ff::KindPrimitiveVector, offsetof(Rule, paths), 32,
          &zul::meta::kContainerAccessor<zul::string16_t>),
    zul::kEndField,
};
// The three vector objects lie one after another at offsets 0, 32 and 64. Only rules has a
// described element, whose own paths vector gives a second level of containers.
inline const zul::FieldDescriptor kAppControlFields[] = {
    Field(kRuleSerid, "rules", ff::KindStructVector, offsetof(AppControl, rules), 32,
          &zul::meta::kContainerAccessor<Rule>),
    Field(ft::Int32, "ids", ff::KindPrimitiveVector, offsetof(AppControl, ids), 32,
          &zul::meta::kContainerAccessor<std::uint32_t>),
    Field(ft::UInt8, "certificate", ff::KindPrimitiveVector, offsetof(AppControl, certificate), 32,
          &zul::meta::kContainerAccessor<std::uint8_t>),
    zul::kEndField,
};
inline const zul::FieldDescriptor kTaskFields[] = {
    Field(ft::String8, "name", ff::KindPrimitive, offsetof(Task, name), 48),
    Field(ft::AnyStruct, "settings", ff::KindAnyStruct, offsetof(Task, settings), 24),
    zul::kEndField,
};
// The descriptor names differ from the member names: value is found as ZRPRSS_Val, so a search by
// field name must use the descriptor's spelling.
inline const zul::FieldDescriptor kSecretValueFields[] = {
    Field(ft::String16, "ZRPRSS_Val", ff::KindPrimitive, offsetof(SecretValue, value), 48),
    Field(ft::Bool, "ZRPRSS_Mnd", ff::KindPrimitive, offsetof(SecretValue, mandatory), 1),
    Field(ft::Bool, "ZRPRSS_ValLck", ff::KindPrimitive, offsetof(SecretValue, locked), 1),
    zul::kEndField,
};
inline const zul::FieldDescriptor kProxyFields[] = {
    Field(ft::Int32, "port", ff::KindPrimitive, offsetof(Proxy, port), 4),
    // Names a password but keeps no secret: a switch.
    Field(ft::Bool, "usePassword", ff::KindPrimitive, offsetof(Proxy, usePassword), 1),
    Field(kSecretValueSerid, "userPassword", ff::KindNested, offsetof(Proxy, userPassword), 0, &kSecretNested),
    zul::kEndField,
};
// Only the terminator, so a loop that runs until type 0 stops before its first step. A null
// pointer in its place would be read by such a loop.
inline const zul::FieldDescriptor kEmptyFields[] = {zul::kEndField};

// Declared inline, so all translation units share one object and a test can compare a lookup's
// result with the address of kLeaf.
inline const zul::StructDescriptor kLeaf{kLeafSerid, "meta_test::Leaf", sizeof(Leaf), kLeafFields, &kLeafOps};
inline const zul::StructDescriptor kHolder{kHolderSerid, "meta_test::Holder", sizeof(Holder), kHolderFields,
                                           &kHolderOps};
inline const zul::StructDescriptor kBase{kBaseSerid, "meta_test::Base", sizeof(Base), kBaseFields, &kBaseOps};
inline const zul::StructDescriptor kDerived{kDerivedSerid, "meta_test::Derived", sizeof(Derived), kDerivedFields,
                                            &kDerivedOps};
inline const zul::StructDescriptor kRule{kRuleSerid, "meta_test::Rule", sizeof(Rule), kRuleFields, &kRuleOps};
inline const zul::StructDescriptor kAppControl{kAppControlSerid, "meta_test::AppControl", sizeof(AppControl),
                                               kAppControlFields, &kAppControlOps};
inline const zul::StructDescriptor kTask{kTaskSerid, "meta_test::Task", sizeof(Task), kTaskFields, &kTaskOps};
inline const zul::StructDescriptor kSecretValue{kSecretValueSerid, "meta_test::SecretValue", sizeof(SecretValue),
                                                kSecretValueFields, &kSecretValueOps};
inline const zul::StructDescriptor kProxy{kProxySerid, "meta_test::Proxy", sizeof(Proxy), kProxyFields, &kProxyOps};
inline const zul::StructDescriptor kEmpty{kEmptySerid, "meta_test::Empty", sizeof(Empty), kEmptyFields, &kEmptyOps};

// A host with every service of these subsystems registered, the test structures known to the
// meta-info provider and their element slots filled.
struct Host {
    // Members are initialized in this order and destroyed in reverse. The serializer takes the
    // provider in its initializer, so provider must be declared before it. The allocator is
    // created here but not registered with the locator.
    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::MetaInfoProvider> provider = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::FallbackMetaInfoProvider> fallback = host::MakeRef<host::FallbackMetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> factory = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer{new host::StructSerializer(provider.get())};
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();

    // Makes the structures known in two ways: the provider answers lookups by serid, the slots
    // serve the accessors of Leaf and Rule vectors. A new test structure must join the list, and
    // needs a slot as well if it is held in a vector. The fallback is registered but given no
    // descriptors, so a test adds those it wants.
    Host() {
        provider->RegisterSchema();
        for (const zul::StructDescriptor* d :
             {&kLeaf, &kHolder, &kBase, &kDerived, &kRule, &kAppControl, &kTask, &kSecretValue, &kProxy, &kEmpty})
            provider->Register(d);
        // Writes to process-wide state. Repeating it for another Host is harmless, since the same
        // addresses are stored each time, and the slots stay filled after the Host is gone.
        zul::meta::ElementSlot<Leaf>::slot = &kLeaf;
        zul::meta::ElementSlot<Rule>::slot = &kRule;
        locator->Register<zul::IMetaInfoProvider>(provider.get());
        locator->Register<zul::IFallbackMetaInfoProvider>(fallback.get());
        locator->Register<zul::IJsonFormatFactory>(factory.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<zul::ITracer>(tracer.get());
    }

    // The pointer is borrowed: it is good only as long as this Host, or another reference, keeps
    // the locator alive.
    zul::IServiceLocator* sl() const { return locator.get(); }
};

// Copies by length and not up to a terminator, so zero characters inside the text are kept and
// take part in comparisons.
inline std::string Text(const zul::string8_t& s) { return std::string(s.data(), s.size()); }
inline std::u16string Text(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }

}  // namespace meta_test
