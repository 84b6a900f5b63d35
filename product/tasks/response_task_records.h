#pragma once
// The records of the detection-and-response task profiles and of the IOC scan task, made from
// their definitions in response_task_records.def, and the plain structures they hold: the file
// identity (a UTF-8 path with an optional MD5 and SHA-256) and the file element of the get-file
// and quarantine-file lists. tessel::descriptors::kResponseTaskDescriptors and
// tessel::registry::kResponseTaskTypes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/tessel/record_descriptors.h"
#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

// A hash that may be absent: its bytes, then whether it is present.
template <std::size_t N>
struct ProductOptionalHash {
    std::array<std::uint8_t, N> bytes{};
    std::uint8_t present = 0;
};

// Bits of ProductFileIdentity::hashKinds.
inline constexpr std::uint32_t kFileHashKindFirst = 0x1;   // hashType 1
inline constexpr std::uint32_t kFileHashKindSecond = 0x2;  // hashType 2

// The product's file identity: a plain structure inside a record, without a record header.
struct ProductFileIdentity {
    // Only names the type in the descriptors of the records that hold it; this stand-in's id.
    static constexpr std::uint32_t kTypeId = 0x820cc897u;

    zul::string8_t path;  // UTF-8
    ProductOptionalHash<16> md5;
    ProductOptionalHash<32> sha256;
    std::uint32_t hashKinds = 0;
};

static_assert(offsetof(ProductFileIdentity, md5) == 48);
static_assert(offsetof(ProductFileIdentity, sha256) == 65);
static_assert(offsetof(ProductFileIdentity, hashKinds) == 100);
static_assert(sizeof(ProductFileIdentity) == 104);

// An identity counts as one opaque member of its record: it is copied by its own assignment and
// described by its stand-in id.
template <>
struct tessel::descriptors::FieldKind<ProductFileIdentity> {
    static constexpr std::uint32_t code() { return ProductFileIdentity::kTypeId; }
    static constexpr std::uint32_t flags() { return 0; }
};

namespace xdr::agent::response {

// Who added the object of a get-file or quarantine-file task; the rule tables hold its values.
enum class ObjectAddedBy : std::uint32_t {};

// One file of a get-file or quarantine-file task: its identity, then whether the original file
// is deleted (quarantine only).
struct QuarantineFile {
    // Only names the element type in the record's descriptor; this stand-in's id.
    static constexpr std::uint32_t kSerId = 0x820cc898u;

    ProductFileIdentity fileId;
    std::uint8_t deleteFlag = 0;
};

static_assert(offsetof(QuarantineFile, deleteFlag) == 104);
static_assert(sizeof(QuarantineFile) == 112);

}  // namespace xdr::agent::response

#define TS_RECORDS_FILE "product/tasks/response_task_records.def"
#define TS_RECORDS_GROUP ResponseTask
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> ResponseTaskRecordTypes() { return tessel::registry::kResponseTaskTypes; }

}  // namespace product
