// The bodies of the network isolation start and stop tasks.
#include <cstdint>
#include <utility>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/tasks/network_exclusion_rules.h"
#include "converters/tasks/network_isolation_start_settings_converter.h"
#include "converters/tasks/network_isolation_stop_settings_converter.h"
#include "product/tasks/agent_task_records.h"
#include "schema/gen/schema/response_tasks.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// The NetworkIsolation converter passes the same source name to its checks, so only the number
// passed with it tells them apart: 314 and 343 there, 402, 431, 466 and 481 here.
constexpr char kSourceFile[] = "network_isolation_settings_converter";
constexpr char kStartProfile[] = "NetworkIsolationStart";
constexpr char kStopProfile[] = "NetworkIsolationStop";
constexpr std::int32_t kStartReadLine = 402;
constexpr std::int32_t kStartApplyLine = 431;
constexpr std::int32_t kStopReadLine = 466;
constexpr std::int32_t kStopApplyLine = 481;
constexpr std::uint32_t kExpectedInterfaceId = 512;

// The start task's exclusion rules are code beside the rows: a list whose flags come from its
// elements. Its started mark is not a compatible field.
using StartSettings = NetworkIsolationStart::Settings;
using StartRecord = ProductNetworkIsolationStartSettings;
constexpr FieldRows kStartRows{
    CopyRow{&StartSettings::responseId, &StartRecord::m_responseId},
    CopyRow{&StartSettings::isolationDuration, &StartRecord::m_isolationDuration},
};
constexpr FieldRows kStopRows{
    CopyRow{&NetworkIsolationStop::Settings::responseId, &ProductNetworkIsolationStopSettings::m_responseId},
};

// Finds the profile's record for both GetSettings methods. Taking the storage by const reference
// selects its reading access even though the callers hold a non-const one. The result refers to
// the stored record and is not a copy, so it must not outlive it.
template <class R>
const R& ReadRecord(const ISettingsStorage& reader, const char* profile, std::int32_t line, bool withMessage) {
    const R* record = tessel::RecordCast<R>(
        static_cast<const zul::SerializableObject*>(reader[zul::string8_t(profile)].m_data.settings()));
    // The branches differ only in the message: a failed start read adds "eiid = 512", while a
    // failed stop read reports just the source name and number.
    if (withMessage) {
        ZUL_CHECK_AT(kSourceFile, line, record != nullptr) << "eiid = " << kExpectedInterfaceId;
    } else {
        ZUL_CHECK_AT(kSourceFile, line, record != nullptr);
    }
    return *record;
}

// The writing counterpart of ReadRecord: the non-const storage selects the modifying access, and
// the returned reference lets the callers change the loaded record in place. The check precedes
// the dereference, so a null cast result is not written through.
template <class R>
R& WriteRecord(ISettingsStorage& storage, const char* profile, std::int32_t line) {
    R* record = tessel::RecordCast<R>(storage[zul::string8_t(profile)].m_data.settings());
    ZUL_CHECK_AT(kSourceFile, line, record != nullptr);
    return *record;
}

}  // namespace

NetworkIsolationStart::Settings NetworkIsolationStartSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& s = ReadRecord<ProductNetworkIsolationStartSettings>(storage, kStartProfile, kStartReadLine, true);
    Settings out{};
    ReadRows(kStartRows, RecordFields(s), out);
    // The list is converted apart from the rows, and its flags are looked up by the record's own
    // field, which is why that field is passed beside the converted value.
    out.exclusionRules =
        ReadFlagged(s, s.m_exclusionRules, network_isolation::ConvertNetworkExclusionRules(s.m_exclusionRules));
    return out;
}

void NetworkIsolationStartSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = WriteRecord<ProductNetworkIsolationStartSettings>(storage, kStartProfile, kStartApplyLine);
    // Checking the texts before the started mark is set means that a refused list leaves the task
    // unmarked and its record unchanged.
    network_isolation::RequireWholeTexts(in.exclusionRules.value, TextField(s, &s.m_exclusionRules));
    // Its own flags stay as they are.
    s.m_started = 1;
    ApplyRows(kStartRows, in, RecordFieldsToWrite(s));
    // By now the started mark, the response id and the duration are written; an exception while
    // the rules are built leaves those in the record next to the old list.
    network_isolation::FlaggedProductRules rules = network_isolation::MakeProductNetworkExclusionRules(in.exclusionRules);
    s.m_exclusionRules = std::move(rules.rules);
    // The field is identified by its address and size inside the record object, and it receives
    // the flags that were worked out together with the new list.
    SetProductFieldFlags(s.object(), &s.m_exclusionRules, sizeof(s.m_exclusionRules), rules.mandatory, rules.locked);
}

NetworkIsolationStop::Settings NetworkIsolationStopSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const auto& s = ReadRecord<ProductNetworkIsolationStopSettings>(storage, kStopProfile, kStopReadLine, false);
    Settings out{};
    ReadRows(kStopRows, RecordFields(s), out);
    return out;
}

// The response id is the only field carried over, so one pass over the same table that GetSettings
// reads with completes the apply.
void NetworkIsolationStopSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = WriteRecord<ProductNetworkIsolationStopSettings>(storage, kStopProfile, kStopApplyLine);
    ApplyRows(kStopRows, in, RecordFieldsToWrite(s));
}

}  // namespace pex_settings_compatibility
