/*
 * Converts integrity monitor rules between the product's records and two schema views, a full one
 * with files, registry and principals, and a file-only one. Enumerations pass through conversion
 * tables, modification masks through tables of flag and bit, and object lists through
 * ReplaceObjects. The two update functions pair incoming rules with stored ones by id and build a
 * new list that is assigned at the end, so a failed conversion leaves the stored list as it was.
 * For a known id the file view starts from a copy of the stored rule, while the full view starts
 * afresh and takes over only the mask bits it has no flags for.
 */
#include "converters/detection/integrity_monitor_rules.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/sid_conversion.h"
#include "zul/checks.h"
#include "schema/gen/schema/integrity_monitoring.h"

namespace pex_settings_compatibility::integrity_rules {

namespace {

using zul::types::vector_t;
namespace SIM = SystemIntegrityMonitor;
namespace im = app_ctrl::integrity_monitor;

// The numbers are equal on both sides, yet the table decides which ones are accepted: a hash mode
// of 3 has no row and is refused by ConvertEnum, not passed through.
constexpr ConversionRule<im::hash_mode::Enum, SIM::HashMode> kHashModeRules[] = {
    {im::hash_mode::Enum{0}, SIM::HashMode{0}},
    {im::hash_mode::Enum{1}, SIM::HashMode{1}},
    {im::hash_mode::Enum{2}, SIM::HashMode{2}},
};
constexpr ConversionRule<im::object_type::Enum, SIM::RegistryMonitoringObjectType> kObjectTypeRules[] = {
    {im::object_type::Enum{0}, SIM::RegistryMonitoringObjectType{0}},
    {im::object_type::Enum{1}, SIM::RegistryMonitoringObjectType{1}},
};
// The file view's own severity type needs this table; the full view converts the same product
// field through kEventSeverityRules. A severity added to one view has to be added to the other's
// table as well.
constexpr ConversionRule<im::rule_severity::Enum, FileIntegrityMonitor::SeverityType> kFimSeverityRules[] = {
    {im::rule_severity::Enum{0}, FileIntegrityMonitor::SeverityType{0}},
    {im::rule_severity::Enum{1}, FileIntegrityMonitor::SeverityType{1}},
    {im::rule_severity::Enum{2}, FileIntegrityMonitor::SeverityType{2}},
};

// A modification flag and its bit of the scope's mask.
template <class Flags>
struct MaskBit {
    // A pointer to member lets one loop in ReadMask and one in WriteMask serve both tables. A new
    // flag needs a new row and no other code.
    bool_t Flags::*flag;
    std::uint32_t bit;
};
constexpr MaskBit<SIM::FileModificationType> kFileMaskBits[] = {
    {&SIM::FileModificationType::Created, 0x1},
    {&SIM::FileModificationType::Changed, 0x2},
    {&SIM::FileModificationType::Deleted, 0x4},
    {&SIM::FileModificationType::SecurityChanged, 0x8},
    {&SIM::FileModificationType::AttributesChanged, 0x10},
};
// Bit 0x10 of the registry mask has no flag.
constexpr MaskBit<SIM::RegistryModificationType> kRegistryMaskBits[] = {
    {&SIM::RegistryModificationType::KeyOrValueCreated, 0x1},
    {&SIM::RegistryModificationType::ValueChanged, 0x2},
    {&SIM::RegistryModificationType::KeyOrValueDeleted, 0x4},
    {&SIM::RegistryModificationType::KeySecurityChanged, 0x8},
    {&SIM::RegistryModificationType::KeyMounted, 0x20},
    {&SIM::RegistryModificationType::KeyUnmounted, 0x40},
    {&SIM::RegistryModificationType::KeyReplaced, 0x80},
    {&SIM::RegistryModificationType::KeyRestored, 0x100},
};

// Sets each flag from its bit and passes over bits that have no row. A mask of 0x5 read with
// kFileMaskBits gives Created and Deleted, with the other three flags false.
template <class Flags, std::size_t N>
Flags ReadMask(std::uint32_t mask, const MaskBit<Flags> (&bits)[N]) {
    Flags out{};
    for (const auto& row : bits) out.*row.flag = (mask & row.bit) != 0;
    return out;
}
// The mask is replaced: bits without a flag are cleared.
template <class Flags, std::size_t N>
std::uint32_t WriteMask(const Flags& flags, const MaskBit<Flags> (&bits)[N]) {
    // Starting from zero, Created and Deleted give 0x1 | 0x4 = 0x5. UpdateSimRules later adds the
    // stored bits that no flag stands for.
    std::uint32_t mask = 0;
    for (const auto& row : bits) {
        if (flags.*row.flag) mask |= row.bit;
    }
    return mask;
}

// ---- Monitored objects -------------------------------------------------------------------

SIM::FileMonitoringObject ConvertFileMonitoringObject(const ProductFileMonitoringObject& object) {
    SIM::FileMonitoringObject out{};
    out.path = ToString16(object.m_path);
    return out;
}
// Takes the bare path, not the schema object, so that both views can share it: the file view
// passes it to ReplaceObjects as it is, the full view wraps it in a lambda.
void ConvertFileMonitoringObjectBack(const zul::string16_t& path, ProductFileMonitoringObject& out) {
    AssignText(out.m_path, path, out);
}

// The record's names do not line up with the schema's: m_name holds the path, m_mask the value
// name, m_flags the recursive switch and m_mode the object type. The way back must keep the same
// pairs.
SIM::RegistryMonitoringObject ConvertRegistryMonitoringObject(const ProductRegistryMonitoringObject& object) {
    SIM::RegistryMonitoringObject out{};
    out.path = ToString16(object.m_name);
    out.valueName = ToString16(object.m_mask);
    // Any nonzero number counts as recursive. The way back stores what ToWord makes of the switch,
    // not the number that was read.
    out.recursive = object.m_flags != 0;
    out.objectType = static_cast<std::uint32_t>(ConvertEnum(kObjectTypeRules, im::object_type::Enum{object.m_mode}));
    return out;
}
void ConvertRegistryMonitoringObjectBack(const SIM::RegistryMonitoringObject& object,
                                         ProductRegistryMonitoringObject& out) {
    AssignText(out.m_name, object.path, out);
    AssignText(out.m_mask, object.valueName, out);
    out.m_flags = ToWord(object.recursive);
    out.m_mode = ConvertEnum(kObjectTypeRules, SIM::RegistryMonitoringObjectType{object.objectType});
}

// Each element of the list, in order, built in place in a new list that then replaces target.
template <class Product, class Source, class Convert>
void ReplaceObjects(cVector<Product>& target, const vector_t<Source>& source, Convert convert) {
    // The target is untouched until every element has been converted, so a throw from convert
    // leaves the old list in place. An empty source replaces it with an empty list.
    cVector<Product> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(source.size())));
    for (const Source& element : source) {
        ThrowIfFailed(built.emplace_back());
        convert(element, built[built.size() - 1]);
    }
    AssignList(target, built);
}

