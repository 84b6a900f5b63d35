#pragma once
// De-duplication of the trusted zone's lists. Each element gets a 64-bit key combined over its
// fields; the first element met with a key stays. Keys only sort elements into buckets: two
// elements are duplicates only when they are equal field by field, so a key collision never
// drops a distinct element. Strings and lists enter a key with their lengths, so that content
// moving between adjacent fields changes the key.
//
// Expected cost is linear in the list (one hash lookup per element, whole-element comparisons
// only inside a bucket of equal keys); nothing compares every pair of elements.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {

std::uint64_t HashScanExclusion(const ExclusionsSettings::ScanExclusionSettings& element);
std::uint64_t HashTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& element);
std::uint64_t HashExclusionGroup(const ExclusionsSettings::ExclusionGroup& element);

// Equality over the fields that the key covers (a trusted application's appId is not one).
bool SameScanExclusion(const ExclusionsSettings::ScanExclusionSettings& a,
                       const ExclusionsSettings::ScanExclusionSettings& b);
bool SameTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& a,
                            const ExclusionsSettings::TrustedApplicationSettings& b);
bool SameExclusionGroup(const ExclusionsSettings::ExclusionGroup& a, const ExclusionsSettings::ExclusionGroup& b);

// The elements already kept in one list, by key. Kept elements are named by their index in
// whatever sequence the caller keeps them in.
class SeenElements {
public:
    explicit SeenElements(std::size_t expected) { m_byKey.reserve(expected); }

    // True when an element equal to candidate (same key, then same) was kept; otherwise the
    // candidate is recorded as kept at index and false is returned.
    template <class Element, class KeptAt, class Same>
    bool SeenBefore(std::uint64_t key, const Element& candidate, std::size_t index, KeptAt keptAt, Same same) {
        std::vector<std::size_t>& bucket = m_byKey[key];
        for (std::size_t kept : bucket) {
            if (same(keptAt(kept), candidate)) return true;
        }
        bucket.push_back(index);
        return false;
    }

private:
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_byKey;
};

}  // namespace pex_settings_compatibility::trusted_zone
