/*
 * Translates error numbers of the older framework into result codes and finds the words for codes
 * of four facilities. The code and text tables here are built by the preprocessor from .def files,
 * so their rows are added there, and each lookup in them is a linear scan in which the first
 * matching row wins.
 */
#include "bridge/tessel_result.h"

#include <string_view>

namespace ts_zul {

namespace {

struct TesselReading {
    tERROR error;
    zul::result_t result;
};
// Only TS_READ_AS rows become entries; the other two macros expand to nothing but must be defined
// for the include.
constexpr TesselReading kReadings[] = {
#define TS_CODE(name, value)
#define TS_READ_AS(name, value, code) {::tessel::name, ::zul::code},
#define TS_WRITTEN_AS(code, name)
#include "zul/tessel_result_codes.def"
#undef TS_CODE
#undef TS_READ_AS
#undef TS_WRITTEN_AS
};

}  // namespace

zul::result_t TesselErrorToZulResult(tERROR error) {
    for (const auto& reading : kReadings) {
        if (reading.error == error) return reading.result;
    }
    // A code without a row keeps its number.
    return error;
}

}  // namespace ts_zul

namespace app_core::helpers {
namespace {

// Copies no characters; the texts passed here are constants with static storage, so the view stays
// valid.
constexpr zul::ResultTextView View(std::string_view text) { return {text.data(), text.size()}; }

struct CodeText {
    zul::result_t code;
    std::string_view text;
};
constexpr CodeText kTexts[] = {
#define TM_RESULT(name, value, text) {name, text},
#include "bridge/task_management_result_codes.def"
#undef TM_RESULT
};

// The text of a code of the three task-management facilities, or the facility's own text for
// a code without a row.
zul::ResultTextView TaskManagementText(zul::result_t rc, std::string_view unknown) {
    for (const auto& entry : kTexts) {
        if (entry.code == rc) return View(entry.text);
    }
    return View(unknown);
}

}  // namespace

zul::ResultTextView GetTaskManagementResultText(zul::result_t rc, bool& known) {
    known = true;
    switch (zul::GetResultFacility(rc)) {
        case zul::result_facility::facTaskManager:
            // The facility picks only the fallback words; all three cases search the same table.
            return TaskManagementText(rc, "Unknown TaskManager result code");
        case zul::result_facility::facTaskScheduler:
            return TaskManagementText(rc, "Unknown TaskScheduler result code");
        case zul::result_facility::facSettingsManager:
            return TaskManagementText(rc, "Unknown SettingsManager result code");
        case zul::result_facility::facServiceManager:
            return zul::GetServiceManagerResultCodeText(rc);
        default:
            known = false;
            return {};
    }
}

}  // namespace app_core::helpers
