#pragma once
// A reference-counted byte stream over a caller's 8-bit string: the host's JSON writer fills a
// read-write stream, its reader consumes a read-only one. The stream never owns the string.
#include <atomic>
#include <cstdint>

#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"

namespace zul {

class MemoryIO : public IObject {
public:
    static constexpr std::uint32_t kIid = 10;

    // Seek origins.
    static constexpr std::int32_t kBegin = 0;
    static constexpr std::int32_t kCurrent = 1;
    static constexpr std::int32_t kEnd = 2;

    std::uint32_t AddRef() override;
    // Ids 0 and 10 give the stream; any other id gives 0x80000001 and out = null.
    result_t QueryInterface(std::uint32_t iid, void** out) override;

    // Copies up to size bytes from the position on and advances it.
    virtual result_t Read(void* buffer, std::uint32_t size, std::uint32_t* read);
    // Read-write: overwrites at the position, growing the string (zero-filled) when needed.
    // Read-only: 0x80000042.
    virtual result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* written) = 0;
    // Origin 0 sets the position as given; 1 and 2 move it from the position or from the end and
    // fail with 0x80000046 before the start or past 64 bits. newPosition may be null.
    virtual result_t Seek(std::int32_t origin, std::int64_t offset, std::uint64_t* newPosition);
    virtual result_t GetPosition(std::uint64_t* position);
    virtual result_t GetSize(std::uint64_t* size);
    // Read-write: sets the string's size (new bytes zero); the position stays. Read-only: 0x80000042.
    virtual result_t SetSize(std::uint64_t size) = 0;
    // Nothing to do: the bytes are in the string already.
    virtual result_t Flush();

    // The string the stream works on, from position 0.
    result_t Bind(string8_t& target);

protected:
    MemoryIO();
    ~MemoryIO();

    string8_t* m_target = nullptr;
    std::uint64_t m_position = 0;
    std::atomic<std::uint32_t> m_refs{1};
};

// A new read-write or read-only stream with one reference for the caller. A failure during
// construction is traced through the locator's tracer, when a locator is given.
result_t CreateMemoryIO(IServiceLocator* serviceLocator, MemoryIO** out);
result_t CreateReadOnlyMemoryIO(IServiceLocator* serviceLocator, MemoryIO** out);

}  // namespace zul
