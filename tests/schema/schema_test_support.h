#pragma once
// Helpers of the schema tests: build an instance the way generic code does (through its
// descriptor's operations, in storage that holds garbage), find field records by serialized key,
// read framework strings and vectors as standard values, and walk an instance by its descriptor
// to compare every leaf with the value the schema gives it by default.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "meta/descriptors.h"
#include "schema/gen/schema/basic.h"
#include "meta/object_operations.h"
#include "meta/any_ptr.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"
#include "schema/gen/schema/anti_malware_scan.h"

namespace schema_test {

namespace psc = pex_settings_compatibility;

using zul::FieldDescriptor;
using zul::StructDescriptor;

template <class T>
const StructDescriptor& DescriptorOf() {
    return psc::SchemaTraits<T>::descriptor;
}

template <class T>
const zul::ObjectOperations& OpsOf() {
    return *DescriptorOf<T>().operations;
}

// An instance built by its descriptor's Construct (without a source, or as a copy) and ended by
// its Destroy.
template <class T>
class Constructed {
public:
    Constructed() {
        std::memset(m_storage, 0xA5, sizeof m_storage);  // whatever Construct leaves unset shows
        Ops().Construct(m_storage, nullptr);
    }
    explicit Constructed(const T& source) {
        std::memset(m_storage, 0xA5, sizeof m_storage);
        Ops().Construct(m_storage, &source);
    }
    ~Constructed() { Ops().Destroy(m_storage); }
    Constructed(const Constructed&) = delete;
    Constructed& operator=(const Constructed&) = delete;

    T& operator*() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() { return &**this; }
    void* raw() { return m_storage; }

