#pragma once
// Small helpers for the per-area spot checks: build a structure through its descriptor's object
// operations (the way the host and the any-pointers do), read framework strings and vectors as
// standard values, and find a field record by its serialized key.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "meta/descriptors.h"
#include "schema/gen/schema.h"
#include "schema/object_operations.h"

namespace spot {

namespace psc = pex_settings_compatibility;

template <class T>
const zul::StructDescriptor& DescriptorOf() {
    return psc::SchemaTraits<T>::descriptor;
}

// An instance of T built by its descriptor's Construct (without a source, or as a copy) and
// destroyed by its Destroy.
template <class T>
class Built {
public:
    Built() { Ops().Construct(m_storage, nullptr); }
    explicit Built(const T& source) { Ops().Construct(m_storage, &source); }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;
    ~Built() { Ops().Destroy(m_storage); }

    T& operator*() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() { return &**this; }

private:
    static const zul::ObjectOperations& Ops() { return *DescriptorOf<T>().operations; }
    alignas(T) unsigned char m_storage[sizeof(T)];
};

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

// The field record with the given serialized key, or null.
inline const zul::FieldDescriptor* FieldByKey(const zul::StructDescriptor& d, const char* key) {
    for (const zul::FieldDescriptor* f = d.fields; !f->IsEnd(); ++f)
        if (f->name != nullptr && std::strcmp(f->name, key) == 0) return f;
    return nullptr;
}

// The serialized keys of a structure's own records, in order (a base entry reads "<base>").
inline std::vector<std::string> Keys(const zul::StructDescriptor& d) {
    std::vector<std::string> out;
    for (const zul::FieldDescriptor* f = d.fields; !f->IsEnd(); ++f) out.push_back(f->name ? f->name : "<base>");
    return out;
}

}  // namespace spot
