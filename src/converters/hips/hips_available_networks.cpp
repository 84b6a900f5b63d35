/*
 * Translates network records to compatible rows and back, with kNetworkTypeRules giving the type
 * in both directions. Writing builds the record in a local, starting from the paired record or
 * from fixed fresh options, and assigns it to the output as the last step.
 */
#include "converters/hips/hips_available_networks.h"

#include "bridge/address_records.h"
#include "bridge/tessel/string.h"
#include "converters/hips/hips_rules.h"
#include "converters/hips/hips_text.h"
#include "zul/std_exceptions.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

inline constexpr std::uint32_t kFreshOptions = 0x42005;
inline constexpr std::uint32_t kFreshOption384 = 145;

}  // namespace

zul::types::vector_t<Hips::AvailableNetwork> ConvertAvailableNetworks(const cVector<cNetWatchNetwork>& networks) {
    zul::types::vector_t<Hips::AvailableNetwork> rows;
    rows.reserve(networks.size());
    for (const cNetWatchNetwork& network : networks) {
        Hips::AvailableNetwork row;
        row.name = zul::string16_t(network.m_name.c_str(), network.m_name.c_str() + network.m_name.length());
        row.type = static_cast<std::uint32_t>(ConvertEnum(kNetworkTypeRules, network.m_type));
        ConvertToPexIpAddressWithMask(network.m_address, row.address);
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteAvailableNetwork(cNetWatchSettings& settings, const Hips::AvailableNetwork& row,
                           const cNetWatchNetwork* paired, cNetWatchNetwork& out) {
    const std::uint32_t type = ConvertEnum(kNetworkTypeRules, static_cast<Hips::ZoneType>(row.type));
    cNetWatchNetwork network;
    // Starting from the paired record keeps its number, its options and whatever else the row does
    // not carry.
    if (paired) {
        if (tessel::Failed(network.Assign(*paired))) throw zul::bad_alloc();
    }
    cStringObj name = ToTesselString(row.name, TextField(network, &network.m_name));
    ConvertFromPexIpAddressWithMask(row.address, network.m_address);
    if (!paired) {
        // Taken after the name and address are converted, so a failure there uses up no number.
        // With the counter at 7 the record gets 7 and the counter becomes 8.
        network.m_number = settings.m_nextNetworkNumber++;
        network.m_options = kFreshOptions;
        network.m_option384 = kFreshOption384;
    }
    network.m_name = std::move(name);
    network.m_type = type;
    if (tessel::Failed(out.Assign(network))) throw zul::bad_alloc();
}

}  // namespace pex_settings_compatibility::hips
