/*
 * Compares the parts of compatible rules by value: scopes, protocols, address lists, ICMP codes
 * and adapter bindings. Values held in descriptors first pass KindsDecide, which settles absent
 * and differing kinds, and only then are the fields of the common kind compared. Lists are
 * compared position by position, so the same entries in another order are unequal. Scopes,
 * protocols and ICMP type settings of a kind without a branch of its own are equal by kind alone,
 * while addresses and ICMP codes of such a kind are unequal.
 */
#include "converters/hips/hips_rule_values.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "converters/hips/hips_any_base.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

// Both absent: equal; one absent or of other kinds: unequal; else the kind decides further.
std::optional<bool> KindsDecide(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b) {
    // Both-empty must be tested first, as the next line takes any empty side for a difference.
    // GetSerId is reached only when both sides hold a value. An empty result therefore promises
    // two values of one kind, which lets callers test the kind of a and cast b as well.
    if (a.empty() && b.empty()) return true;
    if (a.empty() || b.empty() || a.GetSerId() != b.GetSerId()) return false;
    return std::nullopt;
}

// The sizes must match before std::equal runs, because it reads as many units from b as a has. The
// comparison is exact, so "Rule" and "rule" differ.
bool TextEquals(const zul::string16_t& a, const zul::string16_t& b) {
    return a.size() == b.size() && std::equal(a.data(), a.data() + a.size(), b.data());
}

// Ranges are compared as written, not by the ports they cover: 1-2 followed by 3-4 is unequal to
// 1-4.
bool PortsEqual(const zul::types::vector_t<Hips::PortRange>& a, const zul::types::vector_t<Hips::PortRange>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].begin != b[i].begin || a[i].end != b[i].end) return false;
    }
    return true;
}

// Looks at the octets alone; a caller whose type carries more, such as a mask, has to compare the
// rest itself.
bool IpAddressEquals(const IpAddress& a, const IpAddress& b) { return a.octets == b.octets; }

bool TypeSettingsEqual(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b) {
    // The condition asks whether there is a decision, not whether it is true, so a decided false
    // also returns here.
    if (auto decided = KindsDecide(a, b)) return *decided;
    if (a.GetSerId() == Hips::ICMPTypeSettings::eIID) {
        const auto& x = a.as<Hips::ICMPTypeSettings>();
        const auto& y = b.as<Hips::ICMPTypeSettings>();
        return x.value == y.value && IcmpCodeEquals(x.code, y.code);
    }
    if (a.GetSerId() == Hips::ICMPv6TypeSettings::eIID) {
        const auto& x = a.as<Hips::ICMPv6TypeSettings>();
        const auto& y = b.as<Hips::ICMPv6TypeSettings>();
        return x.value == y.value && IcmpCodeEquals(x.code, y.code);
    }
    return true;
}

bool AddressEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b) {
    if (auto decided = KindsDecide(a, b)) return *decided;
    if (const auto* x = AnyBaseCast<Hips::HostnameAddress>(a)) {
        const auto* y = AnyBaseCast<Hips::HostnameAddress>(b);
        if (!y || !TextEquals(x->hostName, y->hostName) || x->hostNameIPs.size() != y->hostNameIPs.size()) return false;
        for (std::size_t i = 0; i < x->hostNameIPs.size(); ++i) {
            if (!IpAddressEquals(x->hostNameIPs[i], y->hostNameIPs[i])) return false;
        }
        return true;
    }
    // Has to come before the plain address comparison below, which would take two entries with the
    // same octets and different masks for equal.
    if (a.GetSerId() == IpAddressWithMask::eIID) {
        const auto& x = a.as<IpAddressWithMask>();
        const auto& y = b.as<IpAddressWithMask>();
        return IpAddressEquals(x, y) && x.mask == y.mask;
    }
    const auto* x = AnyBaseCast<IpAddress>(a);
    const auto* y = AnyBaseCast<IpAddress>(b);
    // An address that is none of the kinds handled here gives null and compares unequal, even to
    // itself.
    return x && y && IpAddressEquals(*x, *y);
}

}  // namespace

