/*
 * Reads and writes the locked and mandatory bits of record fields, and lists the leaf fields
 * inside a byte range, by walking structure descriptors at run time. A bit access turns the
 * field's address into a position through GetPolicyFieldIndex and then addresses that bit in the
 * record's sets. SetProfileFieldPolicyFlags joins the two halves: the offsets from the leaf walk
 * become the addresses for the bit access. Both walks ask the root for a descriptor before the
 * meta-info provider, but a failed provider lookup throws in the leaf walk and counts as not found
 * in the position walk.
 */
#include "bridge/ts_zul_conversion.h"

#include <cstdio>

#include "bridge/tessel/records.h"
#include "meta/descriptors.h"
#include "zul/exceptions.h"

namespace ts_zul {
namespace {

constexpr const char* kSource = "include/components/compatibility_layer/ts_zul_conversion";
constexpr std::int32_t kProviderLine = 529;
constexpr std::int32_t kDescriptorLine = 531;

// One gate per failure site, shared by the recursive and the flat walk.
zul::detail::ReportGate g_providerGate;
zul::detail::ReportGate g_descriptorGate;

// The newer framework's meta-info provider from the root's service locator.
zul::result_t ObtainProvider(zul::IMetaInfoProvider** out) {
    *out = nullptr;
    if (!g_root) return zul::eNotInitialized;
    auto* locator = static_cast<zul::IServiceLocator*>(g_root->GetPropertyPtr(tessel::kPropertyServiceLocator));
    if (!locator) return zul::eNotInitialized;
    void* provider = nullptr;
    const zul::result_t rc = locator->GetInterface(zul::iid::IMetaInfoProvider, 0, &provider);
    if (zul::Failed(rc)) return rc;
    // Success without a pointer is turned into a failure, so a caller may use the provider after
    // any code that is not a failure.
    if (!provider) return zul::eNoInterface;
    *out = static_cast<zul::IMetaInfoProvider*>(provider);
    return zul::sOk;
}

const zul::StructDescriptor* FromRoot(std::uint32_t serid) {
    if (!g_root) return nullptr;
    const tessel::tSerDescriptor* found = nullptr;
    // A failed lookup, a missing entry and a missing root all give null, which sends both callers
    // on to the provider.
    if (tessel::Failed(g_root->FindSerDescriptor(&found, serid)) || !found) return nullptr;
    return found->structure;
}

// The walker's lookup: root first, then the context's provider; failures throw.
const zul::StructDescriptor* DescriptorForWalk(const ProfileFieldRef& context, std::uint32_t serid) {
    if (const zul::StructDescriptor* d = FromRoot(serid)) return d;
    zul::IMetaInfoProvider* local = nullptr;
    // The recursion hands the same context down, so with a slot one provider serves the whole
    // walk; without one, each structure the root does not know obtains and releases its own.
    zul::IMetaInfoProvider** slot = context.provider ? context.provider : &local;
    if (!*slot) {
        const zul::result_t rc = ObtainProvider(slot);
        if (zul::Failed(rc)) throw zul::detail::CheckResultFailed(g_providerGate, kSource, kProviderLine, rc);
    }
    const zul::StructDescriptor* descriptor = nullptr;
    const zul::result_t rc = (*slot)->FindDescriptor(serid, &descriptor);
    // A reference the context has no slot for is the caller's no longer.
    if (slot == &local) local->Release();
    // Checked only after the release above, so that the throw cannot leak a local provider.
    if (zul::Failed(rc)) {
        // Needs 11 characters: the prefix, eight digits and the terminator.
        char serText[16];
        std::snprintf(serText, sizeof serText, "0x%08x", serid);
        throw zul::detail::CheckResultFailed(g_descriptorGate, kSource, kDescriptorLine, rc)
            << "failed to find serializable descriptor for ser_id: " << serText;
    }
    return descriptor;
}

// The position lookup: root first, then a provider taken for this call only; nothing raised.
const zul::StructDescriptor* DescriptorForPositions(std::uint32_t serid) {
    if (const zul::StructDescriptor* d = FromRoot(serid)) return d;
    zul::IMetaInfoProvider* provider = nullptr;
    // Failures end as null here, so a flag read gives false and a flag write does nothing instead
    // of throwing.
    if (zul::Failed(ObtainProvider(&provider))) return nullptr;
    const zul::StructDescriptor* descriptor = nullptr;
    const zul::result_t rc = provider->FindDescriptor(serid, &descriptor);
    provider->Release();
    return zul::Succeeded(rc) ? descriptor : nullptr;
}

// A type below the structure range or either bit of 0x30 makes a leaf at once. Otherwise the
// container flag or 0x4000 decides, taken from the extension's flags when the field has an
// extension and is marked with the Extension flag. Whatever is left is a nested structure, which
// GetLeafFields enters.
bool IsLeafCandidate(const zul::FieldDescriptor& f) {
    if (f.type < zul::field_type::FirstStructure || (f.flags & 0x30u)) return true;
    std::uint32_t flags = f.flags;
    if (f.extension && ((f.flags & zul::field_flags::Extension) || (f.flags & 0xfffu) == 37))
        flags = static_cast<const zul::TypeExtension*>(f.extension)->flags;
    return (flags & (zul::field_flags::Container | 0x4000u)) != 0;
}

// The field must fit completely: for the window [8, 12) a 4-byte field at 8 passes, while an
// 8-byte field at 8 does not. The sum is formed in 64 bits so that a large size cannot wrap it.
bool InWindow(const zul::FieldDescriptor& f, std::uint64_t start, std::uint64_t end) {
    const std::uint64_t size = static_cast<std::uint32_t>(f.size);
    return start <= f.offset && f.offset + size <= end;
}

// Where a field's bit lives: the record's position of the field and the record's bitmaps.
cPolicySettingsBase* Bitmaps(const zul::SerializableObject* record, const void* field, std::uint32_t& position) {
    // Only records based on the settings base carry the bitmaps, so the cast at the end depends on
    // this check.
    if (!record || !record->isBasedOn(kSettingsBaseSerId)) return nullptr;
    position = 0;
    if (!GetPolicyFieldIndex(record, record->GetSerId(), field, position, 0)) return nullptr;
    // The bitmaps have 128 bits: a later position has no bit of its own.
    if (position >= kFlagBits) return nullptr;
    // Drops const so that readers and writers can share this lookup; the readers keep the result
    // as a pointer to const.
    return const_cast<cPolicySettingsBase*>(reinterpret_cast<const cPolicySettingsBase*>(record));
}

// Position 70, for example, is bit 6 of word 2.
bool ReadBit(const tessel::u32x4& set, std::uint32_t position) { return (set[position / 32] >> (position % 32)) & 1u; }

void WriteBit(tessel::u32x4& set, std::uint32_t position, bool value) {
    const std::uint32_t mask = 1u << (position % 32);
    if (value) {
        set[position / 32] |= mask;
    } else {
        set[position / 32] &= ~mask;
    }
}

}  // namespace

std::vector<std::uint32_t> GetLeafFields(const ProfileFieldRef& context, std::uint32_t serid, std::uint64_t start,
                                         std::uint64_t end) {
    std::vector<std::uint32_t> result;
    // Stopping at the settings base keeps the bitmaps themselves out of the leaves, also when the
    // recursion reaches it as a nested structure.
    if (serid == kSettingsBaseSerId || serid == kLeafWalkStopSerId) return result;
    const zul::StructDescriptor* descriptor = DescriptorForWalk(context, serid);
    if (!descriptor || !descriptor->fields) return result;
    for (const zul::FieldDescriptor* f = descriptor->fields; !f->IsEnd(); ++f) {
        if (IsLeafCandidate(*f)) {
            if (InWindow(*f, start, end)) result.push_back(f->offset);
            continue;
        }
        // The window is rebased to the nested structure and the results are shifted back: for the
        // window [20, 24) and a structure at 16, the inner walk looks at [4, 8), and its leaf at 4
        // is returned as 20.
        const std::vector<std::uint32_t> inner = GetLeafFields(context, f->type, start - f->offset, end - f->offset);
        for (const std::uint32_t o : inner) result.push_back(o + f->offset);
    }
    return result;
}

// Unlike GetLeafFields, it neither enters a nested structure nor stops at particular serids; a
// structure that fits the window is listed as one offset.
std::vector<std::uint32_t> GetFlatLeafFields(const ProfileFieldRef& context, std::uint32_t serid,
                                             std::uint64_t start, std::uint64_t end) {
    std::vector<std::uint32_t> result;
    const zul::StructDescriptor* descriptor = DescriptorForWalk(context, serid);
    if (!descriptor || !descriptor->fields) return result;
    for (const zul::FieldDescriptor* f = descriptor->fields; !f->IsEnd(); ++f) {
        if (InWindow(*f, start, end)) result.push_back(f->offset);
    }
    return result;
}

// The counter is shared by reference through the recursion and must start at zero. Fields of a
// base structure are numbered where the base stands in the list: after a base with three counted
// fields, the first counted field of the derived record has position 3.
bool GetPolicyFieldIndex(const zul::SerializableObject* record, std::uint32_t serid, const void* field,
                         std::uint32_t& counter, std::uint64_t baseOffset) {
    const zul::StructDescriptor* descriptor = DescriptorForPositions(serid);
    if (!descriptor || !descriptor->fields) return false;
    const auto* base = reinterpret_cast<const std::uint8_t*>(record);
    for (const zul::FieldDescriptor* f = descriptor->fields; !f->IsEnd(); ++f) {
        // Only base structures are flattened; any other nested structure takes a single position,
        // and its inner fields are not found.
        if (f->type > zul::field_type::FirstStructure && (f->flags & zul::field_flags::BaseMarker)) {
            if (GetPolicyFieldIndex(record, f->type, field, counter, baseOffset + f->offset)) return true;
            continue;
        }
        // Compared before counting, so the counter holds the number of counted fields ahead of the
        // match.
        if (base + baseOffset + f->offset == field) return true;
        if (!(f->flags & tessel::kNoPosition)) ++counter;
    }
    return false;
}

bool IsFieldLocked(const zul::SerializableObject* record, const void* field) {
    std::uint32_t position = 0;
    const cPolicySettingsBase* sets = Bitmaps(record, field, position);
    return sets && ReadBit(sets->m_locked, position);
}

bool IsFieldMandatory(const zul::SerializableObject* record, const void* field) {
    std::uint32_t position = 0;
    const cPolicySettingsBase* sets = Bitmaps(record, field, position);
    return sets && ReadBit(sets->m_mandatory, position);
}

void SetFieldLocked(zul::SerializableObject* record, const void* field, bool value) {
    std::uint32_t position = 0;
    if (cPolicySettingsBase* sets = Bitmaps(record, field, position)) WriteBit(sets->m_locked, position, value);
}

void SetFieldMandatory(zul::SerializableObject* record, const void* field, bool value) {
    std::uint32_t position = 0;
    if (cPolicySettingsBase* sets = Bitmaps(record, field, position)) WriteBit(sets->m_mandatory, position, value);
}

FieldPolicyFlags GetFieldFlags(const zul::SerializableObject* record, const void* field) {
    std::uint32_t position = 0;
    const cPolicySettingsBase* sets = Bitmaps(record, field, position);
    if (!sets) return {false, false};
    return {ReadBit(sets->m_mandatory, position), ReadBit(sets->m_locked, position)};
}

void SetFieldFlags(zul::SerializableObject* record, const void* field, bool mandatory, bool locked) {
    std::uint32_t position = 0;
    if (cPolicySettingsBase* sets = Bitmaps(record, field, position)) {
        WriteBit(sets->m_mandatory, position, mandatory);
        WriteBit(sets->m_locked, position, locked);
    }
}

void SetProfileFieldPolicyFlags(const ProfileFieldRef& field, bool mandatory, bool locked) {
    // Widened with its sign, so a negative offset becomes a start near 2^64 that lies beyond the
    // fields, and no flag changes.
    const std::uint64_t start = static_cast<std::uint64_t>(static_cast<std::int64_t>(field.offset));
    // The leaves are collected before a bit is written, so a descriptor failure that throws leaves
    // the flags as they were. Four one-byte leaves at the offset would all be flagged, an 8-byte
    // leaf there would not.
    const std::vector<std::uint32_t> leaves = GetLeafFields(field, kProfileDataSerId, start, start + 4);
    auto* base = reinterpret_cast<std::uint8_t*>(field.record);
    for (const std::uint32_t offset : leaves) SetFieldFlags(field.record, base + offset, mandatory, locked);
}

}  // namespace ts_zul
