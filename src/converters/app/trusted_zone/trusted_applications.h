#pragma once
// Trusted applications between the product's lists of TrustedApplication and the compatible
// PolicyValue lists: elements, de-duplication (trusted_zone_keys.h), and the split of the
// hash-matched applications into their own list on reading and the join on applying.
#include <cstdint>

#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {

using TrustedApplicationList = PolicyValue<zul::vector_t<ExclusionsSettings::TrustedApplicationSettings>>;

// One row of the exclusion-flag table: a compatible switch and the product bits it stands for
// (reading: any of them; applying: all of them).
template <class Bool>
struct TrustedApplicationFlag {
    Bool* value;
    std::uint32_t bits;
};
template <class Bool>
struct TrustedApplicationFlagTable {
    TrustedApplicationFlag<Bool> rows[12];
};
TrustedApplicationFlagTable<bool_t> GetTrustedApplicationFlagTable(
    ExclusionsSettings::TrustedApplicationSettings& element);
TrustedApplicationFlagTable<const bool_t> GetTrustedApplicationFlagTable(
    const ExclusionsSettings::TrustedApplicationSettings& element);

// A host text that is not empty and is no address fails the reading (zul::CheckFailedException):
// an empty address would be written back as an empty host and the text lost.
ExclusionsSettings::TrustedApplicationSettings ToTrustedApplicationSettings(const TrustedApplication& element,
                                                                            bool localDisabled);
// HashTrustedApplication and SameTrustedApplication of ToTrustedApplicationSettings(stored,
// localDisabled), read from the stored element without converting it (a host text is parsed, and
// one that is no address fails as the conversion does).
std::uint64_t HashStoredTrustedApplication(const TrustedApplication& stored, bool localDisabled);
bool SameStoredTrustedApplication(const TrustedApplication& stored, bool localDisabled,
                                  const ExclusionsSettings::TrustedApplicationSettings& element);
// unchanged: the stored element that reads as element; its enabled byte, flag word, hosts and
// ports are kept, since the read cannot show all of them.
void ToProductTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& element, bool localDisabled,
                                 TrustedApplication& out, const TrustedApplication* unchanged = nullptr);

// As for scan exclusions, duplicates are judged before local disabling.
TrustedApplicationList GetTrustedApplications(const TrustedZoneSettings& settings,
                                              const cVector<TrustedApplication>& field, bool localDisabled);
// stored: the list being replaced; an element that reads as one of them keeps what it cannot show.
void MakeProductTrustedApplications(const TrustedApplicationList& list, bool localDisabled,
                                    cVector<TrustedApplication>& out,
                                    const cVector<TrustedApplication>* stored = nullptr);
// As the above over JoinTrustedApplicationsWithHash(plain, withHash), without making the join.
void MakeProductTrustedApplications(const TrustedApplicationList& plain, const TrustedApplicationList& withHash,
                                    bool localDisabled, cVector<TrustedApplication>& out,
                                    const cVector<TrustedApplication>* stored = nullptr);

// Moves the elements with useProcessFileHash into the list returned (both keep list's flags);
// element order follows the swap walk: [A*, B, C*, D] leaves [D, B] and gives [C, A].
TrustedApplicationList SplitTrustedApplicationsWithHash(TrustedApplicationList& list);
// plain's elements, then withHash's, with plain's flags.
TrustedApplicationList JoinTrustedApplicationsWithHash(const TrustedApplicationList& plain,
                                                       const TrustedApplicationList& withHash);

}  // namespace pex_settings_compatibility::trusted_zone
