// Read, apply, read over the application-settings and control kinds whose plain fields are rows,
// with every row-mapped field away from what the stored default profile reads. The members that
// stay code (lists, bit words, whole-member flags, secrets) keep their defaults here; their own
// tests cover them.
#include <set>
#include <string>

#include "converters/app/application_settings_converter.h"
#include "converters/control/bitlocker_protection_settings_converter.h"
#include "converters/control/device_control_settings_converter.h"
#include "converters/control/disk_encryption_settings_converter.h"
#include "converters/control/enterprise_application_control_settings_converter.h"
#include "converters/control/file_encryption_settings_converter.h"
#include "converters/control/web_control_settings_converter.h"
#include "field_rows_round_trip.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "product/control/application_control_records.h"
#include "product/control/device_control_records.h"
#include "product/control/encryption_records.h"
#include "product/control/web_control_records.h"
#include "product/tessel/storage_records.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/application.h"
#include "schema/gen/schema/application_web_control.h"
#include "schema/gen/schema/device_control.h"
#include "schema/gen/schema/encryption.h"

namespace threat_test {
namespace {

// ExpectRoundTrip reports a field whose value, or whose pair of flags, equals the first reading of
// the record stored here. A new row therefore needs a line of its own below that changes both,
// even when its value alone would prove the mapping.
TEST_F(FieldRowsRoundTripTest, BitlockerProtection) {
    cBitlockerProtectionTask record;
    AddScanProfile("BitlockerProtection", "bitlocker_protection", record.object());
    pex::BitlockerProtection::Settings s{};
    s.mode = {pex::BitlockerProtection::ProtectionSwitchMode{1}, true, false};
    s.rebootCount = {7u, false, true};
    s.disableProtectionUntil = {true, true, true};
    // Neither 0 nor all ones, which the converter passes through without arithmetic. This value is
    // 1250999896491 in decimal; with the shift and the factor of ten it is stored as
    // 5049124829998964910 and has to come back exactly, so a lost digit or a wrong order of the
    // two steps shows.
    s.disableProtectionUntilTime = {zul::datetime_t::FromValue(0x0123456789abull), true, false};
    ExpectRoundTrip<pex::BitlockerProtectionSettingsConverter>(s);
}

// The records' defaults read fixed and removable modes 1 (product 0) and every other enumeration 0.
TEST_F(FieldRowsRoundTripTest, DiskEncryption) {
    cDiskEncryptionSettings record;
    AddScanProfile("DiskEncryption", "fde", record.object());
    namespace de = pex::DiskEncryption;
    // Starts empty rather than from a reading, so a row that is forgotten below keeps its empty
    // value and is reported if the default record reads the same.
    de::Settings s{};
    // The triples are value, mandatory, locked. The pairs of flags change from line to line where
    // the rows are independent, so a row that takes its neighbour's flags, or swaps the two, does
    // not read back as applied.
    s.fixedDisksEncryptionTechnology = {de::EncryptionTechnology{2}, true, false};
    auto& own = s.tervaluneFdeFixedDisksSettings;
    // The default reads 1 here, so 2 is a change; the other two encryption modes in this test use
    // 0 for the same reason.
    own.encryptionMode = {de::EncryptionMode{2}, false, true};
    own.encryptOnlyUsedSpace = {true, true, true};
    own.useUsbLegacySupport = {true, true, false};
    own.addAccountsForProfiles = {true, false, true};
    auto& preboot = own.prebootSettings;
    preboot.saveUserName = {true, true, true};
    // The three texts differ from each other, so two rows that exchange their members fail the
    // final comparison even though each would still carry some text.
    preboot.logonText = {Text16("Welcome"), true, false};
    preboot.passwordChangeText = {Text16("Change it"), false, true};
    preboot.passwordRecoveryText = {Text16("Call the desk"), true, true};
    auto& accounts = own.accountsGenerationSettings;
    accounts.enableInclusion = {true, false, true};
    accounts.allLocalProfiles.shouldBeActive = {true, true, false};
    // The three account groups have the same shape and get 30, 60 and 90 days, with different
    // flags as well, so a row that points into the wrong group cannot read back correctly.
    accounts.allLocalProfiles.lastActivityDays = {30u, false, true};
    accounts.domainLocalProfiles.shouldBeActive = {true, true, true};
    accounts.domainLocalProfiles.lastActivityDays = {60u, true, false};
    accounts.allLocalUsers.shouldBeActive = {true, false, true};
    accounts.allLocalUsers.lastActivityDays = {90u, true, true};
    accounts.serviceAccountName = {Text16("svc-fde"), true, false};
    // The policy is one leaf: every value reads the flags that enableSingleSignOn gives it.
    auto& policy = own.passwordPolicySettings;
    // A line below with another pair of flags would lose it in the apply, and the final comparison
    // would fail. To test other flags, change the pair on all of these lines together.
    policy.enableSingleSignOn = {true, false, true};
    policy.autoWrapSingleSignOn = {true, false, true};
    policy.askActiveUserToChangeDefaultPassword = {true, false, true};
    policy.checkComplexity = {true, false, true};
    policy.minimumLength = {12u, false, true};
    policy.forceUseCapitalSymbols = {true, false, true};
    policy.forceUseDigits = {true, false, true};
    policy.forceUseSpecialSymbols = {true, false, true};
    policy.denyPreviousPasswordUsage = {true, false, true};
    policy.forceChange = {true, false, true};
    policy.forceChangePasswordAfterDays = {90u, false, true};
    policy.limitInputAttempts = {true, false, true};
    policy.maximumInputAttempts = {5u, false, true};
    auto& system = s.bitlockerFixedDisksSettings;
    system.encryptionMode = {de::EncryptionMode{0}, true, true};
    system.authenticationMode = {de::AuthenticationMode{1}, true, false};
    // This line has to agree with authenticationMode above: mode 1 reads back as no failover, and
    // the flags repeat that line's mandatory without locked. A change of the mode or its flags
    // needs the matching change here, because the member is compared after the apply although its
    // path is exempt from having to differ.
    system.allowPasswordFailover = {false, true, false};  // reads the mode's word and its flags
    system.usePin = {true, false, true};
    system.allowEnhancedPin = {true, true, false};
    system.allowInputProtectorsOnSlates = {true, true, true};
    system.useHardwareEncryption = {true, false, true};
    system.encryptOnlyUsedSpace = {true, true, false};
    // The two lengths and the two renewal periods are 6, 8, 14 and 28, so no two of these
    // neighbouring numbers can be exchanged unnoticed.
    system.minimumPinLength = {6u, true, true};
    system.minimumPasswordLength = {8u, false, true};
    system.autoRenewPassword = {true, true, false};
    system.autoRenewPasswordDays = {14u, true, true};
    system.autoRenewRecovery = {true, false, true};
    system.autoRenewRecoveryDays = {28u, true, false};
    auto& removable = s.tervaluneFdeRemovableDisksSettings;
    removable.encryptionMode = {de::EncryptionMode{0}, false, true};
    removable.encryptOnlyUsedSpace = {true, true, true};
    removable.enableDelayedRecoveryDelivering = {true, true, false};
    // Exempt paths are JSON member names joined by dots, exactly as SameLeaves builds them. A
    // misspelt path exempts nothing, and the member it was meant for is then reported if it does
    // not differ from the first reading.
    const std::string accountsPath = "tervaluneFdeFixedDisksSettings.accountsGenerationSettings.";
    // The listed paths are excused only from having to differ. The comparison after the apply
    // covers the whole structure, so the empty values that s holds for them must also survive
    // being written and read again.
    ExpectRoundTrip<pex::DiskEncryptionSettingsConverter>(
        s, {"tervaluneFdeFixedDisksSettings.exclusions",
            accountsPath + "allLocalProfiles.include", accountsPath + "domainLocalProfiles.include",
            accountsPath + "allLocalUsers.include", accountsPath + "includeLocalAdministrator",
            accountsPath + "includeHostManager", accountsPath + "includeActiveUsers",
            accountsPath + "includeServiceAccount", "bitlockerFixedDisksSettings.allowPasswordFailover",
            "tervaluneFdeRemovableDisksSettings.specificRules"});
}

TEST_F(FieldRowsRoundTripTest, FileEncryption) {
    cFileEncryptionSettings record;
    AddScanProfile("FileEncryption", "fle", record.object());
    namespace fe = pex::FileEncryption;
    fe::Settings s{};
    s.fixedDriveSettings.encryptionMode = {fe::FixedEncryptionMode{2}, true, false};
    s.removableDriveSettings.defaultEncryptionMode = {fe::RemovableEncryptionMode{3}, false, true};
    s.removableDriveSettings.defaultPortableMode = {true, true, true};
    // Each set of password rules is one leaf: its values read the flags that minLength gives it.
    const auto passwordRules = [](fe::PasswordSettings& p, std::uint32_t length, bool mandatory, bool locked) {
        // The flags of minLength are the ones that count for the whole set, so the same pair is
        // handed to every other value; a differing pair would not read back.
        p.minLength = {length, mandatory, locked};
        for (auto* rule : {&p.checkComplexity, &p.forceUseCapitals, &p.forceUseDigits, &p.forceUseSymbols,
                           &p.preventPrevious, &p.forceChangeAfter})
            *rule = {true, mandatory, locked};
        // Derived from the length so that the two sets differ in this number too: a length of 8
        // gives 80 days and a length of 12 gives 120.
        p.daysToChangeAfter = {length * 10, mandatory, locked};
    };
    // The two sets share one type and the same switched-on rules. They differ in length, days and
    // the locked flag, which is what reveals a converter that writes one set into the other's
    // member.
    passwordRules(s.removableDriveSettings.portableModePasswordSettings, 8u, true, false);
    passwordRules(s.sfxPasswordSettings, 12u, true, true);
    s.secureWipeOriginals = {true, false, true};
    s.complaintBodyTemplate = {Text16("Please give me access"), true, false};
    s.complaintRecipient = {Text16("admin@example.org"), true, true};
    s.complaintSubject = {Text16("Access"), false, true};
    s.adminMessageTemplate = {Text16("Ask the desk"), true, false};
    // These lists stay empty in s, and the stored record has to give them back empty after the
    // apply.
    ExpectRoundTrip<pex::FileEncryptionSettingsConverter>(
        s, {"fixedDriveSettings.encryptionRules", "fixedDriveSettings.exclusionRules",
            "fixedDriveSettings.fileExtensionCategories", "fixedDriveSettings.applicationRules",
            "removableDriveSettings.encryptionRules"});
}

// The stored default verdict is 1 (compatible 0).
TEST_F(FieldRowsRoundTripTest, WebControl) {
    cWebControlSettings record;
    AddScanProfile("WebControl", "webctl", record.object());
    namespace wc = pex::WebControl;
    wc::Settings s{};
    s.enabled = {true, true, false};
    // A verdict of 0 would equal the first reading and be reported, so the test uses 2.
    s.defaultVerdict = {wc::Verdict{2}, false, true};
    s.denyMessageTemplate = {Text16("Denied: %url%"), true, true};
    s.warnMessageTemplate = {Text16("Careful: %url%"), true, false};
    s.complaintBodyTemplate = {Text16("Please let me in"), false, true};
    s.complaintRecipient = {Text16("admin@example.org"), true, true};
    s.complaintSubject = {Text16("Web access"), true, false};
    s.advancedSettings.enableWebSessionMonitor = {true, false, true};
    // As s starts empty, this member has to be given by hand the value and the unset flags that
    // the default record reads. Its path is exempt below because it does not differ, but it is
    // still compared after the apply.
    s.breakActiveConnections = {true, false, false};  // the stored policy 1, which stays code
    ExpectRoundTrip<pex::WebControlSettingsConverter>(
        s, {"urlCategories", "schedules", "rules", "breakActiveConnections"});
}

// The stored test mode is 1 and the strict signature check on.
TEST_F(FieldRowsRoundTripTest, EnterpriseApplicationControl) {
    cEntAppControlSettings record;
    AddScanProfile("EntAppControl", "appctl", record.object());
    namespace eac = pex::EnterpriseApplicationControl;
    eac::Settings s{};
    s.enabled = {true, false, true};
    // Both 32-bit halves are filled and differ from each other, so an identifier cut to 32 bits or
    // put together in the wrong order would not read back.
    s.id = {0x1122334455667788ull, true, false};
    s.defaultDenyMode = {true, true, true};
    // The switch to 0 here and to false for the signature check below are the changes, since the
    // default record already has 1 and on. Setting them to 1 and true would be reported as no
    // difference.
    s.testMode = {eac::TestMode{0}, false, true};
    s.moduleControl = {eac::ModuleControlMode{1}, true, false};
    s.useStrictSignatureCheck = {false, true, false};
    auto& t = s.messageTemplates;
    // Five texts of one type sit side by side in the templates, so each gets its own wording to
    // expose two rows that are crossed.
    t.messageDeny = {Text16("Blocked: %app%"), true, true};
    t.messageWarn = {Text16("Watch out: %app%"), false, true};
    t.complainBody = {Text16("I need it"), true, false};
    t.complainRecipient = {Text16("admin@example.org"), true, true};
    t.complainSubject = {Text16("Application"), false, true};
    ExpectRoundTrip<pex::EnterpriseApplicationControlSettingsConverter>(
        s, {"customCategories", "blackListRules", "whiteListRules", "predefinedWhiteListRules"});
}

// The messages and the request switches; everything else is lists and embedded records.
TEST_F(FieldRowsRoundTripTest, DeviceControl) {
    cDcSettings record;
    for (std::uint32_t type = 0; type < 6; ++type) {  // a read needs a bus rule of every bus type
        cDcRule rule;
        rule.m_nKind = 0;
        rule.m_nType = type;
        // The action follows the type, which gives the six rules the actions 0 to 5. With rules
        // that are not alike, an apply that put one in another's place could be noticed in the
        // final comparison.
        rule.m_eAction = type;
        record.m_vecRules.push_back(rule);
    }
    AddScanProfile("DeviceControl", "devctl", record.object());
    using Converter = pex::DeviceControlSettingsConverter;
    // Starts from a reading, unlike the kinds above, because the lists and embedded records must
    // go back as they were stored. An empty structure would not carry the six bus rules just
    // added. The profile has to be in place before this line.
    pex::DeviceControl::Settings s = Read<Converter>();
    s.blockMsg = {Text16("Blocked: %device%"), true, false};
    s.complaintAddress = {Text16("admin@example.org"), false, true};
    s.complaintSubject = {Text16("Device access"), true, true};
    s.complaintMsg = {Text16("Please allow it"), true, false};
    s.allowRequestAccess = {true, false, true};
    s.notifyOnly = {true, true, true};
    // An exempt path covers everything beneath it, since the walk returns before it goes down into
    // that member. These names therefore excuse whole sections, and only the six members set above
    // are held to the rule that they must differ.
    ExpectRoundTrip<Converter>(s, {"enabled", "busAccessRules", "deviceAccessRules", "trustedDevices",
                                   "wirelessSettings", "schedules", "fileOperationsMonitoringSettings",
                                   "antiBridgingSettings", "printerAdvancedSettings", "extendedBluetoothSettings",
                                   "hidSettings"});
}

// ---- Application settings ---------------------------------------------------------------------

class AppSettingsRowsTest : public FieldRowsRoundTripTest {
protected:
    using Converter = pex::ApplicationSettingsConverter;

