/*
 * Converts the mail scanning settings between the product record cMailScanSettings, held by
 * profile "Mail_Monitoring", and the compatible MailAv::Settings. Both directions run over the
 * same row tables and conversion tables, so a field added to a table is read and written alike;
 * what a table cannot express stands as code between the runs. Reading fills a fresh Settings from
 * the record. Applying also compares the incoming settings with three presets to work out the
 * profile's security level, and it keeps some stored values which the compatible form cannot show.
 * The two methods share no state, but reading uses one set of report gates for the whole process.
 */
#include "converters/threat/mail_antivirus_settings_converter.h"

#include <cstdint>
#include <string_view>

#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
#include "converters/common/scan_settings_rules.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

// The file name and the numbers below are handed to ZUL_CHECK_AT as fixed values. They do not
// follow the code when it moves, so shifting a check leaves its reported position as it is.
constexpr char kSourceFile[] = "mail_antivirus_settings_converter";
constexpr char kProfileName[] = "Mail_Monitoring";
constexpr std::int32_t kReadCheckLine = 50;
constexpr std::int32_t kApplyCheckLine = 147;
constexpr std::int32_t kScanDirectionLine = 190;

// This bit belongs to m_nPluginFlags, while the three after it belong to m_nPluginScanFlags. That
// is why 0x2 can appear twice without a clash. Receive and send on with read off gives 0x1 | 0x4 =
// 0x5 in the second word.
constexpr std::uint32_t kPluginEnabledBit = 0x2;
constexpr std::uint32_t kScanOnReceiveBit = 0x1;
constexpr std::uint32_t kScanOnReadBit = 0x2;
constexpr std::uint32_t kScanOnSendBit = 0x4;

// Product value first, compatible value second. The numbers differ between the sides: a stored
// 0x4000 reads as 1 and a stored 4 reads as 2, so neither side's number may be copied across
// directly.
constexpr ConversionRule<enActions, MailAv::AttachmentsFilterAction> kAttachmentsFilterActionRules[] = {
    {enActions{0}, MailAv::AttachmentsFilterAction{0}},
    {enActions{0x4000}, MailAv::AttachmentsFilterAction{1}},
    {enActions{4}, MailAv::AttachmentsFilterAction{2}},
};

// Product action 3 reads as 3; compatible 7 writes product 3 as well.
constexpr ConversionRule<enScanAction, MailAv::DetectBehavior> kDetectBehaviorRules[] = {
    {enScanAction{0}, MailAv::DetectBehavior{0}}, {enScanAction{1}, MailAv::DetectBehavior{1}},
    {enScanAction{2}, MailAv::DetectBehavior{2}}, {enScanAction{3}, MailAv::DetectBehavior{3}},
    {enScanAction{4}, MailAv::DetectBehavior{4}}, {enScanAction{5}, MailAv::DetectBehavior{5}},
    {enScanAction{6}, MailAv::DetectBehavior{6}}, {enScanAction{3}, MailAv::DetectBehavior{7}},
    {enScanAction{7}, MailAv::DetectBehavior{8}},
};

// The main and the script heuristics are stored on different scales, hence two tables for one
// compatible type. A stored 5 is level 2 here but level 3 in the script table, so swapping the
// tables would shift the levels without any type error.
constexpr ConversionRule<std::uint32_t, MailAv::HeuristicLevel> HeuristicLevelConversionRules[] = {
    {10, MailAv::HeuristicLevel{3}},
    {5, MailAv::HeuristicLevel{2}},
    {3, MailAv::HeuristicLevel{1}},
};
constexpr ConversionRule<std::uint32_t, MailAv::HeuristicLevel> HeuristicLevelScriptConversionRules[] = {
    {5, MailAv::HeuristicLevel{3}},
    {3, MailAv::HeuristicLevel{2}},
    {1, MailAv::HeuristicLevel{1}},
};

