#pragma once
// The test-mode flag of a translation unit: include this in each unit that carries the enum
// conversion. The unit gets a flag of its own, set while the library loads from the presence of
// the test-mode marker; a marker created or removed later takes effect at the next load.
#include "zul/startup.h"

namespace {
[[maybe_unused]] const bool g_zulTestMode = ::zul::detail::CheckTestModeMarker() == 0;
}  // namespace
