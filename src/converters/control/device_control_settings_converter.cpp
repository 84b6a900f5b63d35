#include "converters/control/device_control_settings_converter.h"

#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {
constexpr char kSourceFile[] = "device_control_settings_converter";
}  // namespace

DeviceControlSettingsConverter::DeviceControlSettingsConverter(zul::IServiceLocator* serviceLocator) {
    ZUL_CHECK_AT(kSourceFile, 26, serviceLocator != nullptr);
    m_serviceLocator = zul::interface_ptr_t<zul::IServiceLocator>(serviceLocator);
}

}  // namespace pex_settings_compatibility
