#pragma once
// The host's IOC data service as the IOC scan converter reaches it, and the two calls that wrap
// its operations. The service keeps the indicator data of a task profile: it takes the data of
// an apply and answers the indicator texts that the task record stores, and gives the data back
// for a read. Interfaces are declared in the order of their slots.
#include <cstdint>

#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

class IIocDataService : public zul::IObject {
public:
    static constexpr std::uint32_t kIid = 0x6dddaf5a;
    // Takes the data of the profile (a null-terminated name) and gives the indicator texts.
    virtual zul::result_t PutIocData(const char16_t* profileName, const zul::blob_t& data,
                                     zul::types::vector_t<zul::string16_t>& texts) = 0;
    // The data kept for the profile.
    virtual zul::result_t GetIocData(const char16_t* profileName, zul::blob_t& data) = 0;

protected:
    ~IIocDataService() = default;
};

// Each obtains the service for the call and releases it afterwards. A service that the host
// does not offer, or an operation that fails, is traced through the locator's tracer and fails
// the call (zul::GetInterfaceException, or zul::CheckResultFailedException with the operation's
// result): an empty answer would let an apply store a task without its indicators, or let a read
// hand on data that a later apply would send back as empty.
zul::blob_t GetIocData(zul::IServiceLocator* serviceLocator, const zul::string16_t& profileName);
zul::types::vector_t<zul::string16_t> PutIocData(zul::IServiceLocator* serviceLocator,
                                                  const zul::string16_t& profileName, const zul::blob_t& data);

}  // namespace pex_settings_compatibility