    // Runs before the test body, so both profiles exist when the body makes its first reading. The
    // trusted zone records are registered before the profile that holds one is added.
    AppSettingsRowsTest() {
        host::RegisterTrustedZoneRecords(root);
        // A password protection that reads back as it is applied (a default record's does not).
        ProductSettings product;
        SetText(product.m_passwordProtection.m_login, "admin");
        SetText(product.m_passwordProtection.m_passwordHash, "aGFzaA==");
        // These values matter although the tests set no password field: passwordProtection is
        // exempt from differing, but it is applied with everything else and compared afterwards,
        // so the stored record must be one that survives that trip.
        product.m_passwordProtection.m_enabled = 1;
        product.m_passwordProtection.m_value104 = 1;
        product.m_passwordProtection.m_value112 = 1;
        product.m_passwordProtection.m_areaMask = 0x839;
        AddScanProfile("Product", "Product", product.object());
        AddScanProfile("TrustedZoneTask", "trusted_zone_task", TrustedZoneSettings{}.object());
    }

    // The members outside the rows: code of their own (lists, secrets, presets, whole-member
    // flags, joined words) or never read.
    static std::set<std::string> CodeMembers() {
        // A short path such as passwordProtection excuses the whole section, while
        // proxy.userPassword excuses one member and leaves the rest of proxy under the check. When
        // a member listed here becomes a row, take its path out and give it a changed value in the
        // test; otherwise a row that does nothing would pass unnoticed.
        return {"selfDefense.allowAccessForRemoteAdminTools",
                "performance.enableBatterySafeMode",
                "performance.enableGamingMode",
                "performance.enableWeakSettingsScan",
                "performance.enableHardDriveHealthScan",
                "performance.enableDndMode",
                "proxy.authenticationType",
                "proxy.userPassword",
                "proxy.authenticationTypeEx",
                "userInteraction.enableLocalInterface",
                "userInteraction.enableInteractiveMode",
                "userInteraction.deleteSuspicious",
                "notifications.preset",
                "notifications.defaultPreset",
                "notifications.presetType",
                "notifications.email.enabled",
                "notifications.email.userPassword",
                "notifications.email.sendOnEvent",
                "notifications.email.mailSchedule",
                "notifications.isSoundEnabled",
                "passwordProtection",
                "masterPasswords",
                "support.links",
                "promoSettings",
                "limitNotificationsInChildSession",
                "postponeSleepModeUntilScanIsCompleted"};
    }
};

// Every area's rows at once: the settings are read and applied as one structure.
TEST_F(AppSettingsRowsTest, EveryRowMappedField) {
    namespace as = pex::ApplicationSettings;
    // Starts from a reading so that the members in CodeMembers carry what the store holds and can
    // be written back unchanged. The lines below then replace the row-mapped ones.
    as::Settings s = Read<Converter>();
    s.operatingMode.runAtSystemStartup = {true, true, false};
    s.operatingMode.enableAdvancedDisinfection = {true, false, true};
    s.performance.concedeResources = {true, true, true};
    s.selfDefense.enableSelfDefence = {true, false, true};
    s.selfDefense.undefendSystemProcesses = {true, true, true};
    s.selfDefense.enableExternalManagement = {true, true, false};
    s.performance.useCpuLimitForScanningThreads = {true, false, true};
    s.performance.cpuUpperLimit = {75u, true, true};
    s.debugInformation.enableDumpWriting = {true, true, false};
    s.debugInformation.enableSensitiveFilesProtection = {true, false, true};
    // The two statuses have the same type, so they get 2 and 1 and also differ in the locked flag;
    // with equal values a crossed pair of rows would pass.
    s.vraxStatus.statusForPolicyCompatibilityIssues = {as::VraxStatus{2}, true, true};
    s.vraxStatus.statusForTaskCompatibilityIssues = {as::VraxStatus{1}, true, false};
    s.userInteraction.useSimplifiedInterface = {true, false, true};
    s.userInteraction.hideActivityMonitor = {true, true, true};
    // 7 and 14 keep the two periods apart in the same way, and their flags are opposite.
    s.basesValidity.oldBasesPeriod = {7u, true, false};
    s.basesValidity.veryOldBasesPeriod = {14u, false, true};
    s.taskControl.allowLocalTasks = {true, true, true};
    s.taskControl.allowGroupTasksDisplay = {true, true, false};
    s.taskControl.allowGroupTasksControl = {true, false, true};
    s.backgroundScan.enableIdleScan = {true, true, true};
    s.additional.upgradeWithoutReboot = {true, true, false};
    s.compatibility.compatibleWithRemoteAdminTool = {true, false, true};
    auto& proxy = s.proxy;
    proxy.useProxy = {true, true, false};
    proxy.bypassForLocalAddresses = {true, false, true};
    proxy.autoDetectSettings = {true, true, true};
    proxy.enableAuthentication = {true, true, false};
    proxy.serverAddress = {Text16("proxy.example"), false, true};
    proxy.serverPort = {std::uint16_t{3128}, true, true};
    proxy.userAccount = {Text16("svc-proxy"), true, false};
    // In this and the next three limits, the number has to repeat the flags of its switch, so
    // change both lines of a pair together.
    s.reports.limitMaxStorePeriod.enabled = {true, true, false};
    s.reports.limitMaxStorePeriod.period = {30u, true, false};  // the pair's flags are its switch's
    s.reports.limitMaxFileSize.enabled = {true, false, true};
    s.reports.limitMaxFileSize.size = {1024u, false, true};
    // The backup limits use 60 and 2048 against the 30 and 1024 of the reports, so a row aimed at
    // the other storage's member reads back the wrong number.
    s.backupStorage.limitMaxStorePeriod.enabled = {true, true, true};
    s.backupStorage.limitMaxStorePeriod.period = {60u, true, true};
    s.backupStorage.limitMaxStorageSize.enabled = {true, true, false};
    s.backupStorage.limitMaxStorageSize.size = {2048u, true, false};
    s.quarantineStorage.quarantineUseLimit = {true, false, true};
    // This is 4294967296, one more than 32 bits can hold. Its lower half is zero, so a row that
    // narrows the number would read back 0. Unlike the limits above, the number has flags of its
    // own here, different from those of its switch.
    s.quarantineStorage.quarantineLimitMB = {std::uint64_t{0x100000000ull}, true, true};
    s.quarantineStorage.quarantineWarningThresholdPercent = {75u, true, false};
    auto& email = s.notifications.email;
    email.mailFrom = {Text16("av@example.org"), true, false};
    email.smtpServer = {Text16("smtp.example.org"), false, true};
    email.smtpPort = {587u, true, true};
    email.userAccount = {Text16("mailer"), true, false};
    email.mailTo = {Text16("admin@example.org"), false, true};
    // The value 2 rather than 1 also tells the enumeration apart from a switch that merely reads
    // as on.
    email.connectionSecurity = {as::ConnectionSecurity{2}, true, true};
    email.mailSenderName = {Text16("Endpoint"), true, false};
    email.mailSenderPosition = {Text16("Service"), false, true};
    // The warnings and the removable drives are each one member: their values read the flags
    // given to basesProblems and to driveMaxSizeLimit.enabled.
    for (auto* warning : {&s.warnings.threatsUntreated, &s.warnings.rebootRequired, &s.warnings.basesProblems,
                          &s.warnings.protectionProblems, &s.warnings.updatesAvailable})
        *warning = {true, false, true};
    // The five triples below all carry both flags, because one pair is stored for the whole
    // member. A line with another pair would lose it in the apply and fail the final comparison.
    auto& drives = s.removableDrivesScan;
    drives.onConnectScanAction = {as::DriveScanMode{2}, true, true};
    drives.driveMaxSizeLimit.enabled = {true, true, true};
    drives.driveMaxSizeLimit.size = {4096u, true, true};
    drives.showProgressBar = {true, true, true};
    drives.disableScanStopping = {true, true, true};
    s.support.description = {Text16("Call the service desk"), true, true};
    auto& syslog = s.syslogReports;
    syslog.enabled = {true, true, false};
    syslog.removeLocalCopies = {true, false, true};
    syslog.format = {as::SyslogFormat{1}, true, true};
    syslog.protocol = {as::SyslogProtocol{1}, true, false};
    syslog.primaryServer = {Text16("10.0.0.1"), false, true};
    // The syslog ports are texts here, while the proxy and mail ports are numbers. 65535 is the
    // highest port there is, so a conversion through a signed 16-bit number would come back
    // negative.
    syslog.primaryPort = {Text16("65535"), true, true};
    syslog.secondaryServer = {Text16("10.0.0.2"), true, false};
    // Differs from the primary port in text and flags, as the secondary server does from the
    // primary one, so the two destinations cannot be exchanged unnoticed.
    syslog.secondaryPort = {Text16("1514"), false, true};
    syslog.useSecondary = {true, true, true};
    // 600 and 30 keep the two time spans apart, again with opposite flags.
    syslog.connectionLifetime = {600u, true, false};
    syslog.reconnectAttemptDelay = {30u, false, true};
    // Members that do not differ are reported one by one with their paths before the apply, and
    // the test goes on after them. A mapping that fails shows only in the last comparison, as two
    // long JSON texts, so look there for the member that differs.
    ExpectRoundTrip<Converter>(s, CodeMembers());
}

}  // namespace
}  // namespace threat_test