// The text of the condition that the two stored heuristics agree, passed to ReadHeuristicLevels
// with its gate. It holds when the switches are equal and both values convert to one level: 5 with
// 3 agrees, as both are level 2, while 5 with 5 does not, being levels 2 and 3.
constexpr char kHeuristicCheckText[] =
    "mcSettings.m_bEmulEnable == mcSettings.m_bEmulScriptEnable && "
    "ConvertEnum(HeuristicLevelConversionRules, mcSettings.m_nEmulValue) == "
    "ConvertEnum(HeuristicLevelScriptConversionRules, mcSettings.m_nEmulScriptValue)";

// A function-local static: built on the first call and then shared by all reads in the process,
// whichever converter object makes them. State kept in the gates therefore outlives a single
// GetSettings call.
scan_rules::ScanReportGates& Gates() {
    static scan_rules::ScanReportGates gates;
    return gates;
}

using Settings = MailAv::Settings;
using Plugin = MailAv::OutlookPluginSettings;
using Compound = MailAv::CompoundFilesSettings;
using SizeLimits = MailAv::CompoundFilesSizeLimitSettings;
using TimeLimits = MailAv::CompoundFilesTimeLimitSettings;
using Filter = MailAv::AttachmentsFilterSettings;
using Record = cMailScanSettings;

// The kind's one-to-one fields in groups, each read and applied where it stands among the code
// fields (the scan action and direction; the masks list and heuristic levels), so both keep
// their order.
constexpr FieldRows kEnabledRows{
    ProfileEnabledRow{&Settings::enabled},
};
// The plug-in bits of each word share its flags: they end as those of the last bit written.
constexpr FieldRows kTrafficRows{
    SwitchRow{&Settings::scanMailTraffic, &Record::m_bTrafficScan},
    CompatPartRows{&Settings::outlookPluginSettings,
                   FieldRows{
                       BitRow{&Plugin::enabled, &Record::m_nPluginFlags, kPluginEnabledBit},
                       BitRow{&Plugin::scanOnReceive, &Record::m_nPluginScanFlags, kScanOnReceiveBit},
                       BitRow{&Plugin::scanOnRead, &Record::m_nPluginScanFlags, kScanOnReadBit},
                       BitRow{&Plugin::scanOnSend, &Record::m_nPluginScanFlags, kScanOnSendBit},
                   }},
    CompatPartRows{
        &Settings::compoundFilesSettings,
        FieldRows{
            StoredByteRow{&Compound::scanOrdinaryArchives, &Record::m_bScanArchives},
            StoredByteRow{&Compound::scanOfficeArchives, &Record::m_bScanOffice},
            CompatPartRows{&Compound::sizeLimits,
                           FieldRows{LimitRow{&SizeLimits::enabled, &SizeLimits::maxFileSize, &Record::m_sizeLimit}}},
            CompatPartRows{&Compound::timeLimits,
                           FieldRows{LimitRow{&TimeLimits::enabled, &TimeLimits::maxTime, &Record::m_timeLimit}}},
        }},
    CompatPartRows{&Settings::attachmentsFilterSettings,
                   FieldRows{EnumRow{&Filter::attachmentsFilterAction, &Record::m_nAttachFilterAction,
                                     kAttachmentsFilterActionRules}}},
};
// Kept apart from the traffic rows because the masks list and the heuristic levels are handled
// between the two runs.
constexpr FieldRows kDetectRows{
    EnumRow{&Settings::detectBehavior, &Record::m_nScanAction, kDetectBehaviorRules},
};

// ---- Presets ----

struct MaskPreset {
    // Compared as literal text, never expanded as a pattern: "*.md*" equals only "*.md*", and
    // "*.EXE" is not "*.exe".
    const char16_t* wildcard;
    bool enabled;
};

