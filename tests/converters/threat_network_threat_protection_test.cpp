// The network threat protection kind over an "ids" and a "MacSpoofingProtection" profile of the
// host's task manager: the ban, the attack filters with the security level they decide, the
// excludes with their addresses and ports, the protection mode, and the checks of both ways.
#include <gtest/gtest.h>

#include <vector>

#include "converters/threat/network_threat_prevention_converter.h"
#include "threat_check_failure.h"
#include "threat_protection_fixture.h"
#include "schema/gen/schema/network_protection.h"

namespace threat_test {
namespace {

using Converter = pex::NetworkThreatProtectionConverter;
using Settings = pex::NetworkThreatProtection::Settings;
namespace Ntp = pex::NetworkThreatProtection;

// A failed check carries the name of the source it sits in. Comparing it with these two constants
// tells whether this converter or the shared address conversion refused a value.
constexpr char kSource[] = "network_threat_prevention_converter";
constexpr char kCommonConversion[] = "compatibility_layer/sources/lib/converters/common_conversion";

void SetIpV4(cIpAddressWithMask& a, std::uint32_t value, std::uint8_t prefix) {
    a.m_address.m_version = 4;
    a.m_address.m_ipV4 = value;
    a.m_prefixLength = prefix;
}

// Ports are passed as int pairs for short calls and narrowed below, so they have to lie within 0
// to 65535. An empty list gives an exclude without ports. The enabled word keeps its initial 1
// unless the caller changes it.
cIdsExclude Exclude(std::uint32_t address, std::uint8_t prefix, std::initializer_list<std::pair<int, int>> ports) {
    cIdsExclude e;
    SetIpV4(e.m_remoteAddress, address, prefix);
    for (const auto& [start, end] : ports) {
        cIdsPortRange range;
        range.m_nStart = static_cast<std::uint16_t>(start);
        range.m_nEnd = static_cast<std::uint16_t>(end);
        // push_back returns a status, with 0 for success. EXPECT is used because the ASSERT macros
        // need a function that returns void.
        EXPECT_EQ(e.m_vLocalPorts.push_back(range), 0u);
    }
    return e;
}

// Takes the action as a plain number so that tests can also build one the converter must refuse,
// such as 2.
Ntp::AttackFilter Filter(std::uint32_t id, std::uint32_t action) {
    Ntp::AttackFilter f;
    f.attackId = id;
    f.action = action;
    return f;
}

// The number of octets decides what the converter makes of the address: none gives version 0,
// sixteen give version 6, and eight make the apply fail. Nothing is checked here, so malformed
// addresses can be built on purpose.
pex::IpAddressWithMask Address(std::initializer_list<std::uint8_t> octets, std::uint8_t mask, const char* zone = "") {
    pex::IpAddressWithMask a;
    for (std::uint8_t o : octets) a.octets.push_back(o);
    a.zoneIPv6 = Text16(zone);
    a.mask = mask;
    return a;
}

// Gives a vector that gtest can compare and print. The mask is not part of the result, so tests
// check it separately.
std::vector<std::uint8_t> Octets(const pex::IpAddress& a) {
    return std::vector<std::uint8_t>(a.octets.begin(), a.octets.end());
}

// Gives each test two profiles, "ids" and "MacSpoofingProtection", which the converter presents as
// one settings structure. ReadFailure and ApplyFailure hand back the details of a failed check,
// while the inherited ApplyFails tells only whether the apply failed.
class NetworkThreatProtection : public ThreatScanTest {
protected:
    NetworkThreatProtection() {
        cIdsSettings ids;
        ids.m_bBanEnabled = 1;
        ids.m_nBanTimeout = 3600;
        ids.m_bNotifyOnly = 0;
        ids.m_bExcludesWithPorts = 0;
        // The ids run 7 then 3, so a read that sorted the filters would be noticed.
        for (const auto& [id, action] : {std::pair{7u, 1u}, std::pair{3u, 0u}}) {
            cIdsAttackFilter f;
            f.m_nAttackId = id;
            f.m_nAction = action;
            EXPECT_EQ(ids.m_vAttackFilters.push_back(f), 0u);
        }
        cIdsExclude withPorts = Exclude(0x0a000001u, 24, {{80, 443}, {8080, 8080}});
        withPorts.m_bUseIpProto = 1;
        withPorts.m_nIpProto = 6;
        // The second exclude is the bare opposite: disabled, no protocol, no ports. It must still
        // appear in both lists that a read gives.
        cIdsExclude disabled = Exclude(0xc0a80102u, 32, {});
        disabled.m_bEnabled = 0;
        EXPECT_EQ(ids.m_vExcludes.push_back(withPorts), 0u);
        EXPECT_EQ(ids.m_vExcludes.push_back(disabled), 0u);
        // The last two arguments are mandatory and locked. The three fields get three different
        // combinations, so flags taken from the wrong field do not pass.
        Mark(ids, ids.m_bBanEnabled, true, false);
        Mark(ids, ids.m_vAttackFilters, false, true);
        Mark(ids, ids.m_vExcludes, true, true);
        cTmProfileData& data = AddScanProfile("ids", "ids", ids.object());
        data.m_enabled = 1;
        // The on/off state belongs to the profile's data and not to the ids record, so its flag is
        // set through the data object.
        ts_zul::SetFieldLocked(data.object(), &data.m_enabled, true);

        cMacSpoofingProtectionSettings mac;
        mac.m_nMode = 2;
        Mark(mac, mac.m_nMode, true, true);
        AddScanProfile("MacSpoofingProtection", "MacSpoofingProtection", mac.object());
    }
    cIdsSettings& Ids() { return *SettingsOf<cIdsSettings>("ids"); }
    cMacSpoofingProtectionSettings& Mac() {
        return *SettingsOf<cMacSpoofingProtectionSettings>("MacSpoofingProtection");
    }

