/*
 * Converts network packet rules between the product's settings and schema rows, in both
 * directions. A product rule is spread over a rule item with flags and action, the web service
 * node named by m_nResID, and a scope in m_nResID2, which is a subnet number or the id of an IP
 * range node. Reading joins these into one row per item. Applying reads the present rows, merges
 * the new ones against them, writes each row back through its item and nodes, and finally rebuilds
 * the item list in the merged order. With items to convert, both resource roots must exist.
 */
#include "converters/hips/hips_packet_rules.h"

#include <algorithm>
#include <deque>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "bridge/tessel_result.h"
#include "converters/hips/hips_access_rules.h"
#include "converters/hips/hips_addresses.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_ids.h"
#include "converters/hips/hips_node_rows.h"
#include "converters/hips/hips_messages.h"
#include "converters/hips/hips_packet_rule_tables.h"
#include "converters/hips/hips_rule_values.h"
#include "converters/hips/hips_rules.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_text.h"
#include "converters/hips/hips_tree.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

inline constexpr std::int32_t kInvalidProtocolLine = 614;
inline constexpr std::int32_t kOtherProtocolLine = 695;
inline constexpr std::int32_t kMissingScopeLine = 785;
inline constexpr std::int32_t kOtherScopeLine = 792;
inline constexpr std::int32_t kNodeNotServiceLine = 814;
inline constexpr std::int32_t kUnsupportedActionLine = 826;
inline constexpr char kUnsupportedAction[] = "Unsupported parameter `NetworkPacketRule::action' value (";
inline constexpr std::int32_t kOtherScopeDataLine = 736;
inline constexpr std::int32_t kUnsupportedAccessLine = 806;
inline constexpr std::int32_t kNoWebServiceRootLine = 961;
inline constexpr std::int32_t kNoIpRangeRootLine = 963;
inline constexpr std::int32_t kNotServiceLine = 976;

ZUL_SHARED_GATE(PacketRuleGate)
ZUL_SHARED_GATE(PacketRuleValueGate)

// Option bits of a cWebService.
inline constexpr std::uint32_t kHasProtocol = 0x1;
// Has an effect only together with the type bit: IcmpType looks at it after the type, and
// BuildIcmpType sets it after the type's bit.
inline constexpr std::uint32_t kHasIcmpCode = 0x2;
inline constexpr std::uint32_t kHasIcmpType = 0x4;
inline constexpr std::uint32_t kHasTtl = 0x8;

// Rule item flag and access bits.
inline constexpr std::uint32_t kRuleEnabled = 0x1;
inline constexpr std::uint32_t kRuleUserChanged = 0x2;
inline constexpr std::uint32_t kActionMask = 0x3;
inline constexpr std::uint32_t kRefusedAction = 0x1;
inline constexpr std::uint32_t kLogBit = 0x4;

// The action of a rule item (m_AccessFlag bits 0-1); the product value 01 has no compatible action.
inline constexpr ConversionRule<std::uint32_t, std::uint32_t> kActionRules[] = {{0u, 0u}, {3u, 1u}, {2u, 2u}};

[[noreturn]] void Fail(std::int32_t line) {
    throw zul::detail::CheckFailed(PacketRuleGate(), kConverterSource, line);
}

zul::string16_t Wide(const cStringObj& s) { return zul::string16_t(s.c_str(), s.c_str() + s.length()); }

template <class Row>
zul::anydescrptr_t MakeAny(zul::IAllocator* allocator, Row&& row) {
    zul::anydescrptr_t any(&SchemaTraits<std::remove_cvref_t<Row>>::descriptor, allocator);
    any.as<std::remove_cvref_t<Row>>() = std::forward<Row>(row);
    return any;
}

// The address sits in the low 48 bits, highest byte first: 0x001122334455 gives byte0 0x00, byte1
// 0x11 and byte5 0x55. Bits above 47 are dropped. MacValue is the inverse.
Hips::MacAddressData MacBytes(std::uint64_t value) {
    Hips::MacAddressData data;
    data.byte0 = static_cast<std::uint8_t>(value >> 40);
    data.byte1 = static_cast<std::uint8_t>(value >> 32);
    data.byte2 = static_cast<std::uint8_t>(value >> 24);
    data.byte3 = static_cast<std::uint8_t>(value >> 16);
    data.byte4 = static_cast<std::uint8_t>(value >> 8);
    data.byte5 = static_cast<std::uint8_t>(value);
    return data;
}

