/*
 * Maps ids to descriptions of plain structures, so that code holding only an id and an untyped
 * address can reach their fields or rebuild vectors of them. The field tables give the name, type,
 * offset and size of what they describe, taken from the real structures where their members are
 * accessible. FindPlainElementType serves structures that are vector elements and adds typed
 * functions for the vector; FindPlainStructure serves those held in place. A field that holds
 * another structure carries just its id, so a reader goes deeper by looking that id up in turn,
 * and the structure has to be listed in the matching table.
 */
#include "host/profile_store/plain_elements.h"

#include <cstddef>

#include "bridge/tessel/record_descriptors.h"
#include "product/statistics/statistics_records.h"
#include "product/tasks/agent_task_records.h"
#include "product/tasks/response_task_records.h"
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

// A nested plain structure or a flag inside one, for the descriptors below.
constexpr zul::FieldDescriptor Nested(const char* name, std::uint32_t id, std::uint32_t offset, std::uint64_t size) {
    // The structure's id goes where a simple field has its type, so the same id must be given here
    // and in the structure's own descriptor for FindPlainStructure to lead from one to the other.
    return zul::FieldDescriptor{id, 0, name, 0, offset, size, 0, 0, nullptr, 0};
}
constexpr zul::FieldDescriptor Flag(const char* name, std::uint32_t offset) {
    // The size is fixed at 1, so this suits only members that take one byte.
    return zul::FieldDescriptor{zul::field_type::Bool, 0, name, 0, offset, 1, 0, 0, nullptr, 0};
}
template <class E>
constexpr zul::FieldDescriptor VectorOf(const char* name, std::uint32_t id, std::uint32_t offset) {
    // The id is that of the element, and the Container flag marks that the field holds many of
    // them. The size is that of the vector object, not of its elements, and so equals the
    // vectorSize that MakeType records for the same E.
    return zul::FieldDescriptor{id, 0, name, zul::field_flags::Container, offset, sizeof(zul::types::vector_t<E>),
                                0, 0, nullptr, 0};
}

// The response tasks' file identity: a UTF-8 path and two hashes that may be absent.
constexpr zul::FieldDescriptor kFileIdentityFields[] = {
    Field<zul::string8_t>("path", offsetof(ProductFileIdentity, path), 0),
    Field<std::array<std::uint8_t, 16>>("md5", offsetof(ProductFileIdentity, md5), 0),
    Field<std::uint8_t>("md5Present", offsetof(ProductFileIdentity, md5) + offsetof(ProductOptionalHash<16>, present), 0),
    Field<std::array<std::uint8_t, 32>>("sha256", offsetof(ProductFileIdentity, sha256), 0),
    Field<std::uint8_t>("sha256Present",
                        offsetof(ProductFileIdentity, sha256) + offsetof(ProductOptionalHash<32>, present), 0),
    Field<std::uint32_t>("hashKinds", offsetof(ProductFileIdentity, hashKinds), 0),
    zul::kEndField,
};
// Each hash field starts at the offset of the optional hash itself, which relies on the hash bytes
// coming first in ProductOptionalHash. The present flag lies inside that same member, so its
// offset is the member's offset plus the flag's offset within it.
constexpr zul::StructDescriptor kFileIdentityDescriptor{ProductFileIdentity::kTypeId, "ProductFileIdentity",
                                                        sizeof(ProductFileIdentity), kFileIdentityFields, nullptr};

using xdr::agent::response::QuarantineFile;
constexpr zul::FieldDescriptor kQuarantineFileFields[] = {
    Nested("fileId", ProductFileIdentity::kTypeId, offsetof(QuarantineFile, fileId), sizeof(ProductFileIdentity)),
    Field<std::uint8_t>("deleteFlag", offsetof(QuarantineFile, deleteFlag), 0),
    zul::kEndField,
};
constexpr zul::StructDescriptor kQuarantineFileDescriptor{QuarantineFile::kSerId, "QuarantineFile",
                                                          sizeof(QuarantineFile), kQuarantineFileFields, nullptr};

