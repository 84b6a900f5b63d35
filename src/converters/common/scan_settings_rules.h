#pragma once
// What the file, mail and web anti-virus and the context scan converters share: the product
// enumerations of the scan records, the scan-action rule over the three try switches, the
// heuristic level rules, the compound-file scan modes and the security level presets.
//
// The rule tables themselves stay with each converter (their rows differ between kinds); the
// helpers here take them as arguments. Reported checks count per converter: each one hands its
// own ScanReportGates. The one-to-one fields of the scan records that only this family has (a
// compound kind's switch, the mail switch kept in two words) have row kinds here, beside the
// shared ones of field_rows.h.
//
//   out.scanAction = ReadFlagged(r, r.m_bTryDisinfect, scan_rules::ReadScanAction(r, reading, gates));
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bridge/enum_conversion.h"
#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/checks.h"
#include "zul/types/basic_string.h"

// The product's enumerations of the scan records: plain value sets, checked by the rule tables.
enum enScanFilter : std::uint32_t {};
enum enWorkingMode : std::uint32_t {};
enum enScanAction : std::uint32_t {};
enum enActions : std::uint32_t {};

ZUL_ENUM_TYPE_NAME(enScanFilter, "enScanFilter");
ZUL_ENUM_TYPE_NAME(enWorkingMode, "enWorkingMode");
ZUL_ENUM_TYPE_NAME(enScanAction, "enScanAction");
ZUL_ENUM_TYPE_NAME(enActions, "enActions");

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileAv::ScanFilter, "pex_settings_compatibility::FileAv::ScanFilter");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileAv::ScanMode, "pex_settings_compatibility::FileAv::ScanMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileAv::ScanObjectType,
                   "pex_settings_compatibility::FileAv::ScanObjectType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileAv::DetectBehavior,
                   "pex_settings_compatibility::FileAv::DetectBehavior");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::FileAv::HeuristicLevel,
                   "pex_settings_compatibility::FileAv::HeuristicLevel");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::MailAv::AttachmentsFilterAction,
                   "pex_settings_compatibility::MailAv::AttachmentsFilterAction");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::MailAv::DetectBehavior,
                   "pex_settings_compatibility::MailAv::DetectBehavior");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::MailAv::HeuristicLevel,
                   "pex_settings_compatibility::MailAv::HeuristicLevel");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::MailAv::ScanDirection,
                   "pex_settings_compatibility::MailAv::ScanDirection");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebAv::ScanAction, "pex_settings_compatibility::WebAv::ScanAction");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebAv::WebCheckerMode,
                   "pex_settings_compatibility::WebAv::WebCheckerMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebAv::UrlCheckScope,
                   "pex_settings_compatibility::WebAv::UrlCheckScope");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebAv::UrlCheckWebPagesMode,
                   "pex_settings_compatibility::WebAv::UrlCheckWebPagesMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebAv::ContentCategory,
                   "pex_settings_compatibility::WebAv::ContentCategory");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WebAv::HeuristicLevel,
                   "pex_settings_compatibility::WebAv::HeuristicLevel");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ContextScan::ScanFilter,
                   "pex_settings_compatibility::ContextScan::ScanFilter");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ContextScan::HeuristicLevel,
                   "pex_settings_compatibility::ContextScan::HeuristicLevel");

