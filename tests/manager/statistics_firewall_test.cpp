// The firewall statistics both ways: entries with their two connection lists, the connections'
// addresses by the statistics' own rules, the appending write-back, and the type objects of the
// entry and connection records that the library makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../converters/threat_check_failure.h"
#include "manager/statistics/firewall_statistics_converter.h"
#include "statistics_fixture.h"

namespace statistics_test {
namespace {

namespace psc = pex_settings_compatibility;
namespace st = pex_settings_compatibility::statistics;
namespace layer = statistics_layer;
using threat_test::CheckFailureOf;

// Compared for equality with the file named in a failed check, so it is written as that check
// gives it, without an extension.
constexpr char kSource[] =
    "components/compatibility_layer/sources/lib/converters/statistics/firewall_statistics_converter";
constexpr std::uint32_t kRecordType = 0xbf8d1600u;

std::vector<std::uint8_t> Octets(const psc::IpAddress& a) {
    return std::vector<std::uint8_t>(a.octets.begin(), a.octets.end());
}

void SetIpV4(cIpAddress& a, std::uint32_t value) {
    a.m_version = 4;
    a.m_ipV4 = value;
}
// The high half holds the first eight octets, so fe80::1 is high 0xfe80000000000000 and low 1. A
// failed assertion leaves this helper but not the test that called it.
void SetIpV6(cIpAddress& a, std::uint64_t high, std::uint64_t low, const char16_t* zone) {
    a.m_version = 6;
    a.m_ipV6.m_high = high;
    a.m_ipV6.m_low = low;
    ASSERT_EQ(a.m_ipV6.m_zone.assign(zone, tessel::cCP_UNICODE), 0u);
}
psc::IpAddress LayerAddress(std::initializer_list<std::uint8_t> octets, const char16_t* zone = u"") {
    psc::IpAddress a;
    for (std::uint8_t o : octets) a.octets.push_back(o);
    a.zoneIPv6 = zul::string16_t(zone);
    return a;
}

class FirewallStatistics : public StatisticsTest {
protected:
    // The cast is valid because the record is made with the firewall serid. The tests pass its
    // m_header to st::Convert, which takes the common record type.
    cFirewallStatistics& MakeFirewall(cSerObj& holder) {
        return reinterpret_cast<cFirewallStatistics&>(Make(holder, kRecordType));
    }

    // A connection with every plain value set from seed; the third byte is followed by 0xee.
    static FirewallStatisticsConnection Connection(std::uint8_t seed) {
        FirewallStatisticsConnection c;
        c.m_value16 = seed;
        c.m_value17 = static_cast<std::uint8_t>(seed + 1);
        // The field has 16 bits, but its value is the low byte alone. Seed 1 gives 0xee03, and the
        // layer must show 3: a converter reading both bytes would give 60931.
        c.m_value18 = static_cast<std::uint16_t>(0xee00u | static_cast<std::uint8_t>(seed + 2));
        c.m_value20 = 0x10000u + seed;
        // The high digits differ from field to field and the seed sits in the low ones, so two
        // swapped fields or two swapped connections both show up as a wrong value.
        c.m_value184 = 0x1840000000ull + seed;
        c.m_value192 = 0x1920000000ull + seed;
        c.m_value200 = 0x2000000000ull + seed;
        return c;
    }

    // Entry 0: one connection 10.0.0.1 -> fe80::1%eth0 in the first list, none in the second;
    // entry 1: none in the first list, two in the second (no address, then 192.168.1.2 twice).
    void FillTwoEntries(cFirewallStatistics& r) {
        PutHeader(&r);
        FirewallStatisticsEntry first;
        first.m_value16 = 7;
        first.m_value24 = 0x123456789abcull;
        SetText(first.m_text32, u"svchost");
        FirewallStatisticsConnection c = Connection(1);
        SetIpV4(c.m_address24, 0x0a000001u);
        SetIpV6(c.m_address104, 0xfe80000000000000ull, 1, u"eth0");
        ASSERT_EQ(first.m_connections48.push_back(c), 0u);
        ASSERT_EQ(r.m_entries.push_back(first), 0u);

        FirewallStatisticsEntry second;
        second.m_value16 = 8;
        FirewallStatisticsConnection d = Connection(20);
        SetIpV4(d.m_address104, 0xc0a80102u);
        FirewallStatisticsConnection e = Connection(30);
        SetIpV4(e.m_address24, 0xc0a80102u);
        SetIpV4(e.m_address104, 0xc0a80102u);
        ASSERT_EQ(second.m_connections64.push_back(d), 0u);
        ASSERT_EQ(second.m_connections64.push_back(e), 0u);
        ASSERT_EQ(r.m_entries.push_back(second), 0u);
    }