// BuildAdapter is the way back. One interface or MAC type without a table row fails the whole
// rule, since no default is put in its place.
Hips::NetworkAdapterBinding ConvertAdapter(zul::IServiceLocator* serviceLocator, const cNetworkAdapter& adapter) {
    Hips::NetworkAdapterBinding binding;
    binding.adapterName = Wide(adapter.m_name);
    binding.interfaceType = static_cast<std::uint32_t>(ConvertEnum(kInterfaceTypeRules, adapter.m_interfaceType));
    binding.ipAddresses = ConvertToPexAddresses(adapter.m_addresses, serviceLocator);
    binding.macAddresses.reserve(adapter.m_macAddresses.size());
    for (const cMacAddress& mac : adapter.m_macAddresses) {
        Hips::MacAddress row;
        row.type = static_cast<std::uint32_t>(ConvertEnum(kMacAddressTypeRules, mac.m_type));
        row.addressData0 = MacBytes(mac.m_first);
        row.addressData1 = MacBytes(mac.m_second);
        binding.macAddresses.push_back(std::move(row));
    }
    return binding;
}

// The ICMP type of either version, with its code when the service gives one.
template <class TypeSettings, class Rules>
zul::anydescrptr_t IcmpType(zul::IAllocator* allocator, const cWebService& service, const Rules& rules) {
    // Without the type bit the result is empty even if the code bit is set, because the code is
    // stored inside the type.
    if (!(service.m_options & kHasIcmpType)) return {};
    TypeSettings type;
    type.value = static_cast<std::uint32_t>(ConvertEnum(rules, service.m_icmpType));
    if (service.m_options & kHasIcmpCode) {
        Hips::ICMPCodeSettings code;
        code.value = static_cast<std::uint32_t>(ConvertEnum(kIcmpCodeRules, service.m_icmpCode));
        type.code = MakeAny(allocator, std::move(code));
    }
    return MakeAny(allocator, std::move(type));
}

template <class Ports>
zul::anydescrptr_t PortProtocol(zul::IAllocator* allocator, const cWebService& service) {
    Ports ports;
    ports.remotePorts = ConvertToPexPortRanges(service.m_remotePorts);
    ports.localPorts = ConvertToPexPortRanges(service.m_localPorts);
    return MakeAny(allocator, std::move(ports));
}

// The cases are the IP protocol numbers. Without the protocol bit m_nProto is not looked at and
// the result is empty. With it, 6 gives a TCP row with both port lists, 2 an IGMP row without
// further data, and 50 an exception that ends in "value (50)". BuildProtocol must know the same
// set for rules to survive a round trip.
zul::anydescrptr_t ConvertProtocol(zul::IAllocator* allocator, const cWebService& service) {
    if (!(service.m_options & kHasProtocol)) return {};
    switch (service.m_nProto) {
        case 1: {
            Hips::ICMP icmp;
            icmp.type = IcmpType<Hips::ICMPTypeSettings>(allocator, service, kIcmpTypeRules);
            return MakeAny(allocator, std::move(icmp));
        }
        case 2: return MakeAny(allocator, Hips::IGMP{});
        case 6: return PortProtocol<Hips::TCP>(allocator, service);
        case 17: return PortProtocol<Hips::UDP>(allocator, service);
        case 47: return MakeAny(allocator, Hips::GRE{});
        case 58: {
            Hips::ICMPv6 icmp;
            icmp.type = IcmpType<Hips::ICMPv6TypeSettings>(allocator, service, kIcmpV6TypeRules);
            return MakeAny(allocator, std::move(icmp));
        }
        default: break;
    }
    auto e = zul::detail::CheckResultFailed(PacketRuleValueGate(), kConverterSource, kInvalidProtocolLine,
                                            zul::eInvalidArgument);
    messages::AppendText(e, messages::kInvalidProtocol);
    messages::AppendUInt8(e, service.m_nProto);
    messages::AppendText(e, ")");
    throw e;
}

// Null stands for a missing record as well as for one of another type; callers that treat the two
// differently check the record first.
const cWebService* WebServiceOf(const CHipsResource& node) {
    const zul::SerializableObject* data = node.m_data.get();
    return data ? tessel::RecordCast<cWebService>(data) : nullptr;
}

