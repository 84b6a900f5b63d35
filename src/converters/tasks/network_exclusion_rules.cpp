/*
 * Turns a network exclusion rule from the product's form into the compatible one and back, member
 * by member. Address, protocol, ports and applications carry an on/off flag in both forms, and
 * their values travel even when the flag is off. The data source differs: the product keeps a flag
 * and a number, the compatible rule a single number, and one out of range fails the whole rule.
 * Texts are checked apart from the conversion, by RequireWholeTexts.
 */
#include "converters/tasks/network_exclusion_rules.h"

#include <cstdint>

#include "bridge/address.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/response_tasks.h"

namespace pex_settings_compatibility::network_isolation {

namespace {

constexpr char kSourceFile[] = "network_isolation_settings_converter";
constexpr std::int32_t kReadDataSourceLine = 88;
constexpr std::int32_t kApplyDataSourceLine = 121;
// The compatible data source of a rule that names none.
constexpr std::uint32_t kNoDataSource = 2;

// The flag decides first: without it the stored number is ignored, whatever it is. With it, a
// stored 2 has to be refused, because it would read as a rule that names no source.
std::uint32_t ReadDataSource(const ProductRule& rule) {
    if (!rule.hasDataSource) return kNoDataSource;
    ZUL_CHECK_AT(kSourceFile, kReadDataSourceLine, rule.dataSource == 0 || rule.dataSource == 1)
        << "Unknown value of DataSource: " << rule.dataSource;
    return rule.dataSource;
}

// Source 1 becomes the flag with number 1, and source 2 becomes no flag with number 0, so
// ReadDataSource gives back what was written; 3 fails the check.
void WriteDataSource(std::uint32_t source, ProductRule& rule) {
    ZUL_CHECK_AT(kSourceFile, kApplyDataSourceLine, source <= kNoDataSource) << "Unknown value of source: " << source;
    rule.hasDataSource = source != kNoDataSource;
    rule.dataSource = rule.hasDataSource ? source : 0;
}

}  // namespace

// Ranges keep their order and are neither merged nor checked, so a start above its end passes
// through unchanged.
NetworkIsolation::PortRanges ToPortRanges(const product::response::PortRanges& ranges) {
    NetworkIsolation::PortRanges out{};
    out.portRange.reserve(ranges.ranges.size());
    for (const product::response::PortRange& range : ranges.ranges) {
        NetworkIsolation::PortRange element{};
        element.start = range.start;
        element.end = range.end;
        out.portRange.push_back(element);
    }
    out.enabled = ranges.enabled;
    return out;
}

product::response::PortRanges ToProductPortRanges(const NetworkIsolation::PortRanges& ranges) {
    zul::types::vector_t<product::response::PortRange> built;
    built.reserve(ranges.portRange.size());
    for (const NetworkIsolation::PortRange& range : ranges.portRange) {
        built.push_back(product::response::PortRange{range.start, range.end});
    }
    product::response::PortRanges out;
    out.ranges = std::move(built);
    out.enabled = ranges.enabled;
    return out;
}

// ToProductNetworkExclusionRule copies these texts without this check, so it has to be made
// separately on the same rules. The index must match the rule's place in the product list for the
// refusal to name the right element.
void RequireWholeTexts(const Rules& rules, const TextField& list) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        RequireWholeText(rules[i].name, list.Element(i).Part("name"));
        pex_settings_compatibility::RequireWholeTexts(rules[i].applications.paths,
                                                      list.Element(i).Part("applications"));
    }
}

NetworkIsolation::NetworkExclusionRule ToNetworkExclusionRule(const ProductRule& rule) {
    NetworkIsolation::NetworkExclusionRule out{};
    out.name = rule.name;
    out.remoteAddress.enabled = rule.hasRemoteAddress;
    out.remoteAddress.ip.octets = ts_zul::IpAddressToOctets(rule.remoteAddress);
    out.remoteAddress.ip.zoneIPv6 = zul::string16_t();
    out.protocol.enabled = rule.hasProtocol;
    out.protocol.id = rule.protocol;
    out.localPorts = ToPortRanges(rule.localPorts);
    out.remotePorts = ToPortRanges(rule.remotePorts);
    out.dataSource = ReadDataSource(rule);
    out.applications.paths = rule.applications;
    out.applications.enabled = rule.hasApplications;
    return out;
}

ProductRule ToProductNetworkExclusionRule(const NetworkIsolation::NetworkExclusionRule& rule) {
    ProductRule out;
    out.name = rule.name;
    // The zone of an IPv6 address has no product field.
    out.remoteAddress = ts_zul::OctetsToIpAddress(rule.remoteAddress.ip.octets);
    out.hasRemoteAddress = rule.remoteAddress.enabled;
    out.protocol = rule.protocol.id;
    out.hasProtocol = rule.protocol.enabled;
    out.localPorts = ToProductPortRanges(rule.localPorts);
    out.remotePorts = ToProductPortRanges(rule.remotePorts);
    WriteDataSource(rule.dataSource, out);
    out.applications = rule.applications.paths;
    out.hasApplications = rule.applications.enabled;
    return out;
}

}  // namespace pex_settings_compatibility::network_isolation