    // The cast is unchecked, so the pointer must hold the firewall structure. The overload below
    // gives write access, which the tests use to alter a converted structure before writing it
    // back.
    static const layer::FirewallStatistics& Of(const zul::anydescrptr_t& p) {
        return *static_cast<const layer::FirewallStatistics*>(p.get());
    }
    static layer::FirewallStatistics& Of(zul::anydescrptr_t& p) {
        return *static_cast<layer::FirewallStatistics*>(p.get());
    }
};

TEST_F(FirewallStatistics, EntriesAndBothConnectionListsReachTheLayerInOrder) {
    cSerObj holder;
    cFirewallStatistics& r = MakeFirewall(holder);
    FillTwoEntries(r);

    const zul::anydescrptr_t out = st::Convert(locator.get(), r.m_header);
    ASSERT_EQ(out.GetSerId(), 0xebc65390u);
    EXPECT_EQ(out.descriptor()->size, 56u);
    EXPECT_EQ(out.allocator(), allocator.get());
    ExpectLayerHeader(out.get());
    const layer::FirewallStatistics& s = Of(out);
    ASSERT_EQ(s.entries24.size(), 2u);

    const layer::FirewallEntry& first = s.entries24[0];
    EXPECT_EQ(first.value0, 7u);
    EXPECT_EQ(first.value8, 0x123456789abcull);
    EXPECT_EQ(Text(first.text16), u"svchost");
    ASSERT_EQ(first.connections64.size(), 1u);
    EXPECT_TRUE(first.connections96.empty());
    const layer::FirewallConnection& c = first.connections64[0];
    EXPECT_EQ(c.value0, 1u);
    EXPECT_EQ(c.value1, 2u);
    EXPECT_EQ(c.value2, 3u);  // the byte after it is not part of the value
    EXPECT_EQ(c.value4, 0x10001u);
    EXPECT_EQ(Octets(c.address8), (std::vector<std::uint8_t>{10, 0, 0, 1}));
    EXPECT_TRUE(c.address8.zoneIPv6.empty());
    // A version 6 address becomes 16 octets, the high half first and each half from its highest
    // byte down. The zone travels apart from them.
    EXPECT_EQ(Octets(c.address88), (std::vector<std::uint8_t>{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Text(c.address88.zoneIPv6), u"eth0");
    EXPECT_EQ(c.value168, 0x1840000001ull);
    EXPECT_EQ(c.value176, 0x1920000001ull);
    EXPECT_EQ(c.value184, 0x2000000001ull);

    const layer::FirewallEntry& second = s.entries24[1];
    EXPECT_EQ(second.value0, 8u);
    EXPECT_TRUE(second.text16.empty());
    EXPECT_TRUE(second.connections64.empty());
    // The first entry fills one list and the second entry the other, so exchanged lists would fail
    // on both. Within the list the order of the record is kept.
    ASSERT_EQ(second.connections96.size(), 2u);
    EXPECT_EQ(second.connections96[0].value0, 20u);
    // An address with version 0 gives no octets at all, not four zeros.
    EXPECT_TRUE(second.connections96[0].address8.octets.empty());
    EXPECT_EQ(Octets(second.connections96[0].address88), (std::vector<std::uint8_t>{192, 168, 1, 2}));
    EXPECT_EQ(second.connections96[1].value0, 30u);
    EXPECT_EQ(Octets(second.connections96[1].address8), (std::vector<std::uint8_t>{192, 168, 1, 2}));
}

TEST_F(FirewallStatistics, ARecordWithoutEntriesGivesTheHeaderAndWritingItBackChangesOnlyTheHeader) {
    cSerObj holder;
    cFirewallStatistics& r = MakeFirewall(holder);
    PutHeader(&r);
    const zul::anydescrptr_t out = st::Convert(locator.get(), r.m_header);
    ExpectLayerHeader(out.get());
    EXPECT_TRUE(Of(out).entries24.empty());

    cSerObj targetHolder;
    cFirewallStatistics& target = MakeFirewall(targetHolder);
    // The target already holds an entry while the structure has none. Writing back must replace
    // the header and leave this entry alone: an empty list does not clear the record.
    FirewallStatisticsEntry kept;
    kept.m_value16 = 99;
    ASSERT_EQ(target.m_entries.push_back(kept), 0u);
    st::Convert(locator.get(), out, target.m_header);
    ExpectRecordHeader(&target);
    ASSERT_EQ(target.m_entries.size(), 1u);
    EXPECT_EQ(target.m_entries[0].m_value16, 99u);
}

TEST_F(FirewallStatistics, WritingBackAppendsNewRecordsAfterTheEntriesTheRecordHolds) {
    cSerObj sourceHolder;
    cFirewallStatistics& source = MakeFirewall(sourceHolder);
    FillTwoEntries(source);
    zul::anydescrptr_t statistics = st::Convert(locator.get(), source.m_header);
    // The third byte at its widest: written back as 16 bits, the byte after it 0.
    Of(statistics).entries24[0].connections64[0].value2 = 255;

    cSerObj targetHolder;
    cFirewallStatistics& target = MakeFirewall(targetHolder);
    FirewallStatisticsEntry old;
    old.m_value16 = 1000;
    SetText(old.m_text32, u"old");
    ASSERT_EQ(target.m_entries.push_back(old), 0u);
    st::Convert(locator.get(), statistics, target.m_header);

    ExpectRecordHeader(&target);
    // One old entry plus two appended ones. The indices below are therefore shifted by one: the
    // structure's entry 0 is the record's entry 1.
    ASSERT_EQ(target.m_entries.size(), 3u);
    EXPECT_EQ(target.m_entries[0].m_value16, 1000u);
    EXPECT_EQ(Utf8(target.m_entries[0].m_text32), "old");
    for (const FirewallStatisticsEntry& e : target.m_entries) {
        EXPECT_EQ(e.GetSerId(), 0xbf8d1500u);
        // A count of 1 means that the list element holds the sole reference, so building and
        // appending the entry left no extra one behind.
        EXPECT_EQ(e.RefCount(), 1u);
    }

    const FirewallStatisticsEntry& first = target.m_entries[1];
    EXPECT_EQ(first.m_value16, 7u);
    EXPECT_EQ(first.m_value24, 0x123456789abcull);
    EXPECT_EQ(Utf8(first.m_text32), "svchost");
    ASSERT_EQ(first.m_connections48.size(), 1u);
    EXPECT_EQ(first.m_connections64.size(), 0u);
    const FirewallStatisticsConnection& c = first.m_connections48[0];
    EXPECT_EQ(c.GetSerId(), 0xbf8d2200u);
    EXPECT_EQ(c.RefCount(), 1u);
    EXPECT_EQ(Get<std::uint8_t>(&c, 16), 1u);
    EXPECT_EQ(Get<std::uint8_t>(&c, 17), 2u);
    // Read byte by byte because m_value18 covers both offsets. 255 as 16 bits is 0xff followed by
    // 0x00. The filler 0xee of the source record is lost on the way through the layer.
    EXPECT_EQ(Get<std::uint8_t>(&c, 18), 255u);
    EXPECT_EQ(Get<std::uint8_t>(&c, 19), 0u);
    EXPECT_EQ(c.m_value20, 0x10001u);
    EXPECT_EQ(c.m_address24.m_version, 4u);
    EXPECT_EQ(c.m_address24.m_ipV4, 0x0a000001u);
    EXPECT_EQ(c.m_address104.m_version, 6u);
    EXPECT_EQ(c.m_address104.m_ipV6.m_high, 0xfe80000000000000ull);
    EXPECT_EQ(c.m_address104.m_ipV6.m_low, 1u);
    EXPECT_EQ(Utf8(c.m_address104.m_ipV6.m_zone), "eth0");
    EXPECT_EQ(c.m_value200, 0x2000000001ull);

    const FirewallStatisticsEntry& second = target.m_entries[2];
    ASSERT_EQ(second.m_connections64.size(), 2u);
    // No octets are written back as version 0, which closes the circle for an unset address.
    EXPECT_EQ(second.m_connections64[0].m_address24.m_version, 0u);
    EXPECT_EQ(second.m_connections64[1].m_address104.m_ipV4, 0xc0a80102u);

    // Read again, the appended entries give what was written.
    const zul::anydescrptr_t again = st::Convert(locator.get(), target.m_header);
    ASSERT_EQ(Of(again).entries24.size(), 3u);
    EXPECT_EQ(Of(again).entries24[1].connections64[0].value2, 255u);
    EXPECT_EQ(Text(Of(again).entries24[1].connections64[0].address88.zoneIPv6), u"eth0");
}

TEST_F(FirewallStatistics, AddressesOfEachVersionAndOctetCount) {
    cIpAddress none;
    // Starts with two octets in place. An address without a version must empty the target rather
    // than leave the old octets standing.
    psc::IpAddress out = LayerAddress({1, 2});
    st::ConvertStatisticsAddressToLayer(none, out);
    EXPECT_TRUE(out.octets.empty());
    EXPECT_TRUE(out.zoneIPv6.empty());

    struct Case {
        psc::IpAddress layer;
        std::uint32_t version;
    };
    // The number of octets alone decides the version: 0 octets give version 0, 4 give 4 and 16
    // give 6. The last zone contains a percent sign, which must come through unchanged.
    const Case cases[] = {
        {LayerAddress({}), 0},
        {LayerAddress({10, 0, 0, 1}), 4},
        {LayerAddress({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd}, u"lan%2"), 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        cIpAddress record;
        // The record starts as a version 6 address with a zone. If the conversion left old parts
        // in place, the version 0 and version 4 cases would show it in the version or the octets.
        SetIpV6(record, 0xffull, 0xffull, u"stale");
        st::ConvertStatisticsAddressToTessel(c.layer, record);
        EXPECT_EQ(record.m_version, c.version);
        psc::IpAddress back;
        st::ConvertStatisticsAddressToLayer(record, back);
        EXPECT_EQ(Octets(back), Octets(c.layer));
        EXPECT_EQ(Text(back.zoneIPv6), Text(c.layer.zoneIPv6));
    }
    cIpAddress v4;
    st::ConvertStatisticsAddressToTessel(LayerAddress({10, 0, 0, 1}), v4);
    EXPECT_EQ(v4.m_ipV4, 0x0a000001u);
    EXPECT_EQ(v4.m_ipV6.m_high, 0u);  // the rest keeps its defaults
    EXPECT_EQ(Utf8(v4.m_ipV6.m_zone), "");
}

TEST_F(FirewallStatistics, AnUnknownVersionOrOctetCountFailsAtItsPlaceOnce) {
    cIpAddress bad;
    bad.m_version = 5;
    psc::IpAddress out;
    for (int i = 0; i < 2; ++i) {
        // The loop repeats the failure because the exception must come each time, with the same
        // file, line and message, whether or not a report is made.
        const auto failure = CheckFailureOf([&] { st::ConvertStatisticsAddressToLayer(bad, out); });
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(failure.file, kSource);
        EXPECT_EQ(failure.line, 28);
        EXPECT_EQ(failure.message, " - 5!");
    }
    cIpAddress record;
    SetIpV4(record, 0x01020304u);
    for (int i = 0; i < 2; ++i) {
        const auto failure = CheckFailureOf([&] {
            st::ConvertStatisticsAddressToTessel(LayerAddress({1, 2, 3, 4, 5}), record);
        });
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(failure.file, kSource);
        EXPECT_EQ(failure.line, 54);
        EXPECT_EQ(failure.message, " Unexpected number of octets : 5!");
    }
    EXPECT_EQ(record.m_ipV4, 0x01020304u);  // a refused address changes nothing
    // Four failures, two reports: one for the version and one for the octet count, as a repeated
    // failure at the same place is not reported again.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

TEST_F(FirewallStatistics, AFailingAddressEndsTheConversionInEitherDirection) {
    cSerObj holder;
    cFirewallStatistics& r = MakeFirewall(holder);
    FillTwoEntries(r);
    // Converted while the record is still valid, since the next step spoils the record. The
    // structure is then spoiled separately for the other direction.
    zul::anydescrptr_t statistics = st::Convert(locator.get(), r.m_header);

    r.m_entries[1].m_connections64[1].m_address104.m_version = 9;
    EXPECT_THROW(st::Convert(locator.get(), r.m_header), zul::CheckFailedException);

    // The second entry's last connection is refused: the first entry, appended before it, stays.
    Of(statistics).entries24[1].connections96[1].address88 = LayerAddress({1, 2, 3, 4, 5, 6, 7, 8});
    cSerObj targetHolder;
    cFirewallStatistics& target = MakeFirewall(targetHolder);
    EXPECT_THROW(st::Convert(locator.get(), statistics, target.m_header), zul::CheckFailedException);
    // Entries are converted and appended one after another. The second fails in its last
    // connection, before it is appended, and nothing already written is taken back. A caller that
    // catches the exception is left with a partly filled record.
    ASSERT_EQ(target.m_entries.size(), 1u);
    EXPECT_EQ(target.m_entries[0].m_value16, 7u);
}

TEST_F(FirewallStatistics, TheEntryAndConnectionTypeObjects) {
    FirewallStatisticsEntry entry;
    FirewallStatisticsConnection connection;
    EXPECT_EQ(entry.GetSize(), 80u);
    EXPECT_EQ(connection.GetSize(), 208u);
    EXPECT_TRUE(entry.isBasedOn(0xbf8d1500u));
    // 0xffffffff is accepted as a base by both types, beside the entry's own serid. Neither the
    // other record's serid nor that of the task statistics is, although these records are stored
    // inside one.
    EXPECT_TRUE(entry.isBasedOn(0xffffffffu));
    EXPECT_FALSE(entry.isBasedOn(0xbf8d2200u));
    EXPECT_TRUE(connection.isBasedOn(0xffffffffu));
    EXPECT_FALSE(connection.isBasedOn(cTaskStatistics::kSerId));

    // Another type: refused, 0x800000c0 when strict, else 0x8000005d.
    EXPECT_EQ(entry.Assign(connection, true, false), 0x800000c0u);
    EXPECT_EQ(entry.Assign(connection, false, false), 0x8000005du);
    EXPECT_EQ(connection.Assign(entry, false, true), 0x8000005du);

    // The own type: every member, texts and both lists included, unless the copy is skipped.
    FirewallStatisticsEntry source;
    source.m_value16 = 3;
    SetText(source.m_text32, u"text");
    FirewallStatisticsConnection c;
    SetIpV6(c.m_address24, 1, 2, u"z");
    // One connection in the first list and two in the second, so a copy that exchanged the lists
    // would be seen in their sizes.
    ASSERT_EQ(source.m_connections48.push_back(c), 0u);
    ASSERT_EQ(source.m_connections64.push_back(c), 0u);
    ASSERT_EQ(source.m_connections64.push_back(c), 0u);
    // With these flags the matching type is confirmed by a result of 0, yet nothing is copied: the
    // value stays 0. The call with the flags reversed makes the copy, down to the zone text inside
    // a connection's address.
    EXPECT_EQ(entry.Assign(source, false, true), 0u);
    EXPECT_EQ(entry.m_value16, 0u);
    EXPECT_EQ(entry.Assign(source, true, false), 0u);
    EXPECT_EQ(entry.m_value16, 3u);
    EXPECT_EQ(Utf8(entry.m_text32), "text");
    ASSERT_EQ(entry.m_connections48.size(), 1u);
    EXPECT_EQ(entry.m_connections64.size(), 2u);
    EXPECT_EQ(Utf8(entry.m_connections64[1].m_address24.m_ipV6.m_zone), "z");
}

}  // namespace
}  // namespace statistics_test
