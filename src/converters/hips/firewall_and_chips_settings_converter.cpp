/*
 * Reads and applies the combined HIPS and firewall settings as one object spread over several
 * profiles. Reading fills the HIPS part and the firewall switch through their converters, then
 * takes packet rules and the notify mode from the HipsProduct record and the networks from the
 * network-watch record. Applying runs the same two converters first, then writes the firewall's
 * rules and mode into the Hips record and the networks into their own. The Hips record is copied
 * into HipsProduct last, because that is where reading looks. Policy flags travel beside the
 * values and are set on stored members by offset.
 */
#include "converters/hips/firewall_and_chips_settings_converter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/settings_helper.h"
#include "bridge/tessel_result.h"
#include "converters/common/converter_toolkit.h"
#include "converters/hips/firewall_enabled_converter.h"
#include "converters/hips/hips_available_networks.h"
#include "converters/hips/hips_dumps.h"
#include "converters/hips/hips_field_writers.h"
#include "converters/hips/hips_packet_rules.h"
#include "converters/hips/hips_profiles.h"
#include "converters/hips/hips_sources.h"
#include "kinds/restricted_settings_storage.h"
#include "schema/gen/schema/hips.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace pex_settings_compatibility {
namespace {

using Traits = ConverterTraits<FirewallAndChipsSettingsConverter>;

// The checks of the records that the kind itself reads and writes carry no line of their own;
// the product-wide copy keeps the line its failures have always carried.
inline constexpr std::int32_t kReadProductLine = 0;
inline constexpr std::int32_t kReadNetWatchLine = 0;
inline constexpr std::int32_t kApplyHipsLine = 0;
inline constexpr std::int32_t kApplyNetWatchLine = 0;
inline constexpr std::int32_t kProductRecordLine = 0;
// Both the creation of the product record and the assignment into it report this line, so the line
// alone does not tell which of the two failed.
inline constexpr std::int32_t kCopyToProductLine = 2578;

// ApplyHipsGate serves two checks of the Hips record: before the firewall part is written into it,
// and again when it is the source of the product copy.
ZUL_SHARED_GATE(ReadProductGate)
ZUL_SHARED_GATE(ReadNetWatchGate)
ZUL_SHARED_GATE(ApplyHipsGate)
ZUL_SHARED_GATE(ApplyNetWatchGate)
ZUL_SHARED_GATE(ProductRecordGate)
ZUL_SHARED_GATE(CopyToProductGate)

// Bits 0 and 1 of the firewall options' second value: both clear means notify only.
inline constexpr std::uint32_t kNotifyBits = 0x3;

// Offsets of the members whose leaf fields take the flags of a compatible value.
inline constexpr std::uint32_t kResourceRootOffset = 64;
inline constexpr std::uint32_t kApplicationRootOffset = 144;
inline constexpr std::uint32_t kRulesOffset = 312;
inline constexpr std::uint32_t kFirewallOptionsOffset = 328;
inline constexpr std::uint32_t kNetworksOffset = 64;
inline constexpr std::uint32_t kNextNetworkNumberOffset = 96;
// The flag writers take plain numbers, so a member that moves would send its flags to a neighbour
// without any error. These asserts turn such a layout change into a build failure. The value 64
// appears twice because it belongs to two different records.
static_assert(offsetof(CHipsSettings, m_resourceRoot) == kResourceRootOffset);
static_assert(offsetof(CHipsSettings, m_applicationRoot) == kApplicationRootOffset);
static_assert(offsetof(CHipsSettings, m_vecRules) == kRulesOffset);
static_assert(offsetof(CHipsSettings, m_firewallOptions) == kFirewallOptionsOffset);
static_assert(offsetof(cNetWatchSettings, m_networks) == kNetworksOffset);
static_assert(offsetof(cNetWatchSettings, m_nextNetworkNumber) == kNextNetworkNumberOffset);

hips::PolicyFlags FlagsOf(const auto& value) { return hips::PolicyFlags{value.mandatory != 0, value.locked != 0}; }

// The settings record of a profile that the storage has; a profile there without a record of
// the expected type is refused before anything is read at its positions.
template <class Record, class Data>
Record* RecordOf(Data& data, zul::detail::ReportGate& gate, std::int32_t line) {
    // A profile with no record and one with a record of another type end the same way: the cast
    // gives null and the check below fails.
    auto* record = tessel::RecordCast<Record>(data.settings());
    ZUL_CHECK_GATED(gate, hips::kConverterSource, line, record != nullptr);
    // The caller's Record argument decides constness: the reading functor asks for const records,
    // so it gets no writable pointer from here.
    return const_cast<Record*>(record);
}

// Flags the stretch of the record from offset up to offset plus width, so width must be the size
// of the very member at that offset. For the rules the stretch starts at 312 and must end by 328,
// where the firewall options begin.
void SetMemberFlags(CHipsSettings& record, std::uint32_t offset, std::uint32_t width, hips::PolicyFlags flags) {
    hips::SetPolicyFlagsInWindow(record.object(), CHipsSettings::kSerId, offset, width, flags);
}

// The key by which a current network is recognised: name, type, address octets and IPv6 zone
// (the mask takes no part).
using NetworkKey = std::tuple<std::u16string, std::uint64_t, std::vector<std::uint8_t>, std::u16string>;

NetworkKey KeyOf(const Hips::AvailableNetwork& row) {
    // The copies into standard types give the tuple the ordering that std::map needs, and the
    // explicit sizes keep an embedded zero character part of the key. Two networks that differ
    // only in their mask get equal keys.
    return {std::u16string(row.name.data(), row.name.size()), static_cast<std::uint64_t>(row.type),
            std::vector<std::uint8_t>(row.address.octets.begin(), row.address.octets.end()),
            std::u16string(row.address.zoneIPv6.data(), row.address.zoneIPv6.size())};
}

// For each new row in order the index of the first still unpaired current row with the same
// key, if any; the current rows are bucketed by key so that the pairing stays linear.
std::vector<std::optional<std::size_t>> PairNetworks(const zul::types::vector_t<Hips::AvailableNetwork>& current,
                                                     const zul::types::vector_t<Hips::AvailableNetwork>& rows) {
    // Indices are queued in ascending order, so duplicates pair off first with first. With current
    // rows A, B, A and new rows A, A, A, C the result is 0, 2, none, none.
    std::map<NetworkKey, std::deque<std::size_t>> byKey;
    for (std::size_t i = 0; i < current.size(); ++i) byKey[KeyOf(current[i])].push_back(i);
    std::vector<std::optional<std::size_t>> pairs;
    pairs.reserve(rows.size());
    for (const Hips::AvailableNetwork& row : rows) {
        const auto it = byKey.find(KeyOf(row));
        // An emptied queue counts as no match: a surplus duplicate is treated as a new network
        // instead of sharing a stored one with an earlier row.
        if (it == byKey.end() || it->second.empty()) {
            pairs.emplace_back();
            continue;
        }
        pairs.emplace_back(it->second.front());
        it->second.pop_front();
    }
    return pairs;
}

void ReadHipsProduct(Hips::FirewallSettings& out, zul::IServiceLocator* serviceLocator, const CHipsSettings& record) {
    out.networkPacketRules =
        ReadFlagged(record, record.m_vecRules, hips::ConvertToPexNetworkPacketRules(serviceLocator, record, nullptr));
    // Only the two low bits decide: 0x4 reads as notify only, while 0x1, 0x2 and 0x3 do not.
    const bool notifyOnly = (record.m_firewallOptions.m_notifyBits & kNotifyBits) == 0;
    out.notifyOnly = ReadFlagged(record, record.m_firewallOptions, bool_t(notifyOnly));
}

void WriteHips(CHipsSettings& record, zul::IServiceLocator* serviceLocator, const Hips::FirewallSettings& in) {
    hips::TraceFirewallRoots(serviceLocator, record, u"before ApplySettings()");
    hips::ApplyNetworkPacketRules(serviceLocator, record, in.networkPacketRules.value, nullptr);
    // One set of flags covers the rule list and both tree roots. It is set after the rules are
    // applied, so it also reaches what that step has put into these members.
    const hips::PolicyFlags rules = FlagsOf(in.networkPacketRules);
    SetMemberFlags(record, kRulesOffset, sizeof(record.m_vecRules), rules);
    SetMemberFlags(record, kApplicationRootOffset, sizeof(record.m_applicationRoot), rules);
    SetMemberFlags(record, kResourceRootOffset, sizeof(record.m_resourceRoot), rules);
    std::uint32_t& bits = record.m_firewallOptions.m_notifyBits;
    // The other bits keep their values: 0x7 becomes 0x4 when notify only is on, and 0x4 becomes
    // 0x7 when it is off. Switching it off sets both bits, even if only one was set before.
    bits = in.notifyOnly.value ? (bits & ~kNotifyBits) : (bits | kNotifyBits);
    SetMemberFlags(record, kFirewallOptionsOffset, sizeof(record.m_firewallOptions), FlagsOf(in.notifyOnly));
    hips::TraceFirewallRoots(serviceLocator, record, u"after ApplySettings()");
}

void WriteNetWatch(cNetWatchSettings& record, const PolicyValue<zul::types::vector_t<Hips::AvailableNetwork>>& in) {
    // Numbers already given are never handed out again, whatever the stored next number says.
    std::uint32_t largest = 0;
    for (const cNetWatchNetwork& network : record.m_networks) largest = std::max(largest, network.m_number);
    // With stored numbers 3 and 7, a next number of 5 is raised to 8, while a next number of 12
    // stays. An empty list gives at least 1.
    record.m_nextNetworkNumber = std::max(record.m_nextNetworkNumber, largest + 1);

    // Comparing in the compatible form lets both sides use the same key. The resulting indices are
    // used on m_networks below, so the conversion must give one row per stored network, in the
    // same order.
    const zul::types::vector_t<Hips::AvailableNetwork> current = hips::ConvertAvailableNetworks(record.m_networks);
    const std::vector<std::optional<std::size_t>> pairs = PairNetworks(current, in.value);
    // The new list is built apart from the stored one because the paired pointers refer into
    // m_networks, which must stay unchanged until the loop ends. A stored network that no incoming
    // row pairs with is not carried over, and an empty input gives an empty list.
    cVector<cNetWatchNetwork> built;
    if (tessel::Failed(built.reserve(static_cast<std::uint32_t>(in.value.size())))) throw zul::bad_alloc();
    for (std::size_t i = 0; i < in.value.size(); ++i) {
        const cNetWatchNetwork* paired =
            pairs[i] ? &record.m_networks[static_cast<std::uint32_t>(*pairs[i])] : nullptr;
        if (tessel::Failed(built.emplace_back())) throw zul::bad_alloc();
        hips::WriteAvailableNetwork(record, in.value[i], paired, built[built.size() - 1]);
    }
    hips::WriteVectorField({&record, kNetworksOffset}, built, FlagsOf(in));
    // The member already holds this value; passing it through the field writer gives it the same
    // flags as the network list. This comes after the loop because WriteAvailableNetwork is handed
    // the record that owns the counter.
    hips::WriteUInt32Field({&record, kNextNetworkNumberOffset}, record.m_nextNetworkNumber, FlagsOf(in));
}

// Needs the Hips profile to be present, which the caller checks, and must run after the last write
// to its record, since later changes would not reach the product copy.
void CopyHipsIntoProduct(ISettingsStorage& storage) {
    const CHipsSettings* hips =
        RecordOf<CHipsSettings>(storage[zul::string8_t(hips::kHipsProfile)].m_data, ApplyHipsGate(), kApplyHipsLine);
    cTmProfileData& product = storage[zul::string8_t(hips::kHipsProductProfile)].m_data;
    // Only an absent record is created here. One of another type is left in place and refused by
    // the RecordOf check that follows.
    if (!product.settings()) {
        ZUL_CHECK_RESULT_GATED(CopyToProductGate(), hips::kConverterSource, kCopyToProductLine,
                               ts_zul::TesselErrorToZulResult(product.m_settings.create(CHipsSettings::kSerId)));
    }
    CHipsSettings* target = RecordOf<CHipsSettings>(product, ProductRecordGate(), kProductRecordLine);
    ZUL_CHECK_RESULT_GATED(CopyToProductGate(), hips::kConverterSource, kCopyToProductLine,
                           ts_zul::TesselErrorToZulResult(target->Assign(*hips, false, false)));
}

}  // namespace