vector_t<SIM::FileMonitoringObject> ReadFileObjects(const cVector<ProductFileMonitoringObject>& list) {
    vector_t<SIM::FileMonitoringObject> out;
    out.reserve(list.size());
    for (const ProductFileMonitoringObject& object : list) out.push_back(ConvertFileMonitoringObject(object));
    return out;
}
vector_t<SIM::RegistryMonitoringObject> ReadRegistryObjects(const cVector<ProductRegistryMonitoringObject>& list) {
    vector_t<SIM::RegistryMonitoringObject> out;
    out.reserve(list.size());
    for (const ProductRegistryMonitoringObject& object : list) out.push_back(ConvertRegistryMonitoringObject(object));
    return out;
}
// The file view keeps paths as plain texts, where the full view wraps each one in an object.
vector_t<zul::string16_t> ReadPaths(const cVector<ProductFileMonitoringObject>& list) {
    vector_t<zul::string16_t> out;
    out.reserve(list.size());
    for (const ProductFileMonitoringObject& object : list) out.push_back(ToString16(object.m_path));
    return out;
}

// ---- Trusted principals ------------------------------------------------------------------

// SID principals first, in order, then login principals with the null SID's bytes.
vector_t<SIM::SimPrincipal> ConvertTrustedPrincipals(const cVector<cStringObj>& sids,
                                                     const cVector<cStringObj>& logins) {
    vector_t<SIM::SimPrincipal> out;
    // The cast makes the sum of the two counts a size_t addition.
    out.reserve(static_cast<std::size_t>(sids.size()) + logins.size());
    for (const cStringObj& sid : sids) {
        SIM::SimPrincipal principal{};
        principal.sid = compatibility_layer::StringSidToBlob(sid);
        out.push_back(std::move(principal));
    }
    cStringObj nullSidText;
    // S-1-0-0 is the Windows null SID. It is converted once and shared by all login principals,
    // which then carry both a SID and a login; WriteTrustedPrincipals looks at the login first, so
    // this SID does not come back as a SID entry.
    ThrowIfFailed(nullSidText.assign("S-1-0-0", tessel::cCP_ANSI));
    const zul::blob_t nullSid = compatibility_layer::StringSidToBlob(nullSidText);
    for (const cStringObj& login : logins) {
        SIM::SimPrincipal principal{};
        principal.sid = nullSid;
        principal.login = ToString16(login);
        out.push_back(std::move(principal));
    }
    return out;
}

