/*
 * Pins the memory layout of the device control settings root at compile time and constructs the
 * converter around a service locator that must not be null. A layout mismatch stops the build,
 * while a null locator is refused at run time.
 */
#include "converters/control/device_control_settings_converter.h"

#include <cstddef>

#include "zul/exceptions.h"
#include "schema/gen/schema/device_control.h"

namespace pex_settings_compatibility {

namespace {
constexpr char kSourceFile[] = "device_control_settings_converter";

// The host lays the root out; the structure must match it.
static_assert(sizeof(DeviceControl::Settings) == 880);
// The size alone would not reveal two equally large members trading places, so offsets are pinned
// too.
static_assert(offsetof(DeviceControl::Settings, busAccessRules) == 0x008);
static_assert(offsetof(DeviceControl::Settings, wirelessSettings) == 0x080);
static_assert(offsetof(DeviceControl::Settings, schedules) == 0x0f8);
static_assert(offsetof(DeviceControl::Settings, blockMsg) == 0x120);
static_assert(offsetof(DeviceControl::Settings, allowRequestAccess) == 0x200);
static_assert(offsetof(DeviceControl::Settings, fileOperationsMonitoringSettings) == 0x208);
static_assert(offsetof(DeviceControl::Settings, antiBridgingSettings) == 0x270);
static_assert(offsetof(DeviceControl::Settings, printerAdvancedSettings) == 0x2c8);
static_assert(offsetof(DeviceControl::Settings, extendedBluetoothSettings) == 0x318);
static_assert(offsetof(DeviceControl::Settings, notifyOnly) == 0x31b);
// 0x320 is 800, leaving 80 of the 880 bytes from here on; growth past that trips the size check,
// not an offset.
static_assert(offsetof(DeviceControl::Settings, hidSettings) == 0x320);
}  // namespace

DeviceControlSettingsConverter::DeviceControlSettingsConverter(zul::IServiceLocator* serviceLocator) {
    // Must precede the assignment: the throw ends construction, so no converter ever exists with a
    // null locator.
    ZUL_CHECK_AT(kSourceFile, 26, serviceLocator != nullptr);
    m_serviceLocator = zul::interface_ptr_t<zul::IServiceLocator>(serviceLocator);
}

}  // namespace pex_settings_compatibility
