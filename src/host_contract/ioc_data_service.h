#pragma once
// The host's IOC data service, which the IOC scan converter reaches through the calls of
// converters/tasks/ioc_data_calls.h. The service keeps the indicator data of a task profile: it takes the data of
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

}  // namespace pex_settings_compatibility
