// Network threat protection through the loaded module's facade (a filled "ids" and
// "MacSpoofingProtection" pair read, changed, applied and read back; the attack filters deciding
// the profile's level; a refused address leaving the store as it was), and the firewall task's
// statistics both ways: read through the facade, written back through the settings manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ts_zul_conversion.h"
#include "manager/settings_manager.h"
#include "manager/settings_manager_provider.h"
#include "meta/any_ptr.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/statistics/statistics_layer.h"
#include "product/statistics/statistics_records.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"

namespace {

namespace pex = pex_settings_compatibility;
namespace Ntp = pex::NetworkThreatProtection;
using pex::ISettingsCompatibilityFacade;
using pex::SettingsType;

// Two fixtures fill the task manager's in-memory tree with native records, and the tests then
// compare both sides of the conversion: the facade's structures and the records themselves. For
// network threat protection two profiles are read as one settings object, and applying that object
// writes to the stored records. For the firewall a statistics record goes in through the task
// manager, comes out of the facade as a layer object, and is converted back by a settings manager
// into another record. Addresses are numbers in the records and octet lists in the facade's types.
constexpr std::uint32_t kNtpId = 0x55b2467au;
constexpr std::uint32_t kFirewallRecord = 0xbf8d1600u;
constexpr std::uint32_t kFirewallLayer = 0xebc65390u;

// Copies the octets into a plain vector so that they can be compared with a literal list.
std::vector<std::uint8_t> Octets(const pex::IpAddress& a) {
    return std::vector<std::uint8_t>(a.octets.begin(), a.octets.end());
}
Ntp::AttackFilter Filter(std::uint32_t id, std::uint32_t action) {
    Ntp::AttackFilter f;
    f.attackId = id;
    f.action = action;
    return f;
}

class LoadedModuleE2e : public e2e::FacadeHostTest {
protected:
};

class NetworkThreatProtectionE2e : public LoadedModuleE2e {
protected:
    void SetUp() override {
        cIdsSettings ids;
        ids.m_bBanEnabled = 1;
        ids.m_nBanTimeout = 600;
        cIdsAttackFilter filter;
        filter.m_nAttackId = 42;
        filter.m_nAction = 1;
        ASSERT_EQ(ids.m_vAttackFilters.push_back(filter), 0u);
        cIdsExclude exclude;
        exclude.m_remoteAddress.m_address.m_version = 4;
        // The highest byte is the first octet: 0x0a010203 is 10.1.2.3. The prefix of 16 comes back
        // as the mask in the facade's settings.
        exclude.m_remoteAddress.m_address.m_ipV4 = 0x0a010203u;
        exclude.m_remoteAddress.m_prefixLength = 16;
        cIdsPortRange ports;
        ports.m_nStart = 80;
        ports.m_nEnd = 443;
        ASSERT_EQ(exclude.m_vLocalPorts.push_back(ports), 0u);
        ASSERT_EQ(ids.m_vExcludes.push_back(exclude), 0u);
        // The lock belongs to the whole field, which is found by its address inside the record, so
        // the pointer must be to a member of this same object. It comes out as
        // attackFilters.locked.
        ts_zul::SetFieldLocked(ids.object(), &ids.m_vAttackFilters, true);
        AddProfile("ids", "ids", *ids.object());

        // The mode lives in a profile of its own, but the facade shows it as a field of the same
        // settings object as the filters.
        cMacSpoofingProtectionSettings mac;
        mac.m_nMode = 1;
        AddProfile("MacSpoofingProtection", "MacSpoofingProtection", *mac.object());
    }
    void AddProfile(const char* name, const char* type, const zul::SerializableObject& settings) {
        ASSERT_NE(tm.AddProfile(name, type), nullptr);
        ASSERT_EQ(tm.SetSettings(name, settings), 0u);
        // The enabled flag belongs to the profile and not to its settings record, so it is set
        // separately. The facade's enabled value comes from here.
        tm.Find(name)->m_profile.m_data.m_enabled = 1;
    }
    Ntp::Settings Read() {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(kNtpId, out, SettingsType::WebApi), 0u);
        // Returns a copy, because the object behind out ends with this call. After a failed read
        // the default settings let the test go on to its own expectations without following a null
        // pointer.
        return out.get() ? *static_cast<const Ntp::Settings*>(out.get()) : Ntp::Settings{};
    }
    zul::anydescrptr_t Object(const Ntp::Settings& settings) {
        // The facade takes an object that carries its type description, so one is made from the
        // registered description and the host's allocator and then filled by assignment.
        zul::anydescrptr_t object(meta->Peek(kNtpId), allocator.get());
        *static_cast<Ntp::Settings*>(object.get()) = settings;
        return object;
    }
    zul::result_t Apply(const Ntp::Settings& settings) {
        return Facade().ApplySettings(Object(settings), SettingsType::WebApi);
    }
    std::string Json(const Ntp::Settings& settings) {
        // Turns the whole object into text, so that two reads can be compared in one step.
        const zul::string8_t text = meta::helpers::ToJson(Locator(), Object(settings));
        return std::string(text.data(), text.size());
    }
    // Gives the record in the tree itself and not a copy. Call it again after each apply instead
    // of keeping the reference, as an apply may replace the record.
    cIdsSettings& Ids() { return *reinterpret_cast<cIdsSettings*>(tm.Find("ids")->m_profile.m_data.settings()); }
    std::uint32_t Level() { return tm.Find("ids")->m_profile.m_data.m_level; }
};