zul::anydescrptr_t GetSettingsFunctor<Traits>::Call(zul::IServiceLocator* serviceLocator, ISettingsStorage& storage) {
    zul::anydescrptr_t result = compatibility_layer::CreateSettingsObject(serviceLocator, Traits::SettingsId);
    RestrictedSettingsStorage view(FirewallAndChipsSettingsConverter::GetDependentProfiles(), storage);
    FirewallAndChipsSettingsConverter converter(serviceLocator, true, true);

    // Value initialisation matters: if a profile is missing below, its part of the result keeps
    // these initial values and the read still succeeds.
    Hips::Settings settings{};
    settings.hips = converter.GetSettings(view);
    // The cast to the base assigns just the switch part of the firewall settings, leaving the
    // rules, the notify mode and the networks to the steps below.
    static_cast<Hips::EnabledSettings&>(settings.firewall) = FirewallEnabledConverter::GetSettings(view);
    if (const cTmProfileData* product = hips::FindProfileForReading(view, hips::kHipsProductProfile)) {
        ReadHipsProduct(settings.firewall, converter.serviceLocator(),
                        *RecordOf<const CHipsSettings>(*product, ReadProductGate(), kReadProductLine));
    }
    if (const cTmProfileData* netWatch = hips::FindProfileForReading(view, hips::kNetWatchProfile)) {
        const cNetWatchSettings& record =
            *RecordOf<const cNetWatchSettings>(*netWatch, ReadNetWatchGate(), kReadNetWatchLine);
        settings.firewall.availableNetworks =
            ReadFlagged(record, record.m_networks, hips::ConvertAvailableNetworks(record.m_networks));
    }
    // The created object is of the kind's root type: it was made from the descriptor of its serid.
    *static_cast<Hips::Settings*>(result.get()) = std::move(settings);
    return result;
}

