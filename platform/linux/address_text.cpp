/*
 * Accepts only a result of 1 from inet_pton, which gives 0 for unparsable text; null is refused
 * first.
 */
#include <arpa/inet.h>

#include "platform/address_text.h"

namespace platform {

static_assert(kIpV6AddressTextCapacity == INET6_ADDRSTRLEN);

bool ParseIpV6AddressText(const char* text, std::uint8_t (&bytes)[16]) {
    return text != nullptr && inet_pton(AF_INET6, text, bytes) == 1;
}

}  // namespace platform
