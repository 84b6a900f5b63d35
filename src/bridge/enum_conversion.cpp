/*
 * Handles the misses of the enum conversion templates, which search their rows in the header and
 * come here only when no row fits. One path throws, the other writes a trace record, and both word
 * the failure alike from the number and the two type names.
 */
#include "bridge/enum_conversion.h"

#include "zul/test_mode.h"
#include "zul/trace.h"

namespace pex_settings_compatibility::enum_conversion_detail {
namespace {
// Taken once at initialisation; afterwards only SetTestModeForTesting changes which exception path
// ThrowUnsupported takes.
bool g_testMode = g_zulTestMode;
}  // namespace

bool IsTestMode() { return g_testMode; }
void SetTestModeForTesting(bool testMode) { g_testMode = testMode; }

void ThrowUnsupported(std::int64_t value, const char* sourceName, const char* targetName) {
    // In test mode the failure is expected by the test that provokes it: no crash report.
    if (g_testMode) {
        throw zul::CheckFailedException(kSource, kTestModeLine)
            << "Unsupported value " << '"' << value << '"' << " for conversion[" << sourceName << " -> " << targetName
            << ']';
    }
    throw zul::detail::CheckFailed(ConversionReportGate(), kSource, kLine)
        << "Unsupported value " << '"' << value << '"' << " for conversion[" << sourceName << " -> " << targetName
        << ']';
}

void TraceUnsupported(zul::ITracer* tracer, const char* function, std::int64_t value, const char* sourceName,
                      const char* targetName) {
    try {
        zul::TraceRecord record;
        zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, zul::trace_level::kException);
        // A null record ends the work before anything is formatted.
        if (!open) return;
        zul::trace_stream_t stream(open);
        stream << function << "Unsupported value "
               << "\"";
        // The sign is written apart from the unsigned magnitude: -5 gives "-" and then 5.
        if (value < 0) {
            stream << "-" << static_cast<std::uint64_t>(-value);
        } else {
            stream << static_cast<std::uint64_t>(value);
        }
        stream << "\""
               << " for conversion[" << sourceName << " -> " << targetName << "]";
    } catch (...) {
        // A trace that cannot be written is no failure of the conversion.
    }
}

}  // namespace pex_settings_compatibility::enum_conversion_detail
