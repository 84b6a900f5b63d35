#pragma once
// The error of a structure-descriptor lookup that failed, with a description that names the
// result codes of the host's task manager, task scheduler, settings manager and service
// manager in words.
#include <cstdint>

#include "zul/exceptions.h"
#include "zul/result.h"
#include "zul/types/basic_string.h"

namespace app_core::helpers {

// A result-code exception for a serid whose descriptor the meta-info provider did not give.
class SerializableObjectError
    : public zul::ExceptionBase<SerializableObjectError, zul::ResultCodeException> {
    using base_t = zul::ExceptionBase<SerializableObjectError, zul::ResultCodeException>;

public:
    // The message "Can't get metainfo" with 0x8000004b; the provider's result then becomes the
    // "zul.result" property.
    SerializableObjectError(const char* file, std::int32_t line, std::uint32_t serid, zul::result_t providerResult);

    void GetDescription(zul::string16_t& out) const override;
    std::uint32_t GetSerId() const noexcept { return m_serid; }

private:
    std::uint32_t m_serid;
};

// The description: the message in double quotes, the serid, failed or succeeded, the result's
// words and the result in hexadecimal.
zul::string16_t DescribeSerializableObjectError(const zul::string16_t& message, std::uint32_t serid,
                                                zul::result_t result);

}  // namespace app_core::helpers