namespace pex_settings_compatibility::scan_rules {

// One report per place for each reported check of the scan rules; every converter owns one set.
struct ScanReportGates {
    zul::detail::ReportGate tryDeleteContainer;
    zul::detail::ReportGate tryDisinfectOrNotDelete;
    zul::detail::ReportGate notTryDisinfect;
    zul::detail::ReportGate mailBasesEqualPlainMail;
    zul::detail::ReportGate heuristicLevels;
};

// The value of a policy value or of a plain field, as the presets compare them: a bool as its
// stored byte, so a byte other than 0 or 1 matches no preset.
template <class T>
std::uint32_t Raw(const PolicyValue<T>& v) {
    if constexpr (std::is_same_v<T, bool_t>) {
        return v.value.Byte();
    } else {
        return static_cast<std::uint32_t>(v.value);
    }
}

// ---- Scan action --------------------------------------------------------------------------

// Which reading of the try switches a kind uses.
enum class ScanActionReading {
    // Mail anti-virus and context scan: 0 delete, 1 disinfect, 2 report only.
    TrySwitches,
    // File anti-virus: the action word 0 means report only (3); else as above.
    FileMonitor,
};

// The compatible scan action (0 to 3) of the record's switches, with the try-disinfect flags.
template <class R>
std::uint32_t ReadScanAction(const R& r, ScanActionReading reading, ScanReportGates& gates) {
    zul::detail::AssertWithGate(gates.tryDeleteContainer, r.m_bTryDeleteContainer == r.m_bTryDelete,
                                "tryDeleteContainer == tryDelete");
    const bool tryDisinfect = r.m_bTryDisinfect != 0;
    const bool tryDelete = r.m_bTryDelete != 0;
    if (reading == ScanActionReading::TrySwitches) {
        if (!tryDisinfect) {
            zul::detail::AssertWithGate(gates.tryDisinfectOrNotDelete, !tryDelete, "tryDisinfect || !tryDelete");
            return 2;
        }
        return tryDelete ? 0 : 1;
    }
    zul::detail::AssertWithGate(gates.tryDisinfectOrNotDelete, tryDisinfect || !tryDelete,
                                "tryDisinfect || !tryDelete");
    if (r.m_nScanAction == 0) {
        zul::detail::AssertWithGate(gates.notTryDisinfect, !tryDisinfect, "!tryDisinfect");
        return 3;
    }
    if (!tryDisinfect) return 2;
    return tryDelete ? 0 : 1;
}

// The try switches of a scan action, each with the action's flags: try-delete and
// try-delete-container when the action is 0, try-disinfect when it is 0 or 1.
template <class R, class A>
void WriteTrySwitches(R& r, const PolicyValue<A>& action) {
    const auto value = static_cast<std::uint32_t>(action.value);
    WriteField(r, r.m_bTryDelete, ToWord(value == 0), action);
    WriteField(r, r.m_bTryDeleteContainer, ToWord(value == 0), action);
    WriteField(r, r.m_bTryDisinfect, ToWord(value < 2), action);
}

// ---- Heuristic levels ---------------------------------------------------------------------

// When the heuristic switch counts as on.
enum class HeuristicSwitch {
    NonZero,    // context scan
    ExactlyOne  // file, mail and web anti-virus
};

template <class R>
inline constexpr bool kHasScriptSwitch = requires(const R& r) {
    r.m_bEmulScriptEnable;
};

// heuristicLevel (the level when the switch is on, else 0; flags of m_bEmulEnable) and
// heuristicOnlyLevel (the level whatever the switch; flags of m_nEmulValue). The levels of the
// two words are compared first, the script level converted before the other; a difference is
// reported once under checkText.
template <class E, std::size_t N, std::size_t M, class R>
void ReadHeuristicLevels(const R& r, const ConversionRule<std::uint32_t, E> (&levelRules)[N],
                         const ConversionRule<std::uint32_t, E> (&scriptRules)[M], HeuristicSwitch on,
                         zul::detail::ReportGate& gate, const char* checkText, PolicyValue<E>& heuristicLevel,
                         PolicyValue<E>& heuristicOnlyLevel) {
    bool consistent = true;
    if constexpr (kHasScriptSwitch<R>) consistent = r.m_bEmulEnable == r.m_bEmulScriptEnable;
    if (consistent) {
        const E script = ConvertEnum(scriptRules, r.m_nEmulScriptValue);
        consistent = ConvertEnum(levelRules, r.m_nEmulValue) == script;
    }
    zul::detail::AssertWithGate(gate, consistent, checkText);

    const E level = ConvertEnum(levelRules, r.m_nEmulValue);
    const bool switchOn = on == HeuristicSwitch::NonZero ? r.m_bEmulEnable != 0 : r.m_bEmulEnable == 1;
    heuristicLevel = ReadFlagged(r, r.m_bEmulEnable, switchOn ? level : E{0});
    heuristicOnlyLevel = ReadFlagged(r, r.m_nEmulValue, level);
}

// heuristicLevel serves only as the switch; the level written is heuristicOnlyLevel's.
template <class E, std::size_t N, std::size_t M, class R>
void WriteHeuristicLevels(R& r, const ConversionRule<std::uint32_t, E> (&levelRules)[N],
                          const ConversionRule<std::uint32_t, E> (&scriptRules)[M],
                          const PolicyValue<E>& heuristicLevel, const PolicyValue<E>& heuristicOnlyLevel) {
    const bool on = heuristicLevel.value != E{0};
    WriteField(r, r.m_bEmulEnable, ToWord(on), heuristicLevel);
    WriteField(r, r.m_nEmulValue, ConvertEnum(levelRules, heuristicOnlyLevel.value), heuristicOnlyLevel);
    if constexpr (kHasScriptSwitch<R>) WriteField(r, r.m_bEmulScriptEnable, ToWord(on), heuristicLevel);
    WriteField(r, r.m_nEmulScriptValue, ConvertEnum(scriptRules, heuristicOnlyLevel.value), heuristicOnlyLevel);
}

// ---- Compound files -----------------------------------------------------------------------

enum class CompoundKind { InstallationPackages, OfficeFormats, Archives };

const cCompoundScanFlags* CompoundFlagsOf(const cSerObj& field);
// The kind's second-mode switch in the object.
bool SecondModeOf(const cCompoundScanFlags& flags, CompoundKind kind);
void SetSecondMode(cCompoundScanFlags& flags, CompoundKind kind, bool value);

// 0 when the kind is not scanned; 2 when the unchanged-objects switch is on and the object says
// the second mode for the kind; else 1.
template <class R>
std::uint32_t ReadCompoundMode(const R& r, bool kindSwitch, CompoundKind kind) {
    if (!kindSwitch) return 0;
    const cCompoundScanFlags* flags = CompoundFlagsOf(r.m_compoundFlags);
    if (r.m_bScanUnchanged == 0 || flags == nullptr) return 1;
    return SecondModeOf(*flags, kind) ? 2 : 1;
}

// A compound kind's mode as a row: read by the mode rule above, over the kind's switch, with the
// flags of flagsFrom (the switch itself, or the scan-unchanged switch where a kind reads them
// from there); written as the switch = (mode != 0) with the mode's flags. The second modes in
// the compound flags object are not the row's: they stay code beside it (WriteCompoundFlags).
template <class CM, class PM, class FM>
struct CompoundSwitchRow {
    static_assert(field_rows_detail::kIsPolicyValue<CM>, "a compatible member of a row is a PolicyValue");
    static_assert(std::is_enum_v<field_rows_detail::CompatValue<CM>>, "a compound mode is an enumeration");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint8_t> ||
                      std::is_same_v<field_rows_detail::ProductType<PM>, std::uint32_t>,
                  "a compound kind's switch is a product byte or word");
    static_assert(std::is_same_v<field_rows_detail::ProductType<FM>, std::uint32_t> ||
                      std::is_same_v<field_rows_detail::ProductType<FM>, std::uint8_t>,
                  "a compound mode's flags come from a switch of the record");
    CM compat;
    PM product;
    CompoundKind kind;
    FM flagsFrom;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        using Mode = field_rows_detail::CompatValue<CM>;
        const auto& r = from.part;
        out.*compat = from.Flagged(r.*flagsFrom, static_cast<Mode>(ReadCompoundMode(r, (r.*product) != 0, kind)));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        to.Write(to.part.*product, Raw(in.*compat) != 0 ? 1u : 0u, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT, class FT>
CompoundSwitchRow(CT CC::*, PT PC::*, CompoundKind, FT PC::*) -> CompoundSwitchRow<CT CC::*, PT PC::*, FT PC::*>;

// A kind's mode and the compound kind it sets in the object.
template <class M>
struct CompoundModeRow {
    CompoundKind kind;
    const PolicyValue<M>* mode;
};

// The second-mode switches (mode = 2, in the row order) set in the present object, which is then
// copied into a new object and assigned back, with the flags of scanUnchanged. The caller has
// checked that the object is present.
template <class R, class M, std::size_t N>
void WriteCompoundFlags(R& r, const CompoundModeRow<M> (&rows)[N], const PolicyValue<bool_t>& scanUnchanged) {
    auto* flags = tessel::RecordCast<cCompoundScanFlags>(r.m_compoundFlags.get());
    for (const auto& row : rows) SetSecondMode(*flags, row.kind, static_cast<std::uint32_t>(row.mode->value) == 2);
    cSerObj fresh;
    CopySerializableField(fresh, *r.m_compoundFlags.get());
    CopySerializableField(r.m_compoundFlags, *fresh.get());
    SetFlags(r, r.m_compoundFlags, scanUnchanged);
}

// ---- Security level presets ---------------------------------------------------------------

// A preset of a kind: its level and the values it is made of.
template <class Preset>
struct PresetRow {
    std::uint32_t level;
    const Preset* preset;
};

// The level of the first preset (in row order: 0, 3, 2) whose values all equal the settings'
// values; 1 when none does. Flags are never compared.
template <class Settings, class Preset, std::size_t N, class Matches>
std::uint32_t LevelOfPresets(const Settings& settings, const PresetRow<Preset> (&rows)[N], Matches matches) {
    for (const auto& row : rows) {
        if (matches(settings, *row.preset)) return row.level;
    }
    return 1;
}

}  // namespace pex_settings_compatibility::scan_rules
