/*
 * Converts web protection settings between one WebAv::Settings structure and two product profiles,
 * "Web_Monitoring" and "httpscan". On a read, the enabled state comes from the monitoring profile,
 * the other stored values come from the cHttpScanSettings record of the scan profile, and each
 * value carries mandatory and locked flags. On an apply, the enabled state and a computed security
 * level go into both profiles, and the remaining values go into the scan record. The rule and row
 * tables serve both directions, so one edit changes reading and writing together. Link checking
 * values share one nested record with a single set of flags, which is why they are handled apart
 * from the rows.
 */
#include "converters/threat/web_antivirus_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/field_rows.h"
#include "converters/common/scan_settings_rules.h"
#include "product/threat/scan_records.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "web_antivirus_settings_converter";
constexpr char kMonitoringProfile[] = "Web_Monitoring";
constexpr char kHttpScanProfile[] = "httpscan";
constexpr std::int32_t kReadCheckLine = 227;
constexpr std::int32_t kApplyCheckLine = 313;

// Pairs are product value first, kind value second, and the numbers do not run in parallel:
// product action 6 reads as kind action 1, and kind action 2 is written as 5.
constexpr ConversionRule<enScanAction, WebAv::ScanAction> kScanActionRules[] = {
    {enScanAction{2}, WebAv::ScanAction{0}},
    {enScanAction{6}, WebAv::ScanAction{1}},
    {enScanAction{5}, WebAv::ScanAction{2}},
};

constexpr ConversionRule<std::uint32_t, WebAv::WebCheckerMode> kCheckerModeRules[] = {
    {0, WebAv::WebCheckerMode{0}},
    {1, WebAv::WebCheckerMode{1}},
    {2, WebAv::WebCheckerMode{2}},
};

// Product scopes start at 1 and kind scopes at 0, so the two differ by one; a stored 0 has no row
// here.
constexpr ConversionRule<std::uint32_t, WebAv::UrlCheckScope> kCheckScopeRules[] = {
    {1, WebAv::UrlCheckScope{0}},
    {2, WebAv::UrlCheckScope{1}},
};

constexpr ConversionRule<std::uint8_t, WebAv::UrlCheckWebPagesMode> kWebPagesModeRules[] = {
    {1, WebAv::UrlCheckWebPagesMode{0}},
    {2, WebAv::UrlCheckWebPagesMode{1}},
};

// The product numbers have gaps and follow no order, so a category can be converted only through
// this table, never by an offset. For example, product 22 is kind category 1, while product 2 is
// kind category 23. The last two rows are 100 to 27 and 99 to 26.
constexpr ConversionRule<std::uint32_t, WebAv::ContentCategory> kContentCategoryRules[] = {
    {1, WebAv::ContentCategory{0}},   {22, WebAv::ContentCategory{1}},  {3, WebAv::ContentCategory{2}},
    {4, WebAv::ContentCategory{3}},   {5, WebAv::ContentCategory{4}},   {6, WebAv::ContentCategory{5}},
    {27, WebAv::ContentCategory{6}},  {28, WebAv::ContentCategory{7}},  {34, WebAv::ContentCategory{8}},
    {13, WebAv::ContentCategory{9}},  {35, WebAv::ContentCategory{10}}, {12, WebAv::ContentCategory{11}},
    {36, WebAv::ContentCategory{12}}, {37, WebAv::ContentCategory{13}}, {8, WebAv::ContentCategory{14}},
    {9, WebAv::ContentCategory{15}},  {10, WebAv::ContentCategory{16}}, {11, WebAv::ContentCategory{17}},
    {14, WebAv::ContentCategory{18}}, {16, WebAv::ContentCategory{19}}, {17, WebAv::ContentCategory{20}},
    {20, WebAv::ContentCategory{21}}, {39, WebAv::ContentCategory{22}}, {2, WebAv::ContentCategory{23}},
    {7, WebAv::ContentCategory{24}},  {15, WebAv::ContentCategory{25}}, {100, WebAv::ContentCategory{27}},
    {99, WebAv::ContentCategory{26}},
};
// Kind categories 0 to 27 appear once each, which makes 28 rows. The count catches a dropped or
// extra row, but not a wrong pairing.
static_assert(sizeof(kContentCategoryRules) / sizeof(kContentCategoryRules[0]) == 28);

// Goes with m_nEmulValue, while the next table goes with m_nEmulScriptValue. The two scales
// overlap, so the tables must not be swapped: a stored 5 is level 2 here but level 3 in the script
// table.
constexpr ConversionRule<std::uint32_t, WebAv::HeuristicLevel> HeuristicLevelConversionRules[] = {
    {10, WebAv::HeuristicLevel{3}},
    {5, WebAv::HeuristicLevel{2}},
    {3, WebAv::HeuristicLevel{1}},
};
constexpr ConversionRule<std::uint32_t, WebAv::HeuristicLevel> HeuristicLevelScriptConversionRules[] = {
    {5, WebAv::HeuristicLevel{3}},
    {3, WebAv::HeuristicLevel{2}},
    {1, WebAv::HeuristicLevel{1}},
};