// The attachment masks every preset expects, in order; only the level comparison uses them.
constexpr MaskPreset kDefaultMasks[] = {
    {u"*.asp", false}, {u"*.bat", true},   {u"*.bin", false}, {u"*.chm", false},  {u"*.cla", false},  {u"*.cmd", true},
    {u"*.com", true},  {u"*.cpl", false},  {u"*.dll", false}, {u"*.doc", false},  {u"*.docx", false}, {u"*.dot", false},
    {u"*.dpl", false}, {u"*.drv", false},  {u"*.dwg", false}, {u"*.emf", false},  {u"*.eml", false},  {u"*.exe", true},
    {u"*.fpm", false}, {u"*.hlp", false},  {u"*.hta", false}, {u"*.htm", false},  {u"*.htt", false},  {u"*.ico", false},
    {u"*.ini", false}, {u"*.jpeg", false}, {u"*.jpg", false}, {u"*.js", true},    {u"*.jse", true},   {u"*.lnk", false},
    {u"*.mbx", false}, {u"*.md*", false},  {u"*.msg", false}, {u"*.msi", true},   {u"*.nws", false},  {u"*.ocx", false},
    {u"*.otm", false}, {u"*.ov?", false},  {u"*.pdf", false}, {u"*.php", false},  {u"*.pht", false},  {u"*.pif", false},
    {u"*.plg", false}, {u"*.png", false},  {u"*.pp*", false}, {u"*.pptx", false}, {u"*.prg", false},  {u"*.reg", false},
    {u"*.rtf", false}, {u"*.scr", true},   {u"*.shs", false}, {u"*.swf", false},  {u"*.sys", false},  {u"*.the", false},
    {u"*.tsp", false}, {u"*.vbe", true},   {u"*.vbs", true},  {u"*.vxd", false},  {u"*.wsf", false},  {u"*.wsh", false},
    {u"*.xl*", false}, {u"*.xlsx", false},
};
// MasksMatchDefault demands the exact count, so a row lost or added by accident would keep every
// preset from matching. This stops the build instead.
static_assert(sizeof(kDefaultMasks) / sizeof(kDefaultMasks[0]) == 62);

// The values one security level expects, with enumerations as their raw numbers. The presets are
// initialised by position, so a new or moved member must be changed in all three of them and also
// compared in MatchesPreset.
struct MailAvPreset {
    std::uint32_t scanDirection;
    bool scanMailTraffic;
    bool pluginEnabled;
    bool scanOnReceive;
    bool scanOnRead;
    bool scanOnSend;
    bool scanOrdinaryArchives;
    bool scanOfficeArchives;
    bool sizeLimitsEnabled;
    // Compared even when the limit is off. Levels 0 and 3 have the limit disabled but still expect
    // 8 here, so a disabled limit with 10 matches neither. The same goes for maxTime and its 5.
    std::int32_t maxFileSize;
    bool timeLimitsEnabled;
    std::int32_t maxTime;
    std::uint32_t attachmentsFilterAction;
    std::uint32_t heuristicLevel;  // both levels
    std::uint32_t detectBehavior;
};

// Levels 0 and 3 differ only in the heuristic level, 2 against 3. Level 2 departs further:
// direction 1, both archive switches off, both limits on and heuristic level 1.
constexpr MailAvPreset kLevel0{0, true, true, true, false, true, true, true, false, 8, false, 5, 1, 2, 4};
constexpr MailAvPreset kLevel3{0, true, true, true, false, true, true, true, false, 8, false, 5, 1, 3, 4};
constexpr MailAvPreset kLevel2{1, true, true, true, false, true, false, false, true, 8, true, 5, 1, 1, 4};

// Pairs each level number with its preset. The heuristic levels 2, 3 and 1 are all different, so
// at most one row can match given settings and the order of the rows does not affect which.
constexpr scan_rules::PresetRow<MailAvPreset> kPresets[] = {{0, &kLevel0}, {3, &kLevel3}, {2, &kLevel2}};

// True only for the same masks in the same order with the same switches. Turning off "*.exe" or
// swapping two neighbours is enough to leave every preset.
bool MasksMatchDefault(const zul::types::vector_t<MailAv::FilterWildcard>& masks) {
    constexpr std::size_t count = sizeof(kDefaultMasks) / sizeof(kDefaultMasks[0]);
    // Checked first, so that the loop can index masks up to the default count; an empty list ends
    // here.
    if (masks.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (masks[i].enabled != kDefaultMasks[i].enabled ||
            std::u16string_view(masks[i].wildcard.c_str(), masks[i].wildcard.size()) !=
                std::u16string_view(kDefaultMasks[i].wildcard)) {
            return false;
        }
    }
    return true;
}

