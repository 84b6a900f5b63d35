/*
 * Builds exceptions around a reference-counted detail block and turns them into result codes and
 * text. Construction with a message captures the stack and looks up the module of each return
 * address at once; what() later formats those stored records and caches the text in the block. The
 * result code is itself a property, written by SetResult and read back by GetResult. Exceptions
 * made without details hold a null block until the first property is set. The check helpers report
 * through a gate, then return the exception for the caller to throw.
 */
#include "zul/exceptions.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/loader.h"
#include "platform/last_error.h"
#include "zul/allocator.h"
#include "zul/compatibility_result_codes.h"
#include "zul/exceptions_detail.h"
#include "zul/exceptions_image.h"
#include "zul/result_text.h"
#include "zul/startup.h"
#include "zul/std_exceptions.h"
#include "zul/text/string_conversions.h"

namespace zul {

namespace detail {
namespace {

// The block lives on the process heap like the framework's other storage.
exception_details_t* NewDetails() {
    // The caller owns the new block and gives it up through ReleaseDetails, which must free it
    // with the same size and alignment.
    void* p = HeapAllocate(sizeof(exception_details_t), alignof(exception_details_t));
    if (!p) throw zul::bad_alloc();
    return ::new (p) exception_details_t();
}

// Null is accepted here and in ReleaseDetails, so exceptions without details can be copied,
// assigned and destroyed with no special case.
void AddRefDetails(exception_details_t* d) {
    if (d) d->refs.fetch_add(1, std::memory_order_acq_rel);
}

void ReleaseDetails(exception_details_t* d) {
    // fetch_sub gives the count before the decrement, so 1 means this was the last holder. The
    // acquire and release ordering makes the other holders' writes visible before the destructor
    // runs.
    if (d && d->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        d->~exception_details_t();
        HeapDeallocate(d, sizeof(exception_details_t), alignof(exception_details_t));
    }
}

// Keys compare byte by byte over their whole length.
property_entry_t* FindProperty(property_vector_t& properties, const char* key, std::size_t length) {
    for (property_entry_t& p : properties) {
        // The length is compared first, which keeps memcmp inside both keys and stops a key from
        // matching one it is merely a prefix of.
        if (p.key.size() == length && std::memcmp(p.key.data(), key, length) == 0) return &p;
    }
    return nullptr;
}

const property_entry_t* FindProperty(const property_vector_t& properties, const char* key) {
    // The key must be a terminated string, not null, since strlen reads it.
    const std::size_t length = std::strlen(key);
    for (const property_entry_t& p : properties) {
        if (p.key.size() == length && std::memcmp(p.key.data(), key, length) == 0) return &p;
    }
    return nullptr;
}

// Keeps one entry per key: setting "zul.result" twice leaves a single entry with the second value,
// at its old position. The fixed key is built before the search, so a key that is too long throws
// with the properties untouched.
void SetProperty(property_vector_t& properties, const char* key, typed_value_t&& value,
                 std::uint32_t tag) {
    const std::size_t length = key ? std::strlen(key) : 0;
    // A key of 32 characters or more does not fit the fixed key: zul::bad_alloc.
    fixed_string_t fixedKey(key, length);
    if (property_entry_t* existing = FindProperty(properties, key, length)) {
        existing->value = std::move(value);
        return;
    }
    property_entry_t entry;
    entry.key = fixedKey;
    entry.value = std::move(value);
    entry.tag = tag;
    properties.push_back(std::move(entry));
}

// Digits are produced lowest first and then copied out in reverse. Value 0x1a with minDigits 4
// stores "a1", pads two zeros and gives "001a"; zero still gives one digit because the loop body
// runs before its test. Sixteen characters hold any 64-bit value.
void AppendHex(std::string& out, std::uint64_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buffer[16];
    int n = 0;
    do {
        buffer[n++] = kDigits[value & 0xf];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < minDigits; ++i) out.push_back('0');
    while (n > 0) out.push_back(buffer[--n]);
}

void AppendDecimal(std::string& out, std::int64_t value) {
    // Negating in unsigned arithmetic keeps the smallest 64-bit value defined, where a signed
    // negation would overflow. For -42 the magnitude is 42, the buffer gets '2' then '4', and the
    // output is "-42".
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (value < 0) out.push_back('-');
    char buffer[20];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0) out.push_back(buffer[--n]);
}

ZUL_SHARED_GATE(ShortNameGate)

// The module's path with the buffer doubled until the path fits.
result_t ModuleFileName(platform::HMODULE module, std::string& path) {
    constexpr std::uint32_t kInitial = 260;
    constexpr std::uint32_t kLargest = 32768;
    constexpr std::uint32_t kErrorNotEnoughMemory = 14;
    std::vector<char> buffer;
    // The sizes tried are 260, 520, 1040 and so on up to 16640; the next doubling, 33280, exceeds
    // kLargest and ends the loop with the not-enough-memory error.
    for (std::uint32_t size = kInitial;; size *= 2) {
        if (size > kLargest) return Win32ErrorToResult(kErrorNotEnoughMemory);
        buffer.assign(size, '\0');
        const std::uint32_t n = platform::GetModuleFileNameA(module, buffer.data(), size);
        if (n == 0) return Win32ErrorToResult(platform::GetLastError());
        // A truncated path makes the call return the full buffer size, so only a count below the
        // size proves that the path is complete.
        if (n < size) {
            path.assign(buffer.data(), n);
            return sOk;
        }
    }
}

}  // namespace

// Needs modules sorted by address and not overlapping, as AddFrameModule keeps them. The search
// finds the first module whose end lies above the address, and the base check then rejects gaps.
// With ranges 0x1000-0x2000 and 0x5000-0x6000, address 0x2000 passes over the first, lands on the
// second and fails its base check, so the result is null.
const module_record_t* FindModule(const module_vector_t& modules, std::uint64_t address) {
    const auto it = std::upper_bound(modules.begin(), modules.end(), address,
                                     [](std::uint64_t a, const module_record_t& m) { return a < m.base + m.size; });
    if (it != modules.end() && address >= it->base) return &*it;
    return nullptr;
}

// Fills a local record and moves it out at the very end, so record is unchanged on any failure.
result_t IdentifyModule(std::uint64_t address, module_record_t& record) {
    platform::HMODULE module = nullptr;
    // The flags make the call read its second argument as an address inside the module and leave
    // the module's reference count alone, so there is no handle to free afterwards.
    if (!platform::GetModuleHandleExA(
            platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | platform::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address)), &module))
        return LastErrorToResult();

    std::string path;
    if (const result_t rc = ModuleFileName(module, path); rc != sOk) return rc;
    std::string_view name;
    const bool named = ModuleShortName(path, name);
    ZUL_ASSERT_SHARED(ShortNameGate(), named, "shortName != end");

    const platform::ImageView image = platform::GetModuleImage(module);
    ImageIdentity identity;
    if (const result_t rc = ReadImageIdentity(image.data, image.size, identity); rc != sOk) return rc;

    module_record_t result;
    // The view owns no text, so the name is copied while path is still alive.
    result.name.assign(name.data(), name.size());
    if (identity.hasIdentity) {
        char text[kImageIdentityTextCapacity];
        const std::size_t length = FormatImageIdentity(identity, text);
        result.identity.assign(text, length);
    }
    // A module handle is the address the image is loaded at, so it serves as the start of the
    // range.
    result.base = reinterpret_cast<std::uintptr_t>(module);
    result.size = identity.imageSize;
    record = std::move(result);
    return sOk;
}

