/*
 * Implements a reference-counted stream that reads and writes a string it only points to. Bind
 * attaches the string and rewinds; until then reads yield nothing, and the writable variant
 * refuses to write or resize. Read, Write and Seek share one position, which may lie beyond the
 * string's end, and Write fills such a gap through SetSize. The two variants differ in Write and
 * SetSize alone. Nothing here locks, and only the reference count is atomic, so calls that share a
 * stream or its string need outside ordering.
 */
#include "zul/memory_io.h"

#include <cstring>
#include <limits>
#include <new>

#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/object.h"

namespace zul {
namespace {

// Each variant releases itself as what it is, so no virtual destructor is needed.
template <class Derived>
class MemoryIOVariant : public MemoryIO {
public:
    // The count is kept in a local because m_refs is gone after the delete. The module's object
    // count drops last, so the object is still counted while its destructor runs.
    std::uint32_t Release() override {
        const std::uint32_t left = detail::ReleaseCount(m_refs);
        if (left == 0) {
            delete static_cast<Derived*>(this);
            detail::DecrementModuleObjectCount();
        }
        return left;
    }
};

class ReadWriteMemoryIO final : public MemoryIOVariant<ReadWriteMemoryIO> {
public:
    result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* written) override;
    result_t SetSize(std::uint64_t size) override;
};

class ReadOnlyMemoryIO final : public MemoryIOVariant<ReadOnlyMemoryIO> {
public:
    result_t Write(const void*, std::uint32_t, std::uint32_t*) override { return eNotSupported; }
    result_t SetSize(std::uint64_t) override { return eNotSupported; }
};

result_t ReadWriteMemoryIO::Write(const void* buffer, std::uint32_t size, std::uint32_t* written) {
    try {
        static detail::ReportGate bufferGate;
        detail::AssertWithGate(bufferGate, buffer != nullptr, "buf");
        // Cleared before the checks below, so a refused or failed write reports 0 bytes.
        if (written) *written = 0;
        // Bytes from nowhere cannot be written: refused, nothing changes.
        if (!buffer && size != 0) return eInvalidArgument;
        if (!m_target) return eNotInitialized;
        // With 3 bytes in the string, position 5 and size 2, end is 7: SetSize zeroes bytes 3 to
        // 6, then the copy fills 5 and 6, leaving 3 and 4 zero.
        const std::uint64_t end = m_position + size;
        // A position so far out that the end wraps: nothing can be written there.
        if (end < m_position) return eInvalidArgument;
        if (end > m_target->size()) {
            const result_t rc = SetSize(end);
            if (Failed(rc)) return rc;
        }
        static detail::ReportGate positionGate;
        detail::AssertWithGate(positionGate, m_position <= m_target->size(), "m_pos <= InternalBufferSize()");
        if (size != 0) std::memcpy(m_target->data() + m_position, buffer, size);
        m_position = end;
        if (written) *written = size;
        return sOk;
    } catch (...) {
        // Exceptions stop here and become a result code, so none crosses the interface to the
        // caller.
        return TraceCurrentException();
    }
}

result_t ReadWriteMemoryIO::SetSize(std::uint64_t size) {
    try {
        if (!m_target) return eNotInitialized;
        const std::uint64_t current = m_target->size();
        if (size == current) return sOk;
        if (size > current) {
            // Opens the new bytes at the end (growing by the string's own rule), then zeroes them.
            m_target->resize_extra_at(nullptr, size - current, current);
            // Write relies on this when the position lies past the old end: the bytes between are
            // never copied over and must read as zero.
            std::memset(m_target->data() + current, 0, size - current);
        } else {
            // Shrinking keeps the capacity.
            m_target->assign(m_target->data(), size);
        }
        return sOk;
    } catch (...) {
        return TraceCurrentException();
    }
}

template <class Stream>
result_t Create(IServiceLocator* serviceLocator, MemoryIO** out) {
    try {
        // If this throws, the caller's out pointer has not been touched. A new stream starts with
        // a count of 1, which becomes the caller's reference.
        MemoryIO* stream = new Stream();
        *out = stream;
        return sOk;
    } catch (...) {
        return serviceLocator ? TraceCurrentException(serviceLocator, "Exception during object construction: ")
                              : TraceCurrentException();
    }
}

}  // namespace