zul::types::vector_t<DependentProfile> ApplySettingsFunctor<Traits>::Call(zul::IServiceLocator* serviceLocator,
                                                                          const zul::anydescrptr_t& settings,
                                                                          ISettingsStorage& storage) {
    // The null check sits inside the try as well, so its failure can be traced and converted like
    // one from the writing steps. There is no rollback step: a failure midway does not undo the
    // steps before it.
    try {
        RestrictedSettingsStorageFull view(FirewallAndChipsSettingsConverter::GetDependentProfiles(), storage);
        ZUL_CHECK_GATED(functor_detail::SettingsWithoutObjectGate(), functor_detail::kSettingsManagerFile, 0,
                        settings.get() != nullptr);
        // The static cast does no type check of its own, so the caller must pass an object of this
        // kind's root type.
        const Hips::Settings& in = *static_cast<const Hips::Settings*>(settings.get());
        // Both parts leave "HipsProduct" alone: it is copied once, at the end.
        FirewallAndChipsSettingsConverter hipsPart(serviceLocator, true, false);
        // The HIPS part goes first because WriteHips works on the same Hips record: the firewall's
        // packet rules and the flags on both tree roots are then applied over its result.
        hipsPart.ApplySettings(in.hips, view);
        FirewallEnabledConverter::ApplySettings(in.firewall, view);
        FirewallAndChipsSettingsConverter firewallPart(serviceLocator, true, true);
        // One answer governs both the firewall write and the final copy. Without a Hips profile
        // both are skipped, while the networks are still written if their profile exists.
        const bool hasHips = view.HasProfile(zul::string8_t(hips::kHipsProfile));
        if (hasHips) {
            WriteHips(*RecordOf<CHipsSettings>(view[zul::string8_t(hips::kHipsProfile)].m_data, ApplyHipsGate(),
                                               kApplyHipsLine),
                      firewallPart.serviceLocator(), in.firewall);
        }
        if (cTmProfileData* netWatch = hips::FindProfileForChange(view, hips::kNetWatchProfile)) {
            WriteNetWatch(*RecordOf<cNetWatchSettings>(*netWatch, ApplyNetWatchGate(), kApplyNetWatchLine),
                          in.firewall.availableNetworks);
        }
        // GetSettings takes the packet rules and notify mode from HipsProduct, so without this
        // copy a read after an apply would still return the old ones.
        if (hasHips) CopyHipsIntoProduct(view);
    } catch (const std::exception&) {
        // Tracing has to happen inside the handler, while the original exception is still current.
        // The caller then sees ResultCodeException in its place; an exception not derived from
        // std::exception passes through untraced and unchanged.
        zul::TraceCurrentException(serviceLocator, Traits::kApplyTracePrefix.c_str());
        throw zul::ResultCodeException();
    }
    // The list is the kind's fixed set of dependent profiles, whether or not a given profile was
    // present or written in this call.
    return functor_detail::ToFrameworkVector(FirewallAndChipsSettingsConverter::GetDependentProfiles());
}

}  // namespace pex_settings_compatibility