// field names the list in a refusal.
void AppendText(cVector<cStringObj>& list, const zul::string16_t& text, const TextField& field) {
    // The text is assigned in place to the new last element, and that element's index goes into
    // the field description, so a refusal can point to the entry concerned.
    ThrowIfFailed(list.emplace_back());
    AssignText(list[list.size() - 1], text, field.Element(list.size() - 1));
}

// A principal with a login is kept by its login (its SID is not written); one without a login
// by its SID as text; one with neither is reported once and dropped. A login with a zero
// character is refused naming the login list of record.
template <class R>
void WriteTrustedPrincipals(const vector_t<SIM::SimPrincipal>& principals, R& record, cVector<cStringObj>& sids,
                            cVector<cStringObj>& logins) {
    // Both lists are emptied at once, not built aside as in ReplaceObjects, so a throw further
    // down leaves them partly filled. UpdateSimRules allows for this by converting into a new rule
    // outside the stored list.
    sids.clear();
    logins.clear();
    // Each list is reserved for the full count, since all principals may end up in the same one.
    ThrowIfFailed(sids.reserve(static_cast<std::uint32_t>(principals.size())));
    ThrowIfFailed(logins.reserve(static_cast<std::uint32_t>(principals.size())));
    // Order is kept within each list but not between them: login A followed by SID B is read back
    // as SID B, then login A.
    for (const SIM::SimPrincipal& principal : principals) {
        if (!principal.login.empty()) {
            AppendText(logins, principal.login, TextField(record, &logins));
        } else if (principal.sid.empty()) {
            ZUL_ASSERT_TEXT(false, "false");
        } else {
            // Converted before the list grows, so a throw from the conversion adds no empty entry.
            cStringObj text = compatibility_layer::BlobSidToString(principal.sid);
            ThrowIfFailed(sids.emplace_back());
            sids[sids.size() - 1] = std::move(text);
        }
    }
}

// The bits of a mask that its flags stand for.
template <class Flags, std::size_t N>
constexpr std::uint32_t BitsOf(const MaskBit<Flags> (&bits)[N]) {
    // For kFileMaskBits this gives 0x1F, for kRegistryMaskBits 0x1EF, which leaves out 0x10.
    std::uint32_t mask = 0;
    for (const auto& row : bits) mask |= row.bit;
    return mask;
}

// The stored rules of a list by id, each handed out once: rules sharing an id pair with the
// stored rules of that id in their order.
class StoredRulesById {
public:
    // Keeps a reference to the list and indices into it, so the list must outlive this object and
    // stay unchanged as long as Take is called. The update functions assign their target only
    // after the last call.
    explicit StoredRulesById(const cVector<ProductIntegrityMonitorRule>& list) : m_list(list) {
        m_byId.reserve(list.size());
        // Indices are added in ascending order, which is what lets Take hand out rules of the same
        // id in their stored order.
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            const cStringObj& id = list[i].m_id;
            // The key is made from the text and its length and compared unit by unit, so ids that
            // differ only in letter case are different ids.
            m_byId[std::u16string(id.c_str(), id.length())].indices.push_back(i);
        }
    }
    // The next stored rule of the id not yet handed out, or null.
    const ProductIntegrityMonitorRule* Take(const zul::string16_t& id) {
        const auto found = m_byId.find(std::u16string(id.data(), id.size()));
        // An unknown id and a used-up one both give null. With two stored rules of one id and
        // three incoming ones, the first two are paired in order and the third is treated as new.
        if (found == m_byId.end() || found->second.taken == found->second.indices.size()) return nullptr;
        return &m_list[found->second.indices[found->second.taken++]];
    }

private:
    // The first taken entries of indices have been handed out. The count grows by one with each
    // match and stops at the size of the list.
    struct Stored {
        std::vector<std::uint32_t> indices;
        std::size_t taken = 0;
    };
    const cVector<ProductIntegrityMonitorRule>& m_list;
    std::unordered_map<std::u16string, Stored> m_byId;
};

}  // namespace

