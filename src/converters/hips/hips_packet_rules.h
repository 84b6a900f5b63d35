#pragma once
// Network packet rules from the product's rule items, services and IP ranges to compatible rows.
#include <cstddef>
#include <cstdint>

#include "product/hips/hips_records.h"
#include "schema/gen/schema.h"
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