// The id is tried as a subnet number first, so a number in the subnet table is not looked up as a
// node. After that the IP range subtree is searched, then the web service subtree. An id that
// names no node gives an empty scope, whereas a node that holds no IP range fails.
zul::anydescrptr_t ConvertScope(zul::IServiceLocator* serviceLocator, zul::IAllocator* allocator,
                                const CHipsRuleItem& rule, const CHipsResource& webServiceRoot,
                                const CHipsResource& ipRangeRoot) {
    const std::uint32_t id = rule.m_nResID2;
    if (id == 0) return {};
    for (const auto& row : kSubnetTypeRules) {
        if (row.first == id) {
            Hips::Subnet subnet;
            subnet.networks = static_cast<std::uint32_t>(row.second);
            return MakeAny(allocator, std::move(subnet));
        }
    }
    // The search wants a mutable root; the result is held as a pointer to const, so nothing is
    // changed through it.
    const CHipsResource* node = FindResourceBreadthFirst(const_cast<CHipsResource&>(ipRangeRoot), id);
    if (!node) node = FindResourceBreadthFirst(const_cast<CHipsResource&>(webServiceRoot), id);
    if (!node) return {};
    const zul::SerializableObject* data = node->m_data.get();
    const cIpRange* range = data ? tessel::RecordCast<cIpRange>(data) : nullptr;
    if (!range) Fail(kOtherScopeDataLine);
    // A range without addresses on either side is shown like no scope at all. When such a row is
    // applied again, ApplyRuleScope takes its branch for the empty scope.
    if (range->m_remote.empty() && range->m_local.empty()) return {};
    Hips::AddressesFromTheList list;
    list.remoteAddresses = ConvertToPexAddresses(range->m_remote, serviceLocator);
    list.localAddresses = ConvertToPexAddresses(range->m_local, serviceLocator);
    return MakeAny(allocator, std::move(list));
}

// Looks at the two low bits alone, the log bit is read by the caller. Access 0x7 gives product
// action 3 and so schema action 1; access 0x5 gives 1, which is refused. ApplyRuleFlags holds the
// inverse mapping.
std::uint32_t ConvertAction(std::uint32_t access) {
    const std::uint32_t value = access & kActionMask;
    if (value == kRefusedAction) {
        auto e = zul::detail::CheckResultFailed(PacketRuleValueGate(), kConverterSource, kUnsupportedAccessLine,
                                                zul::eInvalidArgument);
        messages::AppendText(e, messages::kUnsupportedAccessMask);
        e << value;
        messages::AppendText(e, ")");
        throw e;
    }
    for (const auto& row : kActionRules) {
        if (row.first == value) return row.second;
    }
    Fail(kUnsupportedAccessLine);  // unreachable: two bits, one refused above, three in the table
}

}  // namespace

// The service sets direction, protocol, TTL and adapters; name, action, scope and the switches
// keep the values of the template. A caller can therefore pass the rule it is looking for as the
// template and compare the result with it, so that only the service's own fields can differ.
Hips::NetworkPacketRule ConvertToPexNetworkPacketRule(zul::IServiceLocator* serviceLocator, const cWebService& service,
                                                      const Hips::NetworkPacketRule& templateRule) {
    zul::interface_ptr_t<zul::IAllocator> allocator;
    zul::GetInterface(serviceLocator, allocator);
    Hips::NetworkPacketRule rule = templateRule;
    rule.packetDirection = static_cast<std::uint32_t>(ConvertEnum(kPacketDirectionRules, service.m_direction));
    rule.protocol = ConvertProtocol(allocator.raw(), service);
    if (service.m_options & kHasTtl) {
        Hips::TTLSettings ttl;
        ttl.value = service.m_ttl;
        rule.ttl = MakeAny(allocator.raw(), std::move(ttl));
    } else {
        // Cleared explicitly, since the template may bring a TTL of its own.
        rule.ttl = {};
    }
    zul::types::vector_t<Hips::NetworkAdapterBinding> adapters;
    adapters.reserve(service.m_adapters.size());
    for (const cNetworkAdapter& adapter : service.m_adapters) adapters.push_back(ConvertAdapter(serviceLocator, adapter));
    rule.networkAdapters = std::move(adapters);
    return rule;
}