// One search serves as lookup and as insertion point, which keeps the vector sorted for
// FindModule. Further frames in a known module return early without asking the system again. A
// module that can't be identified is left out, and its frames are later printed as plain
// addresses.
void AddFrameModule(module_vector_t& modules, std::uint64_t address) {
    const auto it = std::upper_bound(modules.begin(), modules.end(), address,
                                     [](std::uint64_t a, const module_record_t& m) { return a < m.base + m.size; });
    if (it != modules.end() && address >= it->base) return;
    module_record_t record;
    if (IdentifyModule(address, record) != sOk) return;
    modules.insert(it, std::move(record));
}

// A frame at offset 0x1a2b in a known module prints as " 3# name!identity!1a2b"; without a known
// module, the whole address follows the "# ". Numbers below 10 get a leading blank so that
// two-digit numbers line up.
void AppendCallStack(std::string& out, const frame_vector_t& frames,
                     const module_vector_t& modules) {
    out += "Call stack:\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i < 10) out.push_back(' ');
        AppendDecimal(out, static_cast<std::int64_t>(i));
        out += "# ";
        const std::uint64_t address = frames[i];
        if (const module_record_t* m = FindModule(modules, address)) {
            out.append(m->name.data(), m->name.size());
            out.push_back('!');
            out.append(m->identity.data(), m->identity.size());
            out.push_back('!');
            AppendHex(out, address - m->base, 0);
        } else {
            AppendHex(out, address, 0);
        }
        out.push_back('\n');
    }
}

