#include "converters/app/application_settings/storage_limits.h"

#include <cstdint>

#include "converters/app/application_settings/member_writes.h"
#include "converters/common/converter_toolkit.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

namespace {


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

void ApplyReportLimits(const ApplicationSettings::Reports& in, ProductReportLimits& l) {
    const auto& period = in.limitMaxStorePeriod;
    WritePair(l, l.m_storePeriodLimit, period.enabled.value, period.period.value, period.enabled);
    const auto& size = in.limitMaxFileSize;
    WritePair(l, l.m_fileSizeLimit, size.enabled.value, size.size.value, size.enabled);
}

void ApplyBackupLimits(const ApplicationSettings::BackupStorage& in, ProductSettings& p) {
    const auto& period = in.limitMaxStorePeriod;
    WritePair(p, p.m_backupStorePeriod, period.enabled.value, period.period.value, period.enabled);
    const auto& size = in.limitMaxStorageSize;
    WritePair(p, p.m_backupSizeLimit, size.enabled.value, size.size.value, size.enabled);
}

void ApplyQuarantineLimits(const ApplicationSettings::QuarantineStorage& in, ProductQuarantineLimits& l) {
    WriteSwitch(l, l.m_useLimit, in.quarantineUseLimit);
    WriteField(l, l.m_limitMb, in.quarantineLimitMB.value, in.quarantineLimitMB);
    WriteField(l, l.m_warningThresholdPercent, in.quarantineWarningThresholdPercent.value,
               in.quarantineWarningThresholdPercent);
}

}  // namespace pex_settings_compatibility::app_settings
