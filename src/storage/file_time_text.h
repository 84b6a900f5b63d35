#pragma once
// Time stamps as text: "dd.mm.yyyy hh:mm:ss" in UTC; the file time with every bit set (no time)
// reads "Unknown".
#include <cstdint>

#include "zul/types/basic_string.h"

namespace zul {

// Throws zul::datetime::TimeSystemError when the time has no calendar form.
string16_t FileTimeToText(std::uint64_t fileTime);

}  // namespace zul
