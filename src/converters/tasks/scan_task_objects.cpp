/*
 * Builds the default scan object with each listed field set explicitly, so that a converter
 * overwrites just what its settings carry.
 */
#include "converters/tasks/scan_task_objects.h"

namespace pex_settings_compatibility::scan_tasks {

cScanObjectRecord NewScanObject() {
    cScanObjectRecord record;
    record.m_nObjType = 0;
    record.m_bRecursive = 1;
    record.m_bEnabled = 1;
    record.m_bTypeFlag = 1;
    record.m_bFollowLinks = 1;
    record.m_bNoEnvExpand = 0;
    record.m_nFurther = 1;
    return record;
}

}  // namespace pex_settings_compatibility::scan_tasks
