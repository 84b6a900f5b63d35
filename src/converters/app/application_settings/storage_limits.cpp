#include "converters/app/application_settings/storage_limits.h"

#include <cstdint>

#include "converters/threat/scan_settings_rules.h"

namespace pex_settings_compatibility::app_settings {

namespace {

using scan_rules::ReadFlagged;

// Both leaves take the pair's flags; the number is read even while the limit is off.
template <class R, class Limit>
void ReadPair(const R& record, const product::limit_pair& pair, Limit& out) {
    out.enabled = ReadFlagged(record, pair, pair[0] != 0);
    if constexpr (requires { out.period; }) {
        out.period = ReadFlagged(record, pair, pair[1]);
    } else {
        out.size = ReadFlagged(record, pair, pair[1]);
    }
}

}  // namespace

void ReadReportLimits(const ProductReportLimits& l, ApplicationSettings::Reports& out) {
    ReadPair(l, l.m_storePeriodLimit, out.limitMaxStorePeriod);
    ReadPair(l, l.m_fileSizeLimit, out.limitMaxFileSize);
}

void ReadBackupLimits(const ProductSettings& p, ApplicationSettings::BackupStorage& out) {
    ReadPair(p, p.m_backupStorePeriod, out.limitMaxStorePeriod);
    ReadPair(p, p.m_backupSizeLimit, out.limitMaxStorageSize);
}

void ReadQuarantineLimits(const ProductQuarantineLimits& l, ApplicationSettings::QuarantineStorage& out) {
    out.quarantineUseLimit = ReadFlagged(l, l.m_useLimit, l.m_useLimit != 0);
    out.quarantineLimitMB = ReadFlagged(l, l.m_limitMb, l.m_limitMb);
    out.quarantineWarningThresholdPercent = ReadFlagged(l, l.m_warningThresholdPercent, l.m_warningThresholdPercent);
}

}  // namespace pex_settings_compatibility::app_settings
