#pragma once
// Filled product records of the encryption kinds, for the converter tests and the end-to-end
// tests alike: every converted field holds a value that tells it apart from the defaults, and a
// few fields carry lock and mandatory bits.
//
//   cFileEncryptionSettings fle;  FillFileEncryptionSettings(fle);
//
// Flags are set through the host's descriptors: g_root must be bound.
#include <cstdint>
#include <initializer_list>

#include "bridge/tessel/records.h"
#include "bridge/ts_zul_conversion.h"
#include "product/control/encryption_records.h"

namespace encryption_test {

inline void SetText(cStringObj& s, const char* text) { s.assign(text, tessel::cCP_ANSI); }

template <class R, class F>
void Mark(tessel::RecordApi<R>& record, const F& field, bool mandatory, bool locked) {
    ts_zul::SetFieldMandatory(record.object(), &field, mandatory);
    ts_zul::SetFieldLocked(record.object(), &field, locked);
}

inline cFileEncryptionRule MakeRule(std::uint32_t kind, const char* value, std::uint32_t folder = 0,
                                    std::uint32_t category = 0) {
    cFileEncryptionRule rule;
    rule.m_nKind = kind;
    SetText(rule.m_strValue, value);
    rule.m_nFolder = folder;
    rule.m_nCategoryId = category;
    return rule;
}

// Fixed mode 2, wipe 5 (reads true); rules: a folder, the extensions "doc;;pdf" and "a;b,c",
// category 7, well-known folder 7 (compatible 6) and an entry of kind 9 that reading ignores;
// one exclusion folder; category 7 "Office" with "docx;xlsx"; an application rule of type 2;
// a removable rule whose portable switch holds 2 (reads false); removable mode 3; portable
// mode on; the two password sets; the four texts. Locked: the rule list; mandatory: the
// categories; both: the portable password set; locked: the complaint subject.
inline void FillFileEncryptionSettings(cFileEncryptionSettings& s) {
    s.m_nFixedEncryptionMode = 2;
    s.m_bSecureWipe = 5;
    s.m_vecEncryptionRules.push_back(MakeRule(1, "C:\\Secret"));
    s.m_vecEncryptionRules.push_back(MakeRule(2, "doc;;pdf"));
    s.m_vecEncryptionRules.push_back(MakeRule(3, "Office", 0, 7));
    s.m_vecEncryptionRules.push_back(MakeRule(4, "", 7));
    s.m_vecEncryptionRules.push_back(MakeRule(9, "ignored"));
    s.m_vecEncryptionRules.push_back(MakeRule(2, "a;b,c"));
    s.m_vecExclusionRules.push_back(MakeRule(1, "C:\\Public"));
    cFileExtensionCategory category;
    category.m_nId = 7;
    SetText(category.m_strName, "Office");
    SetText(category.m_strExtensions, "docx;xlsx");
    s.m_vecCategories.push_back(category);
    cFileEncryptionApplicationRule application;
    SetText(application.m_strApplications, "a.exe;b.exe");
    SetText(application.m_strDescription, "editors");
    application.m_nType = 2;
    s.m_vecApplicationRules.push_back(application);
    s.m_nRemovableEncryptionMode = 3;
    s.m_bRemovablePortableMode = 1;
    cRemovableEncryptionRule removable;
    SetText(removable.m_strDeviceName, "Stick");
    SetText(removable.m_strDeviceId, "USB\\VID_1");
    removable.m_nEncryptionMode = 2;
    removable.m_nDeviceIdType = 2;
    removable.m_bUsePortableMode = 2;
    s.m_vecRemovableRules.push_back(removable);
    s.m_portablePassword.m_nMinLength = 12;
    s.m_portablePassword.m_bCheckComplexity = 1;
    s.m_portablePassword.m_bForceDigits = 3;
    s.m_portablePassword.m_nDaysToChange = 30;
    s.m_sfxPassword.m_nMinLength = 8;
    s.m_sfxPassword.m_bForceSymbols = 1;
    s.m_sfxPassword.m_bForceChange = 1;
    SetText(s.m_strComplaintBody, "body");
    SetText(s.m_strAdminMessage, "admin");
    SetText(s.m_strComplaintRecipient, "sec@example.org");
    SetText(s.m_strComplaintSubject, "subject");
    Mark(s, s.m_vecEncryptionRules, false, true);
    Mark(s, s.m_vecCategories, true, false);
    Mark(s, s.m_portablePassword, true, true);
    Mark(s, s.m_strComplaintSubject, false, true);
}

}  // namespace encryption_test
