/*
 * Converts behaviour detection settings between one compatible structure and two product profiles,
 * BehaviorDetection and AntiCryptor, where the second fills the shared-folder part. Both
 * directions first look up which profiles exist, then handle each one on its own, and fail only
 * when no profile exists or no record could be used. A half that cannot be read keeps its initial
 * values. Row tables carry the plain fields, while the folder lists and the two mirrored enabled
 * states are handled in code.
 */
#include "converters/threat/behaviour_detection_settings_converter.h"

#include <cstdint>
#include <type_traits>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "converters/common/field_list_rows.h"
#include "product/threat/protection_records.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::BehaviourDetection::Action,
                   "pex_settings_compatibility::BehaviourDetection::Action");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::BehaviourDetection::ProtectionScopeMode,
                   "pex_settings_compatibility::BehaviourDetection::ProtectionScopeMode");

namespace pex_settings_compatibility {

namespace {

namespace Bd = BehaviourDetection;

constexpr char kSourceFile[] = "behaviour_detection_settings_converter";
constexpr char kBdProfile[] = "BehaviorDetection";
constexpr char kAcProfile[] = "AntiCryptor";
// Each method has two separate failures, no profile at all and no usable record, and each of the
// four gets its own line constant so that they can be told apart.
constexpr std::int32_t kReadNoProfileLine = 57;
constexpr std::int32_t kReadNothingConvertedLine = 125;
constexpr std::int32_t kApplyNoProfileLine = 137;
constexpr std::int32_t kApplyNothingConvertedLine = 202;

// Trace level for a profile whose record fails the type check; a record that passes is traced at
// kCall.
constexpr std::uint32_t kFailureLevel = 300;

constexpr char kGetPrefix[] =
    "compatibility_layer\tpex_settings_compatibility::BehaviourDetectionSettingsConverter::GetSettings: ";
constexpr char kApplyPrefix[] =
    "compatibility_layer\tpex_settings_compatibility::BehaviourDetectionSettingsConverter::ApplySettings: ";

// The product's number stands left, the compatible action right. The orders differ (32 is action
// 0, 1 is action 3), so a cast cannot replace the table. Action 2 has no pair here.
constexpr ConversionRule<std::uint32_t, Bd::Action> kBehaviourActionRules[] = {
    {32, Bd::Action{0}},
    {1, Bd::Action{3}},
    {8, Bd::Action{1}},
};
// Kept apart from the table above because the sets differ: 4 and action 2 occur only here, 32 and
// 8 with actions 0 and 1 only there.
constexpr ConversionRule<std::uint32_t, Bd::Action> kSharedFolderActionRules[] = {
    {1, Bd::Action{3}},
    {4, Bd::Action{2}},
};
constexpr ConversionRule<std::uint32_t, Bd::ProtectionScopeMode> kProtectionScopeRules[] = {
    {0, Bd::ProtectionScopeMode{0}},
    {1, Bd::ProtectionScopeMode{1}},
};

using S = Bd::Settings;
using Sf = Bd::SharedFoldersAntiCryptor;

// localProtection and bdEnabledBySF only show the profiles' enabled states: they are read beside
// these rows and never applied.
constexpr FieldRows kBdRows{
    ProfileEnabledRow{&S::enabled},
    EnumRow{&S::action, &cBehaviorDetectionSettings::m_nAction, kBehaviourActionRules},
};
// The two folder lists, lists of records built element by element, follow as code.
constexpr FieldRows kAcRows{
    CompatPartRows{&S::sfAntiCryptor,
                   FieldRows{
                       ProfileEnabledRow{&Sf::enabled},
                       EnumRow{&Sf::action, &cAntiCryptorSettings::m_nAction, kSharedFolderActionRules},
                       CopyRow{&Sf::blockSessionTimeout, &cAntiCryptorSettings::m_nBlockTimeout},
                       TextListRow{&Sf::exclusionsList, &cAntiCryptorSettings::m_vExclusions},
                       EnumRow{&Sf::protectionScope, &cAntiCryptorSettings::m_nProtectionScope, kProtectionScopeRules},
                   }},
};

// The text is put together only when BeginTraceRecord returns a record, so a call that is not
// traced skips the formatting.
void TraceProfiles(zul::ITracer* tracer, bool hasBd, bool hasAc) {
    zul::TraceRecord record;
    if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, zul::trace_level::kCall)) {
        // The stream is declared inside the block and so is destroyed before the record it writes
        // to.
        zul::trace_stream_t stream(open);
        stream << "hasBdProfile: " << std::uint32_t{hasBd ? 1u : 0u}
               << "; hasAcProfile: " << std::uint32_t{hasAc ? 1u : 0u};
    }
}

