#include "converters/app/trusted_zone/scan_exclusions.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/enum_conversion.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/trusted_zone_fields.h"
#include "converters/app/trusted_zone/trusted_zone_keys.h"
#include "converters/app/trusted_zone/trusted_zone_text.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {
enum class ExclusionHashType : std::uint32_t { k0 = 0, k1 = 1, k2 = 2 };
}  // namespace pex_settings_compatibility::trusted_zone
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::trusted_zone::ExclusionHashType,
                   "product::trusted_zone::Exclusion::HashType");

namespace pex_settings_compatibility::trusted_zone {
namespace {

using product::trusted_zone::kContentComponents;
using product::trusted_zone::kContentFileHash;
using product::trusted_zone::kContentObjectName;
using product::trusted_zone::kContentObjectPath;

// The file-hash kinds, the same numbers on both sides.
constexpr ConversionRule<ExclusionHashType, std::uint32_t> kFileHashTypeRules[] = {
    {ExclusionHashType::k0, 0},
    {ExclusionHashType::k1, 1},
    {ExclusionHashType::k2, 2},
};

// target is a member of record (or an element of its list member, index), which names it
// when the text is refused.
template <class R>
void Store(cStringObj& target, const zul::string16_t& text, const R& record) {
    CheckRecordOperation(String16ToStringObj(text, target, TextField(record, &target)), __LINE__);
}
void Store(cStringObj& target, const zul::string16_t& text, const TextField& field) {
    CheckRecordOperation(String16ToStringObj(text, target, field), __LINE__);
}

std::u16string_view View(const cStringObj& text) { return {text.c_str(), text.length()}; }
std::u16string_view View(const zul::string16_t& text) { return {text.data(), text.size()}; }

// The stored text as the read gives it: empty unless its content flag is set.
std::u16string_view ViewIf(std::uint32_t content, std::uint32_t flag, const cStringObj& text) {
    return (content & flag) != 0 ? View(text) : std::u16string_view();
}

}  // namespace

std::uint64_t HashStoredScanExclusion(const TrustedZoneExclusion& stored, bool localDisabled) {
    // In the order of HashScanExclusion.
    const std::uint32_t content = stored.m_contentFlags;
    KeyBuilder key;
    key.Number(!localDisabled && stored.m_enabled != 0 ? 1 : 0);
    key.Number(stored.m_objectMask.m_recursive != 0 ? 1 : 0);
    key.Text(ViewIf(content, kContentObjectPath, stored.m_objectMask.m_objectPath));
    key.Text(ViewIf(content, kContentObjectName, stored.m_objectName));
    key.Text(ViewIf(content, kContentFileHash, stored.m_fileHash));
    key.Number((content & kContentFileHash) != 0 ? stored.m_hashType : 0);
    key.Text(View(stored.m_comment));
    if ((content & kContentComponents) != 0) {
        key.Number(stored.m_components.size());
        for (const cStringObj& component : stored.m_components) key.Text(View(component));
    } else {
        key.Number(0);
    }
    key.Text(View(stored.m_userTag));
    return key.Value();
}

bool SameStoredScanExclusion(const TrustedZoneExclusion& stored, bool localDisabled,
                             const ExclusionsSettings::ScanExclusionSettings& element) {
    const std::uint32_t content = stored.m_contentFlags;
    if ((!localDisabled && stored.m_enabled != 0) != static_cast<bool>(element.enabled)) return false;
    if ((stored.m_objectMask.m_recursive != 0) != static_cast<bool>(element.objectMask.recursive)) return false;
    if (ViewIf(content, kContentObjectPath, stored.m_objectMask.m_objectPath) != View(element.objectMask.objectPath) ||
        ViewIf(content, kContentObjectName, stored.m_objectName) != View(element.objectName) ||
        ViewIf(content, kContentFileHash, stored.m_fileHash) != View(element.fileHash) ||
        View(stored.m_comment) != View(element.comment) || View(stored.m_userTag) != View(element.userTag))
        return false;
    if (((content & kContentFileHash) != 0 ? stored.m_hashType : 0) != element.fileHashType) return false;
    const std::size_t components = (content & kContentComponents) != 0 ? stored.m_components.size() : 0;
    if (components != element.components.size()) return false;
    for (std::size_t i = 0; i < components; ++i) {
        if (View(stored.m_components.begin()[i]) != View(element.components[i])) return false;
    }
    return true;
}

ExclusionsSettings::ScanExclusionSettings ToScanExclusionSettings(const TrustedZoneExclusion& element,
                                                                  bool localDisabled) {
    ExclusionsSettings::ScanExclusionSettings out;
    const std::uint32_t content = element.m_contentFlags;
    out.enabled = !localDisabled && element.m_enabled != 0;
    out.comment = StringObjToString16(element.m_comment);
    out.userTag = StringObjToString16(element.m_userTag);
    if (content & kContentComponents) {
        out.components.reserve(element.m_components.size());
        for (const cStringObj& component : element.m_components)
            out.components.push_back(StringObjToString16(component));
    }
    if (content & kContentFileHash) {
        out.fileHash = StringObjToString16(element.m_fileHash);
        out.fileHashType = element.m_hashType;  // read as stored, even outside the table
    }
    if (content & kContentObjectPath)
        out.objectMask.objectPath = StringObjToString16(element.m_objectMask.m_objectPath);
    out.objectMask.recursive = element.m_objectMask.m_recursive != 0;
    if (content & kContentObjectName) out.objectName = StringObjToString16(element.m_objectName);
    return out;
}

void ToProductExclusion(const ExclusionsSettings::ScanExclusionSettings& element, bool localDisabled,
                        TrustedZoneExclusion& out, const TrustedZoneExclusion* unchanged) {
    Store(out.m_comment, element.comment, out);
    out.m_enabled = !localDisabled && element.enabled ? 1 : 0;
    // Read as the stored element was: its enabled byte stays even while the local switch hides it.
    if (unchanged != nullptr) out.m_enabled = unchanged->m_enabled;
    if (!element.components.empty()) {
        out.m_contentFlags |= kContentComponents;
        ReserveList(out.m_components, element.components.size());
        const TextField components(out, &out.m_components);
        for (std::size_t i = 0; i < element.components.size(); ++i)
            Store(AppendElement(out.m_components), element.components[i], components.Element(i));
    }
    if (!element.fileHash.empty()) out.m_contentFlags |= kContentFileHash;
    Store(out.m_fileHash, element.fileHash, out);
    out.m_hashType = static_cast<std::uint32_t>(ConvertEnum(kFileHashTypeRules, element.fileHashType));
    if (!element.objectMask.objectPath.empty()) out.m_contentFlags |= kContentObjectPath;
    Store(out.m_objectMask.m_objectPath, element.objectMask.objectPath, out);
    out.m_objectMask.m_recursive = element.objectMask.recursive ? 1 : 0;
    if (!element.objectName.empty()) out.m_contentFlags |= kContentObjectName;
    Store(out.m_objectName, element.objectName, out);
    Store(out.m_userTag, element.userTag, out);
}

ScanExclusionList GetScanExclusions(const TrustedZoneSettings& settings, const cVector<TrustedZoneExclusion>& field,
                                    bool localDisabled) {
    ScanExclusionList result;
    result.mandatory = ts_zul::IsFieldMandatory(settings, &field);
    result.locked = ts_zul::IsFieldLocked(settings, &field);
    result.value.reserve(field.size());
    // Duplicates are judged on the elements as held, before local disabling: the kept ones stay
    // in that form until every element is judged.
    SeenElements seen(field.size());
    const auto keptAt = [&](std::size_t i) -> const ExclusionsSettings::ScanExclusionSettings& {
        return result.value[i];
    };
    for (const TrustedZoneExclusion& element : field) {
        ExclusionsSettings::ScanExclusionSettings converted = ToScanExclusionSettings(element, false);
        if (seen.SeenBefore(HashScanExclusion(converted), converted, result.value.size(), keptAt, SameScanExclusion))
            continue;
        result.value.push_back(std::move(converted));
    }
    if (localDisabled)
        for (ExclusionsSettings::ScanExclusionSettings& kept : result.value) kept.enabled = false;
    return result;
}

void MakeProductScanExclusions(const ScanExclusionList& list, bool localDisabled, cVector<TrustedZoneExclusion>& out,
                               const cVector<TrustedZoneExclusion>* stored) {
    // Stored elements by the key of their read, to find the one an element was read from; they
    // are keyed and compared as stored, never converted.
    StoredMatches storedByKey(stored != nullptr ? stored->size() : 0);
    if (stored != nullptr) {
        for (const TrustedZoneExclusion& element : *stored)
            storedByKey.Add(HashStoredScanExclusion(element, localDisabled));
    }
    storedByKey.Seal();
    const auto unchangedFrom = [&](std::uint64_t key, const ExclusionsSettings::ScanExclusionSettings& element)
        -> const TrustedZoneExclusion* {
        // Elements that read alike (the local switch hides their enabled bytes) go back in their
        // stored order.
        const std::size_t at = storedByKey.Take(key, [&](std::size_t index) {
            return SameStoredScanExclusion(stored->begin()[index], localDisabled, element);
        });
        return at == StoredMatches::kNone ? nullptr : stored->at(static_cast<std::uint32_t>(at));
    };
    out.clear();
    ReserveList(out, list.value.size());
    SeenElements seen(list.value.size());
    const auto keptAt = [&](std::size_t i) -> const ExclusionsSettings::ScanExclusionSettings& {
        return list.value[i];
    };
    for (std::size_t i = 0; i < list.value.size(); ++i) {
        const ExclusionsSettings::ScanExclusionSettings& element = list.value[i];
        // An element that reads as an earlier one is a duplicate and dropped, unless it is read
        // from a stored element of its own: two stored elements that differ only in what the
        // read hides (the enabled bytes under the local switch) read alike and both go back.
        const std::uint64_t key = HashScanExclusion(element);
        const auto* from = unchangedFrom(key, element);
        const bool repeated = seen.SeenBefore(key, element, i, keptAt, SameScanExclusion);
        if (repeated && from == nullptr) continue;
        ToProductExclusion(element, localDisabled, AppendElement(out), from);
    }
}

}  // namespace pex_settings_compatibility::trusted_zone