// Compares values only, not the mandatory and locked flags. The profile switch and scanAction are
// left out, so changing either of them does not move the settings off a level. Both heuristic
// levels must equal the preset's single number.
bool MatchesPreset(const MailAv::Settings& s, const MailAvPreset& p) {
    const auto& plugin = s.outlookPluginSettings;
    const auto& compound = s.compoundFilesSettings;
    return scan_rules::Raw(s.scanDirection) == p.scanDirection && s.scanMailTraffic.value == p.scanMailTraffic &&
           plugin.enabled.value == p.pluginEnabled && plugin.scanOnReceive.value == p.scanOnReceive &&
           plugin.scanOnRead.value == p.scanOnRead && plugin.scanOnSend.value == p.scanOnSend &&
           compound.scanOrdinaryArchives.value == p.scanOrdinaryArchives &&
           compound.scanOfficeArchives.value == p.scanOfficeArchives &&
           compound.sizeLimits.enabled.value == p.sizeLimitsEnabled &&
           compound.sizeLimits.maxFileSize.value == p.maxFileSize &&
           compound.timeLimits.enabled.value == p.timeLimitsEnabled && compound.timeLimits.maxTime.value == p.maxTime &&
           scan_rules::Raw(s.attachmentsFilterSettings.attachmentsFilterAction) == p.attachmentsFilterAction &&
           MasksMatchDefault(s.attachmentsFilterSettings.filterWildcards.value) &&
           scan_rules::Raw(s.heuristicLevel) == p.heuristicLevel &&
           scan_rules::Raw(s.heuristicOnlyLevel) == p.heuristicLevel &&
           scan_rules::Raw(s.detectBehavior) == p.detectBehavior;
}

}  // namespace

MailAv::Settings MailAntivirusSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's reading operator[]. Indexing storage itself would
    // pick the modifying one.
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const cMailScanSettings* mcSettings =
        tessel::RecordCast<cMailScanSettings>(static_cast<const zul::SerializableObject*>(data.settings()));
    // The cast yields null when the profile does not hold this record type, so the check has to
    // come before the reference is bound.
    ZUL_CHECK_AT(kSourceFile, kReadCheckLine, mcSettings != nullptr);
    const cMailScanSettings& mc = *mcSettings;

    Settings out{};
    const auto fields = ProfileFields(data, mc);
    ReadRows(kEnabledRows, fields, out);
    // The value is worked out by ReadScanAction from the record, while m_bTryDisinfect is the
    // member named for the flags of the result.
    out.scanAction = ReadFlagged(
        mc, mc.m_bTryDisinfect,
        MailAv::ScanAction{scan_rules::ReadScanAction(mc, scan_rules::ScanActionReading::TrySwitches, Gates())});
    // Only a stored 1 reads as 1; every other number reads as 0 without an error. ApplySettings
    // relies on the same rule to decide whether to keep the stored number.
    out.scanDirection = ReadFlagged(mc, mc.m_nDirection, MailAv::ScanDirection{mc.m_nDirection == 1 ? 1u : 0u});
    ReadRows(kTrafficRows, fields, out);

    auto& filter = out.attachmentsFilterSettings;
    // Drops whatever a fresh Settings may hold, so an empty stored list reads as empty.
    filter.filterWildcards.value.clear();
    for (const cMailAttachmentMask& mask : mc.m_vAttachMasks) {
        MailAv::FilterWildcard element;
        // Only the exact word 1 counts as enabled: a stored 2 reads as disabled.
        element.enabled = mask.m_bEnabled == 1;
        element.wildcard = ToString16(mask.m_strMask);
        filter.filterWildcards.value.push_back(std::move(element));
    }
    // The flags are taken once for the list as a whole; the single masks carry none across.
    TakeFlags(filter.filterWildcards, mc, mc.m_vAttachMasks);

    // Each stored value goes with its own table. Stored values 10 and 5 both stand for level 3
    // there, which is the kind of pair the check text describes.
    scan_rules::ReadHeuristicLevels(mc, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                    scan_rules::HeuristicSwitch::ExactlyOne, Gates().heuristicLevels,
                                    kHeuristicCheckText, out.heuristicLevel, out.heuristicOnlyLevel);
    ReadRows(kDetectRows, fields, out);
    return out;
}