// Which profiles there are; neither fails at line.
struct Installed {
    bool bd;
    bool ac;
};
// One profile is enough: bd true with ac false passes, and the caller then skips the missing half.
Installed FindProfiles(const ISettingsStorage& storage, zul::ITracer* tracer, std::int32_t line) {
    const Installed installed{storage.HasProfile(zul::string8_t(kBdProfile)),
                              storage.HasProfile(zul::string8_t(kAcProfile))};
    // Traced before the check, so the trace shows both states even when the check throws.
    TraceProfiles(tracer, installed.bd, installed.ac);
    ZUL_CHECK_AT(kSourceFile, line, installed.bd || installed.ac)
        << "No BD profiles installed: '" << kBdProfile << "' or '" << kAcProfile << "'";
    return installed;
}

// Covers the case FindProfiles lets through: a profile exists, but its record is of another type.
// With only BehaviorDetection present and its record refused, converted stays false and this
// throws; a usable AntiCryptor record would have set it to true.
void ThrowIfNothingConverted(bool converted, std::int32_t line) {
    ZUL_CHECK_AT(kSourceFile, line, converted)
        << "Could not get settings from any of BD profiles: '" << kBdProfile << "' or '" << kAcProfile << "'";
}

void TracePart(zul::ITracer* tracer, std::uint32_t level, const char* prefix, const char* first, const char* part,
               const char* last) {
    zul::TraceRecord record;
    if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, level)) {
        zul::trace_stream_t stream(open);
        stream << prefix << first << part << last;
    }
}

// The record of a profile when it is of the expected type, traced either way.
template <class R, class Data>
auto* CheckedRecord(Data& data, zul::ITracer* tracer, const char* prefix, const char* part) {
    using Object = std::conditional_t<std::is_const_v<Data>, const zul::SerializableObject, zul::SerializableObject>;
    // Object takes its constness from Data, so GetSettings gets a const record and ApplySettings a
    // writable one from the same code.
    auto* record = tessel::RecordCast<R>(static_cast<Object*>(data.settings()));
    if (record) {
        TracePart(tracer, zul::trace_level::kCall, prefix, "Convert ", part, " settings");
    } else {
        // A refused record is only traced, not thrown: the caller sees null, skips this profile
        // and can still convert the other.
        TracePart(tracer, kFailureLevel, prefix, "got invalid ", part, " profile settings");
    }
    return record;
}

zul::types::vector_t<Bd::FolderRule> ReadFolders(const cVector<cAntiCryptorFolder>& folders) {
    zul::types::vector_t<Bd::FolderRule> out;
    out.reserve(folders.size());
    for (const cAntiCryptorFolder& f : folders) {
        Bd::FolderRule rule;
        // Any nonzero number counts as enabled, so a stored 5 reads as true and the number itself
        // is not carried over.
        rule.enabled = f.m_bEnabled != 0;
        rule.path = ToString16(f.m_strPath);
        out.push_back(std::move(rule));
    }
    return out;
}

// Replaces the whole list instead of merging: folders that are not in rules are gone afterwards,
// and empty rules hand over an empty list. The new list is built apart, so a failure in the loop
// leaves target unchanged.
void WriteFolders(cVector<cAntiCryptorFolder>& target, const zul::types::vector_t<Bd::FolderRule>& rules) {
    cVector<cAntiCryptorFolder> built;
    for (const Bd::FolderRule& rule : rules) {
        cAntiCryptorFolder folder;
        folder.m_bEnabled = ToWord(rule.enabled);
        AssignText(folder.m_strPath, rule.path, folder);
        PushBack(built, folder);
    }
    AssignList(target, built);
}

// These values remain for a half whose profile is missing or whose record is refused. The mirrored
// states start equal to what they mirror: localProtection is true like enabled, and bdEnabledBySF
// is false like sf.enabled.
Bd::Settings InitialSettings() {
    Bd::Settings s{};
    s.enabled.value = true;
    s.bdEnabledBySF.value = false;
    s.action.value = Bd::Action{0};
    s.localProtection.value = true;
    auto& sf = s.sfAntiCryptor;
    sf.enabled.value = false;
    // Differs from the main action's 0 because kSharedFolderActionRules has no pair for 0; 2
    // corresponds to the product's 4.
    sf.action.value = Bd::Action{2};
    sf.blockSessionTimeout.value = 60;
    sf.exclusionsList.value.clear();
    sf.protectionScope.value = Bd::ProtectionScopeMode{0};
    sf.specificFoldersList.value.clear();
    sf.excludeFoldersList.value.clear();
    return s;
}

}  // namespace

