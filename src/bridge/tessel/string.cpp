/*
 * Implements the host's string type, the buffers that export it and the text helpers built on
 * both. Import, compare, export and find go through the Call functions, which get the host's
 * function from g_root on first use and keep its address in a slot. Copying and erasing work
 * directly on the UTF-16 storage, which comes from the root's heap. AssignWhole stores text by its
 * length and throws on a zero character, while ProductFieldName works out a member's name from the
 * registered descriptors. Without g_root no text function can be resolved and no string storage
 * allocated or freed.
 */
#include "bridge/tessel/string.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "bridge/tessel/record.h"
#include "meta/descriptors.h"
#include "zul/exceptions.h"

namespace {

using tessel::kTextModuleId;
using tessel::RaiseAssertOnce;
using tessel::Succeeded;

// One module-wide slot per host text function.
std::atomic<void*> g_importSlot{nullptr};
std::atomic<void*> g_compareSlot{nullptr};
std::atomic<void*> g_exportSlot{nullptr};
std::atomic<void*> g_findSlot{nullptr};

// Returns the address in the slot, asking the root for it when the slot is empty. A failed lookup
// leaves the slot empty, so the next call tries again. Each caller passes its own flag, which lets
// every missing function raise its own assert.
template <class Fn>
Fn Resolve(std::atomic<void*>& slot, std::uint32_t functionId, bool& raised) {
    void* fn = slot.load();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!fn && g_root) {
        // Two threads may resolve at once; both store the same address.
        void* resolved = nullptr;
        if (Succeeded(g_root->ResolveFunction(&resolved, kTextModuleId, functionId, 0)) && resolved)
            slot.store(resolved);
    }
    // Read again rather than taken from the lookup: another thread may have filled the slot even
    // if this one failed.
    fn = slot.load();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!fn) RaiseAssertOnce(raised);
    return reinterpret_cast<Fn>(fn);
}

// Tab, line feed, carriage return and space. Other Unicode blanks, such as U+00A0, count as text.
bool IsBlank(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

constexpr char kStringSource[] = "tessel_string";
constexpr std::int32_t kTextNotStorableLine = 1;
// The longest text a string holds (its reserve refuses 0x7FFFFFFF characters and more).
constexpr std::size_t kLongestText = 0x7ffffffeu;

// Type codes below FirstStructure are plain values and have no members to describe.
const zul::StructDescriptor* DescribedStructure(std::uint32_t type) {
    if (!g_root || type < zul::field_type::FirstStructure) return nullptr;
    const tessel::tSerDescriptor* described = nullptr;
    if (tessel::Failed(g_root->FindSerDescriptor(&described, type)) || !described) return nullptr;
    return described->structure;
}

// The member of descriptor (and of its base parts) that starts offset bytes into it, as
// "<member>", or inside a nested record as "<member>.<its member>"; empty when there is none.
// depth bounds the walk over base parts and nested records.
std::string MemberAt(const zul::StructDescriptor* descriptor, std::uint64_t offset, int depth) {
    // Depths 0 to 8 are searched; a deeper nesting gives an empty name.
    if (!descriptor || !descriptor->fields || depth > 8) return {};
    for (const zul::FieldDescriptor* f = descriptor->fields; !f->IsEnd(); ++f) {
        if (!f->name) {
            // A base part: its members lie inside it.
            if (offset < f->offset) continue;
            std::string inner = MemberAt(DescribedStructure(f->type), offset - f->offset, depth + 1);
            // When the base part has no such member, the fields after it are still tried.
            if (!inner.empty()) return inner;
            continue;
        }
        // An exact start wins over looking inside, so a nested record is named itself rather than
        // by its first member.
        if (f->offset == offset) return f->name;
        // A nested record (not a list of them) holds the members that lie inside it.
        if (offset > f->offset && offset < f->offset + f->size && !(f->flags & zul::field_flags::Container)) {
            // For a record at offset 100 with size 32, offset 108 is looked up as offset 8 of the
            // nested type, and the two names are joined by a dot.
            const std::string inner = MemberAt(DescribedStructure(f->type), offset - f->offset, depth + 1);
            if (!inner.empty()) return std::string(f->name) + "." + inner;
        }
    }
    return {};
}

// Gives length when there is no zero, so callers compare the result with length.
template <class Char>
std::size_t FirstZero(const Char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] == Char{0}) return i;
    return length;
}