TEST_F(NetworkThreatProtectionE2e, AFilledPairReadsChangesAndReadsBackTheSame) {
    Ntp::Settings s = Read();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_TRUE(s.enableBan.value);
    EXPECT_EQ(s.banTimeout.value, 600u);
    EXPECT_EQ(static_cast<std::uint32_t>(s.macSpoofingProtectionMode.value), 1u);
    ASSERT_EQ(s.attackFilters.value.size(), 1u);
    EXPECT_EQ(s.attackFilters.value[0].attackId, 42u);
    EXPECT_TRUE(s.attackFilters.locked);
    ASSERT_EQ(s.excludesWithPorts.value.size(), 1u);
    EXPECT_EQ(Octets(s.excludesWithPorts.value[0].remoteAddress), (std::vector<std::uint8_t>{10, 1, 2, 3}));
    ASSERT_EQ(s.excludesWithPorts.value[0].localPorts.size(), 1u);
    EXPECT_EQ(s.excludesWithPorts.value[0].localPorts[0].end, 443u);
    // The single stored exclude is seen twice: with its ports in excludesWithPorts and as a plain
    // address with a mask in excludeIPs.
    ASSERT_EQ(s.excludeIPs.value.size(), 1u);
    EXPECT_EQ(s.excludeIPs.value[0].mask, 16u);

    s.banTimeout.value = 30;
    // Sets more than the value: the mandatory flag is stored too and is expected back in the next
    // read.
    s.notifyOnly = {true, true, false};
    s.macSpoofingProtectionMode.value = Ntp::ProtectionMode{2};
    s.excludesWithPorts.value[0].localPorts[0].start = 8080;
    s.excludesWithPorts.value[0].localPorts[0].end = 8081;
    ASSERT_EQ(Apply(s), 0u);
    EXPECT_EQ(Ids().m_nBanTimeout, 30u);
    EXPECT_EQ(Ids().m_bNotifyOnly, 1u);
    EXPECT_EQ(Ids().m_vExcludes[0].m_vLocalPorts[0].m_nStart, 8080u);

    const Ntp::Settings first = Read();
    EXPECT_TRUE(first.notifyOnly.mandatory);
    EXPECT_EQ(static_cast<std::uint32_t>(first.macSpoofingProtectionMode.value), 2u);
    // Applies exactly what was read. The JSON of another read must then be the same, so repeated
    // reading and applying does not let the settings drift.
    ASSERT_EQ(Apply(first), 0u);
    EXPECT_EQ(Json(first), Json(Read()));
}

TEST_F(NetworkThreatProtectionE2e, OnlyThePresetFiltersInTheirOrderGiveLevelZero) {
    Ntp::Settings s = Read();
    s.attackFilters.value.clear();
    // Filters 1, 2, 3, 4 with action 0, in this order, are the preset that gives level 0.
    for (std::uint32_t id : {1u, 2u, 3u, 4u}) s.attackFilters.value.push_back(Filter(id, 0));
    ASSERT_EQ(Apply(s), 0u);
    EXPECT_EQ(Level(), 0u);

    s.attackFilters.value.clear();
    // The same four filters in reverse give level 1, so they are compared by position and not as a
    // set. The order is also stored as given: the next read starts with filter 4.
    for (std::uint32_t id : {4u, 3u, 2u, 1u}) s.attackFilters.value.push_back(Filter(id, 0));
    ASSERT_EQ(Apply(s), 0u);
    EXPECT_EQ(Level(), 1u);
    const Ntp::Settings back = Read();
    ASSERT_EQ(back.attackFilters.value.size(), 4u);
    EXPECT_EQ(back.attackFilters.value[0].attackId, 4u);
}