// The two overloads use one table in opposite directions, and the type of the argument selects the
// direction.
SIM::EventSeverity ConvertEventSeverity(std::uint32_t productValue) {
    return ConvertEnum(kEventSeverityRules, im::rule_severity::Enum{productValue});
}
std::uint32_t ConvertEventSeverity(SIM::EventSeverity value) { return ConvertEnum(kEventSeverityRules, value); }

// Severity, hash mode and registry object types need a row in their tables, or the whole rule
// fails to convert. Mask bits without a flag merely drop out of the view.
SIM::FileAndRegistryMonitorRule ConvertSimRule(const ProductIntegrityMonitorRule& rule) {
    SIM::FileAndRegistryMonitorRule out{};
    out.id = ToString16(rule.m_id);
    out.name = ToString16(rule.m_name);
    out.enabled = rule.m_enabled != 0;
    // The schema structure keeps its enumerations as 32-bit numbers, so the converted value is
    // cast to one here and wrapped in its enumeration again on the way back.
    out.severity = static_cast<std::uint32_t>(ConvertEventSeverity(rule.m_severity));
    const ProductFileMonitoringScope& file = rule.m_fileScope;
    out.fileMonitoringScope.includes = ReadFileObjects(file.m_includes);
    out.fileMonitoringScope.excludes = ReadFileObjects(file.m_excludes);
    out.fileMonitoringScope.trustedPrincipals = ConvertTrustedPrincipals(file.m_trustedSids, file.m_trustedLogins);
    out.fileMonitoringScope.hashMode =
        static_cast<std::uint32_t>(ConvertEnum(kHashModeRules, im::hash_mode::Enum{file.m_hashMode}));
    out.fileMonitoringScope.objectModificationType = ReadMask(file.m_modificationMask, kFileMaskBits);
    const ProductRegistryMonitoringScope& registry = rule.m_registryScope;
    out.registryMonitoringScope.includes = ReadRegistryObjects(registry.m_includes);
    out.registryMonitoringScope.excludes = ReadRegistryObjects(registry.m_excludes);
    out.registryMonitoringScope.trustedPrincipals =
        ConvertTrustedPrincipals(registry.m_trustedSids, registry.m_trustedLogins);
    out.registryMonitoringScope.objectModificationType = ReadMask(registry.m_modificationMask, kRegistryMaskBits);
    out.denyOperations = rule.m_denyOperations != 0;
    return out;
}

// Writes straight into out, so a throw leaves it partly written; callers should pass a rule that
// is not yet part of a stored list. Both masks are assigned anew, so bits that out held before are
// lost.
void ConvertSimRuleBack(const SIM::FileAndRegistryMonitorRule& rule, ProductIntegrityMonitorRule& out) {
    out.m_enabled = ToWord(rule.enabled);
    AssignText(out.m_id, rule.id, out);
    AssignText(out.m_name, rule.name, out);
    out.m_severity = ConvertEventSeverity(SIM::EventSeverity{rule.severity});
    ProductFileMonitoringScope& file = out.m_fileScope;
    const SIM::FileMonitoringScope& fileIn = rule.fileMonitoringScope;
    const auto writeFile = [](const SIM::FileMonitoringObject& object, ProductFileMonitoringObject& target) {
        ConvertFileMonitoringObjectBack(object.path, target);
    };
    ReplaceObjects(file.m_includes, fileIn.includes, writeFile);
    ReplaceObjects(file.m_excludes, fileIn.excludes, writeFile);
    WriteTrustedPrincipals(fileIn.trustedPrincipals, file, file.m_trustedSids, file.m_trustedLogins);
    file.m_hashMode = ConvertEnum(kHashModeRules, SIM::HashMode{fileIn.hashMode});
    file.m_modificationMask = WriteMask(fileIn.objectModificationType, kFileMaskBits);
    ProductRegistryMonitoringScope& registry = out.m_registryScope;
    const SIM::RegistryMonitoringScope& registryIn = rule.registryMonitoringScope;
    const auto writeRegistry = [](const SIM::RegistryMonitoringObject& object,
                                  ProductRegistryMonitoringObject& target) {
        ConvertRegistryMonitoringObjectBack(object, target);
    };
    ReplaceObjects(registry.m_includes, registryIn.includes, writeRegistry);
    ReplaceObjects(registry.m_excludes, registryIn.excludes, writeRegistry);
    WriteTrustedPrincipals(registryIn.trustedPrincipals, registry, registry.m_trustedSids, registry.m_trustedLogins);
    registry.m_modificationMask = WriteMask(registryIn.objectModificationType, kRegistryMaskBits);
    out.m_denyOperations = ToWord(rule.denyOperations);
}

