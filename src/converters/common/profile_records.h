#pragma once
// The preamble of a converter: the settings record of a profile, checked to be the record type the
// converter maps before anything is read or written. A profile holding another type fails the
// check (reported once for the place, then zul::CheckFailedException naming the source file).
//
//   const auto& s = ReadProfileRecord<ProductMdrSettings>(storage, kMdr, PEX_RECORD_CHECK_HERE(kSource, kReadLine));
#include <cstdint>

#include "bridge/tessel/records.h"
#include "host_contract/settings_storage.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

// Where a failed record check is reported: its gate (one report per place), source file and line.
struct RecordCheck {
    zul::detail::ReportGate& gate;
    const char* sourceFile;
    std::int32_t line;
};

// A record check with a gate of its own for the place it is written at.
#define PEX_RECORD_CHECK_HERE(file, line) \
    (::pex_settings_compatibility::RecordCheck{ZUL_DETAIL_PLACE_GATE(), (file), (line)})

// The profile data's settings record as R.
template <class R>
const R& SettingsRecord(const cTmProfileData& data, const RecordCheck& check) {
    const R* record = tessel::RecordCast<R>(static_cast<const zul::SerializableObject*>(data.settings()));
    if (!record) throw zul::detail::CheckFailed(check.gate, check.sourceFile, check.line);
    return *record;
}
template <class R>
R& SettingsRecord(cTmProfileData& data, const RecordCheck& check) {
    R* record = tessel::RecordCast<R>(data.settings());
    if (!record) throw zul::detail::CheckFailed(check.gate, check.sourceFile, check.line);
    return *record;
}

// The named profile's settings record as R, read without touching the profile, or for an apply
// (the profile is then written back by SaveChanges).
template <class R>
const R& ReadProfileRecord(const ISettingsStorage& storage, const char* profile, const RecordCheck& check) {
    return SettingsRecord<R>(storage[zul::string8_t(profile)].m_data, check);
}
template <class R>
R& ModifyProfileRecord(ISettingsStorage& storage, const char* profile, const RecordCheck& check) {
    return SettingsRecord<R>(storage[zul::string8_t(profile)].m_data, check);
}

}  // namespace pex_settings_compatibility
