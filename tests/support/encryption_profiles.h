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

// Technology 1; own fixed disks: mode 2 (compatible 0), used space only, an exclusion "SN-1";
// pre-boot texts and save user name; accounts: inclusion on, bits 0x45, days and activity per
// group, service account "svc"; password policy bits 0x105 (single sign-on, digits, complexity),
// minimum length 8, 90 days, 5 attempts, auto wrap; the operating system's encryption: mode 0
// (compatible 1), authentication 2 (0 with failover), PIN on, lengths 6 and 10, renewals; removable
// disks: mode 1 (compatible 2), delayed recovery delivery, one rule. Locked: the exclusions (in
// their own record); mandatory: the inclusion bits; both: the password policy; locked: the PIN.
inline void FillDiskEncryptionSettings(cDiskEncryptionSettings& s) {
    s.m_nFixedDisksTechnology = 1;
    cFdeFixedDisksSettings& f = s.m_fixedDisks;
    f.m_nEncryptionMode = 2;
    f.m_bEncryptOnlyUsedSpace = 1;
    f.m_bAddAccountsForProfiles = 4;
    cFdeDiskDescriptor excluded;
    SetText(excluded.m_strSerialId, "SN-1");
    SetText(excluded.m_strText32, "kept by the product");
    f.m_vecExclusions.push_back(excluded);
    cFdePrebootSettings& p = s.m_preboot;
    SetText(p.m_strLogonText, "Welcome");
    SetText(p.m_strPasswordChangeText, "Change it");
    SetText(p.m_strPasswordRecoveryText, "Call the desk");
    p.m_bSaveUserName = 1;
    cFdeAccountsGeneration& a = s.m_accounts;
    a.m_bEnableInclusion = 1;
    a.m_nInclusion = 0x45;
    a.m_nAllProfilesDays = 30;
    a.m_bAllProfilesActive = 1;
    a.m_nDomainProfilesDays = 60;
    a.m_nAllUsersDays = 90;
    a.m_bAllUsersActive = 1;
    SetText(a.m_strServiceAccountName, "svc");
    cFdePasswordPolicy& w = s.m_passwordPolicy;
    w.m_nPolicy = 0x105;
    w.m_nMinimumLength = 8;
    w.m_nChangeAfterDays = 90;
    w.m_nMaximumInputAttempts = 5;
    w.m_bAutoWrapSingleSignOn = 1;
    cBitLockerFixedDisksSettings& b = s.m_systemFixedDisks;
    b.m_nEncryptionMode = 0;
    b.m_nAuthenticationMode = 2;
    b.m_bUsePin = 1;
    b.m_bAllowEnhancedPin = 1;
    b.m_bUseHardwareEncryption = 1;
    b.m_nMinimumPinLength = 6;
    b.m_nMinimumPasswordLength = 10;
    b.m_bAutoRenewPassword = 1;
    b.m_nAutoRenewPasswordDays = 14;
    b.m_nAutoRenewRecoveryDays = 28;
    cFdeRemovableDisksSettings& r = s.m_removableDisks;
    r.m_nEncryptionMode = 1;
    r.m_bDelayedRecoveryDelivering = 1;
    cFdeRemovableDiskRule rule;
    SetText(rule.m_descriptor.m_strSerialId, "USB-42");
    SetText(rule.m_descriptor.m_strText32, "Backup disk");
    rule.m_nEncryptionMode = 0;
    rule.m_nDeviceIdType = 2;
    rule.m_bEncryptOnlyUsedSpace = 1;
    r.m_vecRules.push_back(rule);
    Mark(f, f.m_vecExclusions, false, true);
    Mark(a, a.m_nInclusion, true, false);
    Mark(s, s.m_passwordPolicy, true, true);
    Mark(b, b.m_bUsePin, false, true);
}

inline void SetBytes(cVector<std::uint8_t>& target, std::initializer_list<std::uint8_t> bytes) {
    target.clear();
    for (const std::uint8_t b : bytes) target.push_back(b);
}

// The encrypted password of the filled account command: arbitrary bytes, a zero among them.
inline constexpr std::uint8_t kEncryptedPassword[] = {0xe1, 0x00, 0x5a, 0x7f, 0xc3};

// One command: operation 2 (compatible 1), replace bits 0x21, replace existing; the account
// "jdoe" with its encrypted password, credentials, policy (disabled, logon by certificate),
// description, times 0 and all-ones, password type 2. Task records of both kinds take it.
inline cFdeAccountCommand MakeAccountCommand() {
    cFdeAccountCommand c;
    c.m_nOperation = 2;
    c.m_nReplace = 0x21;
    c.m_bReplaceExisting = 1;
    cFdeAccount& a = c.m_account;
    SetText(a.m_strWinLogonName, "CORP\\jdoe");
    a.m_vecEncryptedPassword.clear();
    for (const std::uint8_t b : kEncryptedPassword) a.m_vecEncryptedPassword.push_back(b);
    SetText(a.m_credentials.m_strLogin, "jdoe");
    SetBytes(a.m_credentials.m_vecSid, {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0});
    SetBytes(a.m_credentials.m_vecCertificate, {0x30, 0x82});
    a.m_policy.m_bAccountDisabled = 1;
    a.m_policy.m_bLogonByPassword = 0;
    a.m_policy.m_bLogonByCertificate = 1;
    SetText(a.m_strDescription, "operator");
    a.m_tCreated = 0;
    a.m_tPasswordChanged = ~std::uint64_t{0};
    a.m_nPasswordType = 2;
    return c;
}

template <class R>
void FillAccountsTask(R& task) {
    task.m_vecCommands.push_back(MakeAccountCommand());
    Mark(task, task.m_vecCommands, true, false);
}

// Mode 1, 3 restarts, the disable flag 3 (reads true) and the all-ones time; the mode locked.
inline void FillProtectionTask(cBitlockerProtectionTask& t) {
    t.m_nMode = 1;
    t.m_nRebootCount = 3;
    t.m_bDisableUntil = 3;
    product::SetDisableUntilTime(t, ~std::uint64_t{0});
    Mark(t, t.m_nMode, false, true);
}

}  // namespace encryption_test
