// The combined firewall-and-HIPS kind through its own functors over the profile store: the
// notification word and its flags, profiles that hold no record of the expected type, the flags
// of the global packet rules, an apply without "Hips", and how a failed apply is reported.
#include <gtest/gtest.h>

#include <string>

#include "../support/hips_sample_record.h"
#include "converters/hips/firewall_and_chips_settings_converter.h"
#include "threat_scan_fixture.h"
#include "kinds/adjust_settings_to_level_functor.h"
#include "zul/exceptions.h"
#include "schema/gen/schema/hips.h"

namespace hips_firewall_kind_test {
namespace {

using threat_test::ThreatScanTest;
namespace pex = pex_settings_compatibility;
using Kind = pex::FirewallAndChipsSettingsConverter;

class HipsFirewallKind : public ThreatScanTest {
protected:
    // The five profiles; "Hips" and "HipsProduct" hold the sample record with the given
    // notification word, "NetWatch" one network numbered 3.
    void AddProfiles(std::uint32_t notifyBits = 0, bool withHips = true) {
        CHipsSettings record;
        hips_sample::FillRecord(record);
        record.m_firewallOptions.m_notifyBits = notifyBits;
        AddScanProfile("HipsTask", "hipstask", nullptr);
        AddScanProfile("Firewall", "firewall", nullptr);
        if (withHips) AddScanProfile("Hips", "hips", record.object());
        AddScanProfile("HipsProduct", "hipsProduct", record.object());
        cNetWatchSettings netWatch;
        cNetWatchNetwork network;
        ASSERT_EQ(network.m_name.assign("Office", tessel::cCP_ANSI), 0u);
        network.m_number = 3;
        network.m_type = 1;
        network.m_address.m_address.m_version = 4;
        network.m_address.m_address.m_ipV4 = 0xC0A80001u;
        network.m_address.m_prefixLength = 24;
        ASSERT_EQ(netWatch.m_networks.push_back(network), 0u);
        netWatch.m_nextNetworkNumber = 4;
        AddScanProfile("NetWatch", "netwatch", netWatch.object());
    }
    CHipsSettings& Hips(const char* name) { return *SettingsOf<CHipsSettings>(name); }
};

TEST_F(HipsFirewallKind, TheNotificationWordReadsNotifyOnlyWhenItsTwoLowBitsAreClear) {
    struct Case {
        std::uint32_t bits;
        bool notifyOnly;
    };
    AddProfiles();
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, true},
                         Case{5, false}, Case{0xFFFFFFFCu, true}}) {
        Hips("HipsProduct").m_firewallOptions.m_notifyBits = c.bits;
        const pex::Hips::Settings read = Read<Kind>();
        EXPECT_EQ(read.firewall.notifyOnly.value, c.notifyOnly) << c.bits;
        EXPECT_FALSE(read.firewall.notifyOnly.mandatory || read.firewall.notifyOnly.locked) << c.bits;
    }
}

// The notify-only flags belong to the options member, the packet rules' flags to the rule list,
// and applying sets them on every leaf of their members.
TEST_F(HipsFirewallKind, TheFlagsOfTheFirewallFieldsGoToTheirMembersAndComeBack) {
    AddProfiles(7);
    pex::Hips::Settings settings = Read<Kind>();
    settings.firewall.notifyOnly = {true, false, true};
    settings.firewall.networkPacketRules.mandatory = true;
    Apply<Kind>(settings);

    CHipsSettings& hips = Hips("Hips");
    EXPECT_EQ(hips.m_firewallOptions.m_notifyBits, 4u);
    EXPECT_TRUE(ts_zul::IsFieldLocked(hips, &hips.m_firewallOptions));
    EXPECT_FALSE(ts_zul::IsFieldMandatory(hips, &hips.m_firewallOptions));
    EXPECT_TRUE(ts_zul::IsFieldMandatory(hips, &hips.m_vecRules));
    EXPECT_TRUE(ts_zul::IsFieldMandatory(hips, &hips.m_applicationRoot));
    EXPECT_TRUE(ts_zul::IsFieldMandatory(hips, &hips.m_resourceRoot));
    EXPECT_FALSE(ts_zul::IsFieldLocked(hips, &hips.m_vecRules));

    // "HipsProduct" is the copy of "Hips", so the flags read back from it.
    const pex::Hips::Settings back = Read<Kind>();
    EXPECT_TRUE(back.firewall.notifyOnly.value);
    EXPECT_TRUE(back.firewall.notifyOnly.locked);
    EXPECT_FALSE(back.firewall.notifyOnly.mandatory);
    EXPECT_TRUE(back.firewall.networkPacketRules.mandatory);
}