    // Applied directly, so the failed check reaches the test.
    CheckFailure ApplyFailure(const Settings& s) {
        // The store is a loaded copy that is dropped when the lambda ends. No save follows, so
        // whatever the converter wrote before failing does not reach the host's profiles.
        return CheckFailureOf([&] {
            auto store = StoreFor<Converter>();
            Converter(locator.get()).ApplySettings(s, *store);
        });
    }
    CheckFailure ReadFailure() {
        // The settings are discarded because only the failure matters; a read that succeeds shows
        // up as the wrong file, line and message in the caller's checks.
        return CheckFailureOf([&] {
            auto store = StoreFor<Converter>();
            Converter(locator.get()).GetSettings(*store);
        });
    }
};

TEST_F(NetworkThreatProtection, ReadsBothProfilesWithTheirFlags) {
    const Settings s = Read<Converter>();
    EXPECT_TRUE(s.enabled.value);
    EXPECT_EQ(FlagsOf(s.enabled), kLocked);
    EXPECT_TRUE(s.enableBan.value);
    EXPECT_EQ(FlagsOf(s.enableBan), kMandatory);
    EXPECT_EQ(s.banTimeout.value, 3600u);
    EXPECT_FALSE(s.notifyOnly.value);
    EXPECT_FALSE(s.enableExcludesWithPorts.value);  // overwrites the initial true
    EXPECT_EQ(static_cast<std::uint32_t>(s.macSpoofingProtectionMode.value), 2u);
    EXPECT_EQ(FlagsOf(s.macSpoofingProtectionMode), kBoth);

    // The size is asserted, not just expected, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(s.attackFilters.value.size(), 2u);
    EXPECT_EQ(s.attackFilters.value[0].attackId, 7u);
    EXPECT_EQ(s.attackFilters.value[0].action, 1u);
    EXPECT_EQ(s.attackFilters.value[1].attackId, 3u);
    EXPECT_EQ(FlagsOf(s.attackFilters), kLocked);

    // Every exclude gives an address, with or without ports, enabled or not, in list order.
    ASSERT_EQ(s.excludeIPs.value.size(), 2u);
    EXPECT_EQ(Octets(s.excludeIPs.value[0]), (std::vector<std::uint8_t>{10, 0, 0, 1}));
    EXPECT_EQ(s.excludeIPs.value[0].mask, 24u);
    EXPECT_EQ(Octets(s.excludeIPs.value[1]), (std::vector<std::uint8_t>{192, 168, 1, 2}));
    EXPECT_EQ(FlagsOf(s.excludeIPs), kBoth);

    ASSERT_EQ(s.excludesWithPorts.value.size(), 2u);
    // Both exclude lists come from the single stored list, so they carry the same flags.
    EXPECT_EQ(FlagsOf(s.excludesWithPorts), kBoth);
    const Ntp::ExcludesWithPorts& first = s.excludesWithPorts.value[0];
    EXPECT_TRUE(first.enableIpProto);
    EXPECT_EQ(first.ipProto, 6u);
    EXPECT_EQ(Octets(first.remoteAddress), (std::vector<std::uint8_t>{10, 0, 0, 1}));
    EXPECT_EQ(first.remoteAddress.mask, 24u);
    ASSERT_EQ(first.localPorts.size(), 2u);
    EXPECT_EQ(first.localPorts[0].start, 80u);
    EXPECT_EQ(first.localPorts[0].end, 443u);
    EXPECT_EQ(first.localPorts[1].start, 8080u);
    EXPECT_TRUE(first.enableExclude);
    const Ntp::ExcludesWithPorts& second = s.excludesWithPorts.value[1];
    EXPECT_FALSE(second.enableIpProto);
    EXPECT_TRUE(second.localPorts.empty());
    EXPECT_FALSE(second.enableExclude);
}

TEST_F(NetworkThreatProtection, AppliesEveryFieldWithItsFlagsAndReadsBackTheSame) {
    Settings s = Read<Converter>();
    s.enabled = {false, true, true};
    s.enableBan = {false, false, true};
    s.banTimeout = {60, true, false};
    s.notifyOnly = {true, false, false};
    s.enableExcludesWithPorts = {true, true, false};
    s.macSpoofingProtectionMode = {Ntp::ProtectionMode{1}, false, true};
    // Appending to a list that was read checks that the two existing filters stay in front and the
    // new one lands at index 2.
    s.attackFilters.value.push_back(Filter(9, 0));
    // A version 6 exclude with a zone, a protocol and no ports. The fixture holds version 4
    // addresses only, so this covers the other family on the way in and on the way back.
    Ntp::ExcludesWithPorts v6;
    v6.remoteAddress = Address({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 64, "eth0");
    v6.enableExclude = false;
    v6.enableIpProto = true;
    v6.ipProto = 17;
    s.excludesWithPorts.value.push_back(v6);
    Apply<Converter>(s);

    const cIdsSettings& ids = Ids();
    EXPECT_EQ(DataOf("ids").m_enabled, 0u);
    EXPECT_EQ(FlagsOf(DataOf("ids"), DataOf("ids").m_enabled), kBoth);
    EXPECT_EQ(ids.m_bBanEnabled, 0u);
    // The fixture marked this field mandatory. An exact match with kLocked shows that an apply
    // clears a flag as well as setting one.
    EXPECT_EQ(FlagsOf(ids, ids.m_bBanEnabled), kLocked);
    EXPECT_EQ(ids.m_nBanTimeout, 60u);
    EXPECT_EQ(FlagsOf(ids, ids.m_nBanTimeout), kMandatory);
    EXPECT_EQ(ids.m_bNotifyOnly, 1u);
    EXPECT_EQ(ids.m_bExcludesWithPorts, 1u);
    EXPECT_EQ(FlagsOf(ids, ids.m_bExcludesWithPorts), kMandatory);
    ASSERT_EQ(ids.m_vAttackFilters.size(), 3u);
    EXPECT_EQ(ids.m_vAttackFilters[2].m_nAttackId, 9u);
    ASSERT_EQ(ids.m_vExcludes.size(), 3u);
    const cIdsExclude& added = ids.m_vExcludes[2];
    EXPECT_EQ(added.m_bEnabled, 0u);  // the new element's initial 1 is overwritten
    EXPECT_EQ(added.m_bUseIpProto, 1u);
    EXPECT_EQ(added.m_nIpProto, 17u);
    EXPECT_EQ(added.m_remoteAddress.m_address.m_version, 6u);
    EXPECT_EQ(added.m_remoteAddress.m_prefixLength, 64u);
    // The untouched first exclude is rewritten along with the list, so its nested port ranges have
    // to come through intact.
    EXPECT_EQ(ids.m_vExcludes[0].m_vLocalPorts.size(), 2u);
    EXPECT_EQ(ids.m_vExcludes[0].m_vLocalPorts[0].m_nEnd, 443u);
    EXPECT_EQ(Mac().m_nMode, 1u);
    EXPECT_EQ(FlagsOf(Mac(), Mac().m_nMode), kLocked);

    const Settings back = Read<Converter>();
    // The expected side is built in a lambda called on the spot, as it differs from what was
    // applied in one place: excludeIPs gains the new address, because a read derives that list
    // from the excludes.
    EXPECT_EQ(Json<Converter>(back), [&] {
        Settings expected = s;
        // excludeIPs comes from the excludes, with the excludes' flags.
        expected.excludeIPs.value.push_back(v6.remoteAddress);
        expected.excludeIPs.mandatory = s.excludesWithPorts.mandatory;
        expected.excludeIPs.locked = s.excludesWithPorts.locked;
        return Json<Converter>(expected);
    }());
    EXPECT_EQ(Utf8(back.excludesWithPorts.value[2].remoteAddress.zoneIPv6), "eth0");
}

TEST_F(NetworkThreatProtection, ExcludeIpsIsNotAppliedTheExcludesGiveTheAddresses) {
    Settings s = Read<Converter>();
    s.excludeIPs.value.clear();
    s.excludeIPs.value.push_back(Address({1, 1, 1, 1}, 8));
    s.excludesWithPorts.value.resize(1);
    // No octets is a valid address, stored as version 0, in contrast to a wrong number of octets,
    // which fails the apply.
    s.excludesWithPorts.value[0].remoteAddress = Address({}, 0);
    Apply<Converter>(s);
    EXPECT_EQ(Ids().m_vExcludes.size(), 1u);
    EXPECT_EQ(Ids().m_vExcludes[0].m_remoteAddress.m_address.m_version, 0u);
    const Settings back = Read<Converter>();
    ASSERT_EQ(back.excludeIPs.value.size(), 1u);
    EXPECT_TRUE(back.excludeIPs.value[0].octets.empty());  // the empty address reads back empty
}

TEST_F(NetworkThreatProtection, TheAttackFiltersDecideTheSecurityLevel) {
    // Level 0 needs exactly this list: ids 1 to 4 in this order, all with action 0. The cases
    // break one property at a time (order, length, action) and each gives 1.
    const std::vector<Ntp::AttackFilter> preset = {Filter(1, 0), Filter(2, 0), Filter(3, 0), Filter(4, 0)};
    struct Case {
        const char* name;
        std::vector<Ntp::AttackFilter> filters;
        std::uint32_t level;
    };
    // The preset comes back at the end to show that the level is worked out afresh on each apply:
    // it returns from 1 to 0 instead of sticking.
    const Case cases[] = {
        {"the preset", preset, 0},
        {"another order", {Filter(2, 0), Filter(1, 0), Filter(3, 0), Filter(4, 0)}, 1},
        {"empty", {}, 1},
        {"one action 1", {Filter(1, 0), Filter(2, 0), Filter(3, 1), Filter(4, 0)}, 1},
        {"one more", {Filter(1, 0), Filter(2, 0), Filter(3, 0), Filter(4, 0), Filter(5, 0)}, 1},
        {"the preset again", preset, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = Read<Converter>();
        s.attackFilters.value.clear();
        for (const auto& f : c.filters) s.attackFilters.value.push_back(f);
        // Tying the mandatory flag to the expected level makes the flags vary between cases too,
        // so the check below proves that m_level takes the flags of the filter list.
        s.attackFilters.mandatory = c.level == 0;
        s.attackFilters.locked = true;
        Apply<Converter>(s);
        const cTmProfileData& data = DataOf("ids");
        EXPECT_EQ(data.m_level, c.level);
        EXPECT_EQ(FlagsOf(data, data.m_level), (FieldFlags{c.level == 0, true}));
    }
}

TEST_F(NetworkThreatProtection, AnUnknownActionFailsEitherWayAndNoPartialListIsAssigned) {
    Ids().m_vAttackFilters[1].m_nAction = 2;
    auto failure = ReadFailure();
    EXPECT_EQ(failure.file, kSource);
    EXPECT_EQ(failure.line, 121);
    EXPECT_EQ(failure.message, "Unexpected value of attack filter action, action = 2");
    // The stored value has to be valid again, or the read that starts the apply half would throw.
    Ids().m_vAttackFilters[1].m_nAction = 0;

    Settings s = Read<Converter>();
    s.attackFilters.value.clear();
    // A valid filter comes first, so a converter that filled the stored list as it went would
    // leave id 11 behind. The old list, still starting with id 7, shows that the new one is
    // assigned after all its entries have converted.
    s.attackFilters.value.push_back(Filter(11, 0));
    s.attackFilters.value.push_back(Filter(12, 2));
    failure = ApplyFailure(s);
    EXPECT_EQ(failure.file, kSource);
    EXPECT_EQ(failure.line, 146);
    EXPECT_EQ(failure.message, "Unexpected value of ui attack filter action, action = 2");
    EXPECT_TRUE(ApplyFails<Converter>(s));
    ASSERT_EQ(Ids().m_vAttackFilters.size(), 2u);
    EXPECT_EQ(Ids().m_vAttackFilters[0].m_nAttackId, 7u);
}

TEST_F(NetworkThreatProtection, AnUnknownModeFailsEitherWay) {
    Mac().m_nMode = 3;
    auto failure = ReadFailure();
    EXPECT_EQ(failure.file, kSource);
    EXPECT_EQ(failure.line, 36);
    // The wording tells the direction: the read names siMode and the apply productMode, with the
    // refused number at the end.
    EXPECT_EQ(failure.message, "Unexpected value of SI mac spoofing protection mode, siMode == 3");
    // Mode 0 is accepted, so the next read works, and it is also the value that must still be
    // there after the failed apply.
    Mac().m_nMode = 0;

    Settings s = Read<Converter>();
    s.macSpoofingProtectionMode.value = Ntp::ProtectionMode{7};
    failure = ApplyFailure(s);
    EXPECT_EQ(failure.file, kSource);
    EXPECT_EQ(failure.line, 52);
    EXPECT_EQ(failure.message, "Unexpected value of product mac spoofing protection mode, productMode == 7");
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Mac().m_nMode, 0u);
}

TEST_F(NetworkThreatProtection, AddressesOfUnknownFormsFailAtTheCommonConversion) {
    Ids().m_vExcludes[1].m_remoteAddress.m_address.m_version = 5;
    auto failure = ReadFailure();
    EXPECT_EQ(failure.file, kCommonConversion);
    EXPECT_EQ(failure.line, 67);
    EXPECT_EQ(failure.message, " - 5!");
    Ids().m_vExcludes[1].m_remoteAddress.m_address.m_version = 4;

    Settings s = Read<Converter>();
    // Eight octets fit neither address family. The bad address is in the second exclude, so the
    // checks at the end also show that the first, already convertible one does not replace the
    // list by itself.
    s.excludesWithPorts.value[1].remoteAddress = Address({1, 2, 3, 4, 5, 6, 7, 8}, 0);
    failure = ApplyFailure(s);
    EXPECT_EQ(failure.file, kCommonConversion);
    EXPECT_EQ(failure.line, 93);
    EXPECT_EQ(failure.message, " Unexpected number of octets : 8!");
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Ids().m_vExcludes.size(), 2u);
    EXPECT_EQ(Ids().m_vExcludes[1].m_remoteAddress.m_address.m_ipV4, 0xc0a80102u);
}

TEST_F(NetworkThreatProtection, ASettingsRecordOfAnotherTypeFailsEvenWhenTheOtherProfileIsValid) {
    struct Case {
        const char* profile;
        std::int32_t readLine;
        std::int32_t applyLine;
    };
    for (const Case c : {Case{"ids", 162, 205}, Case{"MacSpoofingProtection", 190, 241}}) {
        SCOPED_TRACE(c.profile);
        // Read while both records are still of the right type; once one is replaced, there would
        // be no settings to apply.
        const Settings s = Read<Converter>();
        cAmsiSettings other;
        // The profile stays in place but its record now has a foreign type. The converter has to
        // notice this by a type check on each profile, with separate checks for reading and
        // applying, hence the two lines in a case.
        ASSERT_EQ(tessel.SetSettings(c.profile, *other.object()), 0u);
        auto failure = ReadFailure();
        EXPECT_EQ(failure.file, kSource);
        EXPECT_EQ(failure.line, c.readLine);
        EXPECT_EQ(failure.message, "");
        failure = ApplyFailure(s);
        EXPECT_EQ(failure.file, kSource);
        EXPECT_EQ(failure.line, c.applyLine);
        // Put the profile back for the next case.
        if (std::string(c.profile) == "ids") {
            // A default record is enough, since the next case needs the right type and not the
            // fixture's values. "MacSpoofingProtection" is not restored because it comes last; a
            // case added after it would need that.
            cIdsSettings ids;
            ASSERT_EQ(tessel.SetSettings(c.profile, *ids.object()), 0u);
        }
    }
}

// The two profiles are stored together or not at all. The ids part is valid and its timeout of 5
// could be written, yet the wrong record in the other profile must leave the stored 3600 in place.
TEST_F(NetworkThreatProtection, AMissingMacSpoofingRecordFailsAfterIdsWasWrittenAndNothingIsSaved) {
    Settings s = Read<Converter>();
    s.banTimeout.value = 5;
    cAmsiSettings other;
    ASSERT_EQ(tessel.SetSettings("MacSpoofingProtection", *other.object()), 0u);
    EXPECT_TRUE(ApplyFails<Converter>(s));
    EXPECT_EQ(Ids().m_nBanTimeout, 3600u);
}

}  // namespace
}  // namespace threat_test