using product_statistics::QuarantineFileStatisticsEntry;
// Here the hash flags are members of the entry itself, so a plain offsetof reaches them, unlike
// the flags nested in the file identity's hashes.
constexpr zul::FieldDescriptor kQuarantineStatisticsFields[] = {
    Field<zul::string8_t>("text0", offsetof(QuarantineFileStatisticsEntry, text0), 0),
    Field<std::array<std::uint8_t, 16>>("md5", offsetof(QuarantineFileStatisticsEntry, md5), 0),
    Field<std::uint8_t>("hasMd5", offsetof(QuarantineFileStatisticsEntry, hasMd5), 0),
    Field<std::array<std::uint8_t, 32>>("sha256", offsetof(QuarantineFileStatisticsEntry, sha256), 0),
    Field<std::uint8_t>("hasSha256", offsetof(QuarantineFileStatisticsEntry, hasSha256), 0),
    Field<std::uint64_t>("value104", offsetof(QuarantineFileStatisticsEntry, value104), 0),
    Field<std::uint32_t>("value112", offsetof(QuarantineFileStatisticsEntry, value112), 0),
    zul::kEndField,
};
constexpr zul::StructDescriptor kQuarantineStatisticsDescriptor{
    QuarantineFileStatisticsEntry::kSerId, "QuarantineFileStatisticsEntry", sizeof(QuarantineFileStatisticsEntry),
    kQuarantineStatisticsFields, nullptr};

// The network isolation's exclusion rule and its parts. The parts have no ids of their own:
// these name them for the store only.
using product::response::NetworkExclusionRule;
using product::response::PortRange;
using product::response::PortRanges;
// These must differ from each other and from the other ids in the lookup tables, since a lookup
// returns the first match. The first is an element id, found through FindPlainElementType; the
// other two are found through FindPlainStructure.
constexpr std::uint32_t kPortRangeId = 0x561173f0u;
constexpr std::uint32_t kPortRangesId = 0x561173f1u;
constexpr std::uint32_t kIpAddressId = 0x561173f2u;

constexpr zul::FieldDescriptor kPortRangeFields[] = {
    Field<std::uint16_t>("start", offsetof(PortRange, start), 0),
    Field<std::uint16_t>("end", offsetof(PortRange, end), 0),
    zul::kEndField,
};
constexpr zul::StructDescriptor kPortRangeDescriptor{kPortRangeId, "PortRange", sizeof(PortRange), kPortRangeFields,
                                                     nullptr};
// Reaching one port takes both lookups: localPorts of a rule names kPortRangesId,
// FindPlainStructure gives this table, its ranges field names kPortRangeId, and
// FindPlainElementType gives the start and end fields.
constexpr zul::FieldDescriptor kPortRangesFields[] = {
    VectorOf<PortRange>("ranges", kPortRangeId, offsetof(PortRanges, ranges)),
    Flag("enabled", offsetof(PortRanges, enabled)),
    zul::kEndField,
};
constexpr zul::StructDescriptor kPortRangesDescriptor{kPortRangesId, "PortRanges", sizeof(PortRanges),
                                                      kPortRangesFields, nullptr};

// The address variant keeps its members private: its 16 bytes of storage, then its version
// (0 none, 4 or 6), as its layout asserts below fix them.
static_assert(sizeof(zul::types::IpAddressVariant) == 24);
// offsetof cannot name private members from here, so the offsets are written as numbers. The
// storage covers bytes 0 to 15 and the version bytes 16 to 19; the last 4 of the 24 bytes are not
// described.
constexpr zul::FieldDescriptor kIpAddressFields[] = {
    Field<std::array<std::uint8_t, 16>>("storage", 0, 0),
    Field<std::uint32_t>("version", 16, 0),
    zul::kEndField,
};
constexpr zul::StructDescriptor kIpAddressDescriptor{kIpAddressId, "IpAddressVariant",
                                                     sizeof(zul::types::IpAddressVariant), kIpAddressFields, nullptr};