// Goes through the items in list order, so the rules and the indices run in parallel: the second
// rule comes from the item at the second index. Without an application, the items with application
// id 0 are taken. The indices are added to the caller's vector, which is not cleared.
zul::types::vector_t<Hips::NetworkPacketRule> ConvertToPexNetworkPacketRules(
    zul::IServiceLocator* serviceLocator, const CHipsSettings& settings, const CHipsApplication* application,
    zul::types::vector_t<std::uint32_t>* ruleIndices, const CHipsResource* webServiceRoot,
    const CHipsResource* ipRangeRoot) {
    zul::types::vector_t<Hips::NetworkPacketRule> rules;
    // Leaves before the roots are looked up, so settings without items need neither of them.
    if (settings.m_vecRules.empty()) return rules;
    auto& resourceRoot = const_cast<CHipsResource&>(settings.m_resourceRoot);
    if (!webServiceRoot) webServiceRoot = FindResourceBreadthFirst(resourceRoot, ph::kWebServiceRootId);
    if (!webServiceRoot) Fail(kNoWebServiceRootLine);
    if (!ipRangeRoot) ipRangeRoot = FindResourceBreadthFirst(resourceRoot, ph::kIpRangeRootId);
    if (!ipRangeRoot) Fail(kNoIpRangeRootLine);
    zul::interface_ptr_t<zul::IAllocator> allocator;
    zul::GetInterface(serviceLocator, allocator);

    const std::uint64_t applicationId = application ? application->m_nID : 0;
    // Collected locally and handed over at the end, so a conversion that throws leaves the
    // caller's vector as it was.
    zul::types::vector_t<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < settings.m_vecRules.size(); ++i) {
        const CHipsRuleItem& item = settings.m_vecRules[i];
        if (item.m_nAppID != applicationId) continue;
        // Items are not filtered by type. Searching below the web service root does that work: an
        // item that names a resource elsewhere finds no node here and is skipped.
        const CHipsResource* node =
            FindResourceBreadthFirst(const_cast<CHipsResource&>(*webServiceRoot), item.m_nResID);
        // Rule items outlive the services they name; such a rule has nothing to show.
        if (!node || !node->m_data.get()) continue;
        const cWebService* service = WebServiceOf(*node);
        if (!service) Fail(kNotServiceLine);

        Hips::NetworkPacketRule rule =
            ConvertToPexNetworkPacketRule(serviceLocator, *service, Hips::NetworkPacketRule{});
        // The scope belongs to the item and not to the service, so items that share a service can
        // still differ in their addresses.
        rule.scope = ConvertScope(serviceLocator, allocator.raw(), item, *webServiceRoot, *ipRangeRoot);
        rule.name = Wide(node->m_strName);
        // The item's flag counts here, not the node's; ApplyRuleFlags keeps the two in step.
        rule.enabled = (item.m_nFlags & kRuleEnabled) != 0;
        rule.userChanged = (item.m_nFlags & kRuleUserChanged) != 0;
        rule.action = ConvertAction(item.m_AccessFlag);
        rule.log = (item.m_AccessFlag & kLogBit) != 0;
        rules.push_back(std::move(rule));
        indices.push_back(i);
    }
    if (ruleIndices) {
        for (std::uint32_t index : indices) ruleIndices->push_back(index);
    }
    return rules;
}