// States the condition that both stored words convert to the same level. Words 5 and 3 agree,
// since both give level 2; words 5 and 5 do not, since they give levels 2 and 3. It is plain text,
// so renaming a table or field does not update it.
constexpr char kHeuristicCheckText[] =
    "ConvertEnum(HeuristicLevelConversionRules, httpscanSettings.m_nEmulValue) == "
    "ConvertEnum(HeuristicLevelScriptConversionRules, httpscanSettings.m_nEmulScriptValue)";

// One object for the whole process, built on the first call, so whatever it holds carries over
// from one read to the next. GetSettings passes its heuristicLevels gate to the heuristic reading.
scan_rules::ScanReportGates& Gates() {
    static scan_rules::ScanReportGates gates;
    return gates;
}

// The kind's one-to-one fields of the settings record. The enabled state (written into both
// profiles), the heuristic levels, the link record (whose values share the record's flags and are
// written through a copy of it, twice) and the lists stay code.
constexpr FieldRows kEngineRows{
    EnumRow{&WebAv::Settings::scanAction, &cHttpScanSettings::m_nAction, kScanActionRules},
    EnumRow{&WebAv::Settings::webCheckerMode, &cHttpScanSettings::m_nCheckerMode, kCheckerModeRules},
};
constexpr FieldRows kTrustedRows{
    CompatPartRows{&WebAv::Settings::trustedUrlSettings,
                   FieldRows{SwitchRow{&WebAv::TrustedUrlSettings::skipTrafficFromTrustedUrlList,
                                       &cHttpScanSettings::m_bSkipTrusted}}},
};

// The level rows of the web rule: both heuristic levels equal to the row's level.
struct WebLevelRow {
    std::uint32_t heuristicLevel;
    std::uint32_t level;
};
// No row yields level 1, because that is the answer when nothing matches.
constexpr WebLevelRow kWebLevels[] = {{2, 0}, {3, 3}, {1, 2}};

// The web kind's security level: the suspicious-URL database, phishing checks and trusted-list
// skip all on select a level by the heuristic levels; anything else is level 1.
std::uint32_t ComputeWebLevel(const WebAv::Settings& s) {
    // Adware, riskware and tamvelo settings take no part in the level; changing them leaves it as
    // it was.
    if (s.checkLinksWithSuspiciousUrlDatabase.value != 1) return 1;
    const bool checksOn = s.antiphishingSettings.checkLinksWithPhishingUrlDatabase.value == 1 &&
                          s.antiphishingSettings.heuristicEnabled.value == 1 &&
                          s.trustedUrlSettings.skipTrafficFromTrustedUrlList.value == 1;
    if (!checksOn) return 1;
    // Both heuristic levels must equal the same row. With all checks on, 2 and 2 give level 0, 3
    // and 3 give level 3, 1 and 1 give level 2, while a mixed pair such as 2 and 3 matches no row
    // and falls through to level 1.
    for (const WebLevelRow& row : kWebLevels) {
        if (scan_rules::Raw(s.heuristicLevel) == row.heuristicLevel &&
            scan_rules::Raw(s.heuristicOnlyLevel) == row.heuristicLevel) {
            return row.level;
        }
    }
    return 1;
}

// Keeps the stored order and any duplicates. The order matters for a later apply, because
// BuildRules compares rules by position.
zul::types::vector_t<WebAv::Rule> ReadRules(const cVector<cUrlRule>& list) {
    zul::types::vector_t<WebAv::Rule> rules;
    for (const cUrlRule& rule : list) {
        WebAv::Rule element;
        element.enabled = rule.m_bEnabled != 0;
        element.address = ToString16(rule.m_strUrl);
        rules.push_back(std::move(element));
    }
    return rules;
}

// Builds the new list apart because the old one in target is still consulted at each index.
// Suppose target holds address A with word 5 and B with word 0, and both arrive switched on: A
// keeps 5, and B gets the plain word for on. Inserting a rule at the front shifts the others, so
// they no longer meet their old entries and take plain words, unless neighbouring addresses are
// equal.
void BuildRules(cVector<cUrlRule>& target, const zul::types::vector_t<WebAv::Rule>& rules) {
    cVector<cUrlRule> built;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const WebAv::Rule& rule = rules[i];
        cUrlRule element;
        // A stored word the switch cannot show (any word but 0 reads as on) stays while the rule at
        // its place is the same address and its switch reads unchanged.
        const bool same = i < target.size() && SameUnits(ToString16(target[i].m_strUrl), rule.address) &&
                          (target[i].m_bEnabled != 0) == rule.enabled;
        element.m_bEnabled = same ? target[i].m_bEnabled : ToWord(rule.enabled);
        AssignText(element.m_strUrl, rule.address, element);
        PushBack(built, element);
    }
    AssignList(target, built);
}

}  // namespace