bool g_reserveWithoutRoot = false;
bool g_freeWithoutRoot = false;

}  // namespace

namespace tessel {

// With the slots emptied, the next call of each text function asks the current root again.
void ResetTextFunctionSlotsForTesting() noexcept {
    for (std::atomic<void*>* slot : {&g_importSlot, &g_compareSlot, &g_exportSlot, &g_findSlot}) slot->store(nullptr);
}

// pos and count name the part of string to be replaced, and textBytes is the size of the new text.
// The callers below pass 0 bytes for text that ends at its terminator.
tERROR CallImport(cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
                  std::uint32_t textBytes, std::uint32_t codePage) {
    static bool raised = false;
    auto fn = Resolve<ImportFn>(g_importSlot, text_function::kImport, raised);
    return fn ? fn(string, pos, count, text, textBytes, codePage) : errNOT_INITIALIZED;
}

tERROR CallCompare(const cStringObj* string, std::uint32_t pos, std::uint32_t count, const void* text,
                   std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags, std::int32_t* result) {
    static bool raised = false;
    auto fn = Resolve<CompareFn>(g_compareSlot, text_function::kCompare, raised);
    return fn ? fn(string, pos, count, text, textBytes, codePage, flags, result) : errNOT_INITIALIZED;
}

tERROR CallExport(void* target, std::uint32_t targetBytes, std::uint32_t targetCodePage, const void* source,
                  std::uint32_t sourceBytes, std::uint32_t sourceCodePage, std::uint32_t flags,
                  std::uint32_t* bytes) {
    static bool raised = false;
    auto fn = Resolve<ExportFn>(g_exportSlot, text_function::kExport, raised);
    return fn ? fn(target, targetBytes, targetCodePage, source, sourceBytes, sourceCodePage, flags, bytes)
              : errNOT_INITIALIZED;
}

tERROR CallFind(const cStringObj* string, std::uint32_t start, std::uint32_t count, const void* text,
                std::uint32_t textBytes, std::uint32_t codePage, std::uint32_t flags, std::uint32_t direction,
                std::uint32_t* position) {
    static bool raised = false;
    auto fn = Resolve<FindFn>(g_findSlot, text_function::kFind, raised);
    return fn ? fn(string, start, count, text, textBytes, codePage, flags, direction, position) : errNOT_INITIALIZED;
}

// No wanted name means that any name matches.
bool ProfileNameMatches(const cStringObj& name, const char* wanted) {
    if (!wanted || !*wanted) return true;
    // Starts at a value other than 0, so a compare that fails without writing a result counts as
    // no match.
    std::int32_t result = 2;
    CallCompare(&name, 0, cSTRING_WHOLE, wanted, 0, cCP_ANSI, kCompareProfileNames, &result);
    return result == 0;
}

// Equality is read from the return code, so no result is asked for. A failed call, a missing host
// function included, therefore reads as not equal.
bool IsEqual(const cStringObj& string, const char16_t* text) {
    return Succeeded(CallCompare(&string, 0, cSTRING_WHOLE, text, 0, cCP_UNICODE, 0, nullptr));
}

// The host takes the size in bytes: 5 characters are passed as 10.
bool IsEqual(const cStringObj& string, const char16_t* text, std::size_t length) {
    return Succeeded(CallCompare(&string, 0, cSTRING_WHOLE, text, static_cast<std::uint32_t>(length * 2),
                                 cCP_UNICODE, 0, nullptr));
}

bool IsEqual(const cStringObj& string, const zul::string16_t& text) { return IsEqual(string, text.data(), text.size()); }

cStringObj& FromString16(cStringObj& out, const zul::string16_t& text) {
    // Emptied first, so a failed import does not leave the old text behind.
    out = cStringObj();
    out.assign(text.data(), cCP_UNICODE);
    return out;
}

std::size_t FindZeroCharacter(const char16_t* text, std::size_t length) { return FirstZero(text, length); }
std::size_t FindZeroCharacter(const char* text, std::size_t length) { return FirstZero(text, length); }

// Does not return. position is the zero-based index of the zero character, and a null or empty
// field gives the general wording.
void ThrowTextNotStorable(const char* field, std::size_t position) {
    std::string message = field && *field ? std::string("The text for ") + field : std::string("A text");
    message += " holds a zero character (U+0000) at position " + std::to_string(position) +
               ", where a product string ends: it cannot be stored whole";
    // Widens one byte at a time, which is right for ASCII.
    const std::u16string wide(message.begin(), message.end());
    throw zul::RuntimeError(kStringSource, kTextNotStorableLine, zul::string16_t(wide.data(), wide.data() + wide.size()));
}

tERROR AssignWhole(cStringObj& out, const char16_t* text, std::size_t length, const char* field) {
    // Tested before the pointer, so a null text of length 0 simply empties out.
    if (length == 0) return out.erase(0, cSTRING_WHOLE);
    if (!text) return errPARAMETER_INVALID;
    const std::size_t zero = FindZeroCharacter(text, length);
    if (zero != length) ThrowTextNotStorable(field, zero);
    // Also keeps the byte count below within 32 bits: 0x7ffffffe characters make 0xfffffffc bytes.
    if (length > kLongestText) return errPARAMETER_INVALID;
    // Imported by its length, not up to a terminator; built apart, so a failure keeps out.
    cStringObj fresh;
    const tERROR e = CallImport(&fresh, 0, cSTRING_WHOLE, text, static_cast<std::uint32_t>(length * 2), cCP_UNICODE);
    if (Failed(e)) return e;
    // Both sides are UTF-16, so the counts have to agree. A shorter result means that text was
    // lost, and out keeps its old value.
    if (fresh.length() != length) return errUNEXPECTED;
    out = std::move(fresh);
    return errOK;
}

// Works like the UTF-16 form, except that the stored length is not compared: in a multi-byte code
// page the number of bytes can differ from the number of characters.
tERROR AssignWhole(cStringObj& out, const char* text, std::size_t length, std::uint32_t codePage, const char* field) {
    if (length == 0) return out.erase(0, cSTRING_WHOLE);
    if (!text) return errPARAMETER_INVALID;
    const std::size_t zero = FindZeroCharacter(text, length);
    if (zero != length) ThrowTextNotStorable(field, zero);
    if (length > kLongestText) return errPARAMETER_INVALID;
    cStringObj fresh;
    const tERROR e = CallImport(&fresh, 0, cSTRING_WHOLE, text, static_cast<std::uint32_t>(length), codePage);
    if (Failed(e)) return e;
    out = std::move(fresh);
    return errOK;
}

// The distance from the record's start to field is the offset looked up in the record's
// descriptor. The result is the type and member joined by a dot, the member alone when the type
// has no name, or empty when nothing starts at that offset.
std::string ProductFieldName(const zul::SerializableObject* record, const void* field) {
    if (!record || !field || !g_root) return {};
    const auto* base = reinterpret_cast<const std::uint8_t*>(record);
    const auto* at = static_cast<const std::uint8_t*>(field);
    // An address before the record cannot be a member, and the unsigned offset below would wrap.
    if (at < base) return {};
    const zul::StructDescriptor* structure = DescribedStructure(record->GetSerId());
    if (!structure) return {};
    const std::string member = MemberAt(structure, static_cast<std::uint64_t>(at - base), 0);
    if (member.empty()) return {};
    const char* type = structure->name;
    return type && *type ? std::string(type) + "." + member : member;
}

void ToString8(zul::string8_t& out, const cStringObj& string) {
    TesselInlineBuffer buffer(string, cCP_EXPORT8);
    const char* bytes = reinterpret_cast<const char*>(buffer.data());
    // Counts up to the first zero byte or the end of the buffer, so a terminator included in the
    // size is not copied. Without a buffer the result is empty.
    std::size_t n = 0;
    if (bytes) {
        while (n < buffer.size() && bytes[n] != '\0') ++n;
    }
    out = bytes ? zul::string8_t(bytes, bytes + n) : zul::string8_t();
}

tERROR Append(cStringObj& string, const char* text) {
    if (!text) return errOK;
    // Replacing 0 characters at the end of the string inserts the text there.
    return CallImport(&string, string.length(), 0, text, 0, cCP_ANSI);
}

// Removes the leading blanks first and then counts the trailing ones, so a string of nothing but
// blanks is already empty at the second step.
tERROR Trim(cStringObj& string) {
    const char16_t* chars = string.c_str();
    std::uint32_t leading = 0;
    while (leading < string.length() && IsBlank(chars[leading])) ++leading;
    if (leading == cSTRING_WHOLE && leading < string.length()) {
        // A count of 0xFFFF would erase up to the end, the text after the blanks included.
        const tERROR e = string.erase(0, leading - 1);
        if (Failed(e)) return e;
        leading = 1;
    }
    if (leading) {
        const tERROR e = string.erase(0, leading);
        if (Failed(e)) return e;
    }
    chars = string.c_str();
    std::uint32_t trailing = 0;
    while (trailing < string.length() && IsBlank(chars[string.length() - 1 - trailing])) ++trailing;
    if (trailing) {
        // A trailing count of 0xFFFF needs no such split, since up to the end is the same range
        // here.
        const tERROR e = string.erase(string.length() - trailing, trailing);
        if (Failed(e)) return e;
    }
    return errOK;
}

// dst is emptied before src is read, so the two must be different strings. A position beyond the
// end of src leaves dst empty.
cStringObj& SubString(const cStringObj& src, cStringObj& dst, std::uint32_t pos, std::uint32_t count) {
    dst = cStringObj();
    dst.assign(src, pos, count);
    return dst;
}

std::uint16_t FindDash(const cStringObj& string, std::uint32_t start) {
    // Preset to the value for no dash, for a find that fails without writing a position.
    std::uint32_t position = kNotFoundPosition;
    CallFind(&string, start, cSTRING_WHOLE, "-", 0, cCP_ANSI, 0, 1, &position);
    return static_cast<std::uint16_t>(position);
}

// Splits at a single dash and trims both sides: "5 - 9" has its dash at 2 and gives "5" and "9". A
// text without a dash or with a second one, such as "1-2-3", returns false and leaves both outputs
// untouched. first is written before text is read for the second part, so it must not be the same
// string as text.
bool SplitRange(const cStringObj& text, cStringObj& first, cStringObj& second) {
    // The dash's full position: as a 16-bit count, 0xFFFE reads as "none" and 0xFFFF as "to the
    // end", so a text whose dash sits there or beyond is refused rather than cut wrongly.
    std::uint32_t dash = 0;
    if (Failed(CallFind(&text, 0, cSTRING_WHOLE, "-", 0, cCP_ANSI, 0, 1, &dash))) return false;
    if (dash >= kNotFoundPosition) return false;
    std::uint32_t another = 0;
    if (Succeeded(CallFind(&text, dash + 1u, cSTRING_WHOLE, "-", 0, cCP_ANSI, 0, 1, &another))) return false;
    SubString(text, first, 0, dash);
    Trim(first);
    SubString(text, second, dash + 1u, cSTRING_WHOLE);
    Trim(second);
    return true;
}

}  // namespace tessel

