/*
 * Carries the application settings between the product record and the compatible structure, in
 * both directions, as two fixed sequences of calls to per-area functions. Nothing is kept between
 * calls. The apply adds one rule of its own, which preserves the stored copy of the syslog switch
 * while the switch itself does not change.
 */
#include "converters/app/application_settings/application_settings_areas.h"

#include <cstdint>

#include "converters/app/application_settings/general_areas.h"
#include "converters/app/application_settings/notifications_area.h"
#include "converters/app/application_settings/password_area.h"
#include "converters/app/application_settings/proxy_area.h"
#include "converters/app/application_settings/storage_limits.h"
#include "converters/app/application_settings/support_area.h"
#include "converters/app/application_settings/syslog_area.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

void ReadAreas(const ProductSettings& product, zul::ITracer* tracer, ApplicationSettings::Settings& out) {
    ReadOperatingModeAndSelfDefence(product, out);
    ReadPerformance(product, out.performance);
    // The only area read here that receives the tracer.
    ReadProxy(product.m_proxy, tracer, out.proxy);
    ReadDebugInformation(product, out.debugInformation);
    ReadReportLimits(product.m_reportLimits, out.reports);
    ReadSyslog(product.m_syslog, out.syslogReports);
    ReadBackupLimits(product, out.backupStorage);
    ReadUserInteraction(product, out.userInteraction);
    ReadNotificationPresets(product, out.notifications);
    ReadEmailNotification(product, out.notifications.email);
    ReadWarnings(product.m_warnings, out.warnings);
    ReadBasesValidity(product, out.basesValidity);
    ReadPasswordProtection(product, out.passwordProtection);
    ReadMasterPasswords(product, out);
    ReadSupport(product.m_supportInfo, out.support);
    ReadTaskControl(product, out.taskControl);
    ReadBackgroundScan(product, out.backgroundScan);
    ReadRemovableDrives(product, out.removableDrivesScan);
    ReadStatusSettings(product, out.vraxStatus);
    ReadQuarantineLimits(product.m_quarantineLimits, out.quarantineStorage);
    // Like the operating mode and master password reads, this one gets the whole of out, so the
    // members it fills cannot be told from the call; check it before moving an area.
    ReadAdditionalAndCompatibility(product, out);
    // Works on the presets alone, so it has to run after ReadNotificationPresets has filled them.
    CopySharedIntegrityEvents(out.notifications.preset);
}

void ApplyAreas(const ApplicationSettings::Settings& in, ProductSettings& product) {
    // The notification options' syslog switch is a second copy of syslogReports.enabled, which
    // the read takes from the syslog record alone: while that reads as it did, the copy stays as
    // stored.
    const bool syslogWasOn = product.m_syslog.m_enabled != 0;
    // Both values are saved before ApplySyslog and ApplyNotificationPresets receive the records
    // that hold them; taken later, the comparison below could see the new switch instead of the
    // stored one.
    const std::uint32_t storedSyslogChannel = product.m_notifications.m_options.m_syslog;
    ApplyOperatingModeAndPerformance(in, product);
    ApplyProxy(in.proxy, product.m_proxy);
    ApplyDebugInformation(in.debugInformation, product);
    ApplyReportLimits(in.reports, product.m_reportLimits);
    ApplySyslog(in.syslogReports, product.m_syslog);
    ApplyBackupLimits(in.backupStorage, product);
    ApplyUserInteraction(in.userInteraction, product);
    // Comes earlier than in ReadAreas, where task control follows support; aligning the two
    // sequences would change which failure comes first.
    ApplyTaskControl(in.taskControl, product);
    ApplyNotificationPresets(in.notifications, in.syslogReports.enabled, product);
    // With the record's switch on, its copy stored as 0 and the incoming switch on, the copy goes
    // back to 0. With the incoming switch off, the value left by ApplyNotificationPresets stands.
    if (static_cast<bool>(in.syslogReports.enabled.value) == syslogWasOn)
        product.m_notifications.m_options.m_syslog = storedSyslogChannel;
    ApplyEmailNotification(in.notifications.email, product);
    ApplyWarnings(in.warnings, product.m_warnings);
    ApplyBasesValidity(in.basesValidity, product);
    // Takes only the incoming settings and writes nothing to the product; if it throws, the areas
    // above are already written and the passwords are not.
    CheckAdministratorRight(in);
    ApplyPasswordProtection(in.passwordProtection, product);
    ApplyMasterPasswords(in, product);
    ApplySupport(in.support, product.m_supportInfo);
    ApplyBackgroundScan(in.backgroundScan, product);
    ApplyRemovableDrives(in.removableDrivesScan, product);
    ApplyStatusSettings(in.vraxStatus, product);
    ApplyQuarantineLimits(in.quarantineStorage, product.m_quarantineLimits);
    ApplyAdditionalAndCompatibility(in, product);
}

}  // namespace pex_settings_compatibility::app_settings
