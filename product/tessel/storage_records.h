#pragma once
// The product settings records of the profile store's hooks and sensitive-data transforms,
// made from their definitions in storage_records.def: the structs, their layout asserts, field
// copies and tables, tessel::descriptors::kStorageDescriptors and tessel::registry::kStorageTypes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "product/tessel/application_settings_records.h"
#include "product/trusted_zone/edr_exclusion_records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace product {
template <std::size_t N>
using bytes_t = std::array<std::uint8_t, N>;
}  // namespace product

#define TS_RECORDS_FILE "product/tessel/storage_records.def"
#define TS_RECORDS_GROUP Storage
#include "bridge/tessel/define_records.h"

static_assert(offsetof(ProductSettings, m_proxy) + offsetof(ProxySettings, m_strProxyPassword) == 1448);
static_assert(offsetof(cTsWimInfoProviderSettings, m_requestsAgreement) + offsetof(cWimAgreement, m_accepted) == 208);
static_assert(offsetof(cTsWimInfoProviderSettings, m_statisticsAgreement) + offsetof(cWimAgreement, m_accepted) == 280);

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> StorageRecordTypes() { return tessel::registry::kStorageTypes; }

}  // namespace product
