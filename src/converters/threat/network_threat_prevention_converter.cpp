/*
 * Converts network threat protection between NetworkThreatProtection::Settings and two product
 * profiles, "ids" and "MacSpoofingProtection". Simple fields go through row tables used in both
 * directions, while the attack filters, the excludes and the spoofing mode are converted by code.
 * Each direction finishes with "ids" before it looks up the second profile. Lists are built
 * completely in local vectors and then handed over, so an element that fails never leaves a
 * half-filled list. Applying also derives the security level of "ids" by comparing the attack
 * filters with a preset.
 */
#include "converters/threat/network_threat_prevention_converter.h"

#include <cstdint>
#include <utility>

#include "bridge/address_records.h"
#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
#include "converters/common/profile_records.h"
#include "converters/common/scan_settings_rules.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace Ntp = NetworkThreatProtection;

constexpr char kSourceFile[] = "network_threat_prevention_converter";
constexpr char kIdsProfile[] = "ids";
constexpr char kMacSpoofingProfile[] = "MacSpoofingProtection";

// Each number goes to one check, for reading or for applying, so a failure tells the direction as
// well as the place.
constexpr std::int32_t kReadIdsCheckLine = 162;
constexpr std::int32_t kReadActionLine = 121;
constexpr std::int32_t kReadMacSpoofingCheckLine = 190;
constexpr std::int32_t kReadModeLine = 36;
constexpr std::int32_t kApplyIdsCheckLine = 205;
constexpr std::int32_t kApplyActionLine = 146;
constexpr std::int32_t kApplyMacSpoofingCheckLine = 241;
constexpr std::int32_t kApplyModeLine = 52;

// {product value, compatible value}; both directions accept only these rows.
constexpr ConversionRule<std::uint32_t, std::uint32_t> kActionRules[] = {{0, 0}, {1, 1}};
// The numbers are equal on both sides, yet the table is still needed: it limits the values to 0, 1
// and 2, and a 3 finds no row in either direction.
constexpr ConversionRule<std::uint32_t, Ntp::ProtectionMode> kModeRules[] = {
    {0, Ntp::ProtectionMode{0}},
    {1, Ntp::ProtectionMode{1}},
    {2, Ntp::ProtectionMode{2}},
};

// Finds the row by its product value and returns null when there is none. A pointer is returned
// because 0 is a valid result: action 0 finds the row {0, 0}, while action 2 gives null. Callers
// must check it before use, and each does so with a message of its own.
template <class First, class Second, std::size_t N>
const ConversionRule<First, Second>* ProductRow(const ConversionRule<First, Second> (&rows)[N], First value) {
    for (const auto& row : rows)
        if (row.first == value) return &row;
    return nullptr;
}
// The same search by compatible value, used when applying. If two rows ever shared a compatible
// value, the first of them would decide what is written to the product.
template <class First, class Second, std::size_t N>
const ConversionRule<First, Second>* CompatibleRow(const ConversionRule<First, Second> (&rows)[N], Second value) {
    for (const auto& row : rows)
        if (row.second == value) return &row;
    return nullptr;
}