namespace {

// The sizes are compared first, so the walk cannot run past the end of b. The comparison is exact,
// including case.
bool SameText(const zul::string16_t& a, const zul::string16_t& b) {
    return a.size() == b.size() && std::equal(a.data(), a.data() + a.size(), b.data());
}

// An empty TTL equals only another empty one. Values are compared when both sides are TTL
// settings; for other types the type alone decides.
bool TtlEquals(const zul::anydescrptr_t& a, const zul::anydescrptr_t& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    if (a.GetSerId() != Hips::TTLSettings::eIID || b.GetSerId() != Hips::TTLSettings::eIID) {
        return a.GetSerId() == b.GetSerId();
    }
    return a.as<Hips::TTLSettings>().value == b.as<Hips::TTLSettings>().value;
}

std::uint64_t MacValue(const Hips::MacAddressData& d) {
    return (std::uint64_t{d.byte0} << 40) | (std::uint64_t{d.byte1} << 32) | (std::uint64_t{d.byte2} << 24) |
           (std::uint64_t{d.byte3} << 16) | (std::uint64_t{d.byte4} << 8) | std::uint64_t{d.byte5};
}

// Turns the error result of the product's vector into an exception, so callers need no check of
// their own.
template <class T>
void Append(cVector<T>& vector, const T& value) {
    if (tessel::Failed(vector.push_back(value))) throw zul::bad_alloc();
}

// Expects a fresh adapter, because MAC addresses are added to those already in it. BuildWebService
// passes a new one for each binding.
void BuildAdapter(const Hips::NetworkAdapterBinding& binding, cNetworkAdapter& out) {
    out.m_name = ToTesselString(binding.adapterName, TextField(out, &out.m_name));
    // The row holds a plain number, which becomes an enumerator for the reverse lookup: 9 is
    // stored as 100, and a number outside the table fails.
    out.m_interfaceType =
        ConvertEnum(kInterfaceTypeRules, static_cast<Hips::InterfaceType>(binding.interfaceType));
    ConvertFromPexAddresses(binding.ipAddresses, out.m_addresses);
    for (const Hips::MacAddress& row : binding.macAddresses) {
        cMacAddress mac;
        mac.m_type = ConvertEnum(kMacAddressTypeRules, static_cast<Hips::MacAddressType>(row.type));
        mac.m_first = MacValue(row.addressData0);
        mac.m_second = MacValue(row.addressData1);
        Append(out.m_macAddresses, mac);
    }
}

// The inverse of IcmpType. An option bit is set only after its value was converted: for ICMPv6 the
// schema type 4 is stored as 128 and sets bit 0x4, and a code inside it adds 0x2. An empty type
// leaves both bits clear, which reads back as empty.
template <class TypeSettings, class TypeEnum, class Rules>
void BuildIcmpType(const zul::anydescrptr_t& type, const Rules& rules, cWebService& out) {
    if (type.empty()) return;
    if (type.GetSerId() != TypeSettings::eIID) Fail(kOtherProtocolLine);
    const auto& settings = type.as<TypeSettings>();
    out.m_icmpType = ConvertEnum(rules, static_cast<TypeEnum>(settings.value));
    out.m_options |= kHasIcmpType;
    if (settings.code.empty()) return;
    if (settings.code.GetSerId() != Hips::ICMPCodeSettings::eIID) Fail(kOtherProtocolLine);
    out.m_icmpCode =
        ConvertEnum(kIcmpCodeRules, static_cast<Hips::ICMPCode>(settings.code.template as<Hips::ICMPCodeSettings>().value));
    out.m_options |= kHasIcmpCode;
}

// A TCP row is passed here as well, so this one function fills the ports for both protocols.
void BuildPorts(const Hips::UDP& ports, cWebService& out) {
    ConvertFromPexPortRanges(ports.remotePorts, out.m_remotePorts);
    ConvertFromPexPortRanges(ports.localPorts, out.m_localPorts);
}

// An empty protocol leaves the number 0 and the protocol bit clear, which ConvertProtocol reads
// back as empty. The other types each set their number and then the bit: an ICMP row with type and
// code ends with the options 0x7, before any TTL bit.
void BuildProtocol(const zul::anydescrptr_t& protocol, cWebService& out) {
    out.m_nProto = 0;
    if (protocol.empty()) return;
    const auto id = protocol.GetSerId();
    if (id == Hips::TCP::eIID) {
        out.m_nProto = 6;
        BuildPorts(protocol.as<Hips::TCP>(), out);
    } else if (id == Hips::UDP::eIID) {
        out.m_nProto = 17;
        BuildPorts(protocol.as<Hips::UDP>(), out);
    } else if (id == Hips::ICMP::eIID) {
        out.m_nProto = 1;
        BuildIcmpType<Hips::ICMPTypeSettings, Hips::ICMPType>(protocol.as<Hips::ICMP>().type, kIcmpTypeRules, out);
    } else if (id == Hips::ICMPv6::eIID) {
        out.m_nProto = 58;
        BuildIcmpType<Hips::ICMPv6TypeSettings, Hips::ICMPv6Type>(protocol.as<Hips::ICMPv6>().type,
                                                                  kIcmpV6TypeRules, out);
    } else if (id == Hips::IGMP::eIID) {
        out.m_nProto = 2;
    } else if (id == Hips::GRE::eIID) {
        out.m_nProto = 47;
    } else {
        Fail(kOtherProtocolLine);
    }
    out.m_options |= kHasProtocol;
}

}  // namespace

// Two rules are equal when every field compared here is; the plain fields come first and spare the
// nested comparisons when they differ. Both the search for a reusable service and SameService rest
// on this, so a new field of the row has to be added here to count as a difference.
bool NetworkPacketRuleEquals(const Hips::NetworkPacketRule& a, const Hips::NetworkPacketRule& b) {
    return a.enabled == b.enabled && SameText(a.name, b.name) && a.action == b.action &&
           a.packetDirection == b.packetDirection && a.log == b.log && a.userChanged == b.userChanged &&
           ProtocolEquals(a.protocol, b.protocol) && AdapterBindingsEqual(a.networkAdapters, b.networkAdapters) &&
           TtlEquals(a.ttl, b.ttl) && ScopeEquals(a.scope, b.scope);
}

// Builds the service from an empty one and copies it out at the end, so nothing of the old content
// survives and a row that fails to convert leaves the target untouched. Name, action, log and
// scope are not part of the service; ApplyRuleFlags and ApplyRuleScope store them.
void BuildWebService(const Hips::NetworkPacketRule& rule, cWebService& out) {
    cWebService service;
    service.m_direction =
        ConvertEnum(kPacketDirectionRules, static_cast<Hips::PacketDirection>(rule.packetDirection));
    BuildProtocol(rule.protocol, service);
    for (const Hips::NetworkAdapterBinding& binding : rule.networkAdapters) {
        cNetworkAdapter adapter;
        BuildAdapter(binding, adapter);
        Append(service.m_adapters, adapter);
    }
    if (!rule.ttl.empty()) {
        if (rule.ttl.GetSerId() != Hips::TTLSettings::eIID) Fail(kOtherProtocolLine);
        service.m_ttl = rule.ttl.as<Hips::TTLSettings>().value;
        service.m_options |= kHasTtl;
    }
    if (tessel::Failed(out.Assign(service))) throw zul::bad_alloc();
}

