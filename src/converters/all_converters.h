#pragma once
// Every converter of the kinds table, for the code that walks all kinds (the dispatch, the
// supported lists, tests): ForEachSettingsKindConverter calls fn(std::type_identity<X>{}) once
// per row of the table, in the table's order; ConverterOfRow<row>::type names the converter of a
// row, so a chain (kSettingsChainRows) expands into its converter types when the library is built.
//
// The includes below are the one list beside the table, and the build holds them to it both
// ways: a row whose converter header is missing leaves ConverterOfRow naming an undeclared class,
// and a converter header without a row fails its PEX_SETTINGS_KIND_OF (no SettingsKindIndex).
#include <cstddef>
#include <type_traits>

#include "converters/app/application_settings_converter.h"
#include "converters/app/trusted_zone_settings_converter.h"
#include "converters/control/bitlocker_protection_settings_converter.h"
#include "converters/control/device_control_settings_converter.h"
#include "converters/control/disk_encryption_settings_converter.h"
#include "converters/control/encryption_task_settings_converter.h"
#include "converters/control/enterprise_application_control_settings_converter.h"
#include "converters/control/fde_group_accounts_task_settings_converter.h"
#include "converters/control/fde_local_accounts_task_settings_converter.h"
#include "converters/control/file_encryption_settings_converter.h"
#include "converters/control/web_control_settings_converter.h"
#include "converters/detection/edr_settings_converter.h"
#include "converters/detection/edr_zorvex_cloud_settings_converter.h"
#include "converters/detection/exploit_prevention_settings_converter.h"
#include "converters/detection/file_integrity_monitor_policy_settings_converter.h"
#include "converters/detection/file_integrity_monitor_settings_converter.h"
#include "converters/detection/keyboard_authorization_settings_converter.h"
#include "converters/detection/log_inspector_settings_converter.h"
#include "converters/detection/mdr_settings_converter.h"
#include "converters/detection/ndr_connector_settings_converter.h"
#include "converters/detection/plavo_settings_converter.h"
#include "converters/detection/remediation_engine_settings_converter.h"
#include "converters/detection/siem_telemetry_settings_converter.h"
#include "converters/detection/system_integrity_create_snapshot_task_settings_converter.h"
#include "converters/detection/system_integrity_monitor_on_access_task_settings_converter.h"
#include "converters/detection/system_integrity_monitor_on_demand_task_settings_converter.h"
#include "converters/detection/system_integrity_monitor_settings_converter.h"
#include "converters/detection/system_integrity_reset_status_task_settings_converter.h"
#include "converters/detection/vemo_connector_settings_converter.h"
#include "converters/detection/vemo_settings_converter.h"
#include "converters/hips/chips_settings_converter.h"
#include "converters/hips/firewall_and_chips_settings_converter.h"
#include "converters/hips/firewall_enabled_converter.h"
#include "converters/tasks/delete_file_settings_converter.h"
#include "converters/tasks/get_file_settings_converter.h"
#include "converters/tasks/integrity_check_settings_converter.h"
#include "converters/tasks/inventory_scan_settings_converter.h"
#include "converters/tasks/ioc_scan_settings_converter.h"
#include "converters/tasks/kill_process_settings_converter.h"
#include "converters/tasks/modify_installation_settings_converter.h"
#include "converters/tasks/network_isolation_settings_converter.h"
#include "converters/tasks/network_isolation_start_settings_converter.h"
#include "converters/tasks/network_isolation_stop_settings_converter.h"
#include "converters/tasks/objects_scan_settings_converter.h"
#include "converters/tasks/pex_server_binding_settings_converter.h"
#include "converters/tasks/quarantine_file_settings_converter.h"
#include "converters/tasks/rollback_update_settings_converter.h"
#include "converters/tasks/run_program_settings_converter.h"
#include "converters/tasks/updater_settings_converter.h"
#include "converters/tasks/wipe_settings_converter.h"
#include "converters/threat/adaptive_anomalies_control_settings_converter.h"
#include "converters/threat/amsi_settings_converter.h"
#include "converters/threat/behaviour_detection_settings_converter.h"
#include "converters/threat/casb_settings_converter.h"
#include "converters/threat/context_scan_settings_converter.h"
#include "converters/threat/file_antivirus_settings_converter.h"
#include "converters/threat/mail_antivirus_settings_converter.h"
#include "converters/threat/network_threat_prevention_converter.h"
#include "converters/threat/prevention_settings_converter.h"
#include "converters/threat/sandbox_settings_converter.h"
#include "converters/threat/trafmon_settings_converter.h"
#include "converters/threat/web_antivirus_settings_converter.h"
#include "converters/threat/wim_settings_converter.h"
#include "kinds/settings_kinds.h"

namespace pex_settings_compatibility {

template <std::size_t Row>
struct ConverterOfRow;
#define PEX_SETTINGS_KIND(Converter, ...)                                           \
    template <>                                                                     \
    struct ConverterOfRow<static_cast<std::size_t>(SettingsKindIndex::Converter)> { \
        using type = Converter;                                                     \
    };
#include "kinds/settings_kinds.def"

template <class Fn>
constexpr void ForEachSettingsKindConverter(Fn&& fn) {
#define PEX_SETTINGS_KIND(Converter, ...) fn(std::type_identity<Converter>{});
#include "kinds/settings_kinds.def"
}

}  // namespace pex_settings_compatibility