// Goes through a const reference so that indexing picks the storage's reading access instead of
// the modifying one.
WebAv::Settings WebAntivirusSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& httpscanData = reader[zul::string8_t(kHttpScanProfile)].m_data;
    const cHttpScanSettings* httpscanSettings =
        tessel::RecordCast<cHttpScanSettings>(static_cast<const zul::SerializableObject*>(httpscanData.settings()));
    // The record is dereferenced right below, so the cast result has to be tested first. The
    // monitoring profile needs no such cast, as only its enabled state is read.
    ZUL_CHECK_AT(kSourceFile, kReadCheckLine, httpscanSettings != nullptr);
    const cHttpScanSettings& http = *httpscanSettings;
    const cTmProfileData& monitoringData = reader[zul::string8_t(kMonitoringProfile)].m_data;

    Settings out{};
    // The enabled state of the scan profile is not consulted. If the two profiles differ, the
    // monitoring one is reported, and applying that result makes them equal again.
    out.enabled = ReadProfileEnabled(monitoringData);
    ReadRows(kEngineRows, RecordFields(http), out);
    scan_rules::ReadHeuristicLevels(http, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                    scan_rules::HeuristicSwitch::ExactlyOne, Gates().heuristicLevels,
                                    kHeuristicCheckText, out.heuristicLevel, out.heuristicOnlyLevel);

    // Every value of the link record takes the flags of the record as a whole.
    const cHttpScanLinkSettings& link = http.m_link;
    // Attaches the flags of m_link to whatever value it is given, so the values read through it
    // all come out with the same mandatory and locked state.
    const auto fromLink = [&](auto value) { return ReadFlagged(http, http.m_link, value); };
    out.checkLinksWithSuspiciousUrlDatabase = fromLink(static_cast<bool_t>(link.m_bSuspiciousDb != 0));
    out.checkLinksWithAdwareDatabase = fromLink(static_cast<bool_t>(link.m_bAdwareDb != 0));
    out.checkLinksWithRiskwareDatabase = fromLink(static_cast<bool_t>(link.m_bRiskwareDb != 0));
    out.antiphishingSettings.checkLinksWithPhishingUrlDatabase = fromLink(static_cast<bool_t>(link.m_bPhishingDb != 0));
    out.antiphishingSettings.heuristicEnabled = fromLink(static_cast<bool_t>(link.m_bPhishingHeuristic != 0));

    ReadRows(kTrustedRows, RecordFields(http), out);
    out.trustedUrlSettings.urlList = ReadFlagged(http, http.m_vTrustedUrls, ReadRules(http.m_vTrustedUrls));

    auto& tamvelo = out.tamveloSettings;
    tamvelo.enabled = fromLink(static_cast<bool_t>(link.m_bTamvelo != 0));
    tamvelo.checkUrls = fromLink(static_cast<bool_t>(link.m_bCheckUrls != 0));
    tamvelo.urlCheckScope = fromLink(ConvertEnum(kCheckScopeRules, link.m_nCheckScope));
    tamvelo.sitesWhiteList = fromLink(ReadRules(link.m_vAllowedSites));
    tamvelo.sitesBlackList = fromLink(ReadRules(link.m_vBlockedSites));
    tamvelo.urlCheckWebPagesMode = fromLink(ConvertEnum(kWebPagesModeRules, link.m_nWebPagesMode));
    tamvelo.showContentCategoryInfo = fromLink(static_cast<bool_t>(link.m_bShowCategory != 0));
    zul::types::vector_t<WebAv::ContentCategory> categories;
    // Categories keep their stored order, and duplicates are not merged.
    for (const std::uint32_t category : link.m_vCategories) {
        categories.push_back(ConvertEnum(kContentCategoryRules, category));
    }
    tamvelo.contentCategories = fromLink(std::move(categories));

    // The product has no such setting: always off, neither mandatory nor locked.
    out.useFakeShops = PolicyValue<bool_t>{false, false, false};
    return out;
}

