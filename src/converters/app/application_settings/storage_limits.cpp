/*
 * Moves the limits of reports, backup and quarantine between the product records and the
 * compatible structures. Each storage has one row table that its read and its apply function
 * share, so a changed row takes effect in both directions. Report and backup limits are nested
 * pairs of a switch and a number, while the quarantine fields lie flat. The functions hold no
 * state of their own, and none needs another to have run before it.
 */
#include "converters/app/application_settings/storage_limits.h"

#include <cstdint>

#include "converters/common/field_rows.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

namespace {

namespace as = ApplicationSettings;

// A limit pair's two leaves both take the pair's flags; the number is read even while the limit
// is off, and the pair is written whole with the flags of its switch.
constexpr FieldRows kReportLimitRows{
    CompatPartRows{&as::Reports::limitMaxStorePeriod,
                   FieldRows{LimitRow{&as::ReportsStorePeriodLimit::enabled, &as::ReportsStorePeriodLimit::period,
                                      &ProductReportLimits::m_storePeriodLimit}}},
    CompatPartRows{&as::Reports::limitMaxFileSize,
                   FieldRows{LimitRow{&as::ReportsFileSizeLimit::enabled, &as::ReportsFileSizeLimit::size,
                                      &ProductReportLimits::m_fileSizeLimit}}},
};
// The rows name members of ProductSettings itself, since the backup limits have no record of their
// own as the other two groups do.
constexpr FieldRows kBackupLimitRows{
    CompatPartRows{&as::BackupStorage::limitMaxStorePeriod,
                   FieldRows{LimitRow{&as::BackupStoragePeriodLimit::enabled, &as::BackupStoragePeriodLimit::period,
                                      &ProductSettings::m_backupStorePeriod}}},
    CompatPartRows{&as::BackupStorage::limitMaxStorageSize,
                   FieldRows{LimitRow{&as::BackupStorageSizeLimit::enabled, &as::BackupStorageSizeLimit::size,
                                      &ProductSettings::m_backupSizeLimit}}},
};
// These are three separate members rather than a pair, each with its own flags: a locked switch
// says nothing about the lock of the number or the threshold.
constexpr FieldRows kQuarantineLimitRows{
    SwitchRow{&as::QuarantineStorage::quarantineUseLimit, &ProductQuarantineLimits::m_useLimit},
    CopyRow{&as::QuarantineStorage::quarantineLimitMB, &ProductQuarantineLimits::m_limitMb},
    CopyRow{&as::QuarantineStorage::quarantineWarningThresholdPercent,
            &ProductQuarantineLimits::m_warningThresholdPercent},
};

}  // namespace

// A pair that is off with the number 30 reads as enabled false and period 30, so the number is
// still there when the limit is switched on again.
void ReadReportLimits(const ProductReportLimits& l, ApplicationSettings::Reports& out) {
    ReadRows(kReportLimitRows, RecordFields(l), out);
}

void ReadBackupLimits(const ProductSettings& p, ApplicationSettings::BackupStorage& out) {
    ReadRows(kBackupLimitRows, RecordFields(p), out);
}

void ReadQuarantineLimits(const ProductQuarantineLimits& l, ApplicationSettings::QuarantineStorage& out) {
    ReadRows(kQuarantineLimitRows, RecordFields(l), out);
}

// Flags set only on the period or the size are lost, because the pair has room for one set. If the
// period is locked and its switch is not, the pair is stored unlocked and both read back unlocked.
void ApplyReportLimits(const ApplicationSettings::Reports& in, ProductReportLimits& l) {
    ApplyRows(kReportLimitRows, in, RecordFieldsToWrite(l));
}

// Takes the whole product record, but the table names only its two backup limits.
void ApplyBackupLimits(const ApplicationSettings::BackupStorage& in, ProductSettings& p) {
    ApplyRows(kBackupLimitRows, in, RecordFieldsToWrite(p));
}

void ApplyQuarantineLimits(const ApplicationSettings::QuarantineStorage& in, ProductQuarantineLimits& l) {
    ApplyRows(kQuarantineLimitRows, in, RecordFieldsToWrite(l));
}

}  // namespace pex_settings_compatibility::app_settings