// Writes straight into the loaded record, in the same order as GetSettings reads. An unsupported
// direction is found only after the profile switch, the level and the scan action are written, so
// after a failure the loaded profile is partly changed and must not be saved.
void MailAntivirusSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    cMailScanSettings* mcSettings = tessel::RecordCast<cMailScanSettings>(data.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyCheckLine, mcSettings != nullptr);
    cMailScanSettings& mc = *mcSettings;

    ApplyRows(kEnabledRows, in, ProfileFieldsToWrite(data, mc));
    // The level is worked out from the incoming settings, not from the record, so it can be
    // written before the remaining fields. It has no flags of its own in Settings and takes those
    // of scanDirection.
    WriteProfileLevel(data, scan_rules::LevelOfPresets(in, kPresets, MatchesPreset), in.scanDirection.mandatory,
                      in.scanDirection.locked);
    scan_rules::WriteTrySwitches(mc, in.scanAction);
    const std::uint32_t direction = scan_rules::Raw(in.scanDirection);
    // Any other number, such as 2, fails here before m_nDirection is touched.
    ZUL_CHECK_AT(kSourceFile, kScanDirectionLine, direction == 0 || direction == 1)
        << "Unsupported " << zul::type_name<MailAv::ScanDirection>::value << " value \"" << direction << "\"";
    // A stored direction the compatible one cannot show (it reads as 0) stays while it reads unchanged.
    const bool keepDirection = direction == (mc.m_nDirection == 1 ? 1u : 0u);
    // With 2 stored, which reads as 0, applying 0 writes 2 back and applying 1 writes 1. The call
    // is made even when the number stays, because the flags may have changed.
    WriteField(mc, mc.m_nDirection, keepDirection ? mc.m_nDirection : direction, in.scanDirection);
    ApplyRows(kTrafficRows, in, ProfileFieldsToWrite(data, mc));

    const auto& filter = in.attachmentsFilterSettings;
    // Built aside because the loop still compares against the old masks in the record; they are
    // replaced only after the last one is done.
    cVector<cMailAttachmentMask> masks;
    for (std::size_t i = 0; i < filter.filterWildcards.value.size(); ++i) {
        const MailAv::FilterWildcard& wildcard = filter.filterWildcards.value[i];
        cMailAttachmentMask mask;
        // The stored mask at the same place, when it is the same mask.
        const std::uint32_t* stored =
            i < mc.m_vAttachMasks.size() && SameUnits(ToString16(mc.m_vAttachMasks[i].m_strMask), wildcard.wildcard)
                ? &mc.m_vAttachMasks[i].m_bEnabled
                : nullptr;
        // The stored word is offered only when the mask at the same index has the same text. A
        // mask inserted at the front shifts the others, so one that now faces a different text
        // gets null and its word comes from the switch alone.
        mask.m_bEnabled = KeptOrWord(wildcard.enabled, stored);
        AssignText(mask.m_strMask, wildcard.wildcard, mask);
        PushBack(masks, mask);
    }
    AssignList(mc.m_vAttachMasks, masks);
    SetFlags(mc, mc.m_vAttachMasks, filter.filterWildcards);

    // The same two tables as in GetSettings, used the other way: level 2 stands beside 5 for the
    // main value and beside 3 for the script value.
    scan_rules::WriteHeuristicLevels(mc, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                     in.heuristicLevel, in.heuristicOnlyLevel);
    ApplyRows(kDetectRows, in, ProfileFieldsToWrite(data, mc));
}

}  // namespace pex_settings_compatibility
