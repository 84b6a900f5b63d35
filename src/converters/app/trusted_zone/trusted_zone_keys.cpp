#include "converters/app/trusted_zone/trusted_zone_keys.h"
#include "schema/gen/schema/trusted_zone.h"

#include <boost/container_hash/hash.hpp>
#include <cstring>

namespace pex_settings_compatibility::trusted_zone {
namespace {

using Seed = std::size_t;
static_assert(sizeof(Seed) == 8, "the keys are 64-bit");

template <class T>
void Combine(Seed& seed, const T& value) {
    boost::hash_combine(seed, value);
}

void CombineText(Seed& seed, const zul::string16_t& text) {
    Combine(seed, static_cast<std::uint64_t>(text.size()));
    for (char16_t c : text) Combine(seed, c);
}

template <class Bytes>
void CombineBytes(Seed& seed, const Bytes& bytes) {
    Combine(seed, static_cast<std::uint64_t>(bytes.size()));
    for (std::uint8_t b : bytes) Combine(seed, b);
}

bool SameText(const zul::string16_t& a, const zul::string16_t& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

template <class Bytes>
bool SameBytes(const Bytes& a, const Bytes& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

template <class List, class Same>
bool SameList(const List& a, const List& b, Same same) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}

bool SameHost(const IpAddress& a, const IpAddress& b) {
    return SameBytes(a.octets, b.octets) && SameText(a.zoneIPv6, b.zoneIPv6);
}

}  // namespace

std::uint64_t HashScanExclusion(const ExclusionsSettings::ScanExclusionSettings& e) {
    Seed seed = 0;
    Combine(seed, e.enabled);
    Combine(seed, e.objectMask.recursive);
    CombineText(seed, e.objectMask.objectPath);
    CombineText(seed, e.objectName);
    CombineText(seed, e.fileHash);
    Combine(seed, e.fileHashType);
    CombineText(seed, e.comment);
    Combine(seed, static_cast<std::uint64_t>(e.components.size()));
    for (const zul::string16_t& component : e.components) CombineText(seed, component);
    CombineText(seed, e.userTag);
    return seed;
}

bool SameScanExclusion(const ExclusionsSettings::ScanExclusionSettings& a,
                       const ExclusionsSettings::ScanExclusionSettings& b) {
    return a.enabled == b.enabled && a.objectMask.recursive == b.objectMask.recursive &&
           SameText(a.objectMask.objectPath, b.objectMask.objectPath) && SameText(a.objectName, b.objectName) &&
           SameText(a.fileHash, b.fileHash) && a.fileHashType == b.fileHashType && SameText(a.comment, b.comment) &&
           SameList(a.components, b.components, SameText) && SameText(a.userTag, b.userTag);
}

std::uint64_t HashTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& e) {
    Seed seed = 0;
    Combine(seed, e.enabled);
    CombineText(seed, e.filePath);
    for (bool flag :
         {e.excludeOpenFiles, e.excludeBehavior, e.excludeXDRTelemetry, e.excludeHipsNoInherit, e.excludeChildsBehavior,
          e.excludeChildsBehaviorRecursive, e.excludeSelfProt, e.excludeAmsiScan}) {
        Combine(seed, flag);
    }
    Combine(seed, e.excludeNet.enabled);
    Combine(seed, e.excludeNet.encryptedTrafficOnly);
    Combine(seed, static_cast<std::uint64_t>(e.excludeNet.hosts.size()));
    for (const IpAddress& host : e.excludeNet.hosts) {
        CombineBytes(seed, host.octets);
        CombineText(seed, host.zoneIPv6);
    }
    Combine(seed, static_cast<std::uint64_t>(e.excludeNet.ports.size()));
    for (std::uint32_t port : e.excludeNet.ports) Combine(seed, port);
    Combine(seed, e.excludeConsoleInputMonitoring);
    CombineText(seed, e.comment);
    Combine(seed, e.excludeFileIntegrityMonitoring);
    Combine(seed, e.excludeRegistryIntegrityMonitoring);
    CombineText(seed, e.userTag);
    CombineBytes(seed, e.imageHash);
    Combine(seed, e.useProcessFilePath);
    Combine(seed, e.useProcessFileHash);
    return seed;
}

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
    Seed seed = 0;
    CombineText(seed, e.name);
    CombineText(seed, e.id);
    return seed;
}

bool SameExclusionGroup(const ExclusionsSettings::ExclusionGroup& a, const ExclusionsSettings::ExclusionGroup& b) {
    return SameText(a.name, b.name) && SameText(a.id, b.id);
}

}  // namespace pex_settings_compatibility::trusted_zone
