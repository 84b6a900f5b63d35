/*
 * Converts the anomaly control settings between the profile's record and the compatible structure,
 * in both directions. The core is a tree of groups, heuristics and exclusions: GetSettings walks
 * it top down through the Read functions, and ApplySettings rebuilds it through the Build
 * functions. The enabled state and the message texts go through row tables shared by both
 * directions, so a changed pairing takes effect for reading and writing alike.
 */
#include "converters/threat/adaptive_anomalies_control_settings_converter.h"

#include <cstdint>

#include "bridge/sid_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

namespace Aac = AdaptiveAnomaliesControl;

constexpr char kSourceFile[] = "adaptive_anomalies_control_settings_converter";
// The header's GetDependentProfiles declares the same name, so the two have to be changed
// together.
constexpr char kProfileName[] = "AdaptiveAnomaliesControl";
// Handed to the record check as its line, together with kSourceFile. It is a literal and stays the
// same when code here moves.
constexpr std::int32_t kReadCheckLine = 197;
constexpr std::int32_t kApplyCheckLine = 228;

// The values both sides know; any other becomes 0 in either direction, without failing.
constexpr std::uint32_t kModes[] = {0, 1};
constexpr std::uint32_t kActions[] = {0, 1, 2};

// Mode 2 is not in kModes and becomes 0, while action 2 is in kActions and passes. An unknown
// number is therefore lost when settings are read and then applied: the record ends up with 0.
template <std::size_t N>
std::uint32_t KnownOrZero(const std::uint32_t (&known)[N], std::uint32_t value) {
    for (const std::uint32_t k : known) {
        if (k == value) return k;
    }
    // 0 is itself in both lists, so the caller cannot tell a replaced value from a real 0.
    return 0;
}

// The ten texts of an exclusion after its SID, in record order, on both sides.
constexpr cStringObj cAacExclusion::*kProductTexts[] = {
    &cAacExclusion::m_strUserName,
    &cAacExclusion::m_strSourceProcessPath,
    &cAacExclusion::m_strSourceProcessSha256,
    &cAacExclusion::m_strSourceObjectPath,
    &cAacExclusion::m_strSourceObjectSha256,
    &cAacExclusion::m_strTargetProcessPath,
    &cAacExclusion::m_strTargetProcessSha256,
    &cAacExclusion::m_strTargetObjectPath,
    &cAacExclusion::m_strTargetObjectSha256,
    &cAacExclusion::m_strDescription,
};
// Entry i here pairs with entry i of kProductTexts, so a new text has to go into both arrays at
// the same position.
constexpr zul::string16_t Aac::HeuristicExclusion::*kCompatibleTexts[] = {
    &Aac::HeuristicExclusion::userName,
    &Aac::HeuristicExclusion::sourceProcessPath,
    &Aac::HeuristicExclusion::sourceProcessHashSha256,
    &Aac::HeuristicExclusion::sourceObjectPath,
    &Aac::HeuristicExclusion::sourceObjectHashSha256,
    &Aac::HeuristicExclusion::targetProcessPath,
    &Aac::HeuristicExclusion::targetProcessHashSha256,
    &Aac::HeuristicExclusion::targetObjectPath,
    &Aac::HeuristicExclusion::targetObjectHashSha256,
    &Aac::HeuristicExclusion::exclDescription,
};
// This catches only a missing entry. Two swapped entries have the same type, still compile, and
// would put a path where a hash belongs.
static_assert(std::size(kProductTexts) == std::size(kCompatibleTexts));

Aac::HeuristicExclusion ReadExclusion(const cAacExclusion& e) {
    Aac::HeuristicExclusion out;
    // An exclusion without a SID keeps the default userSid; the conversion is called only for a
    // SID that has text.
    if (!e.m_strUserSid.empty()) out.userSid = compatibility_layer::StringSidToBlob(e.m_strUserSid);
    for (std::size_t i = 0; i < std::size(kProductTexts); ++i)
        out.*kCompatibleTexts[i] = ToString16(e.*kProductTexts[i]);
    return out;
}

// The id is taken over unchecked; only mode and action are limited to the known values.
Aac::Heuristic ReadHeuristic(const cAacHeuristic& h) {
    Aac::Heuristic out;
    out.id = h.m_nId;
    out.mode = KnownOrZero(kModes, h.m_nMode);
    out.action = KnownOrZero(kActions, h.m_nAction);
    out.exclusions.reserve(h.m_vExclusions.size());
    for (const cAacExclusion& e : h.m_vExclusions) out.exclusions.push_back(ReadExclusion(e));
    return out;
}