// The string's members speak in the framework's codes and the text functions above.
using tessel::CallCompare;
using tessel::CallExport;
using tessel::CallImport;
using tessel::cCP_ANSI;
using tessel::cCP_UNICODE;
using tessel::cSTRING_WHOLE;
using tessel::errNOT_ENOUGH_MEMORY;
using tessel::errNOT_INITIALIZED;
using tessel::errOK;
using tessel::errOUT_OF_STRING;
using tessel::errPARAMETER_INVALID;
using tessel::Failed;
using tessel::kExportFlags;

// The source is left empty, so its destructor has nothing to free.
cStringObj::cStringObj(cStringObj&& other) noexcept : m_data(other.m_data), m_len(other.m_len), m_cap(other.m_cap) {
    other.m_data = nullptr;
    other.m_len = 0;
    other.m_cap = 0;
}

cStringObj& cStringObj::operator=(cStringObj&& other) noexcept {
    if (this == &other) return *this;
    char16_t* data = other.m_data;
    const std::uint32_t len = other.m_len;
    const std::uint32_t cap = other.m_cap;
    other.m_data = nullptr;
    other.m_len = 0;
    other.m_cap = 0;
    // The old storage has to go back before m_data is overwritten, as nothing else holds its
    // address.
    ReleaseStorage();
    m_data = data;
    m_len = len;
    m_cap = cap;
    return *this;
}

