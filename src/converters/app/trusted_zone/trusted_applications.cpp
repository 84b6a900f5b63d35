/*
 * Converts trusted application elements between the product's records and the compatible settings,
 * and splits or joins the compatible list by whether an element matches on the file hash. Reading
 * turns each record into settings, drops duplicates and only then applies the local switch.
 * Writing first keys the records being replaced by how they would read, then pairs each element
 * with the record it came from, so that details the settings cannot show survive. This pairing
 * needs the stored hash and comparison to agree with the read conversion field by field: a change
 * to one of the three must be made in the others.
 */
#include "converters/app/trusted_zone/trusted_applications.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/address.h"
#include "bridge/ip_text_forms.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/app/trusted_zone/trusted_zone_fields.h"
#include "converters/app/trusted_zone/trusted_zone_keys.h"
#include "converters/app/trusted_zone/trusted_zone_text.h"
#include "schema/gen/schema/trusted_zone.h"

namespace pex_settings_compatibility::trusted_zone {
namespace {

// target is a member of record, which names it when the text is refused; a text made here
// (a host's text) has no zero character and needs no name.
template <class R>
void Store(cStringObj& target, const zul::string16_t& text, const R& record) {
    CheckRecordOperation(String16ToStringObj(text, target, TextField(record, &target)), __LINE__);
}
void Store(cStringObj& target, const zul::string16_t& text) {
    CheckRecordOperation(String16ToStringObj(text, target), __LINE__);
}

// A stored host's octets; an empty host is the address without octets.
ts_zul::octets_t HostOctets(const cStringObj& host) {
    // Returns before the parse, so an empty host reads as an address with no octets instead of
    // failing the check below.
    if (host.empty()) return ts_zul::octets_t();
    zul::types::IpAddressVariant variant;
    const bool parsed = ts_zul::ip_text::HostTextToIpAddress(host.c_str(), host.length(), variant);
    // Hashing, comparing and reading a stored host all come through here, so a text that does not
    // parse fails this check in each of them and is not taken for an empty host.
    ZUL_CHECK_AT(kListsSource, 28, parsed)
        << L"Host text that is not an address: " << std::wstring(host.c_str(), host.c_str() + host.length());
    return ts_zul::IpAddressToOctets(variant);
}

// Sets only the octets. zoneIPv6 keeps its default, so an address read from a record carries no
// zone.
IpAddress HostToAddress(const cStringObj& host) {
    IpAddress address;
    address.octets = HostOctets(host);
    return address;
}

// The views borrow the text's storage and must not outlive it or a change to it.
std::u16string_view View(const cStringObj& text) { return {text.c_str(), text.length()}; }
std::u16string_view View(const zul::string16_t& text) { return {text.data(), text.size()}; }

// In the order in which the table is built and walked.
template <class Bool, class Element>
TrustedApplicationFlagTable<Bool> MakeFlagTable(Element& e) {
    // Each row ties a settings member to its bits in m_exclusionFlags. A two-bit row reads as true
    // when either bit is set but is written with both: stored 16 gives excludeBehavior true, which
    // alone writes 48. The rows hold pointers into e, so the table is usable only while e lives.
    // Row order also feeds the hash of a stored record, so moving a row changes its key.
    return {{
        {&e.excludeOpenFiles, 1},
        {&e.excludeBehavior, 16 | 32},
        {&e.excludeXDRTelemetry, 32768},
        {&e.excludeHipsNoInherit, 256},
        {&e.excludeChildsBehavior, 64},
        {&e.excludeChildsBehaviorRecursive, 512},
        {&e.excludeSelfProt, 128},
        {&e.excludeAmsiScan, 1024 | 2048},
        {&e.excludeNet.enabled, 2},
        {&e.excludeConsoleInputMonitoring, 4096},
        {&e.excludeFileIntegrityMonitoring, 8192},
        {&e.excludeRegistryIntegrityMonitoring, 16384},
    }};
}

}  // namespace

TrustedApplicationFlagTable<bool_t> GetTrustedApplicationFlagTable(ExclusionsSettings::TrustedApplicationSettings& e) {
    return MakeFlagTable<bool_t>(e);
}

TrustedApplicationFlagTable<const bool_t> GetTrustedApplicationFlagTable(
    const ExclusionsSettings::TrustedApplicationSettings& e) {
    return MakeFlagTable<const bool_t>(e);
}

// Gives the key the record would have after ToTrustedApplicationSettings with the same
// localDisabled. A field added to that read and to HashTrustedApplication has to be added here at
// the same position, or an untouched element no longer finds its record.
std::uint64_t HashStoredTrustedApplication(const TrustedApplication& stored, bool localDisabled) {
    // In the order of HashTrustedApplication.
    static const ExclusionsSettings::TrustedApplicationSettings kNoElement;
    const std::uint32_t flags = stored.m_exclusionFlags;
    KeyBuilder key;
    key.Number(!localDisabled && stored.m_enabled != 0 ? 1 : 0);
    key.Text(View(stored.m_filePath));
    // Only the bits of each row are used. The row pointers lead into the shared default element
    // and are not followed.
    for (const auto& row : GetTrustedApplicationFlagTable(kNoElement).rows) key.Number((flags & row.bits) != 0 ? 1 : 0);
    key.Number(stored.m_encryptedTrafficOnly != 0 ? 1 : 0);
    // Hosts held without their presence bit count as none, just as the read leaves them out. The
    // count goes in before the items, so the key also reflects where the list ends.
    if (flags & product::trusted_zone::kTrustedApplicationHostsPresent) {
        key.Number(stored.m_hosts.size());
        for (const cStringObj& host : stored.m_hosts) {
            const ts_zul::octets_t octets = HostOctets(host);
            // The parsed octets are hashed and not the text, so two spellings of one address give
            // the same key.
            key.Bytes(octets.data(), octets.size());
            key.Text(std::u16string_view());  // a host text holds no zone
        }
    } else {
        key.Number(0);
    }
    if (flags & product::trusted_zone::kTrustedApplicationPortsPresent) {
        key.Number(stored.m_ports.size());
        for (std::uint32_t port : stored.m_ports) key.Number(port);
    } else {
        key.Number(0);
    }
    key.Text(View(stored.m_comment));
    key.Text(View(stored.m_userTag));
    key.Bytes(stored.m_imageHash.data(), stored.m_imageHash.size());
    key.Number((stored.m_processMatch & product::trusted_zone::kMatchByPath) != 0 ? 1 : 0);
    key.Number((stored.m_processMatch & product::trusted_zone::kMatchByHash) != 0 ? 1 : 0);
    return key.Value();
}

// Settles whether a record whose key matched really reads as element. It applies the same hiding
// as the read: the local switch masks the enabled byte, and lists without their presence bit count
// as empty.
bool SameStoredTrustedApplication(const TrustedApplication& stored, bool localDisabled,
                                  const ExclusionsSettings::TrustedApplicationSettings& element) {
    const std::uint32_t flags = stored.m_exclusionFlags;
    const auto same = [](bool a, bool b) { return a == b; };
    if (!same(!localDisabled && stored.m_enabled != 0, element.enabled) ||
        !same(stored.m_encryptedTrafficOnly != 0, element.excludeNet.encryptedTrafficOnly) ||
        !same((stored.m_processMatch & product::trusted_zone::kMatchByPath) != 0, element.useProcessFilePath) ||
        !same((stored.m_processMatch & product::trusted_zone::kMatchByHash) != 0, element.useProcessFileHash))
        return false;
    // Compares what the flags read as, not the raw bits. Stored 16 and stored 48 both equal an
    // element whose excludeBehavior is true.
    for (const auto& row : GetTrustedApplicationFlagTable(element).rows) {
        if (!same((flags & row.bits) != 0, *row.value)) return false;
    }
    if (View(stored.m_filePath) != View(element.filePath) || View(stored.m_comment) != View(element.comment) ||
        View(stored.m_userTag) != View(element.userTag))
        return false;
    // The sizes are compared first because std::equal takes the second range's length from the
    // first and would read past a shorter one.
    if (stored.m_imageHash.size() != element.imageHash.size() ||
        !std::equal(stored.m_imageHash.begin(), stored.m_imageHash.end(), element.imageHash.data()))
        return false;
    const bool withPorts = (flags & product::trusted_zone::kTrustedApplicationPortsPresent) != 0;
    const std::size_t ports = withPorts ? stored.m_ports.size() : 0;
    // Without the presence bit the count is 0, so std::equal compares nothing and the element
    // matches only if it has no ports.
    if (ports != element.excludeNet.ports.size() ||
        !std::equal(stored.m_ports.begin(), stored.m_ports.begin() + ports, element.excludeNet.ports.data()))
        return false;
    const bool withHosts = (flags & product::trusted_zone::kTrustedApplicationHostsPresent) != 0;
    const std::size_t hosts = withHosts ? stored.m_hosts.size() : 0;
    if (hosts != element.excludeNet.hosts.size()) return false;
    for (std::size_t i = 0; i < hosts; ++i) {
        const IpAddress& host = element.excludeNet.hosts[i];
        // A stored host never reads with a zone, so an element that has one cannot have come from
        // this record unchanged.
        if (!host.zoneIPv6.empty()) return false;
        // Hosts are compared by position, so the same addresses in another order do not match.
        const ts_zul::octets_t octets = HostOctets(stored.m_hosts.begin()[i]);
        if (octets.size() != host.octets.size() || !std::equal(octets.begin(), octets.end(), host.octets.begin()))
            return false;
    }
    return true;
}

ExclusionsSettings::TrustedApplicationSettings ToTrustedApplicationSettings(const TrustedApplication& element,
                                                                            bool localDisabled) {
    ExclusionsSettings::TrustedApplicationSettings out;
    out.enabled = !localDisabled && element.m_enabled != 0;
    out.appId = 0;
    out.comment = StringObjToString16(element.m_comment);
    out.excludeNet.encryptedTrafficOnly = element.m_encryptedTrafficOnly != 0;
    out.filePath = StringObjToString16(element.m_filePath);
    out.userTag = StringObjToString16(element.m_userTag);
    out.useProcessFilePath = (element.m_processMatch & product::trusted_zone::kMatchByPath) != 0;
    out.useProcessFileHash = (element.m_processMatch & product::trusted_zone::kMatchByHash) != 0;
    out.imageHash.append(element.m_imageHash.begin(), element.m_imageHash.end());
    // The table points into out, so assigning through a row sets the member itself, including
    // excludeNet.enabled.
    for (const auto& row : GetTrustedApplicationFlagTable(out).rows) {
        *row.value = (element.m_exclusionFlags & row.bits) != 0;
    }
    // The presence bit decides, not the list: hosts held in a record without the bit are not
    // shown. Ports follow the same rule below.
    if (element.m_exclusionFlags & product::trusted_zone::kTrustedApplicationHostsPresent) {
        out.excludeNet.hosts.reserve(element.m_hosts.size());
        for (const cStringObj& host : element.m_hosts) out.excludeNet.hosts.push_back(HostToAddress(host));
    }
    if (element.m_exclusionFlags & product::trusted_zone::kTrustedApplicationPortsPresent) {
        out.excludeNet.ports.append(element.m_ports.begin(), element.m_ports.end());
    }
    return out;
}

// Expects out to be a fresh record: for an element without a stored match, hosts and ports are
// appended to what out already holds. Passing unchanged means the caller has established that this
// record reads as element.
void ToProductTrustedApplication(const ExclusionsSettings::TrustedApplicationSettings& element, bool localDisabled,
                                 TrustedApplication& out, const TrustedApplication* unchanged) {
    out.m_enabled = !localDisabled && element.enabled ? 1 : 0;
    Store(out.m_comment, element.comment, out);
    out.m_encryptedTrafficOnly = element.excludeNet.encryptedTrafficOnly ? 1 : 0;
    Store(out.m_filePath, element.filePath, out);
    out.m_exclusionFlags = 0;
    Store(out.m_userTag, element.userTag, out);
    out.m_imageHash.clear();
    ReserveList(out.m_imageHash, element.imageHash.size());
    for (std::uint8_t b : element.imageHash) CheckRecordOperation(out.m_imageHash.push_back(b), __LINE__);
    // The kind follows from whether there is a hash at all, so an element without one gets kind 0.
    out.m_imageHashKind = element.imageHash.empty() ? 0 : product::trusted_zone::kImageHashKindSha256;
    out.m_processMatch = (element.useProcessFileHash ? product::trusted_zone::kMatchByHash : 0) |
                         (element.useProcessFilePath ? product::trusted_zone::kMatchByPath : 0);
    for (const auto& row : GetTrustedApplicationFlagTable(element).rows) {
        if (*row.value) out.m_exclusionFlags |= row.bits;
    }
    if (unchanged != nullptr) {
        // The element reads as the stored one did: keep what the compatible side cannot show (a
        // host's port, a lone bit of a two-bit flag, an enabled byte hidden by the local switch).
        out.m_enabled = unchanged->m_enabled;
        // Replaces the flags just built from the table. A stored 16 became 48 there and returns to
        // 16 here, and bits that no row covers are kept too.
        out.m_exclusionFlags = unchanged->m_exclusionFlags;
        CheckRecordOperation(out.m_hosts.assign(unchanged->m_hosts), __LINE__);
        CheckRecordOperation(out.m_ports.assign(unchanged->m_ports), __LINE__);
        // Leaves before the lists are rebuilt, which would append the hosts and ports a second
        // time.
        return;
    }
    if (!element.excludeNet.hosts.empty()) {
        ReserveList(out.m_hosts, element.excludeNet.hosts.size());
        for (const IpAddress& host : element.excludeNet.hosts) {
            // The zone is not part of a host text.
            Store(AppendElement(out.m_hosts),
                  ts_zul::ip_text::IpAddressToHostText(ts_zul::OctetsToIpAddress(host.octets)));
        }
        // Without this bit the next read would ignore the hosts just stored. An empty list leaves
        // it clear.
        out.m_exclusionFlags |= product::trusted_zone::kTrustedApplicationHostsPresent;
    }
    if (!element.excludeNet.ports.empty()) {
        ReserveList(out.m_ports, element.excludeNet.ports.size());
        for (std::uint32_t port : element.excludeNet.ports) CheckRecordOperation(out.m_ports.push_back(port), __LINE__);
        out.m_exclusionFlags |= product::trusted_zone::kTrustedApplicationPortsPresent;
    }
}

// field must be the member of settings itself and not a copy, because its address is what looks up
// the mandatory and locked flags.
TrustedApplicationList GetTrustedApplications(const TrustedZoneSettings& settings,
                                              const cVector<TrustedApplication>& field, bool localDisabled) {
    TrustedApplicationList result;
    result.mandatory = ts_zul::IsFieldMandatory(settings, &field);
    result.locked = ts_zul::IsFieldLocked(settings, &field);
    result.value.reserve(field.size());
    // Judged as held, before local disabling, which comes once every element is judged.
    SeenElements seen(field.size());
    // Looks up an element already kept by its index. The index given to SeenBefore is
    // result.value.size(), the place the new element takes if it is kept.
    const auto keptAt = [&](std::size_t i) -> const ExclusionsSettings::TrustedApplicationSettings& {
        return result.value[i];
    };
    for (const TrustedApplication& element : field) {
        ExclusionsSettings::TrustedApplicationSettings converted = ToTrustedApplicationSettings(element, false);
        if (seen.SeenBefore(HashTrustedApplication(converted), converted, result.value.size(), keptAt,
                            SameTrustedApplication)) {
            continue;
        }
        result.value.push_back(std::move(converted));
    }
    // Comes after the loop on purpose. Two records that differ only in their enabled byte both
    // stay and then both read as disabled; clearing the switch earlier would merge them into one.
    if (localDisabled)
        for (ExclusionsSettings::TrustedApplicationSettings& kept : result.value) kept.enabled = false;
    return result;
}

namespace {

// The product list of the count elements elementAt(0 .. count - 1).
template <class ElementAt>
void MakeProductTrustedApplicationsOf(std::size_t count, ElementAt elementAt, bool localDisabled,
                                      cVector<TrustedApplication>& out, const cVector<TrustedApplication>* stored) {
    // Stored elements by the key of their read, to find the one an element was read from; they
    // are keyed and compared as stored, never converted.
    StoredMatches storedByKey(stored != nullptr ? stored->size() : 0);
    // Keys are added in list order, so an index found later is also the position in stored.
    if (stored != nullptr) {
        for (const TrustedApplication& element : *stored)
            storedByKey.Add(HashStoredTrustedApplication(element, localDisabled));
    }
    storedByKey.Seal();
    const auto unchangedFrom = [&](std::uint64_t key, const ExclusionsSettings::TrustedApplicationSettings& element)
        -> const TrustedApplication* {
        // Elements that read alike (the local switch hides their enabled bytes) go back in their
        // stored order.
        const std::size_t at = storedByKey.Take(key, [&](std::size_t index) {
            return SameStoredTrustedApplication(stored->begin()[index], localDisabled, element);
        });
        return at == StoredMatches::kNone ? nullptr : stored->at(static_cast<std::uint32_t>(at));
    };
    // stored must be a different list from out: its records are still compared and copied in the
    // loop below, after out has been emptied.
    out.clear();
    ReserveList(out, count);
    SeenElements seen(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ExclusionsSettings::TrustedApplicationSettings& element = elementAt(i);
        // An element that reads as an earlier one is a duplicate and dropped, unless it is read
        // from a stored element of its own: two stored elements that differ only in what the
        // read hides (the enabled bytes under the local switch) read alike and both go back.
        const std::uint64_t key = HashTrustedApplication(element);
        // Looked up before the duplicate test, which needs the result. With the local switch on,
        // stored records A enabled and A disabled both read as A disabled. Two such elements take
        // records 0 and 1 and go back with bytes 1 and 0, while a third finds no record left and
        // is dropped.
        const auto* from = unchangedFrom(key, element);
        const bool repeated = seen.SeenBefore(key, element, i, elementAt, SameTrustedApplication);
        if (repeated && from == nullptr) continue;
        ToProductTrustedApplication(element, localDisabled, AppendElement(out), from);
    }
}

}  // namespace

void MakeProductTrustedApplications(const TrustedApplicationList& list, bool localDisabled,
                                    cVector<TrustedApplication>& out, const cVector<TrustedApplication>* stored) {
    const auto elementAt = [&](std::size_t i) -> const ExclusionsSettings::TrustedApplicationSettings& {
        return list.value[i];
    };
    MakeProductTrustedApplicationsOf(list.value.size(), elementAt, localDisabled, out, stored);
}

// Treats the two lists as one sequence, plain first, so an element of withHash that repeats one of
// plain counts as a duplicate. The flags of neither list are used here.
void MakeProductTrustedApplications(const TrustedApplicationList& plain, const TrustedApplicationList& withHash,
                                    bool localDisabled, cVector<TrustedApplication>& out,
                                    const cVector<TrustedApplication>* stored) {
    const std::size_t first = plain.value.size();
    const auto elementAt = [&](std::size_t i) -> const ExclusionsSettings::TrustedApplicationSettings& {
        // With 3 plain elements, index 2 is plain[2] and index 4 is withHash[1].
        return i < first ? plain.value[i] : withHash.value[i - first];
    };
    MakeProductTrustedApplicationsOf(first + withHash.value.size(), elementAt, localDisabled, out, stored);
}

// Partitions list in place and moves the flagged tail into the result, leaving the unflagged
// elements in list. Order is not kept: with P plain and H flagged, H1 P1 H2 P2 leaves P2 P1 in
// list and returns H2 H1.
TrustedApplicationList SplitTrustedApplicationsWithHash(TrustedApplicationList& list) {
    auto& elements = list.value;
    std::size_t front = 0;
    std::size_t back = elements.size();
    // Elements before front are unflagged and those from back on are flagged. The range between
    // them shrinks until it is empty, and an empty list skips the loop.
    while (front < back) {
        if (elements[front].useProcessFileHash) {
            // The last element without the flag comes forward; the flagged one goes to the back.
            do {
                --back;
            } while (back > front && elements[back].useProcessFileHash);
            // No unflagged element is left after front and the one at front is flagged, so front
            // is now the number of plain elements.
            if (back == front) break;
            std::swap(elements[front], elements[back]);
        }
        ++front;
    }
    TrustedApplicationList withHash;
    // Both halves carry the flags of the list they came from.
    withHash.mandatory = list.mandatory;
    withHash.locked = list.locked;
    withHash.value.reserve(elements.size() - front);
    for (std::size_t i = front; i < elements.size(); ++i) withHash.value.push_back(std::move(elements[i]));
    // Drops the tail only after its elements were moved out above.
    elements.resize(front);
    return withHash;
}

// Appends copies of withHash behind plain and takes the mandatory and locked flags from plain
// alone. Duplicates are not looked for, and joining the halves of a split does not bring back the
// order before it.
TrustedApplicationList JoinTrustedApplicationsWithHash(const TrustedApplicationList& plain,
                                                       const TrustedApplicationList& withHash) {
    TrustedApplicationList joined = plain;
    joined.value.reserve(plain.value.size() + withHash.value.size());
    for (const auto& element : withHash.value) joined.value.push_back(element);
    return joined;
}

}  // namespace pex_settings_compatibility::trusted_zone
