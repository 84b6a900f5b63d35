#include "host/profile_store/plain_elements.h"

#include <cstddef>

#include "bridge/tessel/record_descriptors.h"
#include "product/threat/prevention_records.h"
#include "zul/types/vector.h"

namespace host::profile_store {
namespace {

using product::prevention::BlockedObject;
using tessel::descriptors::Field;

// The prevention task's blocked object; its hashes are byte blocks, all zero for no hash.
constexpr zul::FieldDescriptor kBlockedObjectFields[] = {
    Field<zul::string16_t>("name", offsetof(BlockedObject, name), 0),
    Field<std::uint32_t>("objectType", offsetof(BlockedObject, objectType), 0),
    Field<std::array<std::uint8_t, 16>>("md5", offsetof(BlockedObject, md5), 0),
    Field<std::array<std::uint8_t, 32>>("sha256", offsetof(BlockedObject, sha256), 0),
    Field<zul::string16_t>("pathMask", offsetof(BlockedObject, pathMask), 0),
    Field<std::uint8_t>("enabled", offsetof(BlockedObject, enabled), 0),
    Field<std::uint32_t>("further", offsetof(BlockedObject, further), 0),
    zul::kEndField,
};
constexpr zul::StructDescriptor kBlockedObjectDescriptor{BlockedObject::kSerId, "BlockedObject", sizeof(BlockedObject),
                                                         kBlockedObjectFields, nullptr};

template <class E>
struct VectorOps {
    using Vector = zul::types::vector_t<E>;
    static std::size_t Count(const void* vector) { return static_cast<const Vector*>(vector)->size(); }
    static const void* Element(const void* vector, std::size_t index) {
        return static_cast<const Vector*>(vector)->data() + index;
    }
    static void Replace(void* vector, std::size_t count, const std::function<void(void*, std::size_t)>& fill) {
        Vector fresh;
        fresh.resize(count);
        for (std::size_t i = 0; i < count; ++i) fill(fresh.data() + i, i);
        static_cast<Vector*>(vector)->swap(fresh);
    }
};

template <class E>
constexpr PlainElementType MakeType(const zul::StructDescriptor& descriptor) {
    return PlainElementType{E::kSerId, &descriptor, &VectorOps<E>::Count, &VectorOps<E>::Element,
                            &VectorOps<E>::Replace, sizeof(zul::types::vector_t<E>)};
}

const PlainElementType kPlainElementTypes[] = {
    MakeType<BlockedObject>(kBlockedObjectDescriptor),
};

}  // namespace

const PlainElementType* FindPlainElementType(std::uint32_t serid) {
    for (const PlainElementType& type : kPlainElementTypes)
        if (type.serid == serid) return &type;
    return nullptr;
}

}  // namespace host::profile_store
