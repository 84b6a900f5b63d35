#pragma once
// cStringObj, the older framework's string of 16-bit characters, with storage on the root
// object's heap; the host's text functions the library calls for code-page work; the byte
// buffers that receive exported text; and the small string helpers of the converters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/tessel/root.h"
#include "zul/types/basic_string.h"

namespace tessel {

// Host text functions as the library calls them (resolved through g_root, module 38).
namespace text_function {
inline constexpr std::uint32_t kImport = 0x0a02700bu;
inline constexpr std::uint32_t kCompare = 0xcb15477bu;
inline constexpr std::uint32_t kExport = 0x10a92e27u;
inline constexpr std::uint32_t kFind = 0x7ca05251u;
}  // namespace text_function

// Comparison flags the profile-name match passes.
inline constexpr std::uint32_t kCompareProfileNames = 0x06000000u;
// Flags of the export call.
inline constexpr std::uint32_t kExportFlags = 0x10000u;

}  // namespace tessel

class cStringObj {
public:
    cStringObj() = default;
    cStringObj(const cStringObj&) = delete;
    cStringObj& operator=(const cStringObj&) = delete;
    cStringObj(cStringObj&& other) noexcept;
    cStringObj& operator=(cStringObj&& other) noexcept;
    ~cStringObj();

    tERROR reserve(std::uint32_t n);
    // The substring [pos, pos + count) of src; count 0xFFFF means up to its end.
    tERROR assign(const cStringObj& src, std::uint32_t pos, std::uint32_t count);
    tERROR erase(std::uint32_t pos, std::uint32_t count);
    // The whole string from text in a code page; a null text empties it.
    tERROR assign(const void* text, std::uint32_t codePage);
    // Equality with a narrow text through the host's compare function.
    bool operator==(const char* text) const;
    tERROR ExportTo(void* target, std::uint32_t capacity, std::uint32_t codePage, std::uint32_t* bytes) const;

    // Reading: a string without storage reads as the empty literal.
    const char16_t* c_str() const { return m_data ? m_data : u""; }
    const char16_t* data() const { return m_data; }
    std::uint32_t length() const { return m_len; }
    std::uint32_t capacity() const { return m_cap; }
    bool empty() const { return m_len == 0; }

    // For the host's text functions, which work on the storage directly: after a successful
    // reserve, characters up to capacity may be written, then the length set (the terminator
    // is written here).
    char16_t* storage() { return m_data; }
    void set_length(std::uint32_t length);

private:
    void ReleaseStorage();
    friend struct TesselLayoutChecks;

    char16_t* m_data = nullptr;
    std::uint32_t m_len = 0;
    std::uint32_t m_cap = 0;
};

static_assert(sizeof(cStringObj) == 16);

namespace tessel {

// Signatures of the host's text functions.
using ImportFn = tERROR (*)(cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
                            std::uint32_t textBytes, std::uint32_t codePage);
using CompareFn = tERROR (*)(const cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
                             std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags,
                             std::int32_t* result);
using ExportFn = tERROR (*)(void* target, std::uint32_t targetBytes, std::uint32_t targetCodePage,
                            const void* source, std::uint32_t sourceBytes, std::uint32_t sourceCodePage,
                            std::uint32_t flags, std::uint32_t* bytes);
using FindFn = tERROR (*)(const cStringObj* string, std::uint32_t start, std::uint32_t count, const void* text,
                          std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags,
                          std::uint32_t direction, std::uint32_t* position);

// Each resolves its function once (module-wide slot, full barriers) and then calls it. Without
// a root object, or when the root does not resolve the function, the call reports once and
// returns 0x8000006B.
tERROR CallImport(cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
                  std::uint32_t textBytes, std::uint32_t codePage);
tERROR CallCompare(const cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
                   std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags, std::int32_t* result);
tERROR CallExport(void* target, std::uint32_t targetBytes, std::uint32_t targetCodePage, const void* source,
                  std::uint32_t sourceBytes, std::uint32_t sourceCodePage, std::uint32_t flags,
                  std::uint32_t* bytes);
tERROR CallFind(const cStringObj* string, std::uint32_t start, std::uint32_t count, const void* text,
                std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags, std::uint32_t direction,
                std::uint32_t* position);

// TEST-ONLY. Forgets the resolved text functions, so that the next call resolves again through
// the root object of the test that makes it. The library never calls it.
void ResetTextFunctionSlotsForTesting() noexcept;

// The name match of the profile tree: null or empty matches every name.
bool ProfileNameMatches(const cStringObj& name, const char* wanted);

// Helpers of the converters.
bool IsEqual(const cStringObj& string, const char16_t* text);
bool IsEqual(const cStringObj& string, const char16_t* text, std::size_t length);
bool IsEqual(const cStringObj& string, const zul::string16_t& text);
// out starts empty and takes the text up to its first zero character (for texts of traces; a
// text a record stores is written with AssignWhole).
cStringObj& FromString16(cStringObj& out, const zul::string16_t& text);

// Writing a compatible text into a product string. A product string ends at its first zero
// character (every reader takes it zero-terminated), so a text that holds one cannot be stored
// whole; storing the part before it would apply another value than the one given. AssignWhole
// refuses such a text with zul::RuntimeError ("... holds a zero character ...", with the field
// when the caller names it) and leaves out as it was; other failures of the host's import are
// returned, out again unchanged. Reading product strings is unaffected.
//
//   if (tessel::Failed(tessel::AssignWhole(record.m_name, in.name.value, "name"))) ...
tERROR AssignWhole(cStringObj& out, const char16_t* text, std::size_t length, const char* field = nullptr);
inline tERROR AssignWhole(cStringObj& out, const zul::string16_t& text, const char* field = nullptr) {
    return AssignWhole(out, text.data(), text.size(), field);
}
// Narrow text in a narrow code page (cCP_ANSI, cCP_EXPORT8), likewise.
tERROR AssignWhole(cStringObj& out, const char* text, std::size_t length, std::uint32_t codePage,
                   const char* field = nullptr);
inline tERROR AssignWhole(cStringObj& out, const zul::string8_t& text, std::uint32_t codePage,
                          const char* field = nullptr) {
    return AssignWhole(out, text.data(), text.size(), codePage, field);
}
// Position of the first zero character, or length when there is none.
std::size_t FindZeroCharacter(const char16_t* text, std::size_t length);
std::size_t FindZeroCharacter(const char* text, std::size_t length);
// Fails the write of a text that holds a zero character at position (field may be null).
[[noreturn]] void ThrowTextNotStorable(const char* field, std::size_t position);
// "<record type>.<member>" of the member that starts at field inside record, from the record's
// descriptor as the root gives it (base parts searched too); empty when it cannot be named.
std::string ProductFieldName(const zul::SerializableObject* record, const void* field);
// The string in the narrow export form (code page 0xFFFFFFF2), up to the first zero byte, on
// the default allocator.
void ToString8(zul::string8_t& out, const cStringObj& string);
// Inserts narrow text at the end; a null text changes nothing and returns 0.
tERROR Append(cStringObj& string, const char* text);
// Removes leading, then trailing tabs, line feeds, carriage returns and blanks.
tERROR Trim(cStringObj& string);
// dst starts empty and receives the substring; a range outside src leaves it empty.
cStringObj& SubString(const cStringObj& src, cStringObj& dst, std::uint32_t pos, std::uint32_t count);
// Position of the first "-" from start, 0xFFFE when there is none.
inline constexpr std::uint16_t kNotFoundPosition = 0xfffe;
std::uint16_t FindDash(const cStringObj& string, std::uint32_t start);
// A range written as A-B with exactly one "-": both parts, trimmed. False leaves the parts as
// they were; so does a dash at a position of 0xFFFE or more, which 16-bit counts cannot carry.
bool SplitRange(const cStringObj& text, cStringObj& first, cStringObj& second);

}  // namespace tessel

