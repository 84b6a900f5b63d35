#pragma once
// Plaintext of sensitive values is overwritten before its storage goes back: byte vectors and
// strings on the zeroing allocator clear every block they release (also when they grow), the
// wipe helpers clear what lives inline, and WipeString clears an older-framework string.
#include <cstddef>
#include <cstdint>

#include "bridge/tessel/string.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace product::cryptoutils {

// Writes zeros that the optimiser keeps.
void SecureZero(void* p, std::size_t bytes) noexcept;

// An allocator whose Free overwrites the whole block with zeros first. It lives for the process;
// its reference count is not used.
zul::IAllocator* ZeroingAllocator() noexcept;
zul::abi_v1_allocator ZeroingAllocatorRef() noexcept;

// A byte vector that zeroes its whole storage when it is released or grown.
zul::blob_t MakeZeroingBlob();
// Zeroes the vector's bytes over its capacity and empties it (the storage stays).
void Wipe(zul::blob_t& bytes) noexcept;
// Zeroes a framework string over its capacity (inline buffer included) and empties it.
void Wipe(zul::string8_t& text) noexcept;
void Wipe(zul::string16_t& text) noexcept;

// Overwrites every character of the string's storage (its whole capacity); the string keeps
// its length, and callers empty or release it afterwards.
void WipeString(cStringObj& string) noexcept;
// Wipes, then empties.
void WipeAndClear(cStringObj& string) noexcept;

// The string's narrow form (code page 0xFFFFFFF2) without a terminating zero, up to its first
// zero byte, in a zeroing vector. Throws zul::bad_alloc when the bytes cannot be held; a failed
// export gives false and leaves out empty.
bool ExportNarrow(const cStringObj& string, zul::blob_t& out);
// Sets the string from narrow bytes (code page 0xFFFFFFF2), wiping the old text first; the
// temporary terminated copy is zeroed.
tERROR SetNarrow(cStringObj& string, const std::uint8_t* bytes, std::size_t count);
// Sets the string from 16-bit characters (code page 1200), wiping the old text first.
tERROR SetWide(cStringObj& string, const char16_t* chars, std::size_t count);

// Wipes the blob or string it guards when the scope ends.
class ScopedWipe {
public:
    explicit ScopedWipe(zul::blob_t& bytes) noexcept : m_blob(&bytes) {}
    explicit ScopedWipe(zul::string8_t& text) noexcept : m_text8(&text) {}
    explicit ScopedWipe(zul::string16_t& text) noexcept : m_text16(&text) {}
    explicit ScopedWipe(cStringObj& text) noexcept : m_string(&text) {}
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;
    ~ScopedWipe();

private:
    zul::blob_t* m_blob = nullptr;
    zul::string8_t* m_text8 = nullptr;
    zul::string16_t* m_text16 = nullptr;
    cStringObj* m_string = nullptr;
};

}  // namespace product::cryptoutils