MemoryIO::MemoryIO() { detail::IncrementModuleObjectCount(); }
MemoryIO::~MemoryIO() = default;

std::uint32_t MemoryIO::AddRef() { return detail::AddRefCount(m_refs); }

result_t MemoryIO::QueryInterface(std::uint32_t iid, void** out) {
    if (iid != iid::IObject && iid != kIid) {
        if (out) *out = nullptr;
        return eNoInterface;
    }
    // The reference added here belongs to the caller, who must Release it. For a known id, out
    // must not be null.
    AddRef();
    *out = static_cast<MemoryIO*>(this);
    return sOk;
}

result_t MemoryIO::Read(void* buffer, std::uint32_t size, std::uint32_t* read) {
    static detail::ReportGate bufferGate;
    detail::AssertWithGate(bufferGate, buffer != nullptr, "buf");
    if (read) *read = 0;
    // Nowhere to copy to: refused, the position stays.
    if (!buffer && size != 0) return eInvalidArgument;
    // Having no string, or being at or past the end, is a success with 0 bytes, so a caller
    // detects the end by the read count, not by the result.
    if (!m_target || m_position >= m_target->size()) return sOk;
    const std::uint64_t remaining = m_target->size() - m_position;
    // With 10 bytes in the string, position 8 and size 5, remaining is 2 and so is n.
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(size, std::min<std::uint64_t>(remaining, 0xFFFFFFFFu)));
    if (n != 0) std::memcpy(buffer, m_target->data() + m_position, n);
    m_position += n;
    if (read) *read = n;
    return sOk;
}

result_t MemoryIO::Seek(std::int32_t origin, std::int64_t offset, std::uint64_t* newPosition) {
    if (origin == kBegin) {
        // The offset's bits are taken unsigned, so -1 becomes the highest 64-bit position; Write's
        // wrap check covers such values.
        m_position = static_cast<std::uint64_t>(offset);
    } else if (origin == kCurrent || origin == kEnd) {
        const std::uint64_t base = origin == kCurrent ? m_position : (m_target ? m_target->size() : 0);
        if (offset <= 0) {
            // Negated as unsigned because the lowest 64-bit value has no positive signed
            // counterpart. From the end of 10 bytes, offset -3 gives magnitude 3 and position 7.
            const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(offset);
            if (base < magnitude) return eInvalidArgument;
            m_position = base - magnitude;
        } else {
            const std::uint64_t step = static_cast<std::uint64_t>(offset);
            // Compared this way round so that the test itself cannot overflow. The string's size
            // is no limit here.
            if (base > std::numeric_limits<std::uint64_t>::max() - step) return eInvalidArgument;
            m_position = base + step;
        }
    } else {
        ZUL_ASSERT(0);
        m_position = 0;
    }
    if (newPosition) *newPosition = m_position;
    return sOk;
}

result_t MemoryIO::GetPosition(std::uint64_t* position) {
    if (position) *position = m_position;
    return sOk;
}

result_t MemoryIO::GetSize(std::uint64_t* size) {
    if (size) *size = m_target ? m_target->size() : 0;
    return sOk;
}

result_t MemoryIO::Flush() { return sOk; }

result_t MemoryIO::Bind(string8_t& target) {
    // Keeps just the address: the string must outlive the stream's use of it, or another must be
    // bound first.
    m_target = &target;
    m_position = 0;
    return sOk;
}

result_t CreateMemoryIO(IServiceLocator* serviceLocator, MemoryIO** out) {
    return Create<ReadWriteMemoryIO>(serviceLocator, out);
}

result_t CreateReadOnlyMemoryIO(IServiceLocator* serviceLocator, MemoryIO** out) {
    return Create<ReadOnlyMemoryIO>(serviceLocator, out);
}

}  // namespace zul
