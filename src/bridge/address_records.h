#pragma once
// The product's IP address records and the compatible IpAddress / IpAddressWithMask. The
// conversions reach a record through IpAddressRecordAccess<Record>, which the record's
// definition specializes (see the requirements below), so they do not depend on its layout.
//
//   static std::uint32_t Version(const R&);        0, 4 or 6 (anything else fails the read)
//   static std::uint32_t IpV4(const R&);           first octet in the most significant byte
//   static ts_zul::IpV6Halves IpV6(const R&);
//   static const cStringObj& Zone(const R&);       zone of the IPv6 part
//   static void Reset(R&);                         version 0, zero addresses, empty zone, scope 0
//   static void SetIpV4(R&, std::uint32_t);        also sets version 4
//   static tERROR SetIpV6(R&, const ts_zul::IpV6Halves&, const zul::string16_t& zone);  version 6
// and, for records with a mask:
//   static std::uint8_t Mask(const R&);  static void SetMask(R&, std::uint8_t);
#include <cstdint>

#include "bridge/address.h"
#include "bridge/tessel/string.h"
#include "bridge/tessel_result.h"
#include "schema/gen/schema/ip_address.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

template <class Record>
struct IpAddressRecordAccess;

namespace address_detail {
inline constexpr char kCommonConversion[] = "compatibility_layer/sources/lib/converters/common_conversion";

// Shared by every record type, as each check is one place in the source.
ZUL_SHARED_GATE(ToPexGate)
ZUL_SHARED_GATE(FromPexGate)
}  // namespace address_detail

template <class Record>
void ConvertToPexIpAddress(const Record& record, IpAddress& out) {
    using Access = IpAddressRecordAccess<Record>;
    IpAddress result;
    switch (const std::uint32_t version = Access::Version(record)) {
        case 0:
            break;
        case 4:
            result.octets = ts_zul::IpV4ToOctets(Access::IpV4(record));
            break;
        case 6: {
            const ts_zul::IpV6Halves v6 = Access::IpV6(record);
            result.octets = ts_zul::IpV6ToOctets(v6.low, v6.high);
            const cStringObj& zone = Access::Zone(record);
            result.zoneIPv6 = zul::string16_t(zone.c_str(), zone.c_str() + zone.length());
            break;
        }
        default:
            throw zul::detail::CheckFailed(address_detail::ToPexGate(), address_detail::kCommonConversion, 67)
                << " - " << version << "!";
    }
    out = std::move(result);
}

template <class Record>
IpAddress ConvertToPexIpAddress(const Record& record) {
    IpAddress out;
    ConvertToPexIpAddress(record, out);
    return out;
}

template <class Record>
void ConvertFromPexIpAddress(const IpAddress& address, Record& record) {
    using Access = IpAddressRecordAccess<Record>;
    Access::Reset(record);
    switch (address.octets.size()) {
        case 0:
            return;
        case 4:
            Access::SetIpV4(record, ts_zul::OctetsToIpV4(address.octets));
            return;
        case 16: {
            const tERROR rc = Access::SetIpV6(record, ts_zul::OctetsToIpV6(address.octets), address.zoneIPv6);
            if (static_cast<std::int32_t>(rc) < 0) {
                throw zul::ResultCodeException(ts_zul::TesselErrorToZulResult(rc), zul::string16_t());
            }
            return;
        }
        default:
            throw zul::detail::CheckFailed(address_detail::FromPexGate(), address_detail::kCommonConversion, 93)
                << " Unexpected number of octets : " << address.octets.size() << "!";
    }
}

template <class Record>
void ConvertToPexIpAddressWithMask(const Record& record, IpAddressWithMask& out) {
    ConvertToPexIpAddress(record, static_cast<IpAddress&>(out));
    out.mask = IpAddressRecordAccess<Record>::Mask(record);
}

template <class Record>
void ConvertFromPexIpAddressWithMask(const IpAddressWithMask& address, Record& record) {
    ConvertFromPexIpAddress(static_cast<const IpAddress&>(address), record);
    IpAddressRecordAccess<Record>::SetMask(record, address.mask);
}

}  // namespace pex_settings_compatibility