    static const zul::ObjectOperations& Ops() { return OpsOf<T>(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

// The records of a field list up to its end record.
inline std::size_t FieldCount(const StructDescriptor& d) {
    std::size_t n = 0;
    while (!d.fields[n].IsEnd()) ++n;
    return n;
}

// The field record with the given serialized key, or null.
inline const FieldDescriptor* FindField(const StructDescriptor& d, std::string_view key) {
    for (const FieldDescriptor* f = d.fields; !f->IsEnd(); ++f)
        if (f->name != nullptr && key == f->name) return f;
    return nullptr;
}

// The serialized keys of a structure's own records, in order (a base entry reads "<base>").
inline std::vector<std::string> Keys(const StructDescriptor& d) {
    std::vector<std::string> out;
    for (const FieldDescriptor* f = d.fields; !f->IsEnd(); ++f) out.push_back(f->name ? f->name : "<base>");
    return out;
}

inline const StructDescriptor* NestedDescriptor(const FieldDescriptor& f) {
    const auto* ext = static_cast<const zul::TypeExtension*>(f.extension);
    return ext != nullptr && ext->slot != nullptr ? *ext->slot : nullptr;
}

inline bool IsPolicyValue(const StructDescriptor& d) {
    return std::string_view(d.name).starts_with("pex_settings_compatibility::PolicyValue<");
}

// A PolicyValue instance over an enum of an area ("FileAv::ScanFilter"): its serid, its name
// after the enum, and an unsigned 32-bit value.
inline void ExpectEnumInstance(const StructDescriptor& d, std::uint32_t serid, const std::string& qualifiedEnum) {
    const std::string name = "pex_settings_compatibility::PolicyValue<pex_settings_compatibility::" + qualifiedEnum + ">";
    EXPECT_EQ(d.serid, serid) << name;
    EXPECT_EQ(std::string(d.name), name);
    EXPECT_EQ(d.size, 8u) << name;
    EXPECT_EQ(d.fields[0].type, 18u) << name;
    EXPECT_EQ(d.fields[0].flags, 0u) << name;
}

template <class S>
bool TextIs(const S& s, std::string_view ascii) {
    if (s.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (static_cast<std::uint32_t>(s.data()[i]) != static_cast<unsigned char>(ascii[i])) return false;
    return true;
}

inline std::u16string Text(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }
inline std::string Text(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

template <class E>
std::vector<E> Elements(const zul::types::vector_t<E>& v) {
    std::vector<E> out;
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
    return out;
}

inline zul::blob_t Bytes(std::initializer_list<unsigned char> bytes) {
    zul::blob_t b;
    for (unsigned char c : bytes) b.push_back(c);
    return b;
}

// A default other than 0, false or empty, by dotted path of serialized keys
// ("passwordProtection.areas.exitPolicy"); a PolicyValue counts as its value.
struct Expect {
    std::string path;
    std::uint64_t number = 0;
    const char* text = nullptr;

    Expect(std::string p, std::uint64_t n) : path(std::move(p)), number(n) {}
    Expect(std::string p, const char* t) : path(std::move(p)), text(t) {}
};

class DefaultsWalker {
public:
    explicit DefaultsWalker(std::initializer_list<Expect> expected) : m_expected(expected.begin(), expected.end()) {}

    // Checks every leaf of object (described by d) and that every expectation was met.
    void Check(const StructDescriptor& d, const void* object) {
        Walk(d, static_cast<const unsigned char*>(object), "");
        for (const Expect& e : m_expected)
            EXPECT_TRUE(m_seen.count(e.path)) << "no field " << e.path << " in " << d.name;
    }

    std::size_t Leaves() const { return m_leaves; }

private:
    const Expect* Find(const std::string& path) const {
        for (const Expect& e : m_expected)
            if (e.path == path) return &e;
        return nullptr;
    }

    void Walk(const StructDescriptor& d, const unsigned char* object, const std::string& prefix) {
        for (const FieldDescriptor* f = d.fields; !f->IsEnd(); ++f) {
            const unsigned char* at = object + f->offset;
            if (f->flags & zul::field_flags::Base) {
                const StructDescriptor* base = NestedDescriptor(*f);
                ASSERT_NE(base, nullptr) << "unregistered base of " << d.name;
                Walk(*base, at, prefix);
                continue;
            }
            const std::string path = prefix + f->name;
            if (f->flags == zul::field_flags::KindNested) {
                const StructDescriptor* nested = NestedDescriptor(*f);
                ASSERT_NE(nested, nullptr) << "unregistered type of " << path;
                if (IsPolicyValue(*nested)) {
                    const FieldDescriptor* v = nested->fields;
                    Leaf(*v, at + v->offset, path);
                    EXPECT_EQ(at[v[1].offset], 0) << path << ": mandatory";
                    EXPECT_EQ(at[v[2].offset], 0) << path << ": locked";
                } else {
                    Walk(*nested, at, path + ".");
                }
                continue;
            }
            Leaf(*f, at, path);
        }
    }

    void Leaf(const FieldDescriptor& f, const unsigned char* at, const std::string& path) {
        ++m_leaves;
        const Expect* e = Find(path);
        if (e != nullptr) m_seen.insert(path);
        if (f.flags & zul::field_flags::Container) {
            // begin, end, end of storage, allocator: all null in an empty vector or blob
            const void* const* words = reinterpret_cast<const void* const*>(at);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], nullptr) << path << ": vector word " << i;
            EXPECT_EQ(e, nullptr) << path << ": no vector defaults are expected";
            return;
        }
        if (f.flags & zul::field_flags::TypeErased) {
            const auto& any = *reinterpret_cast<const zul::any_struct_t*>(at);
            EXPECT_TRUE(any.empty()) << path;
            EXPECT_EQ(any.descriptor(), nullptr) << path;
            EXPECT_EQ(any.allocator(), nullptr) << path;
            return;
        }
        switch (f.type) {
            case 33: return CheckText(*reinterpret_cast<const zul::string8_t*>(at), 15, e, path);
            case 64: return CheckText(*reinterpret_cast<const zul::string16_t*>(at), 7, e, path);
            default: break;
        }
        std::uint64_t value = 0;
        switch (f.type) {
            case 38:
            case 15: value = at[0]; break;
            case 17: { std::uint16_t v; std::memcpy(&v, at, 2); value = v; break; }
            case 18: {
                std::uint32_t v; std::memcpy(&v, at, 4);
                value = (f.flags & zul::field_flags::Signed) ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v))) : v;
                break;
            }
            case 19:
            case 39: std::memcpy(&value, at, 8); break;
            default: ADD_FAILURE() << path << ": unexpected type code " << f.type; return;
        }
        EXPECT_EQ(e == nullptr ? nullptr : e->text, nullptr) << path << " is a number";
        EXPECT_EQ(value, e != nullptr ? e->number : 0) << path;
    }

    template <class S>
    void CheckText(const S& s, std::size_t inlineCapacity, const Expect* e, const std::string& path) {
        if (e != nullptr && e->text != nullptr) {
            EXPECT_TRUE(TextIs(s, e->text)) << path << " should read " << e->text;
            return;
        }
        EXPECT_EQ(e, nullptr) << path << " is a string";
        EXPECT_TRUE(s.empty()) << path;
        EXPECT_EQ(s.capacity(), inlineCapacity) << path;
    }

    std::vector<Expect> m_expected;
    std::set<std::string> m_seen;
    std::size_t m_leaves = 0;
};

// Builds T through its operations and checks every leaf against the schema's defaults.
template <class T>
std::size_t ExpectDefaults(std::initializer_list<Expect> expected) {
    Constructed<T> object;
    DefaultsWalker walker(expected);
    walker.Check(DescriptorOf<T>(), object.raw());
    return walker.Leaves();
}

}  // namespace schema_test