// Stores the scope in m_nResID2 in one of three forms: 0 for none, the product's subnet number, or
// the id of a node with the address lists. ConvertScope tells them apart in the same way when
// reading.
void ApplyRuleScope(CHipsResource& resourceRoot, CHipsResource& webServiceRoot, CHipsResource& ipRangeRoot,
                    CHipsRuleItem& item, const zul::anydescrptr_t& scope) {
    if (scope.empty()) {
        if (item.m_nResID2 != 0) RemoveAddressResource(item.m_nResID2, ipRangeRoot, webServiceRoot);
        item.m_nResID2 = 0;
        return;
    }
    if (scope.GetSerId() == Hips::Subnet::eIID) {
        // The former IP-range resource stays: a later address list may reuse it.
        item.m_nResID2 = ConvertEnum(kSubnetTypeRules, static_cast<Hips::SubnetType>(scope.as<Hips::Subnet>().networks));
        return;
    }
    if (scope.GetSerId() != Hips::AddressesFromTheList::eIID) Fail(kOtherScopeLine);
    const auto& list = scope.as<Hips::AddressesFromTheList>();
    // Both lists are converted before the item or the tree changes, so addresses that fail to
    // convert leave the old scope in place.
    cIpRange range;
    ConvertFromPexAddresses(list.remoteAddresses, range.m_remote);
    ConvertFromPexAddresses(list.localAddresses, range.m_local);
    const std::uint32_t id = item.m_nResID2;
    // True when the old value is a node id, not 0 and not a subnet number. A rule that changes
    // from a subnet to a list thus gets a new node, and its subnet number is not searched for in
    // the tree.
    const bool named = id != 0 && std::none_of(std::begin(kSubnetTypeRules), std::end(kSubnetTypeRules),
                                               [id](const auto& row) { return row.first == id; });
    if (!named) {
        // The id is chosen over the whole resource tree and not just the IP range subtree, as
        // items refer to nodes by id alone. The item takes it after the node was attached.
        const std::uint32_t fresh = NextChildResourceId(resourceRoot, 1);
        AttachIpRangeData(fresh, range, &ipRangeRoot);
        item.m_nResID2 = fresh;
        return;
    }
    CHipsResource* node = FindResourceBreadthFirst(ipRangeRoot, id);
    if (!node) node = FindResourceBreadthFirst(webServiceRoot, id);
    // A node without an IP range cannot take the lists; treated as missing.
    const zul::SerializableObject* data = node ? node->m_data.get() : nullptr;
    if (!data || !tessel::RecordCast<cIpRange>(data)) Fail(kMissingScopeLine);
    // Replaces the record inside the node it already has, so the id in the item stays valid. Both
    // lists are overwritten.
    ZUL_CHECK_RESULT_GATED(PacketRuleValueGate(), kConverterSource, kMissingScopeLine,
                           ts_zul::TesselErrorToZulResult(node->m_data.assign(*range.object())));
}

// Needs a node that already holds its web service. That check and the one of the action come
// before the first write, so a refused rule leaves item and node unchanged. Name and enabled state
// go to the node, while the item gets enabled state, user change, action and log.
void ApplyRuleFlags(CHipsRuleItem& item, CHipsResource& serviceNode, const Hips::NetworkPacketRule& rule) {
    const zul::SerializableObject* data = serviceNode.m_data.get();
    if (!data || !tessel::RecordCast<cWebService>(data)) Fail(kNodeNotServiceLine);
    std::uint32_t action = 0;
    switch (rule.action) {
        case 0: action = 0x0; break;
        // Schema 1 becomes product 3, the reverse of kActionRules; product action 1, which
        // ConvertAction refuses, is not produced.
        case 1: action = 0x3; break;
        case 2: action = 0x2; break;
        default: {
            auto e = zul::detail::CheckResultFailed(PacketRuleValueGate(), kConverterSource, kUnsupportedActionLine,
                                                    zul::eInvalidArgument);
            messages::AppendText(e, kUnsupportedAction);
            e << rule.action;
            messages::AppendText(e, ")");
            throw e;
        }
    }
    // Bits other than the two are kept: flags 0x9 with a rule that is disabled but changed by the
    // user become 0xA.
    item.m_nFlags = (item.m_nFlags & ~(kRuleEnabled | kRuleUserChanged)) | (rule.enabled ? kRuleEnabled : 0u) |
                    (rule.userChanged ? kRuleUserChanged : 0u);
    serviceNode.m_nFlags = (serviceNode.m_nFlags & ~ph::kResourceEnabled) | (rule.enabled ? ph::kResourceEnabled : 0u);
    serviceNode.m_strName = ToTesselString(rule.name, TextField(serviceNode, &serviceNode.m_strName));
    // Clears the action and log bits and keeps the others: access 0x11 with action 2 and logging
    // becomes 0x16.
    item.m_AccessFlag = (item.m_AccessFlag & ~(kActionMask | kLogBit)) | action | (rule.log ? kLogBit : 0u);
}