cStringObj::~cStringObj() { ReleaseStorage(); }

// The members are reset only once the storage has gone back to the heap.
void cStringObj::ReleaseStorage() {
    if (!m_data) return;
    if (!g_root) {
        // Nowhere to give the storage back: it stays where it is.
        RaiseAssertOnce(g_freeWithoutRoot);
        return;
    }
    g_root->RootHeapFree(m_data);
    m_data = nullptr;
    m_len = 0;
    m_cap = 0;
}

// A length beyond the capacity is ignored. The block has room for m_cap characters and a
// terminator, so a length equal to m_cap still fits.
void cStringObj::set_length(std::uint32_t length) {
    if (!m_data || length > m_cap) return;
    m_len = length;
    m_data[length] = 0;
}

// Makes room for n characters plus a terminator and keeps the text.
tERROR cStringObj::reserve(std::uint32_t n) {
    if (m_cap >= n) return errOK;
    // The first block has the exact size; later ones add half. Going from capacity 10 to a request
    // of 20 gives 30 characters, or 62 bytes with the terminator. The sum is taken in 64 bits so
    // that it cannot wrap.
    const std::uint64_t newCap = m_cap == 0 ? n : std::uint64_t{n} + n / 2;
    if (!g_root) {
        RaiseAssertOnce(g_reserveWithoutRoot);
        return errNOT_INITIALIZED;
    }
    // Applies to the grown capacity, not to n, and keeps the byte count within 32 bits: the
    // largest allowed capacity, 0x7ffffffe, needs 0xfffffffe bytes.
    if (newCap >= 0x7fffffffu) return errPARAMETER_INVALID;
    void* block = nullptr;
    // m_data is null for the first block. On failure the members stay as they were, so the old
    // text remains usable.
    const tERROR e = g_root->RootHeapRealloc(&block, m_data, static_cast<std::uint32_t>((newCap + 1) * 2));
    if (Failed(e)) return e;
    if (!block) return errNOT_ENOUGH_MEMORY;
    m_data = static_cast<char16_t*>(block);
    m_cap = static_cast<std::uint32_t>(newCap);
    // A first block has no terminator yet.
    m_data[m_len] = 0;
    return errOK;
}

