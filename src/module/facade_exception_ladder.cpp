/*
 * Turns the exception in flight into a result code and one trace line. FacadeExceptionToResult
 * rethrows it to learn its type, and the matching handler picks level, text and code, writing
 * through one of the two WriteLine forms.
 */
#include "module/facade_exception_ladder.h"

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "module/facade_trace.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace pex_settings_compatibility {

namespace {

// Formatting and tracing can throw themselves, so this form swallows what they raise: a lost line
// must not change the result being returned.
void WriteLine(zul::ITracer* tracer, std::uint32_t level, const char* prefix, const zul::Exception& e) noexcept {
    try {
        zul::TraceRecord record;
        zul::TraceRecord* open = tracer ? zul::BeginTraceRecord(&record, tracer, level) : nullptr;
        if (!open) return;
        zul::trace_stream_t stream(open);
        stream << (prefix ? prefix : "");
        const zul::string16_t text = zul::FormatExceptionText(e);
        stream.WriteUtf16(text.data(), text.size());
    } catch (...) {
    }
}

void WriteLine(zul::ITracer* tracer, std::uint32_t level, const char* prefix, const char* text) noexcept {
    TraceLine(tracer, level, prefix ? prefix : "", text ? text : "");
}

}  // namespace

zul::result_t FacadeExceptionToResult(zul::ITracer* tracer, const char* prefix,
                                      std::initializer_list<zul::result_t> expected) noexcept {
    // The bare rethrow needs an exception being handled; without one the program terminates.
    // Handlers run from derived to base: ResultCodeException has to precede Exception, and
    // bad_alloc and length_error have to precede std::exception, or their own codes would be lost.
    try {
        throw;
    } catch (const zul::ResultCodeException& e) {
        const zul::result_t rc = e.GetResult();
        // The list is compared with the code as thrown, before a success code is replaced below.
        // It affects the trace level alone.
        const bool isExpected = std::find(expected.begin(), expected.end(), rc) != expected.end();
        WriteLine(tracer, isExpected ? kExpectedFailureTraceLevel : zul::trace_level::kException, prefix, e);
        // A failure that carries a success code must not read as success.
        return zul::Failed(rc) ? rc : zul::eExceptionWithSuccessfulResult;
    } catch (const zul::Exception& e) {
        WriteLine(tracer, zul::trace_level::kException, prefix, e);
        return zul::eExceptionHasNoResultCode;
    } catch (const zul::exception& e) {
        WriteLine(tracer, zul::trace_level::kException, prefix, e.what());
        return zul::eExceptionHasNoResultCode;
    } catch (const std::bad_alloc&) {
        WriteLine(tracer, zul::trace_level::kException, prefix, "bad alloc");
        return zul::eOutOfMemory;
    } catch (const std::length_error&) {
        WriteLine(tracer, zul::trace_level::kException, prefix, "length error");
        return zul::eOutOfMemory;
    } catch (const std::exception& e) {
        // std::bad_cast, std::out_of_range, std::invalid_argument and the rest.
        WriteLine(tracer, zul::trace_level::kException, prefix, e.what());
        return zul::eExceptionHasNoResultCode;
    } catch (...) {
        WriteLine(tracer, zul::trace_level::kException, prefix, "unknown exception");
        return zul::eUnknownException;
    }
}

}  // namespace pex_settings_compatibility