TEST_F(NetworkThreatProtectionE2e, AnEightOctetAddressFailsTheApplyAndTheStoreStaysAsItWas) {
    Ntp::Settings s = Read();
    // A valid change made next to the bad address. If the apply wrote field by field before it
    // failed, the stored timeout would be 1 and not 600.
    s.banTimeout.value = 1;
    auto& address = s.excludesWithPorts.value[0].remoteAddress;
    address.octets.clear();
    // Eight octets fit neither an IPv4 address, which has 4, nor an IPv6 address, which has 16.
    for (std::uint8_t o = 1; o <= 8; ++o) address.octets.push_back(o);
    EXPECT_EQ(Apply(s), 0xa07f0001u);
    EXPECT_EQ(Ids().m_nBanTimeout, 600u);
    EXPECT_EQ(Ids().m_vExcludes[0].m_remoteAddress.m_address.m_ipV4, 0x0a010203u);
}

class FirewallStatisticsE2e : public LoadedModuleE2e {
protected:
    void SetUp() override {
        ASSERT_NE(tm.AddProfile("Firewall", "Firewall"), nullptr);
        tm.Find("Firewall")->m_profile.m_base.m_flags = 1;
    }
    static FirewallStatisticsEntry Entry(std::uint32_t value, const char16_t* text) {
        FirewallStatisticsEntry e;
        e.m_value16 = value;
        // Needs more than 32 bits: for value 1 it is 0x1000000001.
        e.m_value24 = 0x1000000000ull + value;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(e.m_text32.assign(text, tessel::cCP_UNICODE), 0u);
        return e;
    }
    // Both addresses are IPv4 numbers with the first octet in the highest byte. The other values
    // are the same for each connection and are looked for again after the conversions.
    static FirewallStatisticsConnection Connection(std::uint32_t first, std::uint32_t second) {
        FirewallStatisticsConnection c;
        c.m_value16 = 6;
        c.m_value20 = 443;
        c.m_address24.m_version = 4;
        c.m_address24.m_ipV4 = first;
        c.m_address104.m_version = 4;
        c.m_address104.m_ipV4 = second;
        c.m_value200 = 12345;
        return c;
    }
    zul::anydescrptr_t ReadStatistics() {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetTaskStatistics("Firewall", out), 0u);
        return out;
    }
    pex::SettingsManagerPtr Manager() {
        zul::IObjectFactory* factory = Factory(pex::clsid::kSettingsManagerProvider);
        void* out = nullptr;
        EXPECT_EQ(factory->CreateInstance(Locator(), pex::ISettingsManagerProvider::kIid, &out), 0u);
        factory->Release();
        auto* provider = static_cast<pex::ISettingsManagerProvider*>(out);
        // The provider is needed only to make the manager. Its reference is given back before the
        // manager is returned, so the caller has just the manager to hold.
        pex::SettingsManagerPtr manager = provider->CreateSettingsManager(SettingsType::Local);
        provider->Release();
        return manager;
    }
};

