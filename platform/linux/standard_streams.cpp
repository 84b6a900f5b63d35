#include "platform/standard_streams.h"

namespace platform {

// Linux streams are bytes already.
void UseBinaryStandardStreams() {}

}  // namespace platform
