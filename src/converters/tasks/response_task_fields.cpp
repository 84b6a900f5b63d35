/*
 * Translates file identities between the product's record and the compatible settings: hash kind
 * bits against a hashType number, UTF-8 paths against UTF-16, and blobs against fixed-size
 * optional hashes. The identity templates of the header call these functions for both directions.
 */
#include "converters/tasks/response_task_fields.h"

#include <algorithm>
#include <vector>

namespace pex_settings_compatibility::response_task {

namespace {

template <std::size_t N, class Hash>
ProductOptionalHash<N> OptionalOf(const zul::blob_t& blob, Hash (*convert)(const zul::blob_t&)) {
    ProductOptionalHash<N> out;
    // An empty blob means no hash: the result goes back without its present mark, and the length
    // check in convert is not reached.
    if (blob.empty()) return out;
    const Hash hash = convert(blob);
    std::copy(hash.begin(), hash.end(), out.bytes.begin());
    out.present = 1;
    return out;
}

}  // namespace

std::uint32_t HashTypeOf(std::uint32_t hashKinds) {
    if (hashKinds & kFileHashKindFirst) return 1;
    if (hashKinds & kFileHashKindSecond) return 2;
    return 0;
}

std::uint32_t HashKindsOf(std::uint32_t hashType) {
    if (hashType == 1) return kFileHashKindFirst;
    if (hashType == 2) return kFileHashKindSecond;
    return 0;
}

std::uint32_t KeptHashKinds(std::uint32_t hashType, const ProductFileIdentity* stored) {
    // With both bits stored the type reads as 1, so applying 1 keeps both bits, while applying 2
    // replaces them with the second bit alone.
    if (stored != nullptr && HashTypeOf(stored->hashKinds) == hashType) return stored->hashKinds;
    return HashKindsOf(hashType);
}

zul::string16_t ReadPath(const ProductFileIdentity& identity, CheckSites& sites) {
    zul::string16_t path;
    ZUL_CHECK_RESULT_GATED(sites.readPath, sites.sourceFile, 0,
                           ConvertUtf8ToUtf16(identity.path.data(), identity.path.size(), path));
    return path;
}

ProductFileIdentity BuildFileIdentity(const zul::string16_t& path, const TextField& pathField, const zul::blob_t& md5,
                                      const zul::blob_t& sha256, std::uint32_t hashType, CheckSites& sites) {
    // The UTF-8 form would keep the zero; every reader of the path takes it zero-terminated.
    RequireWholeText(path, pathField);
    ProductFileIdentity out;
    ZUL_CHECK_RESULT_GATED(sites.applyPath, sites.sourceFile, 0, ConvertUtf16ToUtf8(path.data(), path.size(), out.path));
    out.md5 = OptionalOf<16>(md5, &ts_zul::BlobToMd5Hash);
    out.sha256 = OptionalOf<32>(sha256, &ts_zul::BlobToSha256Hash);
    // ApplyFileIdentity replaces this value with KeptHashKinds, which also looks at the stored
    // identity.
    out.hashKinds = HashKindsOf(hashType);
    return out;
}

}  // namespace pex_settings_compatibility::response_task
