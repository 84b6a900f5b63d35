/*
 * Maps a compound kind to its own switch in the compound flags object, for reading and for
 * writing.
 */
#include "converters/common/scan_settings_rules.h"

namespace pex_settings_compatibility::scan_rules {

const cCompoundScanFlags* CompoundFlagsOf(const cSerObj& field) {
    // A null result is allowed for: ReadCompoundMode then answers mode 1 for a scanned kind.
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
    // Reached only by a value outside the enumeration, which reads as no second mode;
    // SetSecondMode leaves the flags unchanged for it.
    return false;
}

void SetSecondMode(cCompoundScanFlags& flags, CompoundKind kind, bool value) {
    switch (kind) {
        case CompoundKind::InstallationPackages:
            // This switch is written as a word, the other two as bytes.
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