void AppendWide(Exception& e, const std::wstring& text) {
    string16_t units;
    for (wchar_t w : text) {
        const auto c = static_cast<std::uint32_t>(w);
        // Applies where wchar_t is wider than 16 bits. U+1F600 gives 0xF600 after the subtraction,
        // whose upper bits 0x3D make 0xD83D; the low ten bits 0x200 make 0xDE00. The low half
        // needs no subtraction, because 0x10000 has no bits there.
        if (c >= 0x10000 && c < 0x110000) {
            const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                      static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
            units.append(pair, 2);
        } else {
            const char16_t unit = static_cast<char16_t>(c);
            units.append(&unit, 1);
        }
    }
    e.AppendMessage(units.data(), units.size());
}

CheckFailedException CheckFailed(ReportGate& gate, const char* file, std::int32_t line) {
    // eUnspecified is only reported, not stored: the exception has no details, so GetResult gives
    // eExceptionHasNoResultCode for it.
    if (gate.ReportOnce()) RaiseAssertResult(eUnspecified);
    return CheckFailedException(file, line);
}

CheckResultFailedException CheckResultFailed(ReportGate& gate, const char* file, std::int32_t line, result_t rc) {
    if (gate.ReportOnce()) RaiseAssertResult(rc);
    result_t held = sOk;
    StoreResult(held, rc);
    static constexpr char kExpressionFailed[] = "Expression failed";
    // The length leaves out the terminating null: sizeof is 18, the text 17 characters.
    return CheckResultFailedException(file, line, kExpressionFailed, sizeof kExpressionFailed - 1, held);
}

}  // namespace detail

// ---- zul::exception ----

exception::exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength)
    : m_file(file ? file : ""), m_line(line) {
    // A constructor that throws does not run its own destructor, so both catch blocks must release
    // the block themselves. m_details has to be set before CaptureCallStack, which writes into it.
    detail::exception_details_t* d = detail::NewDetails();
    try {
        if (messageLength) d->message.append(message, messageLength);
    } catch (...) {
        detail::ReleaseDetails(d);
        throw;
    }
    m_details = d;
    try {
        CaptureCallStack();
    } catch (...) {
        detail::ReleaseDetails(m_details);
        m_details = nullptr;
        throw;
    }
}

exception::exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength,
                     result_t result)
    : exception(file, line, message, messageLength) {
    // Once the delegated constructor has returned, a throw from here does run the destructor, so
    // the block is released without a catch block. The same holds for the two constructors below.
    SetResult(result);
}

exception::exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength,
                     type_id_t typeId)
    : exception(file, line, message, messageLength) {
    AddProperty(detail::kTypeIdPropertyKey, typeId.value, detail::kTypeIdPropertyTag);
}

exception::exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength,
                     result_t result, type_id_t typeId)
    : exception(file, line, message, messageLength) {
    SetResult(result);
    AddProperty(detail::kTypeIdPropertyKey, typeId.value, detail::kTypeIdPropertyTag);
}

// Since the block is shared, not cloned, a property set through one copy shows in the others. A
// copy of an exception without details shares nothing, and each later creates its own block.
exception::exception(const exception& other) noexcept
    : std::exception(other), m_file(other.m_file), m_line(other.m_line), m_details(other.m_details) {
    detail::AddRefDetails(m_details);
}

