/*
 * Turns the exception being handled into one failure code and, when a tracer grants a record,
 * writes its text there. The exception is rethrown into a fixed series of handlers that picks the
 * code, then rethrown again to find one nested in it, until none is left. The outermost exception
 * decides the returned code; deeper ones add only text.
 */
#include "zul/exception_to_result.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "zul/trace.h"

namespace zul {
namespace {

// A caught exception that carries a success code still gives a failure.
result_t FailureOf(result_t rc) {
    if (Failed(rc)) return rc;
    // sOk trips the assertion while other success codes pass it; both are replaced by
    // eExceptionWithSuccessfulResult.
    ZUL_ASSERT(rc != sOk);
    return eExceptionWithSuccessfulResult;
}

// Text is best effort: a failure while writing it never leaves the ladder.
void WriteText(trace_stream_t* stream, const Exception& e) {
    if (!stream) return;
    try {
        const string16_t text = FormatExceptionText(e);
        stream->WriteUtf16(text.data(), text.size());
    } catch (...) {
    }
}

void WriteText(trace_stream_t* stream, const char* text) {
    if (stream) *stream << text;
}

// One exception through the handlers in their fixed order.
result_t ApplyLadder(const std::exception_ptr& e, trace_stream_t* stream) {
    // Handlers are tried top to bottom, so derived types must stand before their bases:
    // ResultCodeException is an Exception, that is an exception, and that is a std::exception.
    // With std::exception first, a std::out_of_range would no longer give eOutOfRange.
    try {
        std::rethrow_exception(e);
    } catch (const ResultCodeException& x) {
        WriteText(stream, x);
        return FailureOf(x.GetResult());
    } catch (const Exception& x) {
        WriteText(stream, x);
        return eExceptionHasNoResultCode;
    } catch (const exception& x) {
        WriteText(stream, x.what());
        return FailureOf(x.GetResult());
    } catch (const std::bad_alloc& x) {
        WriteText(stream, x.what());
        return eOutOfMemory;
    } catch (const std::bad_cast& x) {
        WriteText(stream, x.what());
        return eBadCast;
    } catch (const std::length_error& x) {
        WriteText(stream, x.what());
        return eInvalidSize;
    } catch (const std::out_of_range& x) {
        WriteText(stream, x.what());
        return eOutOfRange;
    } catch (const std::invalid_argument& x) {
        WriteText(stream, x.what());
        return eInvalidArgument;
    } catch (const std::exception& x) {
        WriteText(stream, x.what());
        return eExceptionHasNoResultCode;
    } catch (...) {
        ZUL_ASSERT(false);
        WriteText(stream, "unknown exception");
        return eUnknownException;
    }
}

std::exception_ptr NestedOf(const std::exception_ptr& e) {
    // Matches what std::throw_with_nested throws. Any other type, or an empty nested pointer,
    // gives null, which ends the caller's loop.
    try {
        std::rethrow_exception(e);
    } catch (const std::nested_exception& n) {
        return n.nested_ptr();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

result_t TraceCurrentException(ITracer* tracer, const char* prefix) {
    TraceRecord record;
    TraceRecord* open = tracer ? BeginTraceRecord(&record, tracer, trace_level::kException) : nullptr;
    trace_stream_t stream(open);
    if (open && prefix) stream << prefix << " ";

    std::exception_ptr current = std::current_exception();
    if (!current) return eNoCurrentException;

    // sOk stands for "no code kept yet", a value ApplyLadder is asserted never to return. A
    // ResultCodeException around a std::bad_alloc keeps its own code, and eOutOfMemory is dropped.
    result_t kept = sOk;
    trace_stream_t* target = open ? &stream : nullptr;
    for (std::exception_ptr e = current; e;) {
        const result_t erc = ApplyLadder(e, target);
        ZUL_ASSERT(erc != sOk);
        if (kept == sOk) kept = erc;
        // Nested exceptions only add their texts, so without a line there is nothing more to do.
        if (!target) break;
        e = NestedOf(e);
    }
    return kept;
}

result_t TraceCurrentException(IServiceLocator* serviceLocator, const char* prefix) {
    if (serviceLocator) {
        interface_ptr_t<ITracer> tracer;
        if (Succeeded(serviceLocator->GetInterface(ITracer::kIid, 0, tracer.put())) && tracer)
            return TraceCurrentException(tracer.get(), prefix);
    }
    // The cast selects the ITracer overload; a bare nullptr would fit both pointer overloads and
    // be ambiguous.
    return TraceCurrentException(static_cast<ITracer*>(nullptr), nullptr);
}

result_t TraceCurrentException() { return TraceCurrentException(static_cast<ITracer*>(nullptr), nullptr); }

}  // namespace zul
