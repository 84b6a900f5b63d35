#pragma once
// Standard output and error that carry bytes as written: on Windows the C runtime's text mode
// would turn every line end into two bytes, so a tool's output would differ between systems.
namespace platform {

void UseBinaryStandardStreams();

}  // namespace platform
