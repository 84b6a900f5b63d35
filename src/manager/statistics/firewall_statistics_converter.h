#pragma once
// The firewall task's statistics, both ways: a list of entries, each with two lists of
// connections between two addresses. The record types of entries and connections are the
// library's own (product/statistics/statistics_records.def), since writing back creates them.
// The addresses follow the statistics' own rules: the same forms as the firewall rules' addresses,
// but failing at this converter's places.
#include "manager/statistics/statistics_registry.h"
#include "product/statistics/statistics_layer.h"

namespace pex_settings_compatibility::statistics {

// The record's header, then every entry in order with both connection lists in order.
zul::anydescrptr_t ConvertFirewallStatistics(zul::IServiceLocator* serviceLocator, zul::IAllocator* allocator,
                                             const cTaskStatistics& from);
// The header, then each layer entry appended, as a new record, after the entries the record
// already holds; a layer without entries leaves the record's list as it is. A failing address
// leaves the entries appended before its entry in the record.
void ConvertFirewallStatisticsBack(const zul::anydescrptr_t& from, cTaskStatistics& to);

// Version 0: no octets; 4: four octets, most significant first; 6: sixteen octets in text order
// with the zone. Another version fails with zul::CheckFailedException (" - ", version, "!").
void ConvertStatisticsAddressToLayer(const cIpAddress& from, IpAddress& to);
// 0 octets: version 0 with the defaults; 4: IPv4; 16: IPv6 with the zone. Another count fails
// with zul::CheckFailedException (" Unexpected number of octets : ", count, "!").
void ConvertStatisticsAddressToTessel(const IpAddress& from, cIpAddress& to);

}  // namespace pex_settings_compatibility::statistics