namespace {

const cWebService* ServiceOf(const CHipsResource* node) {
    return node ? WebServiceOf(*node) : nullptr;
}

// Services compare by what a compatible rule shows of them.
bool SameService(zul::IServiceLocator* serviceLocator, const cWebService& a, const cWebService& b) {
    // Both sides start from the same empty template, so only the service's fields can differ. Two
    // services without the protocol bit are equal here even if their m_nProto differs, since a
    // rule does not show that number.
    return NetworkPacketRuleEquals(ConvertToPexNetworkPacketRule(serviceLocator, a, {}),
                                   ConvertToPexNetworkPacketRule(serviceLocator, b, {}));
}

// Puts the prepared service into the tree and returns the id the item has to name. The node the
// item names now is updated when it has a user id or already shows the same service. In all other
// cases a new node is added and the old one stays as it is, so a changed rule does not rewrite a
// node without the user bit. The prepared node's name may be moved out.
std::uint32_t FindOrAddServiceResource(const PacketRuleContext& context, const CHipsRuleItem& item,
                                       CHipsResource& prepared) {
    CHipsResource* existing =
        item.m_nResID != 0 ? FindResourceBreadthFirst(context.webServiceRoot, item.m_nResID) : nullptr;
    const cWebService* held = ServiceOf(existing);
    if (held && ((existing->m_nID & ph::kUserResourcePrefix) != 0 ||
                 SameService(context.serviceLocator, *held, *WebServiceOf(prepared)))) {
        // Flags and name are copied even when the services are equal, because the comparison does
        // not cover them.
        existing->m_nFlags = prepared.m_nFlags;
        existing->m_strName = std::move(prepared.m_strName);
        ZUL_CHECK_RESULT_GATED(PacketRuleValueGate(), kConverterSource, kNodeNotServiceLine,
                               ts_zul::TesselErrorToZulResult(existing->m_data.assign(*prepared.m_data.get())));
        return existing->m_nID;
    }
    // The new id replaces the one in the prepared node, which is still the item's old value.
    const std::uint32_t id = NextChildResourceId(context.settings.m_resourceRoot, 1);
    CHipsResource* added = AddResourceWithId(id, prepared, context.webServiceRoot);
    if (!added) throw zul::bad_alloc();
    return id;
}

}  // namespace

// Makes the item for a row that has none yet, without adding it to the list. It first looks for a
// service node that matches the row and that no item names, so that a leftover node is used again
// instead of doubled. The flags and access bits set here are a start; ApplyRuleFlags writes the
// real ones.
CHipsRuleItem NewNetworkPacketRuleItem(const PacketRuleContext& context, const Hips::NetworkPacketRule& rule) {
    CHipsRuleItem item;
    item.m_nFlags = kRuleEnabled;
    item.m_AccessFlag = 0;
    item.m_nResID2 = 0;
    std::unordered_set<std::uint32_t> named;
    // Covers the items of all applications, since a node used by another application's rule must
    // not be taken over.
    for (const CHipsRuleItem& other : context.settings.m_vecRules) named.insert(other.m_nResID);
    const CHipsResource* found = nullptr;
    std::deque<const CHipsResource*> queue{&context.webServiceRoot};
    while (!found && !queue.empty()) {
        const CHipsResource* node = queue.front();
        queue.pop_front();
        const cWebService* service = WebServiceOf(*node);
        // The set lookup stands before the conversion, which is far more work and can throw. With
        // the row as template, only direction, protocol, TTL and adapters decide.
        if (service && !named.count(node->m_nID) &&
            NetworkPacketRuleEquals(ConvertToPexNetworkPacketRule(context.serviceLocator, *service, rule), rule)) {
            found = node;
        }
        for (const CHipsResource& child : node->m_vChilds) queue.push_back(&child);
    }
    item.m_nID = NextRuleId(context.settings.m_vecRules, found ? 0 : 1);
    // The id 0 means that no node exists yet, and FindOrAddServiceResource then adds one without a
    // search.
    item.m_nResID = found ? found->m_nID : 0;
    item.m_nAppID = context.application ? context.application->m_nID : 0;
    item.m_nType = context.application ? ph::kApplicationPacketRuleType : ph::kPacketRuleType;
    return item;
}