// A profile that is there but holds nothing, or a record of another type, is refused with a
// report before anything is read at the expected positions; the empty case runs first.
TEST_F(HipsFirewallKind, ProfilesWithoutARecordOfTheExpectedTypeFailTheRead) {
    AddProfiles();
    CHipsSettings hips;
    hips_sample::FillRecord(hips);
    const cNetWatchSettings netWatch;
    for (const char* name : {"HipsProduct", "NetWatch"}) {
        for (const bool empty : {true, false}) {
            const std::size_t before = reports.Count();
            cUpdateSourceRecord other;
            DataOf(name).m_settings.reset();
            if (!empty) {
                ASSERT_EQ(DataOf(name).m_settings.assign(*other.object()), 0u);
            }
            EXPECT_THROW(Read<Kind>(), zul::CheckFailedException) << name << " " << empty;
            // Reported once per check: the profile's first failure only.
            EXPECT_EQ(reports.Count() - before, empty ? 1u : 0u) << name << " " << empty;
            const zul::SerializableObject& good = name[0] == 'H' ? *hips.object() : *netWatch.object();
            ASSERT_EQ(DataOf(name).m_settings.assign(good), 0u);
            EXPECT_NO_THROW(Read<Kind>());
        }
    }
}

// Without "Hips" the HIPS steps and the product-wide copy are skipped; the networks are still
// written, and "HipsProduct" is left as it was.
TEST_F(HipsFirewallKind, WithoutHipsTheNetworksAreStillWrittenAndTheProductRecordIsLeftAlone) {
    AddProfiles(0, false);
    pex::Hips::Settings settings = Read<Kind>();
    ASSERT_EQ(settings.firewall.availableNetworks.value.size(), 1u);
    pex::Hips::AvailableNetwork added = settings.firewall.availableNetworks.value[0];
    added.name = u"Home";
    settings.firewall.availableNetworks.value.push_back(added);
    settings.firewall.notifyOnly.value = false;
    Apply<Kind>(settings);

    EXPECT_EQ(tessel.Find("Hips"), nullptr);
    EXPECT_EQ(Hips("HipsProduct").m_firewallOptions.m_notifyBits, 0u);
    const cNetWatchSettings& netWatch = *SettingsOf<cNetWatchSettings>("NetWatch");
    ASSERT_EQ(netWatch.m_networks.size(), 2u);
    EXPECT_EQ(netWatch.m_networks[0].m_number, 3u);
    EXPECT_EQ(netWatch.m_networks[1].m_number, 4u);
    EXPECT_EQ(netWatch.m_nextNetworkNumber, 5u);
}

// A failed apply is traced under the functor's own name and answered as a failed conversion.
TEST_F(HipsFirewallKind, AFailedApplyIsTracedUnderTheFunctorAndReportedAsAFailedConversion) {
    AddProfiles();
    const pex::Hips::Settings settings = Read<Kind>();
    cUpdateSourceRecord other;
    ASSERT_EQ(DataOf("NetWatch").m_settings.assign(*other.object()), 0u);
    EXPECT_TRUE(ApplyFails<Kind>(settings));
    EXPECT_EQ(TraceCount("[pex_settings_compatibility::ApplySettingsFunctor<struct "
                          "pex_settings_compatibility::ConverterTraits<struct "
                          "pex_settings_compatibility::FirewallAndChipsSettingsConverter> >::Call] "),
              1u);
}

// Adjusting to a level applies and then reads the kind back from the same storage, unsaved.
TEST_F(HipsFirewallKind, AdjustingAppliesAndReadsBackWithoutSaving) {
    AddProfiles(3);
    pex::Hips::Settings settings = Read<Kind>();
    ASSERT_FALSE(settings.firewall.notifyOnly.value);
    settings.firewall.notifyOnly.value = true;
    const zul::anydescrptr_t object = compatibility_layer::CreateSettingsObject(locator.get(), 0xcf9370d5u);
    *static_cast<pex::Hips::Settings*>(object.get()) = settings;
    auto store = StoreFor<Kind>();
    const zul::anydescrptr_t adjusted =
        pex::AdjustSettingsToLevelFunctor<pex::ConverterTraits<Kind>>::Call(locator.get(), object, *store);
    EXPECT_TRUE(static_cast<const pex::Hips::Settings*>(adjusted.get())->firewall.notifyOnly.value);
    EXPECT_EQ(Hips("Hips").m_firewallOptions.m_notifyBits, 3u);
    EXPECT_EQ(Hips("HipsProduct").m_firewallOptions.m_notifyBits, 3u);
}

}  // namespace
}  // namespace hips_firewall_kind_test
