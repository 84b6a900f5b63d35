#pragma once
// The two calls through which the IOC scan converter uses the host's IOC data service.
#include "host_contract/ioc_data_service.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

// Each obtains the service for the call and releases it afterwards. A service that the host
// does not offer, or an operation that fails, is traced through the locator's tracer and fails
// the call (zul::GetInterfaceException, or zul::CheckResultFailedException with the operation's
// result): an empty answer would let an apply store a task without its indicators, or let a read
// hand on data that a later apply would send back as empty.
zul::blob_t GetIocData(zul::IServiceLocator* serviceLocator, const zul::string16_t& profileName);
zul::types::vector_t<zul::string16_t> PutIocData(zul::IServiceLocator* serviceLocator,
                                                  const zul::string16_t& profileName, const zul::blob_t& data);

}  // namespace pex_settings_compatibility