// Writes one row to the item at the given index, or to a new item when there is no index or it
// lies past the end, and returns the item's index. The service is prepared outside the tree, then
// scope and flags are set, and the node is stored last.
std::uint32_t ApplyNetworkPacketRule(const PacketRuleContext& context, const Hips::NetworkPacketRule& rule,
                                     std::optional<std::uint32_t> existingIndex) {
    cVector<CHipsRuleItem>& rules = context.settings.m_vecRules;
    std::uint32_t index = 0;
    if (existingIndex && *existingIndex < rules.size()) {
        index = *existingIndex;
    } else {
        Append(rules, NewNetworkPacketRuleItem(context, rule));
        // Work goes on by index, because the append may have moved the items and a reference taken
        // earlier would dangle.
        index = rules.size() - 1;
    }
    cWebService service;
    // A row that cannot be converted throws here, before its scope or a service node is changed.
    BuildWebService(rule, service);
    CHipsResource prepared;
    // Must precede ApplyRuleFlags, which insists on a node that holds a web service.
    AttachWebServiceData(rules[index].m_nResID, service, &context.webServiceRoot, &prepared);
    ApplyRuleScope(context.settings.m_resourceRoot, context.webServiceRoot, context.ipRangeRoot, rules[index],
                   rule.scope);
    ApplyRuleFlags(rules[index], prepared, rule);
    // Comes after the flags and the name were written to the prepared node, as those are copied
    // into the tree from it. The id may differ from the old one.
    rules[index].m_nResID = FindOrAddServiceResource(context, rules[index], prepared);
    return index;
}

// Replaces the packet rules of one application, or those of none when it is null, by the given
// rows. Items of other applications keep their content and their order.
void ApplyNetworkPacketRules(zul::IServiceLocator* serviceLocator, CHipsSettings& settings,
                             const zul::types::vector_t<Hips::NetworkPacketRule>& rules,
                             const CHipsApplication* application) {
    CHipsResource* webServiceRoot = FindResourceBreadthFirst(settings.m_resourceRoot, ph::kWebServiceRootId);
    if (!webServiceRoot) Fail(kNoWebServiceRootLine);
    CHipsResource* ipRangeRoot = FindResourceBreadthFirst(settings.m_resourceRoot, ph::kIpRangeRootId);
    if (!ipRangeRoot) Fail(kNoIpRangeRootLine);

    zul::types::vector_t<std::uint32_t> oldIndices;
    const auto oldRules =
        ConvertToPexNetworkPacketRules(serviceLocator, settings, application, &oldIndices, webServiceRoot, ipRangeRoot);
    // Taken before the merge, so that the items appended during it can be told from the old ones.
    const std::uint32_t originalSize = settings.m_vecRules.size();
    std::vector<std::uint32_t> oldProductIndexes(oldIndices.begin(), oldIndices.end());
    std::vector<std::uint32_t> returned;
    const PacketRuleContext context{settings, serviceLocator, *webServiceRoot, *ipRangeRoot, application};
    MergePacketRules(
        returned, oldProductIndexes, oldRules, rules,
        [&context](const Hips::NetworkPacketRule& row, std::optional<std::uint32_t> oldProduct) {
            return ApplyNetworkPacketRule(context, row, oldProduct);
        },
        settings);

    // The application's places: its old items and every item appended meanwhile.
    const std::uint32_t size = settings.m_vecRules.size();
    std::vector<bool> own(size, false);
    for (std::uint32_t index : oldProductIndexes) {
        if (index < size) own[index] = true;
    }
    for (std::uint32_t i = originalSize; i < size; ++i) own[i] = true;
    // Built in a second vector because the returned indices refer to the present places; writing
    // in place would overwrite items still to be read.
    cVector<CHipsRuleItem> rebuilt;
    if (tessel::Failed(rebuilt.reserve(size))) throw zul::bad_alloc();
    std::size_t next = 0;
    // Fills the application's places with the returned items in order. Take the items A, X, B,
    // where X belongs to another application, and returned indices 2 and 3, with 3 appended as C:
    // place 0 takes B, place 1 keeps X, place 2 takes C, and place 3 stays unused. The result is
    // B, X, C, and A is gone.
    for (std::uint32_t i = 0; i < size; ++i) {
        if (!own[i]) {
            Append(rebuilt, settings.m_vecRules[i]);
        } else if (next < returned.size()) {
            Append(rebuilt, settings.m_vecRules[returned[next++]]);
        }
    }
    // More returned items than own places go to the end, so none of them is lost.
    for (; next < returned.size(); ++next) Append(rebuilt, settings.m_vecRules[returned[next]]);
    if (tessel::Failed(settings.m_vecRules.assign(rebuilt))) throw zul::bad_alloc();

    // Sorting comes last because it moves the nodes, after which pointers to children of the two
    // roots no longer hold.
    SortChildrenById(*webServiceRoot);
    SortChildrenById(*ipRangeRoot);
}

}  // namespace pex_settings_compatibility::hips