Aac::HeuristicGroup ReadGroup(const cAacHeuristicGroup& g) {
    Aac::HeuristicGroup out;
    out.id = g.m_nId;
    out.heuristics.reserve(g.m_vHeuristics.size());
    for (const cAacHeuristic& h : g.m_vHeuristics) out.heuristics.push_back(ReadHeuristic(h));
    return out;
}

// Expects a fresh out: an empty userSid leaves m_strUserSid untouched, so a reused element would
// keep the SID of the exclusion before it.
void BuildExclusion(cAacExclusion& out, const Aac::HeuristicExclusion& e) {
    if (!e.userSid.empty()) {
        cStringObj sid = compatibility_layer::BlobSidToString(e.userSid);
        out.m_strUserSid = std::move(sid);
    }
    for (std::size_t i = 0; i < std::size(kProductTexts); ++i)
        AssignText(out.*kProductTexts[i], e.*kCompatibleTexts[i], out);
}

void BuildHeuristic(cAacHeuristic& out, const Aac::Heuristic& h) {
    out.m_nId = h.id;
    out.m_nMode = KnownOrZero(kModes, h.mode);
    out.m_nAction = KnownOrZero(kActions, h.action);
    cVector<cAacExclusion> exclusions;
    for (const Aac::HeuristicExclusion& e : h.exclusions) {
        // A new element on each pass keeps values of the previous exclusion from leaking into this
        // one.
        cAacExclusion element;
        BuildExclusion(element, e);
        PushBack(exclusions, element);
    }
    // The list is handed over only once it is complete, so a failure in the loop leaves
    // out.m_vExclusions as it was.
    AssignList(out.m_vExclusions, exclusions);
}

void BuildGroup(cAacHeuristicGroup& out, const Aac::HeuristicGroup& g) {
    out.m_nId = g.id;
    cVector<cAacHeuristic> heuristics;
    for (const Aac::Heuristic& h : g.heuristics) {
        cAacHeuristic element;
        BuildHeuristic(element, h);
        PushBack(heuristics, element);
    }
    AssignList(out.m_vHeuristics, heuristics);
}

using S = Aac::Settings;
using Record = cAdaptiveAnomaliesControlSettings;

// The heuristic groups, a tree built element by element, are code between these two runs.
constexpr FieldRows kProfileRows{
    ProfileEnabledRow{&S::enabled},
};
constexpr FieldRows kTemplateRows{
    CompatPartRows{&S::messageTemplates,
                   FieldRows{
                       TextRow{&Aac::MessageTemplates::messageDeny, &Record::m_strMessageDeny},
                       TextRow{&Aac::MessageTemplates::complainBody, &Record::m_strComplainBody},
                       TextRow{&Aac::MessageTemplates::complainRecipient, &Record::m_strComplainRecipient},
                       TextRow{&Aac::MessageTemplates::complainSubject, &Record::m_strComplainSubject},
                   }},
};

}  // namespace

AdaptiveAnomaliesControl::Settings AdaptiveAnomaliesControlSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the reading access of operator[]; indexing storage directly
    // would take the modifying one.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const auto& r =
        SettingsRecord<cAdaptiveAnomaliesControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kReadCheckLine));

    Settings out{};
    // ProfileFields takes data as well as the record because the enabled state belongs to the
    // profile.
    ReadRows(kProfileRows, ProfileFields(data, r), out);
    zul::types::vector_t<Aac::HeuristicGroup> groups;
    groups.reserve(r.m_vHeuristicGroups.size());
    for (const cAacHeuristicGroup& g : r.m_vHeuristicGroups) groups.push_back(ReadGroup(g));
    // The record's own list is passed beside the converted groups because the flags are looked up
    // for that field, not for the copy.
    out.heuristicGroups = ReadFlagged(r, r.m_vHeuristicGroups, std::move(groups));
    ReadRows(kTemplateRows, RecordFields(r), out);
    return out;
}

void AdaptiveAnomaliesControlSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    auto& r =
        SettingsRecord<cAdaptiveAnomaliesControlSettings>(data, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyCheckLine));

    // Written before the tree is built, so a failure in the loop below leaves the new enabled
    // state beside the old groups.
    ApplyRows(kProfileRows, in, ProfileFieldsToWrite(data, r));

    // The whole tree is built apart first: a failure while building leaves the old tree.
    cVector<cAacHeuristicGroup> groups;
    for (const Aac::HeuristicGroup& g : in.heuristicGroups.value) {
        cAacHeuristicGroup element;
        BuildGroup(element, g);
        PushBack(groups, element);
    }
    // An empty input list skips the loop and hands over an empty list here, rather than keeping
    // the old groups.
    AssignList(r.m_vHeuristicGroups, groups);
    SetFlags(r, r.m_vHeuristicGroups, in.heuristicGroups);

    ApplyRows(kTemplateRows, in, RecordFieldsToWrite(r));
}

}  // namespace pex_settings_compatibility
