#pragma once
// The filled product profiles of the scan-family kinds: every field holds a value that its
// compatible field tells apart from the defaults, and a few fields carry lock and mandatory
// bits. The converter and end-to-end tests read them; the sample store holds the same values.
//
//   cOasSettings oas;  FillOasSettings(oas);            // the settings record ("File_Monitoring")
//   FillFileMonitoringData(tree->m_profile.m_data);     // enabled state, level, sleep mode
//
// Flags are set through the host's descriptors: g_root must be bound.
#include "bridge/tessel/records.h"
#include "bridge/ts_zul_conversion.h"
#include "product/threat/scan_records.h"

namespace threat_test {

inline void SetText(cStringObj& s, const char* text) { s.assign(text, tessel::cCP_ANSI); }

template <class R, class F>
void Mark(tessel::RecordApi<R>& record, const F& field, bool mandatory, bool locked) {
    ts_zul::SetFieldMandatory(record.object(), &field, mandatory);
    ts_zul::SetFieldLocked(record.object(), &field, locked);
}

// The common scan fields as the three scan records hold them: scan action 1 (disinfect only),
// heuristic levels 2 and 2 (product 3 in the file and context scales, 5 in mail and web),
// installation packages and archives in the second mode, office formats in the first.
template <class R>
void FillCommonScanFields(R& s, std::uint32_t emulValue) {
    s.m_nScanFilter = 0;
    s.m_bScanInstallPackages = 1;
    s.m_bScanMailBases = 1;
    s.m_bScanPlainMail = 1;
    s.m_bScanOffice = 1;
    s.m_bScanArchives = 1;
    s.m_nScanAction = 4;
    s.m_bUseMorravel = 1;
    s.m_bUseZenvik = 0;
    s.m_bTryDisinfect = 1;
    s.m_bTryDelete = 0;
    s.m_bTryDeleteContainer = 0;
    s.m_bScanPasswordProtected = 1;
    s.m_sizeLimit = {0, 50};
    s.m_timeLimit = {1, 240};
    s.m_bScanUnchanged = 1;
    s.m_compoundFlags.create(cCompoundScanFlags::kSerId);
    auto* flags = tessel::RecordCast<cCompoundScanFlags>(s.m_compoundFlags.get());
    flags->m_bInstallPackages = 1;
    flags->m_bOffice = 0;
    flags->m_bArchives = 1;
    s.m_bEmulEnable = 1;
    s.m_nEmulValue = emulValue;
    s.m_bEmulScriptEnable = 1;
    s.m_nEmulScriptValue = 3;
    s.m_bForceAdvancedDisinfection = 1;

    Mark(s, s.m_nScanFilter, true, false);
    Mark(s, s.m_bTryDisinfect, false, true);
    Mark(s, s.m_bScanUnchanged, true, true);
    Mark(s, s.m_bEmulEnable, true, false);
    Mark(s, s.m_nEmulValue, false, true);
    Mark(s, s.m_sizeLimit, false, true);
    Mark(s, s.m_timeLimit, true, false);
    Mark(s, s.m_bScanMailBases, true, true);
    Mark(s, s.m_bUseMorravel, false, true);
}

inline void AddScanObject(cOasSettings& oas, std::uint32_t type, const char* path, std::uint32_t recursive,
                          std::uint32_t enabled, std::uint32_t followLinks, std::uint32_t noEnvExpand) {
    cScanObjectRecord object;
    object.m_nObjType = type;
    SetText(object.m_strObjPath, path);
    object.m_bRecursive = recursive;
    object.m_bEnabled = enabled;
    object.m_bFollowLinks = followLinks;
    object.m_bNoEnvExpand = noEnvExpand;
    oas.m_vScanObjects.push_back(object);
}

// "File_Monitoring" (component "oas").
inline void FillOasSettings(cOasSettings& oas) {
    FillCommonScanFields(oas, 3);
    AddScanObject(oas, 8, "C:\\", 1, 1, 1, 0);
    // An enabled switch of 2 reads as not enabled.
    AddScanObject(oas, 33, "D:\\data", 0, 2, 0, 1);
    oas.m_backgroundCheck = {1, 1024};
    oas.m_nWorkingMode = 2;
    oas.m_nAction3Marker = 0;
    oas.m_bShutdownProtection = 1;
    oas.m_nContainerFlags = 0x4 | 0x10;
    // The action word is shared by scanAction and detectBehavior and applied with scanAction's
    // flags: a profile written by the converter has those of the try-disinfect switch on it.
    Mark(oas, oas.m_nScanAction, false, true);
    Mark(oas, oas.m_vScanObjects, false, true);
    Mark(oas, oas.m_backgroundCheck, true, false);
    Mark(oas, oas.m_nWorkingMode, true, true);
    Mark(oas, oas.m_nContainerFlags, true, false);
}

// The file monitor's profile data: enabled (mandatory and locked), a sleep schedule and two
// applications.
inline void FillFileMonitoringData(cTmProfileData& data) {
    data.m_enabled = 1;
    data.m_level = 3;
    Mark(data, data.m_enabled, true, true);
    cTmSleepMode& sleep = data.m_record161700;
    sleep.m_scheduleEnabled = 1;
    sleep.m_scheduleFrom = 60;
    sleep.m_scheduleTo = 120;
    sleep.m_appsEnabled = 0;
    for (const char* path : {"C:\\app1.exe", "C:\\tools\\app2.exe"}) {
        cTmSleepModeApp app;
        SetText(app.m_text, path);
        sleep.m_entries.push_back(app);
    }
    Mark(sleep, sleep.m_scheduleEnabled, false, true);
    Mark(sleep, sleep.m_scheduleTo, true, false);
    Mark(sleep, sleep.m_entries, true, false);
}

// "Mail_Monitoring" (component "mc").
inline void FillMailScanSettings(cMailScanSettings& mc) {
    FillCommonScanFields(mc, 5);
    mc.m_bScanOffice = 0;
    mc.m_nAttachFilterAction = 0x4000;
    for (const auto& [enabled, mask] : {std::pair<std::uint32_t, const char*>{1, "*.exe"}, {2, "*.doc"}, {0, "*.js"}}) {
        cMailAttachmentMask element;
        element.m_bEnabled = enabled;
        SetText(element.m_strMask, mask);
        mc.m_vAttachMasks.push_back(element);
    }
    mc.m_bTrafficScan = 1;
    mc.m_nDirection = 2;  // reads as 0
    mc.m_nPluginFlags = 0x2 | 0x100;
    mc.m_nPluginScanFlags = 0x1 | 0x4 | 0x80;
    Mark(mc, mc.m_vAttachMasks, true, false);
    Mark(mc, mc.m_nPluginScanFlags, false, true);
    Mark(mc, mc.m_nDirection, true, true);
}

inline void AddUrl(cVector<cUrlRule>& list, std::uint32_t enabled, const char* url) {
    cUrlRule rule;
    rule.m_bEnabled = enabled;
    SetText(rule.m_strUrl, url);
    list.push_back(rule);
}

// "httpscan" (component "httpscan"); the enabled state and level live in "Web_Monitoring".
inline void FillHttpScanSettings(cHttpScanSettings& http) {
    cHttpScanLinkSettings& link = http.m_link;
    link.m_bSuspiciousDb = 1;
    link.m_bPhishingDb = 1;
    link.m_bTamvelo = 1;
    link.m_bPhishingHeuristic = 0;
    link.m_bAdwareDb = 0;
    link.m_bRiskwareDb = 1;
    link.m_bCheckUrls = 1;
    link.m_nCheckScope = 2;
    AddUrl(link.m_vAllowedSites, 1, "https://allowed.example");
    AddUrl(link.m_vBlockedSites, 0, "https://blocked.example");
    AddUrl(link.m_vBlockedSites, 1, "https://worse.example");
    link.m_nWebPagesMode = 2;
    for (const std::uint32_t category : {99u, 100u, 22u}) link.m_vCategories.push_back(category);
    link.m_bShowCategory = 1;
    http.m_nAction = 6;
    http.m_nCheckerMode = 2;
    http.m_bSkipTrusted = 1;
    // An enabled switch of 2 reads as enabled.
    AddUrl(http.m_vTrustedUrls, 2, "https://trusted.example");
    http.m_bEmulEnable = 1;
    http.m_nEmulValue = 10;
    http.m_nEmulScriptValue = 5;
    Mark(http, http.m_link, true, false);
    Mark(http, http.m_nAction, false, true);
    Mark(http, http.m_vTrustedUrls, true, true);
    Mark(http, http.m_bEmulEnable, true, false);
}

// The web monitor's profile data: enabled and locked.
inline void FillWebMonitoringData(cTmProfileData& data) {
    data.m_enabled = 1;
    Mark(data, data.m_enabled, false, true);
}

// "Scan_ContextScan" (component "context_scan").
inline void FillContextScanSettings(cScanSettings& scan) {
    FillCommonScanFields(scan, 3);
    scan.m_bScanOffice = 0;
    Mark(scan, scan.m_bForceAdvancedDisinfection, true, true);
    Mark(scan, scan.m_bScanInstallPackages, false, true);
}

}  // namespace threat_test
