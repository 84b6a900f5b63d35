/*
 * Passes raised exceptions to one replaceable sink shared by all threads; without a sink, raising
 * does nothing and returns.
 */
#include "platform/os_exception.h"

#include <mutex>

namespace platform {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

ExceptionSink& Sink() {
    static ExceptionSink sink;
    return sink;
}

}  // namespace

ExceptionSink SetExceptionSink(ExceptionSink sink) {
    std::lock_guard lock(SinkMutex());
    ExceptionSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void RaiseException(std::uint32_t code, std::uint32_t flags, std::uint32_t argumentCount,
                    const ULONG_PTR* arguments) {
    ExceptionSink sink;
    {
        std::lock_guard lock(SinkMutex());
        // The sink is copied and called after the lock is released, so it may itself replace the
        // sink or raise again without deadlock.
        sink = Sink();
    }
    if (sink) sink(RaisedException{code, flags, argumentCount, arguments});
}

}  // namespace platform
