#include "bridge/tessel_result.h"

#include <string_view>

namespace ts_zul {

zul::result_t TesselErrorToZulResult(tERROR error) {
    switch (error) {
        case 0x8000d002u:
        case 0x800000c5u:
            return zul::eNotFound;
        case 0x800000c2u:
            return zul::eNotInitialized;
        case 0x800000d1u:
            return zul::eAlreadyExists;
        case 1u:
        case 2u:
            return zul::sOk;
        case 3u:
            return zul::sFalse;
        default:
            return error;
    }
}

}  // namespace ts_zul

namespace app_core::helpers {
namespace {

constexpr zul::ResultTextView View(std::string_view text) { return {text.data(), text.size()}; }

zul::ResultTextView TaskManagerText(zul::result_t rc) {
    static constexpr std::string_view kFailures[] = {
        "Pending removal",   "Task already exists",  "Task is disabled",     "Wrong task kind",
        "Unknown task",      "Unknown task type",    "Unknown task session", "Invalid task state",
        "Storage error",     "Task configuration error"};
    if (rc == 0x26410001u) return View("Request accepted");
    if (rc >= 0xa6410001u && rc <= 0xa641000au) return View(kFailures[rc - 0xa6410001u]);
    return View("Unknown TaskManager result code");
}

zul::ResultTextView TaskSchedulerText(zul::result_t rc) {
    if (rc == 0xa6420001u) return View("Schedule not set");
    if (rc == 0xa6420002u) return View("Unknown schedule time");
    return View("Unknown TaskScheduler result code");
}

zul::ResultTextView SettingsManagerText(zul::result_t rc) {
    if (rc == 0xa6430001u) return View("Settings not found");
    if (rc == 0xa6430002u) return View("Settings serialization failed");
    if (rc == 0xa6430003u) return View("Settings deserialization failed");
    return View("Unknown SettingsManager result code");
}

}  // namespace

zul::ResultTextView GetTaskManagementResultText(zul::result_t rc, bool& known) {
    known = true;
    switch (zul::GetResultFacility(rc)) {
        case zul::result_facility::facTaskManager:
            return TaskManagerText(rc);
        case zul::result_facility::facTaskScheduler:
            return TaskSchedulerText(rc);
        case zul::result_facility::facSettingsManager:
            return SettingsManagerText(rc);
        case zul::result_facility::facServiceManager:
            return zul::GetServiceManagerResultCodeText(rc);
        default:
            known = false;
            return {};
    }
}

}  // namespace app_core::helpers