// A byte buffer on the root heap with an explicit table of operations.
class TesselHeapBuffer {
public:
    struct Table {
        void (*DeletingDestroy)(TesselHeapBuffer* self);
        std::uint8_t* (*Resize)(TesselHeapBuffer* self, std::uint32_t size, bool keep);
        std::uint8_t* (*Fit)(TesselHeapBuffer* self, std::uint32_t size, bool keep);
        void (*Free)(TesselHeapBuffer* self);
    };

    TesselHeapBuffer();
    TesselHeapBuffer(const TesselHeapBuffer&) = delete;
    TesselHeapBuffer& operator=(const TesselHeapBuffer&) = delete;
    ~TesselHeapBuffer();

    std::uint8_t* Resize(std::uint32_t size, bool keep) { return m_table->Resize(this, size, keep); }
    std::uint8_t* Fit(std::uint32_t size, bool keep) { return m_table->Fit(this, size, keep); }
    void Free() { m_table->Free(this); }

    std::uint8_t* data() const { return m_data; }
    std::uint32_t size() const { return m_size; }
    std::uint32_t capacity() const { return m_capacity; }

protected:
    static std::uint8_t* HeapResize(TesselHeapBuffer* self, std::uint32_t size, bool keep);
    static std::uint8_t* HeapFit(TesselHeapBuffer* self, std::uint32_t size, bool keep);
    static void HeapFree(TesselHeapBuffer* self);
    static void HeapDeletingDestroy(TesselHeapBuffer* self);
    // Grows without a block of its own (the inline buffer leaving its inline bytes).
    static void AllocateFresh(TesselHeapBuffer* self, std::uint32_t size);

    const Table* m_table;
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    tessel::cRoot* m_heap;

    static const Table kTable;
    friend class TesselInlineBuffer;
    friend struct TesselLayoutChecks;
};

static_assert(sizeof(TesselHeapBuffer) == 32);

// A heap buffer with 256 inline bytes that serve while the text fits.
class TesselInlineBuffer : public TesselHeapBuffer {
public:
    static constexpr std::uint32_t kInlineBytes = 256;

    // Exports the string in the code page; on failure the buffer keeps size 0.
    TesselInlineBuffer(const cStringObj& string, std::uint32_t codePage);
    ~TesselInlineBuffer();

    bool IsInline() const { return m_data == m_inline; }

    static const Table kTable;

private:
    static std::uint8_t* InlineResize(TesselHeapBuffer* self, std::uint32_t size, bool keep);
    static void InlineFree(TesselHeapBuffer* self);
    static void InlineDeletingDestroy(TesselHeapBuffer* self);

    std::uint8_t m_inline[kInlineBytes];
    friend struct TesselLayoutChecks;
};

static_assert(sizeof(TesselInlineBuffer) == 32 + 256);