// Copies count characters of src from pos, or the rest of it for cSTRING_WHOLE: from a text of 5,
// position 2 gives 3 characters. A position equal to the length is allowed and empties this
// string.
tERROR cStringObj::assign(const cStringObj& src, std::uint32_t pos, std::uint32_t count) {
    const std::uint32_t srcLen = src.m_len;
    if (pos > srcLen) return errOUT_OF_STRING;
    if (count == cSTRING_WHOLE) count = srcLen - pos;
    if (std::uint64_t{pos} + count > srcLen) return errOUT_OF_STRING;
    if (srcLen == 0 || count == 0) return erase(0, cSTRING_WHOLE);
    // When src is this string, count cannot exceed its capacity, so the storage does not move. Any
    // failure to reserve, a missing root included, is reported as lack of memory.
    if (Failed(reserve(count))) return errNOT_ENOUGH_MEMORY;
    // src may be this string: read its characters after the reserve and move them.
    std::memmove(m_data, src.c_str() + pos, std::size_t{count} * sizeof(char16_t));
    m_len = count;
    m_data[count] = 0;
    return errOK;
}

tERROR cStringObj::erase(std::uint32_t pos, std::uint32_t count) {
    if (pos > m_len) return errOUT_OF_STRING;
    if (count == cSTRING_WHOLE) count = m_len - pos;
    if (std::uint64_t{pos} + count > m_len) return errOUT_OF_STRING;
    // An empty string may have no storage at all, so the writes below must not be reached.
    if (m_len == 0) return errOK;
    if (pos == 0 && count == m_len) {
        m_len = 0;
        m_data[0] = 0;
        return errOK;
    }
    // Closes the gap: erasing 2 characters at position 1 of "abcdef" moves "def" down and leaves
    // "adef". The ranges can overlap, hence memmove.
    std::memmove(m_data + pos, m_data + pos + count, std::size_t{m_len - pos - count} * sizeof(char16_t));
    m_len -= count;
    m_data[m_len] = 0;
    return errOK;
}

// A null text empties the string; any other text replaces the whole content.
tERROR cStringObj::assign(const void* text, std::uint32_t codePage) {
    if (!text) return erase(0, cSTRING_WHOLE);
    return CallImport(this, 0, cSTRING_WHOLE, text, 0, codePage);
}

bool cStringObj::operator==(const char* text) const {
    return Succeeded(CallCompare(this, 0, cSTRING_WHOLE, text, 0, cCP_ANSI, 0, nullptr));
}

