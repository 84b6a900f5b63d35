#pragma once
// Turning the exception being handled into a result code, and tracing its text together with the
// texts of the exceptions nested in it, on one line at the exception level.
#include "zul/host_interfaces.h"
#include "zul/result.h"

namespace zul {

// Call inside a catch handler. Without a current exception the result is 0x80000150. The result
// is always a failure code, that of the outermost exception; with a tracer that grants a record,
// the line holds the prefix and a blank, then every exception's text, outermost first.
result_t TraceCurrentException(ITracer* tracer, const char* prefix);
// Asks the locator for the tracer; without a locator or a tracer, nothing is traced.
result_t TraceCurrentException(IServiceLocator* serviceLocator, const char* prefix);
// Only the result.
result_t TraceCurrentException();

}  // namespace zul
