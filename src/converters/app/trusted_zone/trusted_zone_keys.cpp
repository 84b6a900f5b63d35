/*
 * Computes the keys and the field-by-field equality by which list elements are matched. A hash
 * function feeds an element's fields through a KeyBuilder, which folds each into a running seed;
 * the matching Same function then decides between elements of one key. The two must cover the same
 * fields: one that only the hash covered would give equal elements different keys, and the
 * duplicate would be missed. The orders for scan exclusions and trusted applications are shared
 * with the functions that hash stored elements, so both sides must change together.
 */
#include "converters/app/trusted_zone/trusted_zone_keys.h"

#include <boost/container_hash/hash.hpp>
#include <cstring>

#include "converters/app/trusted_zone/trusted_applications.h"
#include "schema/gen/schema/trusted_zone.h"
#include "zul/text_hash.h"

namespace pex_settings_compatibility::trusted_zone {
namespace {

using Seed = std::size_t;
// KeyBuilder's seed is a size_t, so a 32-bit build would yield keys of only 32 bits.
static_assert(sizeof(Seed) == 8, "the keys are 64-bit");

// Comparing the sizes first keeps std::equal from running past the end of b. Characters are
// compared exactly, so paths that differ only in case are different texts.
bool SameText(const zul::string16_t& a, const zul::string16_t& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

template <class Bytes>
bool SameBytes(const Bytes& a, const Bytes& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Order counts, as it does in the key: ports {80, 443} and {443, 80} are different lists.
template <class List, class Same>
bool SameList(const List& a, const List& b, Same same) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}

// The zone is part of the host: fe80::1 in zone 1 and fe80::1 in zone 2 are not the same.
bool SameHost(const IpAddress& a, const IpAddress& b) {
    return SameBytes(a.octets, b.octets) && SameText(a.zoneIPv6, b.zoneIPv6);
}

// The view borrows the text's storage, so it may be used only while the text lives unchanged.
std::u16string_view View(const zul::string16_t& text) { return {text.data(), text.size()}; }

}  // namespace

// A text or a byte string enters as its length and one hash of its content: a hash per
// character would cost more than the rest of the element.
void KeyBuilder::Number(std::uint64_t value) { boost::hash_combine(m_seed, value); }

// An empty text still feeds two numbers, its length 0 and the hash of no content, so the fields
// after it keep their place.
void KeyBuilder::Text(std::u16string_view text) {
    Number(text.size());
    Number(zul::HashText(text));
}

void KeyBuilder::Bytes(const std::uint8_t* bytes, std::size_t count) {
    Number(count);
    Number(zul::HashBytes(bytes, count));
}

std::uint64_t HashScanExclusion(const ExclusionsSettings::ScanExclusionSettings& e) {
    // In the order of HashStoredScanExclusion.
    KeyBuilder key;
    key.Number(e.enabled ? 1 : 0);
    key.Number(e.objectMask.recursive ? 1 : 0);
    key.Text(View(e.objectMask.objectPath));
    key.Text(View(e.objectName));
    key.Text(View(e.fileHash));
    key.Number(e.fileHashType);
    key.Text(View(e.comment));
    key.Number(e.components.size());
    for (const zul::string16_t& component : e.components) key.Text(View(component));
    key.Text(View(e.userTag));
    return key.Value();
}

bool SameScanExclusion(const ExclusionsSettings::ScanExclusionSettings& a,
                       const ExclusionsSettings::ScanExclusionSettings& b) {
    return a.enabled == b.enabled && a.objectMask.recursive == b.objectMask.recursive &&
           SameText(a.objectMask.objectPath, b.objectMask.objectPath) && SameText(a.objectName, b.objectName) &&
           SameText(a.fileHash, b.fileHash) && a.fileHashType == b.fileHashType && SameText(a.comment, b.comment) &&
           SameList(a.components, b.components, SameText) && SameText(a.userTag, b.userTag);
}

std::uint64_t HashTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& e) {
    // In the order of HashStoredTrustedApplication.
    KeyBuilder key;
    key.Number(e.enabled ? 1 : 0);
    key.Text(View(e.filePath));
    // The table's row order is part of the key; the stored form has to feed its switches in the
    // same order.
    for (const auto& row : GetTrustedApplicationFlagTable(e).rows) key.Number(*row.value ? 1 : 0);
    key.Number(e.excludeNet.encryptedTrafficOnly ? 1 : 0);
    key.Number(e.excludeNet.hosts.size());
    for (const IpAddress& host : e.excludeNet.hosts) {
        key.Bytes(host.octets.data(), host.octets.size());
        key.Text(View(host.zoneIPv6));
    }
    // The count goes in before the items: {80, 443} feeds 2, 80, 443, and an empty list feeds just
    // 0.
    key.Number(e.excludeNet.ports.size());
    for (std::uint32_t port : e.excludeNet.ports) key.Number(port);
    key.Text(View(e.comment));
    key.Text(View(e.userTag));
    key.Bytes(e.imageHash.data(), e.imageHash.size());
    key.Number(e.useProcessFilePath ? 1 : 0);
    key.Number(e.useProcessFileHash ? 1 : 0);
    return key.Value();
}

// The switches are named one by one here, while the hash walks the flag table; a switch added to
// the table must be added here too, or elements differing only in it could pass as equal.
bool SameTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& a,
                            const ExclusionsSettings::TrustedApplicationSettings& b) {
    return a.enabled == b.enabled && SameText(a.filePath, b.filePath) && a.excludeOpenFiles == b.excludeOpenFiles &&
           a.excludeBehavior == b.excludeBehavior && a.excludeXDRTelemetry == b.excludeXDRTelemetry &&
           a.excludeHipsNoInherit == b.excludeHipsNoInherit && a.excludeChildsBehavior == b.excludeChildsBehavior &&
           a.excludeChildsBehaviorRecursive == b.excludeChildsBehaviorRecursive &&
           a.excludeSelfProt == b.excludeSelfProt && a.excludeAmsiScan == b.excludeAmsiScan &&
           a.excludeNet.enabled == b.excludeNet.enabled &&
           a.excludeNet.encryptedTrafficOnly == b.excludeNet.encryptedTrafficOnly &&
           SameList(a.excludeNet.hosts, b.excludeNet.hosts, SameHost) &&
           SameList(a.excludeNet.ports, b.excludeNet.ports, std::equal_to<std::uint32_t>()) &&
           a.excludeConsoleInputMonitoring == b.excludeConsoleInputMonitoring && SameText(a.comment, b.comment) &&
           a.excludeFileIntegrityMonitoring == b.excludeFileIntegrityMonitoring &&
           a.excludeRegistryIntegrityMonitoring == b.excludeRegistryIntegrityMonitoring &&
           SameText(a.userTag, b.userTag) && SameBytes(a.imageHash, b.imageHash) &&
           a.useProcessFilePath == b.useProcessFilePath && a.useProcessFileHash == b.useProcessFileHash;
}

std::uint64_t HashExclusionGroup(const ExclusionsSettings::ExclusionGroup& e) {
    KeyBuilder key;
    key.Text(View(e.name));
    key.Text(View(e.id));
    return key.Value();
}

// Both texts must match: two groups with one id but different names are distinct.
bool SameExclusionGroup(const ExclusionsSettings::ExclusionGroup& a, const ExclusionsSettings::ExclusionGroup& b) {
    return SameText(a.name, b.name) && SameText(a.id, b.id);
}

}  // namespace pex_settings_compatibility::trusted_zone