FileIntegrityMonitor::Rule ConvertFimRule(const ProductIntegrityMonitorRule& rule) {
    FileIntegrityMonitor::Rule out{};
    out.id = ToString16(rule.m_id);
    out.name = ToString16(rule.m_name);
    out.enabled = rule.m_enabled != 0;
    out.severity = static_cast<std::uint32_t>(ConvertEnum(kFimSeverityRules, im::rule_severity::Enum{rule.m_severity}));
    out.scope = ReadPaths(rule.m_fileScope.m_includes);
    out.exclusions = ReadPaths(rule.m_fileScope.m_excludes);
    return out;
}

// Touches nothing in out beyond the fields assigned here. UpdateFimRules relies on this: given a
// copy of the stored rule, all that the file view does not show stays in it.
void ConvertFimRuleBack(const FileIntegrityMonitor::Rule& rule, ProductIntegrityMonitorRule& out) {
    out.m_enabled = ToWord(rule.enabled);
    AssignText(out.m_id, rule.id, out);
    AssignText(out.m_name, rule.name, out);
    out.m_severity = ConvertEnum(kFimSeverityRules, FileIntegrityMonitor::SeverityType{rule.severity});
    ReplaceObjects(out.m_fileScope.m_includes, rule.scope, ConvertFileMonitoringObjectBack);
    ReplaceObjects(out.m_fileScope.m_excludes, rule.exclusions, ConvertFileMonitoringObjectBack);
}

// The result holds the incoming rules in their order and no others. With A and B stored and B and
// C coming in, B is a copy of the stored rule with its visible fields overwritten, C starts from
// the defaults, and A is gone.
void UpdateFimRules(cVector<ProductIntegrityMonitorRule>& target, const vector_t<FileIntegrityMonitor::Rule>& rules) {
    StoredRulesById stored(target);
    cVector<ProductIntegrityMonitorRule> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(rules.size())));
    for (const FileIntegrityMonitor::Rule& rule : rules) {
        if (const ProductIntegrityMonitorRule* match = stored.Take(rule.id)) {
            // Copied and not moved, because the target must stay whole until the new list is
            // complete: a later rule may still fail to convert.
            ThrowIfFailed(built.push_back(*match));
        } else {
            ThrowIfFailed(built.emplace_back());
        }
        ConvertFimRuleBack(rule, built[built.size() - 1]);
    }
    AssignList(target, built);
}

// Unlike UpdateFimRules, each rule starts from the defaults even when its id is stored, since the
// full view supplies the scopes, principals and modes itself. The stored rule is consulted for its
// masks alone.
void UpdateSimRules(cVector<ProductIntegrityMonitorRule>& target,
                    const vector_t<SIM::FileAndRegistryMonitorRule>& rules) {
    StoredRulesById stored(target);
    cVector<ProductIntegrityMonitorRule> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(rules.size())));
    for (const SIM::FileAndRegistryMonitorRule& rule : rules) {
        ThrowIfFailed(built.emplace_back());
        ProductIntegrityMonitorRule& out = built[built.size() - 1];
        // Has to run before the masks are completed below, because it assigns both of them and
        // would wipe out bits added earlier.
        ConvertSimRuleBack(rule, out);
        // The flags show only some bits of each mask; the others are the stored rule's.
        if (const ProductIntegrityMonitorRule* match = stored.Take(rule.id)) {
            // A stored file mask of 0x21 with only Changed set in the input gives 0x2 | (0x21 &
            // ~0x1F) = 0x22: the old Created bit goes, the bit without a flag stays.
            out.m_fileScope.m_modificationMask |=
                match->m_fileScope.m_modificationMask & ~BitsOf(kFileMaskBits);
            // Here 0x10 is the bit to keep: a stored 0x13 with only ValueChanged set gives 0x2 |
            // (0x13 & ~0x1EF) = 0x12. A rule without a stored match keeps just the bits of its
            // flags.
            out.m_registryScope.m_modificationMask |=
                match->m_registryScope.m_modificationMask & ~BitsOf(kRegistryMaskBits);
        }
    }
    AssignList(target, built);
}

}  // namespace pex_settings_compatibility::integrity_rules