// The security level presets: levels 0, 3 and 2, tried in that order, all the same four filters.
struct AttackFilterPreset {
    // Together with the action this is the whole of what the preset comparison looks at in a
    // filter.
    std::uint32_t attackId;
    std::uint32_t action;
};
constexpr AttackFilterPreset kPresetFilters[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
// Borrows the filters and does not own them, so the array must outlive it. Here it is a constant
// at namespace scope.
struct AttackFiltersPreset {
    const AttackFilterPreset* filters;
    std::size_t count;
};
// The count is taken from the array, so a filter added to kPresetFilters joins the comparison
// without another edit.
constexpr AttackFiltersPreset kPresetList{kPresetFilters, std::size(kPresetFilters)};
constexpr scan_rules::PresetRow<AttackFiltersPreset> kPresets[] = {
    {0, &kPresetList}, {3, &kPresetList}, {2, &kPresetList}};

// Equal lists: the same length and, position by position, the same attack and action.
bool MatchesPreset(const Ntp::Settings& s, const AttackFiltersPreset& p) {
    // The order counts: attacks 2, 1, 3, 4 with action 0 do not match, although they form the same
    // set. An empty list fails at the size test, which also keeps the index within both lists in
    // the loop.
    const auto& filters = s.attackFilters.value;
    if (filters.size() != p.count) return false;
    for (std::size_t i = 0; i < p.count; ++i) {
        if (filters[i].attackId != p.filters[i].attackId || filters[i].action != p.filters[i].action) return false;
    }
    return true;
}

using S = Ntp::Settings;

// The rows stand in three runs around code, in the order of writing: the security level comes
// after the profile's switch, the attack filters and the excludes (lists of records) after the
// ban. The last run writes the excludes-with-ports switch before the notify-only one, as the
// product has always been written; the two are read in either order alike.
constexpr FieldRows kProfileRows{
    ProfileEnabledRow{&S::enabled},
};
// Read and written through the record alone, unlike kProfileRows, which also needs the profile
// data for its switch.
constexpr FieldRows kBanRows{
    SwitchRow{&S::enableBan, &cIdsSettings::m_bBanEnabled},
    CopyRow{&S::banTimeout, &cIdsSettings::m_nBanTimeout},
};
constexpr FieldRows kSwitchRows{
    SwitchRow{&S::enableExcludesWithPorts, &cIdsSettings::m_bExcludesWithPorts},
    SwitchRow{&S::notifyOnly, &cIdsSettings::m_bNotifyOnly},
};

// All fields start value-initialised except this switch, which starts as true. GetSettings later
// runs kSwitchRows over the same field.
Ntp::Settings InitialSettings() {
    Ntp::Settings s{};
    s.enableExcludesWithPorts.value = true;
    return s;
}

// ---- reading ----

zul::types::vector_t<Ntp::AttackFilter> ReadAttackFilters(const cVector<cIdsAttackFilter>& filters) {
    zul::types::vector_t<Ntp::AttackFilter> out;
    out.reserve(filters.size());
    for (const cIdsAttackFilter& f : filters) {
        // An unknown stored action, such as 2, fails the whole read instead of dropping the
        // filter. The row is checked before an element is added and before the row is used.
        const auto* row = ProductRow(kActionRules, f.m_nAction);
        ZUL_CHECK_AT(kSourceFile, kReadActionLine, row != nullptr)
            << "Unexpected value of attack filter action, action = " << f.m_nAction;
        Ntp::AttackFilter& element = out.emplace_back();
        element.attackId = f.m_nAttackId;
        element.action = row->second;
    }
    return out;
}

// Any nonzero word reads as true. The protocol number is carried over even when its switch is off,
// and the port ranges keep their order, so a disabled part of an exclude is still visible to the
// caller.
Ntp::ExcludesWithPorts ReadExclude(const cIdsExclude& e) {
    Ntp::ExcludesWithPorts out;
    out.enableIpProto = e.m_bUseIpProto != 0;
    out.ipProto = e.m_nIpProto;
    ConvertToPexIpAddressWithMask(e.m_remoteAddress, out.remoteAddress);
    out.localPorts.reserve(e.m_vLocalPorts.size());
    for (const cIdsPortRange& p : e.m_vLocalPorts) {
        Ntp::PortRange& range = out.localPorts.emplace_back();
        range.start = p.m_nStart;
        range.end = p.m_nEnd;
    }
    out.enableExclude = e.m_bEnabled != 0;
    return out;
}

// Every exclude gives its address, with or without ports, enabled or not.
zul::types::vector_t<IpAddressWithMask> ReadExcludeAddresses(const cVector<cIdsExclude>& excludes) {
    // Gives one address for each exclude in stored order, repeated ones included, so entry i here
    // belongs to entry i of ReadExcludes.
    zul::types::vector_t<IpAddressWithMask> out;
    out.reserve(excludes.size());
    for (const cIdsExclude& e : excludes) ConvertToPexIpAddressWithMask(e.m_remoteAddress, out.emplace_back());
    return out;
}

zul::types::vector_t<Ntp::ExcludesWithPorts> ReadExcludes(const cVector<cIdsExclude>& excludes) {
    zul::types::vector_t<Ntp::ExcludesWithPorts> out;
    out.reserve(excludes.size());
    for (const cIdsExclude& e : excludes) out.push_back(ReadExclude(e));
    return out;
}

// ---- applying ----

void WriteAttackFilters(cVector<cIdsAttackFilter>& target, const zul::types::vector_t<Ntp::AttackFilter>& filters) {
    // The target is assigned only after every action has found its row. With a bad action in the
    // third filter, the first two are discarded along with this list and the record keeps its old
    // filters.
    cVector<cIdsAttackFilter> built;
    for (const Ntp::AttackFilter& f : filters) {
        const auto* row = CompatibleRow(kActionRules, f.action);
        ZUL_CHECK_AT(kSourceFile, kApplyActionLine, row != nullptr)
            << "Unexpected value of ui attack filter action, action = " << f.action;
        cIdsAttackFilter element;
        element.m_nAttackId = f.attackId;
        element.m_nAction = row->first;
        PushBack(built, element);
    }
    AssignList(target, built);
}

// The counterpart of ReadExclude, filling a record that the caller provides. An exclude without
// ports gets an empty range list, and the protocol number is stored whether or not its switch is
// on.
void BuildExclude(cIdsExclude& out, const Ntp::ExcludesWithPorts& e) {
    out.m_bUseIpProto = ToWord(e.enableIpProto);
    out.m_nIpProto = e.ipProto;
    ConvertFromPexIpAddressWithMask(e.remoteAddress, out.m_remoteAddress);
    cVector<cIdsPortRange> ports;
    for (const Ntp::PortRange& p : e.localPorts) {
        cIdsPortRange range;
        range.m_nStart = p.start;
        range.m_nEnd = p.end;
        PushBack(ports, range);
    }
    AssignList(out.m_vLocalPorts, ports);
    out.m_bEnabled = ToWord(e.enableExclude);
}

// Rebuilds every exclude from the settings and does not consult the stored ones, so an exclude
// missing from the input disappears from the record.
void WriteExcludes(cVector<cIdsExclude>& target, const zul::types::vector_t<Ntp::ExcludesWithPorts>& excludes) {
    cVector<cIdsExclude> built;
    for (const Ntp::ExcludesWithPorts& e : excludes) {
        cIdsExclude element;
        BuildExclude(element, e);
        PushBack(built, element);
    }
    AssignList(target, built);
}

}  // namespace

