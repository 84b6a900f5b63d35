/*
 * Converts, merges and prunes the named groups that exclusions and trusted applications refer to
 * by tag. Equality differs by task: merging compares name and id exactly, pruning matches an id
 * with a tag regardless of letter case, and both conversions drop repeats by the shared hash and
 * comparison of groups. The first of several equal groups wins in the merge and in the
 * conversions, and the order of the rest is kept throughout.
 */
#include "converters/app/trusted_zone/exclusion_groups.h"

#include <cwctype>
#include <string>
#include <unordered_set>

#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/trusted_zone_fields.h"
#include "converters/app/trusted_zone/trusted_zone_keys.h"
#include "converters/app/trusted_zone/trusted_zone_text.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {
namespace {

std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

// The text with each character upper-cased by the current locale's rules.
std::u16string UpperCase(const cStringObj& text) {
    // Works on a copy used only for comparing, so the stored tags and ids keep their letter case.
    std::u16string out(text.c_str(), text.length());
    for (char16_t& c : out) c = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

// Copies exactly these two texts; a further member of the group record would need its own line
// here.
void CopyGroup(const TrustedZoneExclusionGroup& from, TrustedZoneExclusionGroup& to) {
    CheckRecordOperation(to.m_name.assign(from.m_name, 0, tessel::cSTRING_WHOLE), __LINE__);
    CheckRecordOperation(to.m_id.assign(from.m_id, 0, tessel::cSTRING_WHOLE), __LINE__);
}

template <class Element>
void RemoveUnusedGroups(const cVector<Element>& elements, cVector<TrustedZoneExclusionGroup>& groups) {
    // Without elements no tag exists and no group can be in use, so the result is the same as that
    // of the full pass.
    if (elements.empty()) {
        groups.clear();
        return;
    }
    std::unordered_set<std::u16string> tags;
    tags.reserve(elements.size());
    for (const Element& element : elements) tags.insert(UpperCase(element.m_userTag));
    cVector<TrustedZoneExclusionGroup> kept;
    ReserveList(kept, groups.size());
    for (const TrustedZoneExclusionGroup& group : groups) {
        // A tag "ab-1" keeps a group with the id "AB-1". Groups are filtered only, so repeated
        // ones stay.
        if (tags.count(UpperCase(group.m_id)) != 0) CopyGroup(group, AppendElement(kept));
    }
    // The list changes only here, after all copies have succeeded.
    SwapLists(groups, kept);
}

// The standard library has no hash for pairs. The factor makes order count: part hashes 1 and 2
// give 33, while 2 and 1 give 63.
struct PairHash {
    std::size_t operator()(const std::pair<std::u16string, std::u16string>& p) const {
        const std::hash<std::u16string> h;
        return h(p.first) * 31 + h(p.second);
    }
};

}  // namespace

void MergeExclusionGroups(cVector<TrustedZoneExclusionGroup>& groups, const cVector<TrustedZoneExclusionGroup>& more) {
    std::unordered_set<std::pair<std::u16string, std::u16string>, PairHash> present;
    present.reserve(groups.size() + more.size());
    for (const TrustedZoneExclusionGroup& group : groups) present.emplace(Text(group.m_name), Text(group.m_id));
    std::vector<const TrustedZoneExclusionGroup*> missing;
    for (const TrustedZoneExclusionGroup& group : more) {
        // One emplace both tests and records, so a group repeated within more is added once. With
        // ("A", "1") present, ("a", "1") is still added because case counts here.
        if (present.emplace(Text(group.m_name), Text(group.m_id)).second) missing.push_back(&group);
    }
    ReserveList(groups, groups.size() + missing.size());
    // The pointers lead into more, which stays unchanged while groups grows.
    for (const TrustedZoneExclusionGroup* group : missing) CopyGroup(*group, AppendElement(groups));
}

ExclusionGroupList GetExclusionGroups(const TrustedZoneSettings& settings,
                                      const cVector<TrustedZoneExclusionGroup>& field) {
    return GetExclusionGroups(settings, field, field);
}

// The flags come from field, which must be a member of settings, while the content comes from
// groups, which may be another list.
ExclusionGroupList GetExclusionGroups(const TrustedZoneSettings& settings,
                                      const cVector<TrustedZoneExclusionGroup>& field,
                                      const cVector<TrustedZoneExclusionGroup>& groups) {
    ExclusionGroupList result;
    result.mandatory = ts_zul::IsFieldMandatory(settings, &field);
    result.locked = ts_zul::IsFieldLocked(settings, &field);
    result.value.reserve(groups.size());
    SeenElements seen(groups.size());
    const auto keptAt = [&](std::size_t i) -> const ExclusionsSettings::ExclusionGroup& { return result.value[i]; };
    for (const TrustedZoneExclusionGroup& group : groups) {
        ExclusionsSettings::ExclusionGroup converted;
        converted.name = StringObjToString16(group.m_name);
        converted.id = StringObjToString16(group.m_id);
        // The position passed is the index the group would take in the result, matching keptAt:
        // for A, A, B, B gets 1.
        if (seen.SeenBefore(HashExclusionGroup(converted), converted, result.value.size(), keptAt,
                            SameExclusionGroup)) {
            continue;
        }
        result.value.push_back(std::move(converted));
    }
    return result;
}

void MakeProductExclusionGroups(const ExclusionGroupList& list, cVector<TrustedZoneExclusionGroup>& out) {
    out.clear();
    ReserveList(out, list.value.size());
    SeenElements seen(list.value.size());
    const auto keptAt = [&](std::size_t i) -> const ExclusionsSettings::ExclusionGroup& { return list.value[i]; };
    for (std::size_t i = 0; i < list.value.size(); ++i) {
        const ExclusionsSettings::ExclusionGroup& group = list.value[i];
        // Here keptAt reads the input list, so the position is the input index: for A, A, B, B
        // gets 2.
        if (seen.SeenBefore(HashExclusionGroup(group), group, i, keptAt, SameExclusionGroup)) continue;
        TrustedZoneExclusionGroup& product = AppendElement(out);
        CheckRecordOperation(String16ToStringObj(group.name, product.m_name, TextField(product, &product.m_name)),
                             __LINE__);
        CheckRecordOperation(String16ToStringObj(group.id, product.m_id, TextField(product, &product.m_id)), __LINE__);
    }
}

// Any element type with an m_userTag would fit the template; this function and the next expose it
// for two.
void RemoveUnusedScanExclusionGroups(const cVector<TrustedZoneExclusion>& elements,
                                     cVector<TrustedZoneExclusionGroup>& groups) {
    RemoveUnusedGroups(elements, groups);
}

void RemoveUnusedTrustedApplicationGroups(const cVector<TrustedApplication>& elements,
                                          cVector<TrustedZoneExclusionGroup>& groups) {
    RemoveUnusedGroups(elements, groups);
}

}  // namespace pex_settings_compatibility::trusted_zone