TEST_F(FirewallStatisticsE2e, ReadThroughTheFacadeAndWrittenBackIntoARecordWithOneEntryGivesThree) {
    cSerObj holder;
    ASSERT_EQ(holder.create(kFirewallRecord), 0u);
    // The record belongs to the holder, so this reference is good only as long as the holder
    // lives.
    auto& record = *reinterpret_cast<cFirewallStatistics*>(holder.get());
    record.m_header.m_value16 = 3;
    record.m_header.m_time24 = 0;
    FirewallStatisticsEntry first = Entry(1, u"first");
    // The names of the two lists do not line up between the types: m_connections48 is read as
    // connections64, and m_connections64 as connections96. The different addresses in each list
    // would reveal a swap.
    ASSERT_EQ(first.m_connections48.push_back(Connection(0x0a000001u, 0x0a000002u)), 0u);
    ASSERT_EQ(first.m_connections64.push_back(Connection(0x7f000001u, 0xc0a80001u)), 0u);
    ASSERT_EQ(record.m_entries.push_back(first), 0u);
    ASSERT_EQ(record.m_entries.push_back(Entry(2, u"second")), 0u);
    ASSERT_EQ(tm.SetStatistics("Firewall", *holder.get()), 0u);

    const zul::anydescrptr_t statistics = ReadStatistics();
    ASSERT_EQ(statistics.GetSerId(), kFirewallLayer);
    const auto& s = *static_cast<const statistics_layer::FirewallStatistics*>(statistics.get());
    EXPECT_EQ(s.header.value0, 3u);
    // Time 0 in the record is the start of 1970, and the layer counts steps of 100 ns from 1601.
    // The 11644473600 seconds between them, times 10000000, give this number.
    EXPECT_EQ(s.header.time8.value(), 116444736000000000ull);
    ASSERT_EQ(s.entries24.size(), 2u);
    EXPECT_EQ(std::u16string(s.entries24[0].text16.begin(), s.entries24[0].text16.end()), u"first");
    ASSERT_EQ(s.entries24[0].connections64.size(), 1u);
    // 0x0a000001 splits into 10, 0, 0, 1, and 0xc0a80001 below into 192, 168, 0, 1.
    EXPECT_EQ(Octets(s.entries24[0].connections64[0].address8), (std::vector<std::uint8_t>{10, 0, 0, 1}));
    ASSERT_EQ(s.entries24[0].connections96.size(), 1u);
    EXPECT_EQ(Octets(s.entries24[0].connections96[0].address88), (std::vector<std::uint8_t>{192, 168, 0, 1}));
    EXPECT_EQ(s.entries24[0].connections96[0].value184, 12345u);
    EXPECT_TRUE(s.entries24[1].connections64.empty());

    cSerObj targetHolder;
    ASSERT_EQ(targetHolder.create(kFirewallRecord), 0u);
    auto& target = *reinterpret_cast<cFirewallStatistics*>(targetHolder.get());
    // An entry that is there before the conversion shows whether the manager appends or replaces.
    ASSERT_EQ(target.m_entries.push_back(Entry(100, u"kept")), 0u);
    {
        pex::SettingsManagerPtr manager = Manager();
        ASSERT_NE(manager, nullptr);
        // Only the header is passed, yet the entries of the record around it are filled too. The
        // header must therefore be the one inside a whole cFirewallStatistics, never a separate
        // copy.
        manager->ConvertStatistics(statistics, target.m_header);
    }
    EXPECT_EQ(target.m_header.m_value16, 3u);
    // One kept entry and two converted ones make three. The kept entry stays first and the new
    // ones follow in their order, while the header's value is overwritten with 3.
    ASSERT_EQ(target.m_entries.size(), 3u);
    EXPECT_EQ(target.m_entries[0].m_value16, 100u);
    EXPECT_EQ(target.m_entries[1].m_value16, 1u);
    EXPECT_EQ(target.m_entries[2].m_value16, 2u);
    ASSERT_EQ(target.m_entries[1].m_connections64.size(), 1u);
    const FirewallStatisticsConnection& back = target.m_entries[1].m_connections64[0];
    // A converted connection must carry the serialization id of its record type, besides the right
    // values.
    EXPECT_EQ(back.GetSerId(), 0xbf8d2200u);
    EXPECT_EQ(back.m_address24.m_version, 4u);
    EXPECT_EQ(back.m_address24.m_ipV4, 0x7f000001u);
    EXPECT_EQ(back.m_address104.m_ipV4, 0xc0a80001u);
    EXPECT_EQ(back.m_value20, 443u);
}

TEST_F(FirewallStatisticsE2e, AnAddressOfAnUnknownVersionFailsTheFacadesRead) {
    cSerObj holder;
    ASSERT_EQ(holder.create(kFirewallRecord), 0u);
    auto& record = *reinterpret_cast<cFirewallStatistics*>(holder.get());
    FirewallStatisticsEntry entry = Entry(1, u"bad");
    FirewallStatisticsConnection c = Connection(1, 2);
    // Only the second address of the connection is bad, and the first is still version 4, so one
    // wrong address is enough to fail the whole read.
    c.m_address104.m_version = 5;
    ASSERT_EQ(entry.m_connections48.push_back(c), 0u);
    ASSERT_EQ(record.m_entries.push_back(entry), 0u);
    ASSERT_EQ(tm.SetStatistics("Firewall", *holder.get()), 0u);
    zul::anydescrptr_t out;
    // A failed check carries no result code of its own: the facade answers so and traces where.
    EXPECT_EQ(Facade().GetTaskStatistics("Firewall", out), 0x80000151u);
    // The caller gets no half-converted object.
    EXPECT_TRUE(out.empty());
    // The expected text includes the converter's path and the number in brackets, so this test
    // depends on the exact place that the trace names.
    EXPECT_TRUE(Traced(300, "converters/statistics/firewall_statistics_converter(28)"));
}

}  // namespace
