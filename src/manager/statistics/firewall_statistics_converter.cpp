/*
 * Converts firewall statistics between the framework's record and the layer structure through
 * three nested levels: the statistics hold entries, an entry holds two connection lists, and a
 * connection holds two addresses. Towards the layer the result is built in a local structure and
 * handed to Hold at the end, so a failure yields no partial result. Towards the record the header
 * is written first and finished entries are appended one by one.
 */
#include "manager/statistics/firewall_statistics_converter.h"

#include <utility>

#include "bridge/address.h"
#include "bridge/address_records.h"
#include "bridge/tessel/types.h"
#include "bridge/tessel_result.h"
#include "manager/statistics/statistics_header.h"
#include "manager/statistics/statistics_kind_support.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace pex_settings_compatibility::statistics {
namespace {

namespace layer = statistics_layer;
using kinds::support::CheckPair;
using kinds::support::Hold;
using kinds::support::RecordOf;
using kinds::support::ToString16;
using kinds::support::ToStringObj;

constexpr char kSourceFile[] =
    "components/compatibility_layer/sources/lib/converters/statistics/firewall_statistics_converter";
// These places are fixed numbers and not __LINE__, so the exceptions keep reporting them when code
// in this file moves.
constexpr std::int32_t kToLayerAddressLine = 28;
constexpr std::int32_t kToTesselAddressLine = 54;

ZUL_SHARED_GATE(ToLayerAddressGate)
ZUL_SHARED_GATE(ToTesselAddressGate)

using Access = IpAddressRecordAccess<cIpAddress>;

// A list that cannot grow ends the conversion: out of memory, as elsewhere in the library.
void ThrowIfFailed(tERROR e) {
    // Lack of memory becomes zul::bad_alloc, any other error a ResultCodeException with the
    // translated code and an empty text. The result of SetIpV6 goes through here too, not just
    // that of push_back.
    if (tessel::Succeeded(e)) return;
    if (e == tessel::errNOT_ENOUGH_MEMORY) throw zul::bad_alloc();
    throw zul::ResultCodeException(ts_zul::TesselErrorToZulResult(e), zul::string16_t());
}

layer::FirewallConnection ConnectionToLayer(const FirewallStatisticsConnection& c) {
    layer::FirewallConnection out;
    out.value0 = c.m_value16;
    out.value1 = c.m_value17;
    // Only the low byte is kept: 0x0102 in the record gives 0x02 here, and writing it back gives
    // 0x0002.
    out.value2 = static_cast<std::uint8_t>(c.m_value18);
    out.value4 = c.m_value20;
    ConvertStatisticsAddressToLayer(c.m_address24, out.address8);
    ConvertStatisticsAddressToLayer(c.m_address104, out.address88);
    out.value168 = c.m_value184;
    out.value176 = c.m_value192;
    out.value184 = c.m_value200;
    return out;
}

void ConnectionsToLayer(const cVector<FirewallStatisticsConnection>& from,
                        zul::types::vector_t<layer::FirewallConnection>& to) {
    // Room for the largest possible result: null elements are skipped below, so the list may end
    // up shorter than the record's and positions need not match.
    to.reserve(from.size());
    for (std::uint32_t i = 0; i < from.size(); ++i) {
        const FirewallStatisticsConnection* c = from.at(i);
        if (c != nullptr) to.push_back(ConnectionToLayer(*c));
    }
}

void ConnectionToTessel(const layer::FirewallConnection& c, FirewallStatisticsConnection& out) {
    out.m_value16 = c.value0;
    out.m_value17 = c.value1;
    // Written back as 16 bits: the byte after it becomes 0.
    out.m_value18 = c.value2;
    out.m_value20 = c.value4;
    ConvertStatisticsAddressToTessel(c.address8, out.m_address24);
    ConvertStatisticsAddressToTessel(c.address88, out.m_address104);
    out.m_value184 = c.value168;
    out.m_value192 = c.value176;
    out.m_value200 = c.value184;
}

void ConnectionsToTessel(const zul::types::vector_t<layer::FirewallConnection>& from,
                         cVector<FirewallStatisticsConnection>& to) {
    for (std::size_t i = 0; i < from.size(); ++i) {
        // A new record for each connection, so nothing of the previous one carries over; it is
        // appended only once both addresses have converted.
        FirewallStatisticsConnection record;
        ConnectionToTessel(from.at(i), record);
        ThrowIfFailed(to.push_back(record));
    }
}

}  // namespace

