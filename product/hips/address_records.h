/*
 * Lets shared address conversion code read and write two differently shaped records through one
 * set of static functions. The record structs are generated first, then IpAddressRecordAccess is
 * specialized for each. The version field tells which address is meaningful: 4, 6, or 0 after a
 * reset. Each setter fills only its own family's fields, so a reused record needs Reset first if
 * old values must go. The masked record forwards its address work to the plain one and adds the
 * prefix length.
 */
#pragma once
// The product's IP address records cIpV6Address, cIpAddress and cIpAddressWithMask, made from
// address_records.def (tessel::registry::kHipsAddressTypes, tessel::descriptors::
// kHipsAddressDescriptors), and their access for the address conversions of
// bridge/address_records.h.
#include <cstdint>
#include <string>

#include "bridge/address_records.h"
#include "bridge/tessel/records.h"

// define_records.h takes these two macros as input, so they must be defined before it is included.
#define TS_RECORDS_FILE "product/hips/address_records.def"
#define TS_RECORDS_GROUP HipsAddress
#include "bridge/tessel/define_records.h"

namespace pex_settings_compatibility {

template <>
struct IpAddressRecordAccess<cIpAddress> {
    static std::uint32_t Version(const cIpAddress& r) { return r.m_version; }
    static std::uint32_t IpV4(const cIpAddress& r) { return r.m_ipV4; }
    static ts_zul::IpV6Halves IpV6(const cIpAddress& r) { return {r.m_ipV6.m_low, r.m_ipV6.m_high}; }
    // The reference points into the record, so it must not outlive it.
    static const cStringObj& Zone(const cIpAddress& r) { return r.m_ipV6.m_zone; }
    static void Reset(cIpAddress& r) {
        r.m_version = 0;
        r.m_ipV4 = 0;
        r.m_ipV6.m_low = 0;
        r.m_ipV6.m_high = 0;
        r.m_ipV6.m_scopeId = 0;
        r.m_ipV6.m_zone.assign(nullptr, tessel::cCP_UNICODE);
    }
    static void SetIpV4(cIpAddress& r, std::uint32_t v) {
        r.m_version = 4;
        r.m_ipV4 = v;
    }
    // The result reports only the zone assignment; the version and both halves are already written
    // if that fails. The scope id is not touched.
    static tERROR SetIpV6(cIpAddress& r, const ts_zul::IpV6Halves& v, const zul::string16_t& zone) {
        r.m_version = 6;
        r.m_ipV6.m_low = v.low;
        r.m_ipV6.m_high = v.high;
        if (zone.empty()) return r.m_ipV6.m_zone.assign(nullptr, tessel::cCP_UNICODE);
        // assign gets a pointer without a length, so the copy supplies the terminating zero that
        // marks the end.
        const std::u16string whole(zone.data(), zone.size());
        return r.m_ipV6.m_zone.assign(whole.c_str(), tessel::cCP_UNICODE);
    }
};

// The functions here hide the inherited ones of the same name, so calls with a masked record reach
// its m_address.
template <>
struct IpAddressRecordAccess<cIpAddressWithMask> : IpAddressRecordAccess<cIpAddress> {
    using Plain = IpAddressRecordAccess<cIpAddress>;
    static std::uint32_t Version(const cIpAddressWithMask& r) { return Plain::Version(r.m_address); }
    static std::uint32_t IpV4(const cIpAddressWithMask& r) { return Plain::IpV4(r.m_address); }
    static ts_zul::IpV6Halves IpV6(const cIpAddressWithMask& r) { return Plain::IpV6(r.m_address); }
    static const cStringObj& Zone(const cIpAddressWithMask& r) { return Plain::Zone(r.m_address); }
    // Only the address is cleared: a record with prefix length 24 still reports 24 until SetMask
    // is called.
    static void Reset(cIpAddressWithMask& r) { Plain::Reset(r.m_address); }
    static void SetIpV4(cIpAddressWithMask& r, std::uint32_t v) { Plain::SetIpV4(r.m_address, v); }
    static tERROR SetIpV6(cIpAddressWithMask& r, const ts_zul::IpV6Halves& v, const zul::string16_t& zone) {
        return Plain::SetIpV6(r.m_address, v, zone);
    }
    static std::uint8_t Mask(const cIpAddressWithMask& r) { return r.m_prefixLength; }
    static void SetMask(cIpAddressWithMask& r, std::uint8_t m) { r.m_prefixLength = m; }
};

}  // namespace pex_settings_compatibility