BehaviourDetection::Settings BehaviourDetectionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    zul::ITracer* tracer = m_tracer.get();
    const ISettingsStorage& reader = storage;
    // Runs before anything is converted, so with neither profile present the method throws instead
    // of returning the initial values.
    const Installed installed = FindProfiles(reader, tracer, kReadNoProfileLine);
    Settings out = InitialSettings();
    bool converted = false;

    if (installed.bd) {
        const cTmProfileData& data = reader[zul::string8_t(kBdProfile)].m_data;
        if (const auto* bd =
                CheckedRecord<cBehaviorDetectionSettings>(data, tracer, kGetPrefix, "BehaviourDetection")) {
            ReadRows(kBdRows, ProfileFields(data, *bd), out);
            // Repeats the enabled state of this same profile, which kBdRows has already read into
            // out.enabled.
            out.localProtection = ReadProfileEnabled(data);
            converted = true;
        }
    }
    if (installed.ac) {
        const cTmProfileData& data = reader[zul::string8_t(kAcProfile)].m_data;
        if (const auto* ac = CheckedRecord<cAntiCryptorSettings>(data, tracer, kGetPrefix, "AntiCryptor")) {
            ReadRows(kAcRows, ProfileFields(data, *ac), out);
            // Takes the AntiCryptor profile's state, although the field lies in the outer
            // structure and not in sfAntiCryptor.
            out.bdEnabledBySF = ReadProfileEnabled(data);
            auto& sf = out.sfAntiCryptor;
            // The converted folders are a plain vector without flags, so the record's field is
            // passed too, for its flags to be read.
            sf.specificFoldersList = ReadFlagged(*ac, ac->m_vSpecificFolders, ReadFolders(ac->m_vSpecificFolders));
            sf.excludeFoldersList = ReadFlagged(*ac, ac->m_vExcludedFolders, ReadFolders(ac->m_vExcludedFolders));
            converted = true;
        }
    }
    ThrowIfNothingConverted(converted, kReadNothingConvertedLine);
    return out;
}

// The halves are written one after the other without undo: if the AntiCryptor half throws, the
// BehaviorDetection half stays changed in the loaded profiles.
void BehaviourDetectionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    zul::ITracer* tracer = m_tracer.get();
    const Installed installed = FindProfiles(storage, tracer, kApplyNoProfileLine);
    bool converted = false;

    // bdEnabledBySF and localProtection only show the profiles' states: they are not applied.
    if (installed.bd) {
        cTmProfileData& data = storage[zul::string8_t(kBdProfile)].m_data;
        if (auto* bd = CheckedRecord<cBehaviorDetectionSettings>(data, tracer, kApplyPrefix, "BehaviourDetection")) {
            ApplyRows(kBdRows, in, ProfileFieldsToWrite(data, *bd));
            converted = true;
        }
    }
    if (installed.ac) {
        cTmProfileData& data = storage[zul::string8_t(kAcProfile)].m_data;
        if (auto* ac = CheckedRecord<cAntiCryptorSettings>(data, tracer, kApplyPrefix, "AntiCryptor")) {
            ApplyRows(kAcRows, in, ProfileFieldsToWrite(data, *ac));
            const auto& sf = in.sfAntiCryptor;
            // List and flags are written in separate steps, so each WriteFolders needs its
            // SetFlags with the same field and the same setting.
            WriteFolders(ac->m_vSpecificFolders, sf.specificFoldersList.value);
            SetFlags(*ac, ac->m_vSpecificFolders, sf.specificFoldersList);
            WriteFolders(ac->m_vExcludedFolders, sf.excludeFoldersList.value);
            SetFlags(*ac, ac->m_vExcludedFolders, sf.excludeFoldersList);
            converted = true;
        }
    }
    // Reached with converted false only when neither block applied its rows, so this failure means
    // that no setting was written.
    ThrowIfNothingConverted(converted, kApplyNothingConvertedLine);
}

}  // namespace pex_settings_compatibility