// The source goes out by its length in bytes. TesselInlineBuffer relies on bytes to learn the size
// it needs when the target was too small.
tERROR cStringObj::ExportTo(void* target, std::uint32_t capacity, std::uint32_t codePage, std::uint32_t* bytes) const {
    if (!target) return errPARAMETER_INVALID;
    return CallExport(target, capacity, codePage, c_str(), m_len * 2, cCP_UNICODE, kExportFlags, bytes);
}

// The layouts the host sees.
struct TesselLayoutChecks {
    // The offsets assume 8-byte pointers, so a build with other sizes stops here.
    static_assert(offsetof(cStringObj, m_data) == 0);
    static_assert(offsetof(cStringObj, m_len) == 8);
    static_assert(offsetof(cStringObj, m_cap) == 12);
    static_assert(offsetof(TesselHeapBuffer, m_table) == 0);
    static_assert(offsetof(TesselHeapBuffer, m_data) == 8);
    static_assert(offsetof(TesselHeapBuffer, m_size) == 16);
    static_assert(offsetof(TesselHeapBuffer, m_capacity) == 20);
    static_assert(offsetof(TesselHeapBuffer, m_heap) == 24);
};

// Buffers.

const TesselHeapBuffer::Table TesselHeapBuffer::kTable{&TesselHeapBuffer::HeapDeletingDestroy,
                                                       &TesselHeapBuffer::HeapResize, &TesselHeapBuffer::HeapFit,
                                                       &TesselHeapBuffer::HeapFree};

// Fit is shared with the heap buffer. HeapFit recognises an inline buffer by comparing m_table
// with this very table.
const TesselHeapBuffer::Table TesselInlineBuffer::kTable{&TesselInlineBuffer::InlineDeletingDestroy,
                                                         &TesselInlineBuffer::InlineResize,
                                                         &TesselHeapBuffer::HeapFit, &TesselInlineBuffer::InlineFree};

// The heap is taken from g_root once, at construction; binding g_root later does not give this
// buffer one.
TesselHeapBuffer::TesselHeapBuffer() : m_table(&kTable), m_heap(g_root) {}

