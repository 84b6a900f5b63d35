#pragma once
// The HIPS and firewall records, made from hips_records.def (tessel::registry::kHipsTypes,
// tessel::descriptors::kHipsDescriptors), with the ids and masks that give their fields meaning.
#include <cstdint>

#include "product/hips/address_records.h"
#include "product/tessel/storage_records.h"

#define TS_RECORDS_FILE "product/hips/hips_records.def"
#define TS_RECORDS_GROUP Hips
#include "bridge/tessel/define_records.h"

namespace product::hips {

// Resource tree: well-known node ids.
inline constexpr std::uint32_t kResourceRootId = 1;
inline constexpr std::uint32_t kFileResourcesId = 2;
inline constexpr std::uint32_t kRegistryResourcesId = 3;
inline constexpr std::uint32_t kPrivilegesRootId = 6;
inline constexpr std::uint32_t kWebServiceRootId = 7;
inline constexpr std::uint32_t kIpRangeRootId = 8;
inline constexpr std::uint32_t kAllNetworksResourceId = 9;
inline constexpr std::uint32_t kExclusionsRootId = 5004;
inline constexpr std::uint32_t kAlwaysAllowedResourceA = 5366;
inline constexpr std::uint32_t kAlwaysAllowedResourceB = 5375;
inline constexpr std::uint32_t kProtectedApplicationsId = 0x20000000;

// Resource ids: the kind in the top nibble; bit 30 marks a resource the user created.
inline constexpr std::uint32_t kResourceKindMask = 0xF0000000u;
inline constexpr std::uint32_t kUserResourcePrefix = 0x40000000u;

// Resource node flags.
inline constexpr std::uint32_t kResourceEnabled = 0x20;
inline constexpr std::uint32_t kResourceKeptByCleanup = 0x400;
inline constexpr std::uint32_t kResourceFlagsAddedToParent = 0x3F;
inline constexpr std::uint32_t kIpRangeNodeFlags = 7;
inline constexpr std::uint32_t kWebServiceNodeFlags = 6;

// Application tree.
inline constexpr std::uint64_t kApplicationRootId = 0x80000001u;
inline constexpr std::uint64_t ApplicationIdFlagsMask = 0x80000000u;
inline constexpr std::uint64_t kFirstProductGroupId = 0x80000003u;
inline constexpr std::uint64_t kLastProductGroupId = 0x80000007u;
inline constexpr std::uint64_t kGroup6Id = 0x80000006u;
inline constexpr std::uint64_t kGroup7Id = 0x80000007u;
inline constexpr std::uint64_t kSpecialGroupAId = 0x8000000Au;
inline constexpr std::uint64_t kSpecialGroupBId = 0x8000000Bu;
inline constexpr std::uint64_t kSpecialGroupAWideId = 0xFFFFFFFF8000000Aull;
inline constexpr std::uint64_t kSpecialGroupBWideId = 0xFFFFFFFF8000000Bull;
inline constexpr std::uint64_t kFirstApplicationId = 0x40000000u;
// An application whose linked ids name applications deleted together with it.
inline constexpr std::uint64_t kApplicationHasLinked = 0x200000;
// Flags of an application node appended from the compatible side.
inline constexpr std::uint64_t kApplicationAppended = 0x10000;

inline constexpr char16_t kTrustedGroupName[] = u"ZRAppTrusted";
inline constexpr char16_t kRestrictedLowGroupName[] = u"ZRAppRestrictedLow";
inline constexpr char16_t kRestrictedHiGroupName[] = u"ZRAppRestrictedHi";
inline constexpr char16_t kUntrustedGroupName[] = u"ZRAppUntrusted";

// Rule items.
inline constexpr std::uint32_t kRuleEnabled = 1;
inline constexpr std::uint32_t kRuleChangedByUser = 2;
inline constexpr std::uint32_t kPacketRuleType = 4;
inline constexpr std::uint32_t kApplicationPacketRuleType = 7;
inline constexpr std::uint32_t kAllInherited = 0x8888;

// A group: bit 31 set, the upper half clear, and neither of the ids 1 and 2.
constexpr bool IsGroupId(std::uint64_t id) {
    return (id & ApplicationIdFlagsMask) != 0 && (id >> 32) == 0 && id != 1 && id != 2;
}

// The special groups may be stored sign-extended to 64 bits.
constexpr bool IsSpecialGroupA(std::uint64_t id) { return id == kSpecialGroupAId || id == kSpecialGroupAWideId; }

}  // namespace product::hips