exception& exception::operator=(const exception& other) noexcept {
    if (this != &other) {
        detail::AddRefDetails(other.m_details);
        // Frees the old block if this object was its last holder.
        detail::ReleaseDetails(m_details);
        m_details = other.m_details;
        m_file = other.m_file;
        m_line = other.m_line;
    }
    return *this;
}

exception::~exception() { detail::ReleaseDetails(m_details); }

void exception::CaptureCallStack() {
    // May be null, in which case the exception simply gets an empty call stack.
    const platform::RtlCaptureStackBackTraceFn capture = detail::g_RtlCaptureStackBackTrace;
    detail::frame_vector_t frames;
    detail::module_vector_t modules;
    if (capture) {
        void* addresses[detail::kMaxCapturedFrames] = {};
        const std::uint16_t count =
            static_cast<std::uint16_t>(capture(detail::kSkippedFrames, detail::kMaxCapturedFrames, addresses, nullptr));
        for (std::uint16_t i = 0; i < count && i < detail::kMaxCapturedFrames; ++i) {
            // Null addresses are dropped, so the printed frame numbers stay consecutive.
            if (addresses[i]) frames.push_back(reinterpret_cast<std::uintptr_t>(addresses[i]));
        }
        modules.reserve(10);
        for (const std::uint64_t address : frames) detail::AddFrameModule(modules, address);
    }
    // The vectors are filled as locals and moved in last, so a throw while collecting leaves the
    // block as it was.
    m_details->frames = std::move(frames);
    m_details->modules = std::move(modules);
}

detail::exception_details_t& exception::GetDetails() {
    // Reached by exceptions built with no_details_t. A block created here has no frames, since
    // only the constructor with a message captures the stack.
    if (!m_details) m_details = detail::NewDetails();
    ZUL_ASSERT_SHARED(detail::ExceptionDetailsGate(), m_details != nullptr, "m_p");
    return *m_details;
}

void exception::SetResult(result_t result) {
    detail::exception_details_t& d = GetDetails();
    // Failure codes have the top bit set and are stored as negative numbers; GetResult reads them
    // with the same signed type and casts back to the same bits.
    detail::SetProperty(d.properties, detail::kResultPropertyKey,
                        detail::typed_value_t::from_int32(static_cast<std::int32_t>(result)), detail::kResultPropertyTag);
    static detail::ReportGate nonEmptyGate;
    detail::AssertWithGate(nonEmptyGate, !d.properties.empty(), "!empty()");
}

void exception::AddProperty(const char* key, std::uint32_t value, std::uint32_t tag) {
    detail::exception_details_t& d = GetDetails();
    detail::SetProperty(d.properties, key, detail::typed_value_t::from_uint32(value), tag);
}

result_t exception::GetResult() const noexcept {
    if (!m_details) return eExceptionHasNoResultCode;
    if (const auto* p = detail::FindProperty(m_details->properties, detail::kResultPropertyKey)) {
        // A property of another kind yields no value here, and the search goes on to "os.result"
        // instead of failing.
        if (const auto value = p->value.as_int32()) return static_cast<result_t>(*value);
    }
    if (const auto* p = detail::FindProperty(m_details->properties, detail::kOsResultPropertyKey)) {
        if (const auto value = p->value.as_uint32()) return Win32ErrorToResult(*value);
    }
    return eExceptionHasNoResultCode;
}

const char* exception::what() const noexcept {
    if (!m_details) return "Unknown exception";
    detail::exception_details_t& d = *m_details;
    // The text is fixed by the first successful call: properties set afterwards don't appear in
    // it. The pointer lives as long as the block, that is, while any copy of the exception exists.
    if (!d.fullText.empty()) return d.fullText.c_str();
    try {
        std::string text;
        text += m_file;
        text.push_back('(');
        detail::AppendDecimal(text, m_line);
        text += "): ";
        text.append(d.message.data(), d.message.size());
        text.push_back('.');
        // Without properties, "Call stack:" follows on the same line after a blank; with them, it
        // starts a new line.
        if (d.properties.empty()) {
            text.push_back(' ');
        } else {
            text += " Properties:";
            detail::sso_string_t<char> properties;
            text::detail::format_stream_t stream{&properties, text::format_spec_t{}};
            text::detail::write_properties(stream, d.properties);
            text.append(properties.data(), properties.size());
            text.push_back('\n');
        }
        detail::AppendCallStack(text, d.frames, d.modules);
        d.fullText.append(text.data(), text.size());
        return d.fullText.c_str();
    } catch (...) {
        // The cache is still empty at this point, so a later call tries to build the full text
        // again.
        return d.message.c_str();
    }
}