bool ScopeEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b) {
    if (auto decided = KindsDecide(a, b)) return *decided;
    if (a.GetSerId() == Hips::Subnet::eIID) return a.as<Hips::Subnet>().networks == b.as<Hips::Subnet>().networks;
    if (a.GetSerId() == Hips::AddressesFromTheList::eIID) {
        const auto& x = a.as<Hips::AddressesFromTheList>();
        const auto& y = b.as<Hips::AddressesFromTheList>();
        // Remote is compared with remote and local with local; two scopes with the sides swapped
        // are unequal.
        return AddressListEquals(x.remoteAddresses, y.remoteAddresses) &&
               AddressListEquals(x.localAddresses, y.localAddresses);
    }
    return true;
}

bool ProtocolEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b) {
    if (auto decided = KindsDecide(a, b)) return *decided;
    if (const auto* x = AnyBaseCast<Hips::UDP>(a)) {
        const auto* y = AnyBaseCast<Hips::UDP>(b);
        // Ports count for any protocol value that yields a Hips::UDP, and both port lists have to
        // match.
        return y && PortsEqual(x->remotePorts, y->remotePorts) && PortsEqual(x->localPorts, y->localPorts);
    }
    if (a.GetSerId() == Hips::ICMP::eIID) return TypeSettingsEqual(a.as<Hips::ICMP>().type, b.as<Hips::ICMP>().type);
    if (a.GetSerId() == Hips::ICMPv6::eIID)
        return TypeSettingsEqual(a.as<Hips::ICMPv6>().type, b.as<Hips::ICMPv6>().type);
    return true;
}

bool AddressListEquals(const zul::types::vector_t<zul::anydescrptr_t>& a,
                       const zul::types::vector_t<zul::anydescrptr_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!AddressEquals(a[i], b[i])) return false;
    }
    return true;
}

// An absent code is a value of its own: two absent codes are equal, but an absent code and a code
// of 0 are not.
bool IcmpCodeEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b) {
    if (auto decided = KindsDecide(a, b)) return *decided;
    const auto* x = AnyBaseCast<Hips::ICMPCodeSettings>(a);
    const auto* y = AnyBaseCast<Hips::ICMPCodeSettings>(b);
    return x && y && x->value == y->value;
}

bool AdapterBindingsEqual(const zul::types::vector_t<Hips::NetworkAdapterBinding>& a,
                          const zul::types::vector_t<Hips::NetworkAdapterBinding>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Name, interface type, IP addresses and MAC addresses must all agree; one differing field
        // in one binding makes the whole lists unequal.
        if (!TextEquals(a[i].adapterName, b[i].adapterName) || a[i].interfaceType != b[i].interfaceType ||
            !AddressListEquals(a[i].ipAddresses, b[i].ipAddresses) ||
            !MacAddressListsEqual(a[i].macAddresses, b[i].macAddresses))
            return false;
    }
    return true;
}

bool MacAddressListsEqual(const zul::types::vector_t<Hips::MacAddress>& a,
                          const zul::types::vector_t<Hips::MacAddress>& b) {
    if (a.size() != b.size()) return false;
    const auto same = [](const Hips::MacAddressData& x, const Hips::MacAddressData& y) {
        return x.byte0 == y.byte0 && x.byte1 == y.byte1 && x.byte2 == y.byte2 && x.byte3 == y.byte3 &&
               x.byte4 == y.byte4 && x.byte5 == y.byte5;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Both address blocks are compared whatever the type says, so entries that differ only in
        // addressData1 are unequal.
        if (a[i].type != b[i].type || !same(a[i].addressData0, b[i].addressData0) ||
            !same(a[i].addressData1, b[i].addressData1))
            return false;
    }
    return true;
}

}  // namespace pex_settings_compatibility::hips
