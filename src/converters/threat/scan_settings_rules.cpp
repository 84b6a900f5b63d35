/*
 * Reads and writes single product fields together with their mandatory and locked flags, and turns
 * product error codes into exceptions. A value is stored first; its flags are then set through the
 * byte offset of the field inside its record, so the flag functions need the stored field itself
 * and not a copy. Text and record assignments report failure through ThrowIfFailed.
 */
#include "converters/threat/scan_settings_rules.h"

#include <cstddef>
#include <vector>

#include "bridge/tessel_result.h"
#include "bridge/ts_zul_conversion.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility::scan_rules {

namespace {
constexpr char kSourceFile[] = "scan_settings_rules";
// ThrowIfFailed passes this one position for each failure, so only the converted result code tells
// failures apart.
constexpr std::int32_t kProductOperationLine = 1;
ZUL_SHARED_GATE(ProductOperationGate)

std::int32_t OffsetIn(const cTmProfileData& data, const void* field) {
    // The distance in bytes from the start of the profile object: a field 32 bytes in gives 32.
    // `field` must lie inside that object.
    return static_cast<std::int32_t>(reinterpret_cast<const std::uint8_t*>(field) -
                                     reinterpret_cast<const std::uint8_t*>(data.object()));
}

void SetProfileFieldFlags(cTmProfileData& data, const void* field, bool mandatory, bool locked) {
    ts_zul::MetaInfoProviderSlot provider;
    ts_zul::SetProfileFieldPolicyFlags(ts_zul::ProfileFieldRef{data.object(), OffsetIn(data, field), provider.slot()},
                                       mandatory, locked);
}
}  // namespace

// Flags are kept per leaf field, so a field made of several leaves needs each one set. A field at
// offset 16 with size 4 asks for the leaves from 16 to 20; the offsets returned count from the
// start of `record`.
void SetProductFieldFlags(zul::SerializableObject* record, const void* field, std::size_t size, bool mandatory,
                          bool locked) {
    auto* base = reinterpret_cast<std::uint8_t*>(record);
    const auto start = static_cast<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(field) - base);
    ts_zul::MetaInfoProviderSlot provider;
    const ts_zul::ProfileFieldRef context{record, 0, provider.slot()};
    const std::vector<std::uint32_t> leaves = ts_zul::GetLeafFields(context, record->GetSerId(), start, start + size);
    for (const std::uint32_t offset : leaves) {
        ts_zul::SetFieldMandatory(record, base + offset, mandatory);
        ts_zul::SetFieldLocked(record, base + offset, locked);
    }
}

PolicyValue<bool_t> ReadProfileEnabled(const cTmProfileData& data) {
    return ReadFlagged(data, data.m_enabled, data.m_enabled != 0);
}

void WriteProfileEnabled(cTmProfileData& data, bool enabled, bool mandatory, bool locked) {
    data.m_enabled = ToWord(enabled);
    SetProfileFieldFlags(data, &data.m_enabled, mandatory, locked);
}

// The level is stored as given, without a range check, so the caller must pass a valid one.
void WriteProfileLevel(cTmProfileData& data, std::uint32_t level, bool mandatory, bool locked) {
    data.m_level = level;
    SetProfileFieldFlags(data, &data.m_level, mandatory, locked);
}

zul::string16_t ToString16(const cStringObj& text) {
    const char16_t* first = text.c_str();
    return zul::string16_t(first, first + text.length());
}

void AssignText(cStringObj& target, const zul::string16_t& text) { ThrowIfFailed(tessel::AssignWhole(target, text)); }

void AssignText(cStringObj& target, const zul::string16_t& text, const zul::SerializableObject* record) {
    // The member is named only when the text is refused: the lookup walks the record's descriptor.
    const std::size_t zero = tessel::FindZeroCharacter(text.data(), text.size());
    // An index equal to the size means no zero was found. For four characters with a zero at index
    // 2, this throws before the target is touched.
    if (zero != text.size()) tessel::ThrowTextNotStorable(tessel::ProductFieldName(record, &target).c_str(), zero);
    AssignText(target, text);
}

void ThrowIfFailed(tERROR error) {
    if (tessel::Failed(error)) {
        throw zul::detail::CheckResultFailed(ProductOperationGate(), kSourceFile, kProductOperationLine,
                                             ts_zul::TesselErrorToZulResult(error));
    }
}

void CopySerializableField(cSerObj& target, const zul::SerializableObject& source) {
    ThrowIfFailed(target.assign(source));
}

// May give null, so callers must test the result before use.
const cCompoundScanFlags* CompoundFlagsOf(const cSerObj& field) {
    return tessel::RecordCast<cCompoundScanFlags>(static_cast<const zul::SerializableObject*>(field.get()));
}

bool SecondModeOf(const cCompoundScanFlags& flags, CompoundKind kind) {
    switch (kind) {
        case CompoundKind::InstallationPackages:
            return flags.m_bInstallPackages != 0;
        case CompoundKind::OfficeFormats:
            return flags.m_bOffice != 0;
        case CompoundKind::Archives:
            return flags.m_bArchives != 0;
    }
    // Reached only when `kind` is none of the three values above; SetSecondMode then changes
    // nothing.
    return false;
}

// The first flag is a word and the other two are bytes, hence the different conversions.
void SetSecondMode(cCompoundScanFlags& flags, CompoundKind kind, bool value) {
    switch (kind) {
        case CompoundKind::InstallationPackages:
            flags.m_bInstallPackages = ToWord(value);
            return;
        case CompoundKind::OfficeFormats:
            flags.m_bOffice = ToByte(value);
            return;
        case CompoundKind::Archives:
            flags.m_bArchives = ToByte(value);
            return;
    }
}

}  // namespace pex_settings_compatibility::scan_rules
