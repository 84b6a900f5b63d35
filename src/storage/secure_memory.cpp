/*
 * Keeps sensitive bytes from staying in memory after use. An allocator records each block's size
 * in front of it and zeroes the block before freeing it, which covers containers that grow or are
 * destroyed. The Wipe functions clear a container's current storage directly, including inline
 * characters that never pass through an allocator. The export and set helpers combine both: they
 * build temporary copies on the zeroing allocator and wipe them before returning.
 */
#include "storage/secure_memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/secure_zero.h"
#include "zul/std_exceptions.h"

namespace product::cryptoutils {

void SecureZero(void* p, std::size_t bytes) noexcept { platform::SecureZeroMemory(p, bytes); }

namespace {

// Each block carries its size in front so that Free knows how much to clear.
class ZeroingAllocatorImpl final : public zul::IAllocator {
public:
    // Room for the size_t, padded to 16 so that the pointer handed out keeps the alignment of
    // malloc's block up to 16 bytes.
    static constexpr std::size_t kHeader = 16;

    // The one instance is static, so references are not counted and Release destroys nothing.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    zul::result_t QueryInterface(std::uint32_t iid, void** out) override {
        if (!out) return zul::eInvalidArgument;
        if (iid != 0 && iid != kIid) return zul::eNoInterface;
        *out = static_cast<zul::IAllocator*>(this);
        return zul::sOk;
    }
    void* Alloc(std::size_t bytes) override {
        // Without this test the sum could wrap and give a block smaller than asked for. A request
        // for 100 bytes takes 116 from malloc.
        if (bytes > SIZE_MAX - kHeader) return nullptr;
        auto* block = static_cast<std::uint8_t*>(std::malloc(bytes + kHeader));
        if (!block) return nullptr;
        std::memcpy(block, &bytes, sizeof bytes);
        return block + kHeader;
    }
    // Never called by the framework's containers; a grown block keeps no copy behind.
    void* Realloc(void* block, std::size_t bytes) override {
        // When this fails the old block is untouched and still belongs to the caller.
        void* fresh = Alloc(bytes);
        if (!fresh) return nullptr;
        if (block) {
            std::size_t old;
            std::memcpy(&old, static_cast<std::uint8_t*>(block) - kHeader, sizeof old);
            // Copies the smaller of the two sizes: going from 100 to 40 bytes copies 40, and Free
            // then clears all 100 of the old block.
            std::memcpy(fresh, block, old < bytes ? old : bytes);
            Free(block);
        }
        return fresh;
    }
    void Free(void* block) override {
        if (!block) return;
        // Accepts only pointers from Alloc or Realloc of this class, since the size is read from
        // the header in front.
        auto* start = static_cast<std::uint8_t*>(block) - kHeader;
        std::size_t bytes;
        std::memcpy(&bytes, start, sizeof bytes);
        SecureZero(block, bytes);
        std::free(start);
    }
};

}  // namespace

zul::IAllocator* ZeroingAllocator() noexcept {
    static ZeroingAllocatorImpl allocator;
    return &allocator;
}

zul::abi_v1_allocator ZeroingAllocatorRef() noexcept { return zul::abi_v1_allocator(ZeroingAllocator()); }

zul::blob_t MakeZeroingBlob() { return zul::blob_t(ZeroingAllocatorRef()); }

void Wipe(zul::blob_t& bytes) noexcept {
    // Clears the capacity and not just the size, because bytes from earlier, longer content can
    // remain past the end.
    SecureZero(bytes.data(), bytes.capacity());
    bytes.clear();
}

void Wipe(zul::string8_t& text) noexcept {
    // The extra character is the terminator's place, which the capacity does not count.
    SecureZero(text.data(), text.capacity() + 1);
    text = zul::string8_t(text.get_allocator());
}

void Wipe(zul::string16_t& text) noexcept {
    // SecureZero counts bytes: a capacity of 7 means 8 characters, so 16 bytes.
    SecureZero(text.data(), (text.capacity() + 1) * sizeof(char16_t));
    text = zul::string16_t(text.get_allocator());
}

void WipeString(cStringObj& string) noexcept {
    if (string.length() == 0) return;
    SecureZero(string.storage(), std::size_t{string.capacity()} * sizeof(char16_t));
}

void WipeAndClear(cStringObj& string) noexcept {
    // Must come before the erase: WipeString does nothing at length zero, so erasing first would
    // leave the old characters in the storage.
    WipeString(string);
    string.erase(0, tessel::cSTRING_WHOLE);
}

bool ExportNarrow(const cStringObj& string, zul::blob_t& out) {
    Wipe(out);
    if (string.empty()) return true;
    // UTF-8 needs at most three bytes per 16-bit unit, plus the terminator.
    zul::blob_t buffer = MakeZeroingBlob();
    // Four units give a buffer of 13 bytes.
    buffer.resize(std::size_t{string.length()} * 3 + 1);
    std::uint32_t bytes = 0;
    const tERROR e =
        string.ExportTo(buffer.data(), static_cast<std::uint32_t>(buffer.size()), tessel::cCP_EXPORT8, &bytes);
    if (tessel::Failed(e)) {
        Wipe(buffer);
        return false;
    }
    // Stops at the buffer's end, the reported count or the first zero, so the result is the same
    // whether or not the count includes the terminator.
    std::size_t n = 0;
    while (n < buffer.size() && n < bytes && buffer.data()[n] != 0) ++n;
    // out keeps its own allocator, so a caller that wants its later release zeroed passes one made
    // by MakeZeroingBlob.
    out.reserve(n);
    out.append(buffer.data(), buffer.data() + n);
    Wipe(buffer);
    return true;
}

tERROR SetNarrow(cStringObj& string, const std::uint8_t* bytes, std::size_t count) {
    WipeAndClear(string);
    if (count == 0) return tessel::errOK;
    zul::blob_t terminated = MakeZeroingBlob();
    // Room for the terminator is reserved up front, so push_back need not move the text.
    terminated.reserve(count + 1);
    terminated.append(bytes, bytes + count);
    terminated.push_back(0);
    const tERROR e = string.assign(terminated.data(), tessel::cCP_EXPORT8);
    Wipe(terminated);
    return e;
}

tERROR SetWide(cStringObj& string, const char16_t* chars, std::size_t count) {
    WipeAndClear(string);
    if (count == 0) return tessel::errOK;
    zul::string16_t terminated(chars, chars + count, ZeroingAllocatorRef());
    const tERROR e = string.assign(terminated.c_str(), tessel::cCP_UNICODE);
    // Needed despite the zeroing allocator, since a short text may sit inline in the string
    // object.
    Wipe(terminated);
    return e;
}

// Exactly one pointer is set, by the constructor used. The guarded object must outlive the guard,
// so declare the guard after it.
ScopedWipe::~ScopedWipe() {
    if (m_blob) Wipe(*m_blob);
    if (m_text8) Wipe(*m_text8);
    if (m_text16) Wipe(*m_text16);
    if (m_string) WipeAndClear(*m_string);
}

}  // namespace product::cryptoutils