// ---- zul::Exception and the result-code family ----

void Exception::GetDescription(string16_t& out) const { out = m_message; }

ResultCodeException::ResultCodeException(result_t result, const string16_t& message)
    : base_t(no_details_t{}, "", 0, message) {
    SetResult(result);
}

ResultCodeException::ResultCodeException() : base_t(no_details_t{}, "", 0) { SetResult(compatibility_codes::eConversionFailed); }

ResultCodeException::ResultCodeException(const char* file, std::int32_t line, result_t result,
                                         const string16_t& message)
    : base_t(no_details_t{}, file, line, message) {
    SetResult(result);
}

namespace {
void AppendAscii(string16_t& out, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // Going through unsigned char keeps bytes from 0x80 up at 0x80 to 0xFF; a signed char
        // would be extended to 0xFF80 and above.
        const char16_t unit = static_cast<unsigned char>(text[i]);
        out.append(&unit, 1);
    }
}
}  // namespace

void ResultCodeException::GetDescription(string16_t& out) const {
    string16_t text(m_message);
    if (!text.empty()) text.append(u": ", 2);
    static constexpr char kDigits[] = "0123456789abcdef";
    const result_t rc = GetResult();
    char16_t hex[10] = {u'0', u'x'};
    // Takes the digits from the highest four bits down, with shifts of 28, 24 and so on to 0, so
    // leading zeros are kept: 0x80000151 fills the array with exactly "0x80000151".
    for (int i = 0; i < 8; ++i) hex[2 + i] = static_cast<char16_t>(kDigits[(rc >> (28 - 4 * i)) & 0xf]);
    text.append(hex, 10);
    text.append(u" (", 2);
    const ResultTextView view = GetSystemResultCodeText(rc);
    // A code without system text leaves empty parentheses.
    AppendAscii(text, view.data ? view.data : "", view.data ? view.length : 0);
    text.append(u")", 1);
    out = std::move(text);
}

// ---- exceptions with properties only ----

GetInterfaceException::GetInterfaceException(const char* file, std::int32_t line, std::uint32_t iid,
                                             std::uint32_t serviceKey, result_t result)
    : exception(file, line, "Can't get interface", 19) {
    // Properties are appended in this order. The message length in the base call is counted by
    // hand, without the terminating null, and must change together with the text.
    AddProperty(detail::kIidPropertyKey, iid, detail::kIidPropertyTag);
    AddProperty(detail::kServiceKeyPropertyKey, serviceKey, detail::kServiceKeyPropertyTag);
    SetResult(result);
}

CreateInstanceException::CreateInstanceException(const char* file, std::int32_t line, std::uint32_t clsid,
                                                 result_t result)
    : exception(file, line, "Can't create object", 19) {
    AddProperty(detail::kClsidPropertyKey, clsid, detail::kClsidPropertyTag);
    SetResult(result);
}

text::bad_base64_character_exception::bad_base64_character_exception(const char* file, std::int32_t line)
    : exception(file, line, "Invalid base64 character encountered", 36) {}

string16_t FormatExceptionText(const Exception& e) {
    try {
        string16_t text;
        e.GetDescription(text);
        text.append(u". At ", 5);
        const string16_t file = text::Cast<string16_t>(e.GetFile());
        text.append(file.data(), file.size());
        text.append(u"(", 1);
        std::string line;
        detail::AppendDecimal(line, e.GetLine());
        AppendAscii(text, line.data(), line.size());
        text.append(u") ", 2);
        return text;
    } catch (const std::bad_alloc&) {
        return string16_t();
    }
}

}  // namespace zul