// A value that may be absent is described beside its flag as two independent fields, so whoever
// changes one through the descriptor must keep the other in step. The two port members share one
// descriptor and differ only in offset; their flag is inside PortRanges. The applications are
// strings, not plain structures, so they need no entry in the tables below.
constexpr zul::FieldDescriptor kExclusionRuleFields[] = {
    Field<zul::string16_t>("name", offsetof(NetworkExclusionRule, name), 0),
    Nested("remoteAddress", kIpAddressId, offsetof(NetworkExclusionRule, remoteAddress),
           sizeof(zul::types::IpAddressVariant)),
    Flag("hasRemoteAddress", offsetof(NetworkExclusionRule, hasRemoteAddress)),
    Field<std::uint8_t>("protocol", offsetof(NetworkExclusionRule, protocol), 0),
    Flag("hasProtocol", offsetof(NetworkExclusionRule, hasProtocol)),
    Nested("localPorts", kPortRangesId, offsetof(NetworkExclusionRule, localPorts), sizeof(PortRanges)),
    Nested("remotePorts", kPortRangesId, offsetof(NetworkExclusionRule, remotePorts), sizeof(PortRanges)),
    Field<std::uint32_t>("dataSource", offsetof(NetworkExclusionRule, dataSource), 0),
    Flag("hasDataSource", offsetof(NetworkExclusionRule, hasDataSource)),
    Field<zul::types::vector_t<zul::string16_t>>("applications", offsetof(NetworkExclusionRule, applications), 0),
    Flag("hasApplications", offsetof(NetworkExclusionRule, hasApplications)),
    zul::kEndField,
};
constexpr zul::StructDescriptor kExclusionRuleDescriptor{NetworkExclusionRule::kSerId, "NetworkExclusionRule",
                                                         sizeof(NetworkExclusionRule), kExclusionRuleFields, nullptr};

// Gives the untyped function pointers of PlainElementType their typed bodies. The casts are
// unchecked: the address passed in must be that of a vector_t of exactly this E.
template <class E>
struct VectorOps {
    using Vector = zul::types::vector_t<E>;
    static std::size_t Count(const void* vector) { return static_cast<const Vector*>(vector)->size(); }
    // The index is not checked and must be below Count. The pointer refers into the vector's own
    // storage, so it must not be used after Replace.
    static const void* Element(const void* vector, std::size_t index) {
        return static_cast<const Vector*>(vector)->data() + index;
    }
    static void Replace(void* vector, std::size_t count, const std::function<void(void*, std::size_t)>& fill) {
        Vector fresh;
        // All elements exist before the first fill, so none moves while the others are filled.
        // With a count of 0, fill is never called and the vector ends up empty.
        fresh.resize(count);
        for (std::size_t i = 0; i < count; ++i) fill(fresh.data() + i, i);
        // The swap comes after the last fill, and the old elements go away with the local vector
        // on return.
        static_cast<Vector*>(vector)->swap(fresh);
    }
};

// The compiler cannot check that E, the id and the descriptor belong together: a mismatched
// descriptor would apply one structure's offsets to another's elements.
template <class E>
constexpr PlainElementType MakeType(std::uint32_t id, const zul::StructDescriptor& descriptor) {
    return PlainElementType{id, &descriptor, &VectorOps<E>::Count, &VectorOps<E>::Element, &VectorOps<E>::Replace,
                            sizeof(zul::types::vector_t<E>)};
}

// An element type becomes known to the store by its entry here. PortRange is listed because
// PortRanges holds a vector of it, while PortRanges itself is held in place and belongs in the
// table below.
const PlainElementType kPlainElementTypes[] = {
    MakeType<BlockedObject>(BlockedObject::kSerId, kBlockedObjectDescriptor),
    MakeType<QuarantineFile>(QuarantineFile::kSerId, kQuarantineFileDescriptor),
    MakeType<QuarantineFileStatisticsEntry>(QuarantineFileStatisticsEntry::kSerId, kQuarantineStatisticsDescriptor),
    MakeType<NetworkExclusionRule>(NetworkExclusionRule::kSerId, kExclusionRuleDescriptor),
    MakeType<PortRange>(kPortRangeId, kPortRangeDescriptor),
};

// Plain structures held inside a record or another plain structure.
const zul::StructDescriptor* const kPlainStructures[] = {
    &kFileIdentityDescriptor,
    &kPortRangesDescriptor,
    &kIpAddressDescriptor,
};

}  // namespace

// The result points into the constant table, so it stays valid while the program runs and the
// caller must not free it.
const PlainElementType* FindPlainElementType(std::uint32_t serid) {
    for (const PlainElementType& type : kPlainElementTypes)
        if (type.serid == serid) return &type;
    return nullptr;
}

// The id is read from each descriptor, so the table keeps no second copy that could drift. Element
// types are not searched here: PortRange, for one, is listed only in the other table.
const zul::StructDescriptor* FindPlainStructure(std::uint32_t id) {
    for (const zul::StructDescriptor* descriptor : kPlainStructures)
        if (descriptor->Serid() == id) return descriptor;
    return nullptr;
}

}  // namespace host::profile_store
