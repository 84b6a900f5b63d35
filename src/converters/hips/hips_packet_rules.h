#pragma once
// Network packet rules from the product's rule items, services and IP ranges to compatible rows.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/host_interfaces.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility::hips {

// The template with packetDirection, protocol, ttl and networkAdapters taken from the service.
Hips::NetworkPacketRule ConvertToPexNetworkPacketRule(zul::IServiceLocator* serviceLocator, const cWebService& service,
                                                      const Hips::NetworkPacketRule& templateRule);

// The rules of the application (all-application rules without one), in rule list order. When
// ruleIndices is given, it receives each converted rule item's position in the rule list. The
// roots default to the resources 7 and 8 below the resource root.
zul::types::vector_t<Hips::NetworkPacketRule> ConvertToPexNetworkPacketRules(
    zul::IServiceLocator* serviceLocator, const CHipsSettings& settings, const CHipsApplication* application,
    zul::types::vector_t<std::uint32_t>* ruleIndices = nullptr, const CHipsResource* webServiceRoot = nullptr,
    const CHipsResource* ipRangeRoot = nullptr);

}  // namespace pex_settings_compatibility::hips

namespace pex_settings_compatibility::hips {

// Equal switches, name, action, direction, protocol, adapters, ttl and scope.
bool NetworkPacketRuleEquals(const Hips::NetworkPacketRule& a, const Hips::NetworkPacketRule& b);

// The service of a compatible rule: direction, protocol with its ports or ICMP type and code,
// ttl and adapters, with the option bits that say which are given.
void BuildWebService(const Hips::NetworkPacketRule& rule, cWebService& out);

}  // namespace pex_settings_compatibility::hips

namespace pex_settings_compatibility::hips {

// The rule's scope into the rule item's second resource id: a subnet as 50, 51 or 52; an address
// list into an IP-range resource the library creates (or the one the id already names); no scope
// releases a created resource and clears the id.
void ApplyRuleScope(CHipsResource& resourceRoot, CHipsResource& webServiceRoot, CHipsResource& ipRangeRoot,
                    CHipsRuleItem& item, const zul::anydescrptr_t& scope);

// The rule's switches, name, action and logging into the rule item and its service node; the
// other bits of both are kept.
void ApplyRuleFlags(CHipsRuleItem& item, CHipsResource& serviceNode, const Hips::NetworkPacketRule& rule);

}  // namespace pex_settings_compatibility::hips

namespace pex_settings_compatibility::hips {

// What writing one packet rule works on; application is null for the all-application rules.
struct PacketRuleContext {
    CHipsSettings& settings;
    zul::IServiceLocator* serviceLocator;
    CHipsResource& webServiceRoot;
    CHipsResource& ipRangeRoot;
    const CHipsApplication* application;
};

// A rule item for a new rule, reusing a service node that no rule item names and that reads as
// the rule; its id comes from the rule list.
CHipsRuleItem NewNetworkPacketRuleItem(const PacketRuleContext& context, const Hips::NetworkPacketRule& rule);

// Writes the rule into the rule item at existingIndex, or into a new one appended to the rule
// list, and gives the item's index. A product service is never changed: a rule whose service
// differs from it gets a service node of its own.
std::uint32_t ApplyNetworkPacketRule(const PacketRuleContext& context, const Hips::NetworkPacketRule& rule,
                                     std::optional<std::uint32_t> existingIndex);

}  // namespace pex_settings_compatibility::hips

namespace pex_settings_compatibility::hips {

// Replaces the application's packet rules (the all-application rules without one) by the given
// rows: unchanged rule items keep their place and id, other applications' items stay where they
// are, and resources the library created for dropped rules are released.
void ApplyNetworkPacketRules(zul::IServiceLocator* serviceLocator, CHipsSettings& settings,
                             const zul::types::vector_t<Hips::NetworkPacketRule>& rules,
                             const CHipsApplication* application);

}  // namespace pex_settings_compatibility::hips