void ConvertStatisticsAddressToLayer(const cIpAddress& from, IpAddress& to) {
    // Filled apart from the target and moved over at the end, so a refused version leaves the
    // target as it was, while version 0 replaces its contents with a default address.
    IpAddress out;
    switch (const std::uint32_t version = Access::Version(from)) {
        case 0:
            break;
        case 4:
            out.octets = ts_zul::IpV4ToOctets(Access::IpV4(from));
            break;
        case 6: {
            const ts_zul::IpV6Halves v6 = Access::IpV6(from);
            out.octets = ts_zul::IpV6ToOctets(v6.low, v6.high);
            out.zoneIPv6 = ToString16(Access::Zone(from));
            break;
        }
        default:
            throw zul::detail::CheckFailed(ToLayerAddressGate(), kSourceFile, kToLayerAddressLine)
                << " - " << version << "!";
    }
    to = std::move(out);
}

void ConvertStatisticsAddressToTessel(const IpAddress& from, cIpAddress& to) {
    // The count is checked before Reset, so a refused address, say one of 5 octets, leaves the
    // target unchanged.
    const std::size_t count = from.octets.size();
    if (count != 0 && count != 4 && count != 16) {
        throw zul::detail::CheckFailed(ToTesselAddressGate(), kSourceFile, kToTesselAddressLine)
            << " Unexpected number of octets : " << count << "!";
    }
    Access::Reset(to);
    // At most one of these two lines applies; with no octets the address stays as Reset left it.
    // The zone is passed on for 16 octets and ignored for 4.
    if (count == 4) Access::SetIpV4(to, ts_zul::OctetsToIpV4(from.octets));
    if (count == 16) ThrowIfFailed(Access::SetIpV6(to, ts_zul::OctetsToIpV6(from.octets), from.zoneIPv6));
}

zul::anydescrptr_t ConvertFirewallStatistics(zul::IServiceLocator* serviceLocator, zul::IAllocator* allocator,
                                             const cTaskStatistics& from) {
    const auto& r = RecordOf<cFirewallStatistics>(from);
    layer::FirewallStatistics s;
    s.header = HeaderToLayer(r.m_header);
    s.entries24.reserve(r.m_entries.size());
    for (std::uint32_t i = 0; i < r.m_entries.size(); ++i) {
        const FirewallStatisticsEntry* entry = r.m_entries.at(i);
        if (entry == nullptr) continue;
        layer::FirewallEntry out;
        out.value0 = entry->m_value16;
        out.value8 = entry->m_value24;
        out.text16 = ToString16(entry->m_text32);
        ConnectionsToLayer(entry->m_connections48, out.connections64);
        ConnectionsToLayer(entry->m_connections64, out.connections96);
        s.entries24.push_back(std::move(out));
    }
    return Hold(serviceLocator, allocator, layer::serid::kFirewall, s);
}

void ConvertFirewallStatisticsBack(const zul::anydescrptr_t& from, cTaskStatistics& to) {
    const auto [s, r] = CheckPair<layer::FirewallStatistics, cFirewallStatistics>(from, to, layer::serid::kFirewall);
    // Written before the entries, so if an entry fails later, the record already has the new
    // header.
    HeaderToTessel(s->header, r->m_header);
    for (std::size_t i = 0; i < s->entries24.size(); ++i) {
        const layer::FirewallEntry& entry = s->entries24.at(i);
        FirewallStatisticsEntry record;
        record.m_value16 = entry.value0;
        record.m_value24 = entry.value8;
        record.m_text32 = ToStringObj(entry.text16);
        ConnectionsToTessel(entry.connections64, record.m_connections48);
        ConnectionsToTessel(entry.connections96, record.m_connections64);
        // Appended after what the record holds: the list is not cleared first.
        ThrowIfFailed(r->m_entries.push_back(record));
    }
}

}  // namespace pex_settings_compatibility::statistics