// Starts with the record check, before any write, so a scan profile without the expected record
// fails with both profiles unchanged. The incoming useFakeShops is not written anywhere.
void WebAntivirusSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& httpscanData = storage[zul::string8_t(kHttpScanProfile)].m_data;
    cHttpScanSettings* httpscanSettings = tessel::RecordCast<cHttpScanSettings>(httpscanData.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyCheckLine, httpscanSettings != nullptr);
    cHttpScanSettings& http = *httpscanSettings;
    cTmProfileData& monitoringData = storage[zul::string8_t(kMonitoringProfile)].m_data;

    // Both profiles take the same enabled state and level, each into its own bits.
    const std::uint32_t level = ComputeWebLevel(in);
    // The level has no flags of its own in the settings. It borrows those of the suspicious-URL
    // check, which is also the first condition in ComputeWebLevel.
    const auto& levelFlags = in.checkLinksWithSuspiciousUrlDatabase;
    WriteProfileEnabled(monitoringData, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    WriteProfileLevel(monitoringData, level, levelFlags.mandatory, levelFlags.locked);
    WriteProfileEnabled(httpscanData, in.enabled.value, in.enabled.mandatory, in.enabled.locked);
    WriteProfileLevel(httpscanData, level, levelFlags.mandatory, levelFlags.locked);

    ApplyRows(kEngineRows, in, RecordFieldsToWrite(http));
    scan_rules::WriteHeuristicLevels(http, HeuristicLevelConversionRules, HeuristicLevelScriptConversionRules,
                                     in.heuristicLevel, in.heuristicOnlyLevel);

    // First pass: the database checks, into a copy assigned back whole.
    {
        // Starting from the stored record keeps the fields this pass does not set, such as the
        // site lists and categories, when the copy is assigned back.
        cHttpScanLinkSettings copy;
        ThrowIfFailed(copy.Assign(http.m_link, true));
        copy.m_bSuspiciousDb = ToWord(in.checkLinksWithSuspiciousUrlDatabase.value);
        copy.m_bPhishingDb = ToWord(in.antiphishingSettings.checkLinksWithPhishingUrlDatabase.value);
        copy.m_bPhishingHeuristic = ToWord(in.antiphishingSettings.heuristicEnabled.value);
        copy.m_bAdwareDb = ToWord(in.checkLinksWithAdwareDatabase.value);
        copy.m_bRiskwareDb = ToWord(in.checkLinksWithRiskwareDatabase.value);
        ThrowIfFailed(http.m_link.Assign(copy, true));
        SetFlags(http, http.m_link, in.checkLinksWithSuspiciousUrlDatabase);
    }

    ApplyRows(kTrustedRows, in, RecordFieldsToWrite(http));
    // The trusted list sits directly in the scan record, outside m_link, so it is rebuilt in place
    // and has flags of its own.
    BuildRules(http.m_vTrustedUrls, in.trustedUrlSettings.urlList.value);
    SetFlags(http, http.m_vTrustedUrls, in.trustedUrlSettings.urlList);

    // Second pass: the link checking, over what the first pass left; the whole record ends with
    // the flags of tamveloSettings.enabled.
    {
        const auto& tamvelo = in.tamveloSettings;
        // The copy is taken again so that it includes the database checks just written. Values are
        // converted into the copy, so if a step throws before the assignment back, m_link still
        // holds the complete result of the first pass.
        cHttpScanLinkSettings copy;
        ThrowIfFailed(copy.Assign(http.m_link, true));
        copy.m_bTamvelo = ToWord(tamvelo.enabled.value);
        copy.m_bCheckUrls = ToWord(tamvelo.checkUrls.value);
        copy.m_bShowCategory = ToWord(tamvelo.showContentCategoryInfo.value);
        copy.m_nCheckScope = ConvertEnum(kCheckScopeRules, tamvelo.urlCheckScope.value);
        copy.m_nWebPagesMode = ConvertEnum(kWebPagesModeRules, tamvelo.urlCheckWebPagesMode.value);
        // The copy already contains the stored site lists, and BuildRules needs them to keep
        // unchanged switch words. An empty record here would lose those words.
        BuildRules(copy.m_vAllowedSites, tamvelo.sitesWhiteList.value);
        BuildRules(copy.m_vBlockedSites, tamvelo.sitesBlackList.value);
        // The old categories came over with the copy, and the loop only appends, so without
        // clearing, each apply would add to the previous list.
        copy.m_vCategories.clear();
        for (const WebAv::ContentCategory category : tamvelo.contentCategories.value) {
            PushBack(copy.m_vCategories, ConvertEnum(kContentCategoryRules, category));
        }
        ThrowIfFailed(http.m_link.Assign(copy, true));
        // Must follow the first pass, which sets flags on the same record. If tamvelo.enabled is
        // locked and the suspicious-URL check is not, both read back as locked.
        SetFlags(http, http.m_link, tamvelo.enabled);
    }
}

}  // namespace pex_settings_compatibility