// Any failed check in either profile ends the whole read: settings are returned only when both
// records are present and all actions and the mode are known.
NetworkThreatProtection::Settings NetworkThreatProtectionConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    Settings out = InitialSettings();

    const cTmProfileData& idsData = reader[zul::string8_t(kIdsProfile)].m_data;
    const auto& r = SettingsRecord<cIdsSettings>(idsData, PEX_RECORD_CHECK_HERE(kSourceFile, kReadIdsCheckLine));

    ReadRows(kProfileRows, ProfileFields(idsData, r), out);
    ReadRows(kBanRows, RecordFields(r), out);
    // excludeIPs and excludesWithPorts are two views of the same stored list, so both are given
    // the flags of m_vExcludes.
    out.excludeIPs = ReadFlagged(r, r.m_vExcludes, ReadExcludeAddresses(r.m_vExcludes));
    out.attackFilters = ReadFlagged(r, r.m_vAttackFilters, ReadAttackFilters(r.m_vAttackFilters));
    out.excludesWithPorts = ReadFlagged(r, r.m_vExcludes, ReadExcludes(r.m_vExcludes));
    ReadRows(kSwitchRows, RecordFields(r), out);

    const cTmProfileData& macData = reader[zul::string8_t(kMacSpoofingProfile)].m_data;
    const cMacSpoofingProtectionSettings* mac = tessel::RecordCast<cMacSpoofingProtectionSettings>(
        static_cast<const zul::SerializableObject*>(macData.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadMacSpoofingCheckLine, mac != nullptr);
    // Looked up by hand so that an unknown stored mode fails with its number in the message; the
    // row may be used only after that check.
    const auto* mode = ProductRow(kModeRules, mac->m_nMode);
    ZUL_CHECK_AT(kSourceFile, kReadModeLine, mode != nullptr)
        << "Unexpected value of SI mac spoofing protection mode, siMode == " << mac->m_nMode;
    out.macSpoofingProtectionMode = ReadFlagged(*mac, mac->m_nMode, mode->second);
    return out;
}

// Changes the loaded profiles in place. The spoofing mode is examined last, so when it is unknown
// "ids" has already been rewritten in full.
void NetworkThreatProtectionConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& idsData = storage[zul::string8_t(kIdsProfile)].m_data;
    auto& r = SettingsRecord<cIdsSettings>(idsData, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyIdsCheckLine));

    ApplyRows(kProfileRows, in, ProfileFieldsToWrite(idsData, r));
    // The level depends on the attack filters alone and also takes their mandatory and locked
    // flags. It is computed from the input, so it does not matter that the record still holds the
    // old filters at this point.
    WriteProfileLevel(idsData, scan_rules::LevelOfPresets(in, kPresets, MatchesPreset), in.attackFilters.mandatory,
                      in.attackFilters.locked);
    ApplyRows(kBanRows, in, RecordFieldsToWrite(r));
    // Replaces the values of the list; its flags are a separate step, which must name the same
    // member that GetSettings reads them from.
    WriteAttackFilters(r.m_vAttackFilters, in.attackFilters.value);
    SetFlags(r, r.m_vAttackFilters, in.attackFilters);
    WriteExcludes(r.m_vExcludes, in.excludesWithPorts.value);
    SetFlags(r, r.m_vExcludes, in.excludesWithPorts);
    ApplyRows(kSwitchRows, in, RecordFieldsToWrite(r));

    // The protection mode's misses fail with a check of their own text, not a rule table's.
    cTmProfileData& macData = storage[zul::string8_t(kMacSpoofingProfile)].m_data;
    cMacSpoofingProtectionSettings* mac = tessel::RecordCast<cMacSpoofingProtectionSettings>(macData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyMacSpoofingCheckLine, mac != nullptr);
    // Searches the table by its compatible side. The check comes before the write, so a mode
    // outside the table leaves the stored one unchanged.
    const auto* mode = CompatibleRow(kModeRules, in.macSpoofingProtectionMode.value);
    ZUL_CHECK_AT(kSourceFile, kApplyModeLine, mode != nullptr)
        << "Unexpected value of product mac spoofing protection mode, productMode == "
        << static_cast<std::uint32_t>(in.macSpoofingProtectionMode.value);
    WriteField(*mac, mac->m_nMode, mode->first, in.macSpoofingProtectionMode);
}

}  // namespace pex_settings_compatibility