TesselHeapBuffer::~TesselHeapBuffer() {
    if (m_data && m_heap) m_heap->RootHeapFree(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void TesselHeapBuffer::HeapDeletingDestroy(TesselHeapBuffer* self) { delete self; }

// Overwrites m_data without freeing it, so the caller must have dealt with the old block. A
// failure leaves no data and capacity 0; m_size is up to the caller.
void TesselHeapBuffer::AllocateFresh(TesselHeapBuffer* self, std::uint32_t size) {
    void* block = nullptr;
    if (self->m_heap && Failed(self->m_heap->RootHeapAlloc(&block, size))) block = nullptr;
    self->m_data = static_cast<std::uint8_t*>(block);
    self->m_capacity = block ? size : 0;
}

// Grows when needed, but does not shrink the block. Without keep the old block is freed before the
// new one is requested, so a failure there loses the content. A size of 0xffffffff changes
// nothing.
std::uint8_t* TesselHeapBuffer::HeapResize(TesselHeapBuffer* self, std::uint32_t size, bool keep) {
    if (size == 0xffffffffu) return self->m_data;
    if (size > self->m_capacity) {
        if (keep) {
            void* block = nullptr;
            if (self->m_heap && Succeeded(self->m_heap->RootHeapRealloc(&block, self->m_data, size)) && block) {
                self->m_data = static_cast<std::uint8_t*>(block);
                self->m_capacity = size;
            }
            // A failed reallocation leaves the old block valid: the buffer keeps it rather than
            // losing track of it.
        } else {
            if (self->m_data && self->m_heap) self->m_heap->RootHeapFree(self->m_data);
            self->m_data = nullptr;
            AllocateFresh(self, size);
        }
    }
    // Callers have to check the size they got: if a kept block of 100 bytes cannot grow to 200,
    // the size in use becomes 100.
    self->m_size = size <= self->m_capacity ? size : self->m_capacity;
    return self->m_data;
}

// Unlike Resize, this also gives memory back by bringing a heap block to the requested size. Size
// 0 frees the buffer, and 0xffffffff stands for the size in use.
std::uint8_t* TesselHeapBuffer::HeapFit(TesselHeapBuffer* self, std::uint32_t size, bool keep) {
    if (size == 0) {
        self->m_table->Free(self);
        return nullptr;
    }
    if (size == 0xffffffffu) size = self->m_size;
    if (size == self->m_capacity) return self->m_data;
    // Goes through the table so that an inline buffer grows by its own rule.
    if (size > self->m_capacity) return self->m_table->Resize(self, size, keep);
    if (self->m_table == &TesselInlineBuffer::kTable && static_cast<TesselInlineBuffer*>(self)->IsInline()) {
        // The inline bytes never reach the heap: shrinking them only shortens the size in use.
        if (self->m_size > size) self->m_size = size;
        return self->m_data;
    }
    if (keep) {
        void* block = nullptr;
        if (self->m_heap && Succeeded(self->m_heap->RootHeapRealloc(&block, self->m_data, size)) && block) {
            self->m_data = static_cast<std::uint8_t*>(block);
            self->m_capacity = size;
            self->m_size = size;
        }
        // As in Resize, a failed reallocation keeps the old, larger block.
    } else {
        if (self->m_data && self->m_heap) self->m_heap->RootHeapFree(self->m_data);
        self->m_data = nullptr;
        AllocateFresh(self, size);
        self->m_size = self->m_capacity;
    }
    return self->m_data;
}

void TesselHeapBuffer::HeapFree(TesselHeapBuffer* self) {
    if (self->m_data && self->m_heap) self->m_heap->RootHeapFree(self->m_data);
    self->m_data = nullptr;
    self->m_size = 0;
    self->m_capacity = 0;
}

// Exports into the inline bytes first, so a short text needs no allocation. The base constructor
// has set the heap table, which is replaced here before any operation runs.
TesselInlineBuffer::TesselInlineBuffer(const cStringObj& string, std::uint32_t codePage) {
    m_table = &kTable;
    m_data = m_inline;
    m_size = 0;
    m_capacity = kInlineBytes;
    std::memset(m_inline, 0, sizeof(m_inline));
    std::uint32_t needed = 0;
    tERROR e = string.ExportTo(m_data, m_capacity, codePage, &needed);
    if (e == tessel::errBUFFER_TOO_SMALL) {
        // The first attempt left nothing worth keeping, so the new block starts fresh. If it
        // cannot be had, the error stands and the size becomes 0.
        if (Resize(needed, false)) e = string.ExportTo(m_data, m_capacity, codePage, &needed);
    }
    m_size = tessel::Succeeded(e) ? needed : 0;
}

TesselInlineBuffer::~TesselInlineBuffer() {
    // Gives back a heap block, if there is one, and points m_data at the inline bytes again.
    InlineFree(this);
    // Nothing of the inline storage may reach the heap in the base destructor.
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

// Deletes by the full type, so that the inline destructor runs before the base one.
void TesselInlineBuffer::InlineDeletingDestroy(TesselHeapBuffer* self) { delete static_cast<TesselInlineBuffer*>(self); }

std::uint8_t* TesselInlineBuffer::InlineResize(TesselHeapBuffer* base, std::uint32_t size, bool keep) {
    auto* self = static_cast<TesselInlineBuffer*>(base);
    if (size == 0xffffffffu) return self->m_data;
    if (size > self->m_capacity && self->IsInline()) {
        const std::uint32_t inUse = keep ? self->m_size : 0;
        // The inline bytes are part of the object, so they are let go without being freed. They
        // stay intact and serve as the source of the copy below.
        self->m_data = nullptr;
        self->m_size = 0;
        self->m_capacity = 0;
        AllocateFresh(self, size);
        if (keep && self->m_data && inUse) std::memcpy(self->m_data, self->m_inline, inUse < size ? inUse : size);
    } else if (size > self->m_capacity) {
        HeapResize(self, size, keep);
    }
    // After a failed allocation there is no data, and the size stays 0.
    if (self->m_data) self->m_size = size <= self->m_capacity ? size : self->m_capacity;
    return self->m_data;
}

// Leaves an empty buffer that is ready for use on its inline bytes, whereas HeapFree leaves one
// without data.
void TesselInlineBuffer::InlineFree(TesselHeapBuffer* base) {
    auto* self = static_cast<TesselInlineBuffer*>(base);
    if (self->m_data && !self->IsInline() && self->m_heap) self->m_heap->RootHeapFree(self->m_data);
    self->m_data = self->m_inline;
    self->m_size = 0;
    self->m_capacity = kInlineBytes;
}
