// Available networks between the "NetWatch" record and the compatible rows, both ways.
#include "converters/hips/hips_available_networks.h"

#include "converters/hips/hips_addresses.h"
#include "hips_test_fixture.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_test {
namespace {

using namespace pex_settings_compatibility;
using namespace pex_settings_compatibility::hips;

using HipsAvailableNetworksTest = HipsTest;

Hips::AvailableNetwork Row(const char16_t* name, std::uint32_t type, std::uint8_t mask) {
    Hips::AvailableNetwork row;
    row.name = zul::string16_t(name, name + std::char_traits<char16_t>::length(name));
    row.type = type;
    row.address.octets = ts_zul::IpV4ToOctets(0xC0A80100u);
    row.address.mask = mask;
    return row;
}

TEST_F(HipsAvailableNetworksTest, ReadingGivesOneRowPerRecord) {
    cVector<cNetWatchNetwork> networks;
    cNetWatchNetwork n;
    Set(n.m_name, "office");
    n.m_type = 2;
    ASSERT_TRUE(IpAddressWithMaskFromString(n.m_address, "192.168.1.0/24"));
    ASSERT_EQ(networks.push_back(n), 0u);
    const auto rows = ConvertAvailableNetworks(networks);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, 2u);
    EXPECT_EQ(rows[0].address.mask, 24u);
    EXPECT_EQ(ts_zul::OctetsToIpV4(rows[0].address.octets), 0xC0A80100u);
    EXPECT_EQ(std::u16string(rows[0].name.c_str()), u"office");

    // Types 0 to 3 are used by the tests that succeed; 4 is the first value refused, in reading as
    // in writing.
    networks[0].m_type = 4;
    EXPECT_THROW(ConvertAvailableNetworks(networks), zul::CheckFailedException);
}

// A row has no place for the number, the extra value, the text or the further addresses, so these
// must come from the paired record or they would be lost on a round trip.
TEST_F(HipsAvailableNetworksTest, WritingOntoAPairedRecordKeepsItsOtherFields) {
    cNetWatchSettings settings;
    settings.m_nextNetworkNumber = 10;
    cNetWatchNetwork paired;
    paired.m_number = 3;
    paired.m_value52 = 77;
    Set(paired.m_text56, "kept");
    ASSERT_EQ(paired.m_furtherAddresses.emplace_back(), 0u);
    cNetWatchNetwork out;
    WriteAvailableNetwork(settings, Row(u"home", 1, 16), &paired, out);
    EXPECT_EQ(out.m_number, 3u);
    EXPECT_EQ(out.m_value52, 77u);
    EXPECT_EQ(Text(out.m_text56), "kept");
    EXPECT_EQ(out.m_furtherAddresses.size(), 1u);
    EXPECT_EQ(Text(out.m_name), "home");
    EXPECT_EQ(out.m_type, 1u);
    EXPECT_EQ(out.m_address.m_prefixLength, 16u);
    EXPECT_EQ(out.m_address.m_address.m_ipV4, 0xC0A80100u);
    // The output took number 3 from its pair, so no new number is used up.
    EXPECT_EQ(settings.m_nextNetworkNumber, 10u);
}

// Numbers are handed out in call order from the shared counter: 10, then 11, leaving 12 for the
// next.
TEST_F(HipsAvailableNetworksTest, UnpairedRowsTakeTheNextNumbers) {
    cNetWatchSettings settings;
    settings.m_nextNetworkNumber = 10;
    cNetWatchNetwork a, b;
    WriteAvailableNetwork(settings, Row(u"a", 0, 24), nullptr, a);
    WriteAvailableNetwork(settings, Row(u"b", 3, 24), nullptr, b);
    EXPECT_EQ(a.m_number, 10u);
    EXPECT_EQ(b.m_number, 11u);
    EXPECT_EQ(settings.m_nextNetworkNumber, 12u);
    // Fields that a row cannot supply get fixed starting values when there is no pair to copy them
    // from.
    EXPECT_EQ(a.m_options, 0x42005u);
    EXPECT_EQ(a.m_option384, 145u);
    EXPECT_EQ(b.m_type, 3u);

    cNetWatchNetwork bad;
    EXPECT_THROW(WriteAvailableNetwork(settings, Row(u"c", 4, 24), nullptr, bad), zul::CheckFailedException);
    // A refused row must not use up a number, so the counter still stands at 12.
    EXPECT_EQ(settings.m_nextNetworkNumber, 12u);
}

}  // namespace
}  // namespace hips_test
