/*
 * Copies a byte vector into a fixed-size array through one template, so that both hash kinds
 * follow the same size rule.
 */
#include "bridge/hash_helpers.h"

#include <algorithm>

#include "zul/exceptions.h"

namespace ts_zul {
namespace {

ZUL_SHARED_GATE(HashSizeGate)

template <class Hash>
Hash BlobToHash(const zul::blob_t& blob) {
    Hash hash{};
    if (blob.empty()) return hash;
    // Must come before the copy, which has no bound of its own: 20 bytes would overrun a 16-byte
    // hash.
    if (blob.size() != hash.size()) {
        throw zul::detail::CheckFailed(HashSizeGate(), "platform/helpers/hash_helpers", 52)
            << "blob and hash sizes are not equal";
    }
    std::copy(blob.begin(), blob.end(), hash.begin());
    return hash;
}

}  // namespace

md5_hash_t BlobToMd5Hash(const zul::blob_t& blob) { return BlobToHash<md5_hash_t>(blob); }
sha256_hash_t BlobToSha256Hash(const zul::blob_t& blob) { return BlobToHash<sha256_hash_t>(blob); }

}  // namespace ts_zul
