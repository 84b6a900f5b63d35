#pragma once
// The error of a structure-descriptor lookup that failed, with a description that names the
// result codes of the host's task manager, task scheduler, settings manager and service
// manager in words.
#include <cstdint>

#include "zul/result.h"
#include "zul/types/basic_string.h"

namespace app_core::helpers {

// The description: the message in double quotes, the serid, failed or succeeded, the result's
// words and the result in hexadecimal.
zul::string16_t DescribeSerializableObjectError(const zul::string16_t& message, std::uint32_t serid,
                                                zul::result_t result);

}  // namespace app_core::helpers
