/*
 * Wraps the two operations of the IOC data service, turning result codes into exceptions. Both go
 * through one helper that obtains the service, runs the operation as a callable and traces a
 * failure under the caller's name before passing it on.
 */
#include "converters/tasks/ioc_data_calls.h"

#include <exception>

#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "compatibility_layer/sources/lib/converters/ioc_scan_settings_converter";
zul::detail::ReportGate g_getGate;
zul::detail::ReportGate g_putGate;

// Runs call with the service; a failure is traced under prefix and passes on.
template <class Call>
auto WithService(zul::IServiceLocator* serviceLocator, const char* prefix, Call call) {
    // Obtaining the service lies inside the try as well, so a service that is not offered is
    // traced like a failed operation.
    try {
        zul::interface_ptr_t<IIocDataService> service;
        zul::GetInterface(serviceLocator, service);
        return call(*service);
    } catch (const std::exception&) {
        zul::TraceCurrentException(serviceLocator, prefix);
        // A bare rethrow keeps the exception's own type for the caller.
        throw;
    }
}

}  // namespace

zul::blob_t GetIocData(zul::IServiceLocator* serviceLocator, const zul::string16_t& profileName) {
    return WithService(serviceLocator, "pex_settings_compatibility::GetIocData", [&](IIocDataService& service) {
        zul::blob_t data;
        // A failed result throws here, so a partly filled blob is not returned.
        ZUL_CHECK_RESULT_GATED(g_getGate, kSourceFile, 0, service.GetIocData(profileName.c_str(), data));
        return data;
    });
}

zul::types::vector_t<zul::string16_t> PutIocData(zul::IServiceLocator* serviceLocator,
                                                  const zul::string16_t& profileName, const zul::blob_t& data) {
    return WithService(serviceLocator, "pex_settings_compatibility::PutIocData", [&](IIocDataService& service) {
        zul::types::vector_t<zul::string16_t> texts;
        ZUL_CHECK_RESULT_GATED(g_putGate, kSourceFile, 0, service.PutIocData(profileName.c_str(), data, texts));
        return texts;
    });
}

}  // namespace pex_settings_compatibility
