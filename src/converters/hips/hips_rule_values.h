#pragma once
// Equality of the values of compatible network packet rules, as the packet-rule comparison uses
// it. Type-erased values compare their kind (the serid of their descriptor) first; a value
// present on one side only is unequal, two absent values are equal.
#include "meta/any_ptr.h"
#include "schema/gen/schema/hips.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// Hips::Subnet by networks, Hips::AddressesFromTheList by both address lists, other kinds by kind.
bool ScopeEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b);
// Hips::TCP and Hips::UDP by their port ranges, Hips::ICMP and Hips::ICMPv6 by their type
// settings, other kinds (GRE, IGMP) by kind.
bool ProtocolEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b);
// Same length, pairwise: host names with their addresses, masked addresses by octets and mask,
// plain addresses by octets.
bool AddressListEquals(const zul::types::vector_t<zul::anydescrptr_t>& a,
                       const zul::types::vector_t<zul::anydescrptr_t>& b);
bool IcmpCodeEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b);
bool AdapterBindingsEqual(const zul::types::vector_t<Hips::NetworkAdapterBinding>& a,
                          const zul::types::vector_t<Hips::NetworkAdapterBinding>& b);
bool MacAddressListsEqual(const zul::types::vector_t<Hips::MacAddress>& a,
                          const zul::types::vector_t<Hips::MacAddress>& b);

}  // namespace pex_settings_compatibility::hips
