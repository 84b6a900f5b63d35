#pragma once
// File hashes between the compatible schema's byte vectors and the product's fixed-size values;
// an all-zero value stands for no hash.
#include <array>
#include <cstdint>

#include "zul/types/vector.h"

namespace ts_zul {

using md5_hash_t = std::array<std::uint8_t, 16>;
using sha256_hash_t = std::array<std::uint8_t, 32>;

// An empty vector gives the zero value, one of exactly the hash's size its bytes; any other size
// throws zul::CheckFailedException ("blob and hash sizes are not equal").
md5_hash_t BlobToMd5Hash(const zul::blob_t& blob);
sha256_hash_t BlobToSha256Hash(const zul::blob_t& blob);

}  // namespace ts_zul
