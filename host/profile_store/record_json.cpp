/*
 * Turns records into JSON and back by walking their field descriptors. KindOf sorts each field by
 * flags, type and size, and the writers, the reader and the check for unstorable fields branch on
 * its answer, so a new kind has to be handled in each of them. Writing either builds a Json::Value
 * tree with text paths or streams into a StoreTextWriter without them; when streaming throws
 * StoreError, the tree is built to name the field. Reading fills the caller's record in place,
 * field by field. Record types are looked up through g_root, which must be set by then.
 */
#include "host/profile_store/record_json.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/tessel/record_definition.h"
#include "bridge/tessel/zul_schedule.h"
#include "host/meta/struct_serializer.h"
#include "host/profile_store/plain_elements.h"
#include "host/meta/json_document.h"
#include "host/profile_store/store_text_writer.h"
#include "host/tessel/tessel_text.h"
#include "meta/descriptors.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace host::profile_store {
namespace {

using zul::FieldDescriptor;
using zul::SerializableObject;
using zul::StructDescriptor;
namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// Arrays rather than pointers, so that sizeof minus one is the length StreamOwnedRecord gives the
// writer. "serid" also sorts before "value", so the streamed order is the order of a JSON object's
// keys.
constexpr char kSeridKey[] = "serid";
constexpr char kValueKey[] = "value";
// Owned records carry this flag in their field descriptor.
constexpr std::uint32_t kOwnedRecordFlag = 0x10;

// The layout every cVector shares, for vectors whose element type is known only by serid.
struct RawVector {
    std::uint8_t* data;
    // Counted in bytes, not elements, as is capacity: three records of 40 bytes give used 120, and
    // the code that walks them divides by the size in the record's descriptor.
    std::uint32_t used;
    std::uint32_t capacity;
};
// At lays RawVector over a cVector inside a record, so a difference in size has to stop the build.
static_assert(sizeof(RawVector) == sizeof(cVector<std::uint32_t>));
// A field's size is what tells the two frameworks' vectors and strings apart.
static_assert(sizeof(zul::types::vector_t<zul::string16_t>) != sizeof(RawVector));
// KindOf compares a container's size with the UTF-16 vector alone and then accepts narrow texts
// and plain structures by type, which holds for the narrow texts only while the two sizes are
// equal.
static_assert(sizeof(zul::types::vector_t<zul::string16_t>) == sizeof(zul::types::vector_t<zul::string8_t>));
// KindOf tells the two UTF-16 strings apart by size alone, since both have the field type
// String16.
static_assert(sizeof(zul::string16_t) != sizeof(cStringObj));

// Where a value sits in the store, made into text only for a message: a load walks every
// record of a large store and builds no path on the way. A path of a member or an element
// refers to its parent, so it lives only as long as the call it is handed to.
class ReadPath {
public:
    // A path without text, parent or key comes out as an empty string. The streaming code passes
    // it as {} where a function wants a path.
    ReadPath() = default;
    // Left implicit so that functions holding a std::string path can call Fail, DescriptionOf and
    // StructureOf directly. It keeps the string's address and no copy, so the string must outlive
    // the path and its children.
    ReadPath(const std::string& text) : m_text(&text) {}  // a whole path, as the callers spell it

    // The key is kept as a view: its bytes, from a descriptor or from the document, must stay in
    // place as long as the child is used.
    ReadPath Member(std::string_view key) const {
        ReadPath child;
        child.m_parent = this;
        child.m_key = key;
        return child;
    }
    ReadPath Element(std::uint64_t index) const {
        ReadPath child;
        child.m_parent = this;
        child.m_isElement = true;
        child.m_index = index;
        return child;
    }

    std::string Text() const {
        // Parents are reachable only upwards, so the chain is gathered from the leaf to the root
        // and then read backwards. A root "store" with Member("tasks"), Element(2) and
        // Member("id") gives "store.tasks[2].id".
        std::vector<const ReadPath*> chain;
        for (const ReadPath* at = this; at; at = at->m_parent) chain.push_back(at);
        std::string text;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const ReadPath& at = **it;
            // A root has either its text or nothing to add; the test for a parent keeps a default
            // path from putting a lone dot in front.
            if (at.m_text)
                text += *at.m_text;
            else if (at.m_isElement)
                text += "[" + std::to_string(at.m_index) + "]";
            else if (at.m_parent)
                text.append(".").append(at.m_key);
        }
        return text;
    }

private:
    const ReadPath* m_parent = nullptr;
    const std::string* m_text = nullptr;
    std::string_view m_key;
    bool m_isElement = false;
    std::uint64_t m_index = 0;
};

// The one place where a ReadPath becomes text. Being noreturn, it may stand at the end of a
// function that returns a value, as in FieldValue, and code after a failed check may rely on the
// check.
[[noreturn]] void Fail(const ReadPath& path, const std::string& what) { throw StoreError(path.Text() + ": " + what); }

std::string Hex(std::uint32_t value) {
    // The result is ten characters and a terminator, so 16 bytes are enough: 31 becomes
    // "0x0000001f".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Never returns a descriptor without a structure, so callers dereference structure without a
// check. The handler is not tested here: ReadRecordVector, which needs one, looks for itself.
const tessel::tSerDescriptor& DescriptionOf(std::uint32_t serid, const ReadPath& path) {
    const tessel::tSerDescriptor* found = nullptr;
    if (!g_root || tessel::Failed(g_root->FindSerDescriptor(&found, serid)) || !found || !found->structure)
        Fail(path, "record type " + Hex(serid) + " has no descriptor");
    return *found;
}

// The descriptor of a nested structure: one of the store's plain structures, else the root's
// record descriptor.
const StructDescriptor& StructureOf(std::uint32_t serid, const ReadPath& path) {
    // The plain structures are asked first, so one of them is found without g_root, and wins over
    // a descriptor of the root with the same number.
    if (const StructDescriptor* plain = FindPlainStructure(serid)) return *plain;
    return *DescriptionOf(serid, path).structure;
}

template <class T>
T& At(void* record, const FieldDescriptor& field) {
    // The offset counts bytes from the start of the structure that holds the field. Nothing here
    // checks that T fits the field; that is settled by KindOf before the call. With std::uint8_t
    // as T it merely gives the field's address.
    return *reinterpret_cast<T*>(static_cast<std::uint8_t*>(record) + field.offset);
}
template <class T>
const T& At(const void* record, const FieldDescriptor& field) {
    return *reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(record) + field.offset);
}

// Exchanges the contents of two objects of one type whose bytes are all they own (vectors,
// strings, owned pointers): the fresh value takes the old one's place, which the temporary
// then frees.
template <class T>
void SwapBytes(T& a, T& b) {
    // No constructor, assignment or destructor runs during the exchange, so each content still has
    // exactly one owner and is freed once. A type that keeps a pointer into itself could not be
    // moved this way.
    alignas(T) unsigned char buffer[sizeof(T)];
    std::memcpy(buffer, static_cast<void*>(&a), sizeof(T));
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(T));
    std::memcpy(static_cast<void*>(&b), buffer, sizeof(T));
}

// Numbers.

std::uint64_t UnsignedAt(const void* at, std::uint32_t width) {
    // Any width other than 1, 2 and 4 reads eight bytes, so the width must come from WidthOf or
    // from a field whose size KindOf compared with it.
    switch (width) {
        case 1: return *static_cast<const std::uint8_t*>(at);
        case 2: return *static_cast<const std::uint16_t*>(at);
        case 4: return *static_cast<const std::uint32_t*>(at);
        default: return *static_cast<const std::uint64_t*>(at);
    }
}

Json::Value UnsignedValue(const void* at, std::uint32_t width) { return Json::Value(Json::UInt64{UnsignedAt(at, width)}); }

void ReadUnsigned(const DocumentValue& value, void* at, std::uint32_t width, const ReadPath& path) {
    // Eight bytes are taken apart because shifting a 64-bit one by 64 places is undefined. For two
    // bytes the sum is (1 << 16) - 1 = 65535.
    const std::uint64_t max = width == 8 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << (8 * width)) - 1;
    // The range is checked before the number is narrowed: 70000 for a two-byte field is refused,
    // where the cast alone would store 4464.
    if (!value.IsUInt64() || value.AsUInt64() > max)
        Fail(path, "expected a whole number from 0 to " + std::to_string(max));
    const std::uint64_t n = value.AsUInt64();
    switch (width) {
        case 1: *static_cast<std::uint8_t*>(at) = static_cast<std::uint8_t>(n); break;
        case 2: *static_cast<std::uint16_t*>(at) = static_cast<std::uint16_t>(n); break;
        case 4: *static_cast<std::uint32_t*>(at) = static_cast<std::uint32_t>(n); break;
        default: *static_cast<std::uint64_t*>(at) = n; break;
    }
}

void ReadSigned32(const DocumentValue& value, std::int32_t& out, const ReadPath& path) {
    if (!value.IsInt()) Fail(path, "expected a whole number from -2147483648 to 2147483647");
    out = value.AsInt();
}

// Zero means that the type is not a plain number; KindOf uses the result as its condition for the
// number kinds.
std::uint32_t WidthOf(std::uint32_t type) {
    switch (type) {
        case ft::UInt8: return 1;
        case ft::UInt16: return 2;
        case ft::Int32: return 4;
        case ft::Int64: return 8;
        case ft::Bool: return 1;
        default: return 0;
    }
}

// Text.

// A product text as the file's UTF-8. A lone surrogate has no UTF-8 form: written as it stands
// it would make a store that no reader takes, so it is refused with its field's path.
std::string StoredText(const cStringObj& text, const std::string& path) {
    const char16_t* units = text.c_str();
    const std::size_t length = text.length();
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t unit = units[i];
        // The mask picks out the units from D800 to DFFF, the surrogates; any other unit stands
        // for itself and passes.
        if ((unit & 0xF800) != 0xD800) continue;
        // A high surrogate directly followed by a low one is a pair, and the extra step keeps the
        // low half from being judged alone: D83D DE00 passes as one character. A low half that
        // comes first, or a high half at the end of the text, falls through to the failure.
        if (unit < 0xDC00 && i + 1 < length && (units[i + 1] & 0xFC00) == 0xDC00) {
            ++i;
            continue;
        }
        // "U+" and four digits with the terminator take seven of the eight bytes, as a char16_t
        // never needs more than four digits.
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unit));
        Fail(path, std::string("a string holding a lone surrogate (") + code + ") cannot be stored");
    }
    return tessel_text::ToUtf8(text);
}

Json::Value TextValue(const cStringObj& text, const std::string& path) { return Json::Value(StoredText(text, path)); }

std::u16string ReadText16(const DocumentValue& value, const ReadPath& path) {
    if (!value.IsString()) Fail(path, "expected a string");
    const std::string_view utf8 = value.Text();
    // ReadText hands the result on as a zero-terminated string, so a zero in the middle would cut
    // the text short without notice.
    if (utf8.find('\0') != std::string_view::npos) Fail(path, "a string may not hold a zero character");
    return tessel_text::Utf8ToUtf16(utf8);
}

void ReadText(const DocumentValue& value, cStringObj& out, const ReadPath& path) {
    const std::u16string text = ReadText16(value, path);
    // The text is put into a string of its own first; when the assignment fails, out still holds
    // what it had.
    cStringObj fresh;
    const tERROR rc = fresh.assign(text.c_str(), tessel::cCP_UNICODE);
    if (rc == tessel::errNOT_ENOUGH_MEMORY) Fail(path, "out of memory");
    if (tessel::Failed(rc)) Fail(path, "the string could not be stored");
    out = std::move(fresh);
}

// The newer framework's strings keep their length, so they could hold a zero character; the
// file's texts never do, and such a string is refused rather than cut short.
Json::Value Text16Value(const zul::string16_t& text, const std::string& path) {
    // The fallback keeps a null data pointer out of the constructor.
    const std::u16string chars(text.data() ? text.data() : u"", text.size());
    if (chars.find(u'\0') != std::u16string::npos) Fail(path, "a string holding a zero character cannot be stored");
    // The detour through a cStringObj lets both frameworks' strings share TextValue, with its
    // surrogate check and conversion. The assignment gets no length, which is why zero characters
    // had to be ruled out before it.
    cStringObj copy;
    const tERROR rc = copy.assign(chars.c_str(), tessel::cCP_UNICODE);
    if (rc == tessel::errNOT_ENOUGH_MEMORY) Fail(path, "out of memory");
    if (tessel::Failed(rc)) Fail(path, "the string could not be read");
    return TextValue(copy, path);
}

zul::string16_t ReadZulText16(const DocumentValue& value, const ReadPath& path) {
    const std::u16string chars = ReadText16(value, path);
    return zul::string16_t(chars.data(), chars.data() + chars.size());
}

// Narrow strings (host names, user agents, agreement texts) are kept as the file's UTF-8 text:
// bytes that are not UTF-8 have no such form and are refused both ways.
bool IsUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        // The top bits of the first byte give the length of the sequence: C3 >> 5 is 6 and means
        // two bytes, E2 >> 4 is 14 and means three, F0 >> 3 is 30 and means four. A continuation
        // byte such as 80 matches none of them and gives 0.
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // The second test refuses a sequence cut off by the end of the text, so the loop below
        // never reads past it.
        if (len == 0 || i + len > n) return false;
        // Keeps the payload bits of the first byte; each continuation byte then adds six more. E2
        // 82 AC gives 2, then 82, then 20AC in hex.
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by the length, with entry 0 as filler since length 0 has returned
        // already. C0 80 decodes to 0, which is below the 80 that two bytes must reach, and is
        // refused as overlong.
        if (cp < kSmallest[len] || (cp >= 0xd800 && cp < 0xe000) || cp > 0x10ffff) return false;
        i += len;
    }
    return true;
}

Json::Value Text8Value(const zul::string8_t& text, const std::string& path) {
    const std::string bytes(text.data() ? text.data() : "", text.size());
    // Needs a test of its own, because IsUtf8 accepts a zero byte as an ordinary one-byte
    // character.
    if (bytes.find('\0') != std::string::npos) Fail(path, "a string holding a zero character cannot be stored");
    if (!IsUtf8(bytes)) Fail(path, "a narrow string that is not UTF-8 text cannot be stored");
    return Json::Value(bytes);
}

zul::string8_t ReadZulText8(const DocumentValue& value, const ReadPath& path) {
    if (!value.IsString()) Fail(path, "expected a string");
    const std::string_view bytes = value.Text();
    if (bytes.find('\0') != std::string_view::npos) Fail(path, "a string may not hold a zero character");
    if (!IsUtf8(bytes)) Fail(path, "expected UTF-8 text");
    return zul::string8_t(bytes.data(), bytes.data() + bytes.size());
}

// Bytes.

Json::Value BytesValue(const std::uint8_t* data, std::size_t size) {
    return Json::Value(EncodeBase64(data, size));
}

std::string ReadBytes(const DocumentValue& value, const ReadPath& path) {
    // The string serves as a plain byte buffer here: the decoded bytes may hold zeros and need not
    // be text, so use its size and not its terminator.
    std::string bytes;
    if (!value.IsString() || !DecodeBase64(value.Text(), bytes)) Fail(path, "expected base64 text");
    return bytes;
}

zul::blob_t ReadBlob(const DocumentValue& value, const ReadPath& path) {
    const std::string bytes = ReadBytes(value, path);
    return zul::blob_t(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

Json::Value BlobValue(const zul::blob_t& blob) { return BytesValue(blob.data(), blob.size()); }

// The task schedule of the newer framework, embedded whole in its wrapper record: its numbers,
// texts and bytes; it may hold no structure (the store has no form for one).
constexpr const char* kScheduleKeys[] = {"kind", "value80", "value84", "value88", "text96", "text144", "data192"};

Json::Value ScheduleValue(const tessel::ZulTaskSchedule& schedule, const std::string& path) {
    // These members have no key below, so writing the schedule anyway would lose them silently.
    if (!schedule.m_any8.empty() || !schedule.m_any32.empty() || !schedule.m_any56.empty())
        Fail(path, "a schedule that holds structures cannot be stored");
    Json::Value out(Json::objectValue);
    // The keys written here must stay in step with kScheduleKeys and with the calls in
    // ReadSchedule: a key missing from that list would make the reader refuse a store this code
    // wrote.
    out["kind"] = Json::UInt64{schedule.m_kind};
    out["value80"] = Json::UInt64{schedule.m_value80};
    out["value84"] = Json::UInt64{schedule.m_value84};
    out["value88"] = Json::UInt64{schedule.m_value88};
    out["text96"] = Text16Value(schedule.m_text96, path + ".text96");
    out["text144"] = Text16Value(schedule.m_text144, path + ".text144");
    out["data192"] = BlobValue(schedule.m_data192);
    return out;
}

void ReadSchedule(const DocumentValue& value, tessel::ZulTaskSchedule& schedule, const ReadPath& path) {
    if (!value.IsObject()) Fail(path, "expected an object");
    // Unknown keys are looked for before any value is read, so a misspelt key is reported ahead of
    // a bad value.
    for (std::size_t i = 0; i < value.Size(); ++i) {
        const std::string_view key = value.KeyAt(i);
        bool known = false;
        for (const char* k : kScheduleKeys) known = known || key == k;
        if (!known) Fail(path.Member(key), "unknown field");
    }
    // Reading starts from a new schedule, so a key the file leaves out gets the default of a new
    // ZulTaskSchedule and not the value the record's schedule had. That differs from ReadFields,
    // where a missing field leaves the record as it is. The old schedule is replaced only after
    // the last member was read.
    tessel::ZulTaskSchedule fresh;
    auto number = [&](const char* key, std::uint32_t& out) {
        if (const DocumentValue* member = value.Find(key)) ReadUnsigned(*member, &out, 4, path.Member(key));
    };
    auto text = [&](const char* key, zul::string16_t& out) {
        if (const DocumentValue* member = value.Find(key)) out = ReadZulText16(*member, path.Member(key));
    };
    number("kind", fresh.m_kind);
    number("value80", fresh.m_value80);
    number("value84", fresh.m_value84);
    number("value88", fresh.m_value88);
    text("text96", fresh.m_text96);
    text("text144", fresh.m_text144);
    if (const DocumentValue* member = value.Find("data192")) fresh.m_data192 = ReadBlob(*member, path.Member("data192"));
    schedule = std::move(fresh);
}

// How a field is kept in the record, from its descriptor.
enum class Kind {
    // A base structure: its fields are merged into the object of the record that holds it, so it
    // has no key of its own. WriteFields, ReadFields and FieldOrder deal with it before a field
    // reaches FieldValue, StreamField or ReadField.
    Base,
    Schedule,
    // A fixed run of bytes inside the record, kept as one base64 text; reading demands exactly the
    // field's size.
    ByteBlock,
    Blob,
    ByteVector,
    // cVector of 2, 4 or 8 byte numbers, kept as an array of unsigned numbers.
    NumberVector,
    TextVector,
    NarrowTextVector,           // cVector<zul::string8_t>
    FrameworkTextVector,        // zul::types::vector_t<zul::string16_t>
    FrameworkNarrowTextVector,  // zul::types::vector_t<zul::string8_t>
    // cVector<cSerObj>: each element may be null or of another record type, so each carries its
    // own serid in the file.
    OwnedRecordVector,
    // Records of one type lying side by side in one block. The type is the field's, so the file
    // holds the values without a serid.
    RecordVector,
    PlainElementVector,  // zul::types::vector_t of a plain structure (plain_elements.h)
    // A single cSerObj, kept as null or as an object with "serid" and "value".
    OwnedRecord,
    Text,
    FrameworkText,        // zul::string16_t
    FrameworkNarrowText,  // zul::string8_t
    Number,
    // A fixed array of numbers inside the record, seen from a size that is a multiple of the
    // type's width.
    NumberGroup,
    // A structure lying inside the record itself, kept as a nested object without a serid.
    Record,
    // Writing or reading such a field throws StoreError; FieldsWithoutStoredForm finds these
    // fields in advance from the descriptors.
    Unsupported
};

// The order of the tests decides: base marker, then opaque, then container, then single values.
// The answer depends on the descriptor alone and never on the record's contents, so a field is
// written and read back under the same kind.
Kind KindOf(const FieldDescriptor& field) {
    const bool container = field.flags & ff::Container;
    if (field.flags & ff::BaseMarker) return Kind::Base;
    if (field.flags & tessel::kOpaque) {
        // Type and size must both fit, because the field is then accessed as a whole
        // ZulTaskSchedule.
        if (field.type == tessel::ZulTaskSchedule::kZulSerId && field.size == sizeof(tessel::ZulTaskSchedule))
            return Kind::Schedule;
        // Opaque bytes are a block at any size, even one: an opaque single byte is kept as base64,
        // while an ordinary one is kept as a number.
        if (field.type == ft::UInt8 && !container) return Kind::ByteBlock;
        // A nested record that counts as one leaf for the lock and mandatory bits is still a
        // record of its own descriptor.
        if (field.type >= ft::FirstStructure && !container) return Kind::Record;
        return Kind::Unsupported;
    }
    if (container) {
        // Byte containers are settled before the size tests for the other vectors; one that does
        // not have the size of a blob is taken as a cVector of bytes.
        if (field.type == ft::UInt8)
            return field.size == sizeof(zul::blob_t) ? Kind::Blob : Kind::ByteVector;
        // The newer framework's vectors are larger than the older one's: the size tells them apart.
        if (field.size == sizeof(zul::types::vector_t<zul::string16_t>)) {
            if (field.type == ft::String16) return Kind::FrameworkTextVector;
            if (field.type == ft::String8) return Kind::FrameworkNarrowTextVector;
            if (field.type >= ft::FirstStructure) {
                const PlainElementType* plain = FindPlainElementType(field.type);
                // The size of the known element type's vector is compared as well, since its
                // functions will work on the field's memory directly.
                return plain && plain->vectorSize == field.size ? Kind::PlainElementVector : Kind::Unsupported;
            }
            return Kind::Unsupported;
        }
        // What gets past this line has the size of a cVector, so the kinds below may be accessed
        // as one.
        if (field.size != sizeof(RawVector)) return Kind::Unsupported;
        if (field.type == ft::String8) return Kind::NarrowTextVector;
        if (field.type == ft::UInt16 || field.type == ft::Int32 || field.type == ft::Int64) return Kind::NumberVector;
        if (field.type == ft::String16) return Kind::TextVector;
        // Tested before the range of structures, so AnyStruct is never looked up as a record type
        // of its own: its elements name their types themselves.
        if (field.type == ft::AnyStruct) return Kind::OwnedRecordVector;
        if (field.type >= ft::FirstStructure) return Kind::RecordVector;
        return Kind::Unsupported;
    }
    if (field.type == ft::AnyStruct)
        return (field.flags & kOwnedRecordFlag) && field.size == sizeof(cSerObj) ? Kind::OwnedRecord : Kind::Unsupported;
    if (field.type == ft::String16) {
        if (field.size == sizeof(cStringObj)) return Kind::Text;
        return field.size == sizeof(zul::string16_t) ? Kind::FrameworkText : Kind::Unsupported;
    }
    if (field.type == ft::String8) return field.size == sizeof(zul::string8_t) ? Kind::FrameworkNarrowText : Kind::Unsupported;
    // An Int32 field of 4 bytes is a Number and one of 12 bytes a NumberGroup of three; an Int64
    // field of 12 bytes leaves a remainder of 4 and is Unsupported. A UInt8 field longer than one
    // byte becomes a ByteBlock, and a Bool must be exactly one byte.
    if (const std::uint32_t width = WidthOf(field.type)) {
        if (field.size == width) return Kind::Number;
        if (field.type == ft::Bool) return Kind::Unsupported;
        if (field.type == ft::UInt8) return Kind::ByteBlock;
        return field.size % width == 0 ? Kind::NumberGroup : Kind::Unsupported;
    }
    if (field.type >= ft::FirstStructure) return Kind::Record;
    return Kind::Unsupported;
}

// Writing.

void WriteFields(const void* record, const StructDescriptor& descriptor, Json::Value& out, const std::string& path);

Json::Value StructValue(const void* record, const StructDescriptor& descriptor, const std::string& path) {
    Json::Value out(Json::objectValue);
    WriteFields(record, descriptor, out, path);
    return out;
}

Json::Value RecordValue(const void* record, std::uint32_t serid, const std::string& path) {
    return StructValue(record, StructureOf(serid, path), path);
}

template <class Texts, class Write>
Json::Value TextsValue(const Texts& texts, const std::string& path, Write write) {
    // The elements may be of either framework's string type; write is the matching converter and
    // gets the element's own path, such as "name[3]", so that a refused text can be found in a
    // long list.
    Json::Value out(Json::arrayValue);
    std::uint64_t i = 0;
    for (const auto& text : texts) {
        out.append(write(text, path + "[" + std::to_string(i) + "]"));
        ++i;
    }
    return out;
}

// The tree form of a single field. StreamField writes the same kinds as text, and ReadField must
// accept what comes out here, so a change to one form concerns all three.
Json::Value FieldValue(const void* record, const FieldDescriptor& field, const std::string& path) {
    switch (KindOf(field)) {
        case Kind::Schedule: return ScheduleValue(At<tessel::ZulTaskSchedule>(record, field), path);
        case Kind::ByteBlock: return BytesValue(&At<std::uint8_t>(record, field), field.size);
        case Kind::Blob: return BlobValue(At<zul::blob_t>(record, field));
        case Kind::ByteVector: {
            const auto& bytes = At<cVector<std::uint8_t>>(record, field);
            return BytesValue(bytes.data(), bytes.size());
        }
        // The Signed flag is not looked at for vectors: four bytes holding -1 are written as
        // 4294967295, and ReadNumberVector accepts that number again.
        case Kind::NumberVector: {
            Json::Value out(Json::arrayValue);
            if (field.type == ft::UInt16) {
                for (std::uint16_t v : At<cVector<std::uint16_t>>(record, field)) out.append(Json::UInt64{v});
            } else if (field.type == ft::Int64) {
                for (std::uint64_t v : At<cVector<std::uint64_t>>(record, field)) out.append(Json::UInt64{v});
            } else {
                for (std::uint32_t v : At<cVector<std::uint32_t>>(record, field)) out.append(Json::UInt64{v});
            }
            return out;
        }
        case Kind::TextVector: {
            Json::Value out(Json::arrayValue);
            std::uint64_t i = 0;
            for (const cStringObj& text : At<cVector<cStringObj>>(record, field))
                out.append(TextValue(text, path + "[" + std::to_string(i++) + "]"));
            return out;
        }
        case Kind::NarrowTextVector: return TextsValue(At<cVector<zul::string8_t>>(record, field), path, Text8Value);
        case Kind::FrameworkTextVector:
            return TextsValue(At<zul::types::vector_t<zul::string16_t>>(record, field), path, Text16Value);
        case Kind::FrameworkNarrowTextVector:
            return TextsValue(At<zul::types::vector_t<zul::string8_t>>(record, field), path, Text8Value);
        case Kind::PlainElementVector: {
            // The lookup cannot come back empty here: KindOf gives this kind only after finding
            // the element type.
            const PlainElementType& plain = *FindPlainElementType(field.type);
            const void* vector = &At<std::uint8_t>(record, field);
            Json::Value out(Json::arrayValue);
            for (std::size_t i = 0; i < plain.count(vector); ++i)
                out.append(StructValue(plain.element(vector, i), *plain.descriptor, path + "[" + std::to_string(i) + "]"));
            return out;
        }
        case Kind::OwnedRecordVector: {
            Json::Value out(Json::arrayValue);
            const auto& items = At<cVector<cSerObj>>(record, field);
            for (std::uint32_t i = 0; i < items.size(); ++i)
                out.append(OwnedRecordToJson(items.data()[i], path + "[" + std::to_string(i) + "]"));
            return out;
        }
        case Kind::RecordVector: {
            const auto& raw = At<RawVector>(record, field);
            const std::uint64_t size = DescriptionOf(field.type, path).structure->size;
            // The test for zero comes first because the remainder by zero is undefined. A vector
            // of 100 bytes with records of 40 is refused, as its last 20 bytes are no whole
            // record.
            if (size == 0 || raw.used % size != 0) Fail(path, "vector size is not a whole number of records");
            Json::Value out(Json::arrayValue);
            for (std::uint32_t i = 0; i < raw.used / size; ++i)
                out.append(RecordValue(raw.data + i * size, field.type, path + "[" + std::to_string(i) + "]"));
            return out;
        }
        case Kind::OwnedRecord: return OwnedRecordToJson(At<cSerObj>(record, field), path);
        case Kind::Text: return TextValue(At<cStringObj>(record, field), path);
        case Kind::FrameworkText: return Text16Value(At<zul::string16_t>(record, field), path);
        case Kind::FrameworkNarrowText: return Text8Value(At<zul::string8_t>(record, field), path);
        case Kind::Number: {
            // An Int32 with the Signed flag is the one number written with a sign. StreamField and
            // ReadField make the same test and must keep doing so, because ReadUnsigned refuses a
            // negative number.
            if (field.type == ft::Int32 && (field.flags & ff::Signed))
                return Json::Value(Json::Int{At<std::int32_t>(record, field)});
            return UnsignedValue(&At<std::uint8_t>(record, field), field.size);
        }
        case Kind::NumberGroup: {
            const std::uint32_t width = WidthOf(field.type);
            Json::Value out(Json::arrayValue);
            for (std::uint64_t i = 0; i < field.size / width; ++i)
                out.append(UnsignedValue(&At<std::uint8_t>(record, field) + i * width, width));
            return out;
        }
        case Kind::Record: return RecordValue(&At<std::uint8_t>(record, field), field.type, path);
        case Kind::Base:
        case Kind::Unsupported: break;
    }
    Fail(path, "field of type " + Hex(field.type) + " cannot be stored");
}

void WriteFields(const void* record, const StructDescriptor& descriptor, Json::Value& out, const std::string& path) {
    // A structure may have no field list at all; otherwise the list runs up to its end marker, as
    // there is no count.
    for (const FieldDescriptor* field = descriptor.fields; field && !field->IsEnd(); ++field) {
        if (KindOf(*field) == Kind::Base) {
            // The record pointer moves to where the base lies while out and path stay the same,
            // which is what merges the base's fields into the derived record's object.
            const StructDescriptor& base = *DescriptionOf(field->type, path).structure;
            WriteFields(&At<std::uint8_t>(record, *field), base, out, path);
            continue;
        }
        const std::string name = field->name ? field->name : "";
        // A name the object holds already is a second field of that name (bases are flattened in).
        const Json::ArrayIndex before = out.size();
        // Looking up a name that is not there adds it, so a new name raises the size by one and an
        // unchanged size means the name was taken. An empty name is kept from adding a member and
        // fails on the next line.
        Json::Value& slot = name.empty() ? out : out[name];
        if (name.empty() || out.size() == before) Fail(path, "record has two fields named \"" + name + "\"");
        slot = FieldValue(record, *field, path + "." + name);
    }
}

// Streaming. The fields of a structure in the order a JSON object keeps its keys (by their
// bytes), bases flattened in; worked out once per structure for a whole write. The paths of
// failures are not built here: a failure is written again through RecordValue, which names it.

struct FieldAt {
    std::string_view name;
    const FieldDescriptor* field;
    std::size_t base;  // the offset of the base structure that holds the field
};

// The cache is keyed by the descriptor's address and keeps views of its names, so the descriptors
// must stay in place while a FieldOrder is in use.
class FieldOrder {
public:
    const std::vector<FieldAt>& Of(const StructDescriptor& descriptor) {
        auto found = m_orders.find(&descriptor);
        if (found != m_orders.end()) return found->second;
        std::vector<FieldAt> fields;
        Collect(descriptor, 0, fields);
        // Descriptors list their fields in an order of their own. Sorting by bytes makes the
        // streamed text follow the key order of the Json::Value tree.
        std::sort(fields.begin(), fields.end(), [](const FieldAt& a, const FieldAt& b) { return a.name < b.name; });
        // After sorting, equal names are neighbours, so comparing each with the one before it
        // finds any duplicate, also one between a base and the record derived from it.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name.empty() || (i > 0 && fields[i].name == fields[i - 1].name))
                throw StoreError("record has two fields of one name");
        // StreamStruct holds the returned reference while nested records add orders of their own.
        // That works because an unordered_map keeps references to its elements valid when it
        // grows; a container that moves its elements would break it.
        return m_orders.emplace(&descriptor, std::move(fields)).first->second;
    }

private:
    static void Collect(const StructDescriptor& descriptor, std::size_t base, std::vector<FieldAt>& out) {
        for (const FieldDescriptor* field = descriptor.fields; field && !field->IsEnd(); ++field) {
            if (KindOf(*field) == Kind::Base) {
                // The offsets of nested bases add up: a base at 16 that has a base at 8 gives 24
                // for the inner fields. The field's own offset is left out, because At adds it
                // later.
                Collect(*DescriptionOf(field->type, {}).structure, base + field->offset, out);
                continue;
            }
            out.push_back({field->name ? field->name : "", field, base});
        }
    }

    std::unordered_map<const StructDescriptor*, std::vector<FieldAt>> m_orders;
};

void StreamStruct(StoreTextWriter& writer, const void* record, const StructDescriptor& descriptor, FieldOrder& order);

void StreamOwnedRecord(StoreTextWriter& writer, const cSerObj& holder, FieldOrder& order) {
    // An empty holder is written as null, which ReadOwnedRecord takes as the order to clear the
    // holder.
    if (!holder) return writer.Value(Json::Value(Json::nullValue));
    // The type is asked of the held object, since the field's descriptor says only that some
    // record is held.
    const std::uint32_t serid = holder.get()->GetSerId();
    writer.OpenObject();
    writer.Key(kSeridKey, sizeof kSeridKey - 1, true);
    writer.Value(Json::Value(Json::UInt64{serid}));
    writer.Key(kValueKey, sizeof kValueKey - 1, false);
    StreamStruct(writer, holder.get(), StructureOf(serid, {}), order);
    writer.CloseObject();
}

template <class Each>
void StreamArray(StoreTextWriter& writer, std::size_t count, Each each) {
    // An empty array goes out as a finished value without opening one, just as StreamStruct does
    // with an empty structure.
    if (count == 0) return writer.Value(Json::Value(Json::arrayValue));
    writer.OpenArray();
    for (std::size_t i = 0; i < count; ++i) {
        writer.Element(i == 0);
        each(i);
    }
    writer.CloseArray();
}

// Has cases of its own for kinds that can contain further records, so that no tree is built for a
// large part of the store, and for the commonest leaves. The other kinds are small values and go
// through FieldValue.
void StreamField(StoreTextWriter& writer, const void* record, const FieldDescriptor& field, FieldOrder& order) {
    switch (KindOf(field)) {
        case Kind::PlainElementVector: {
            const PlainElementType& plain = *FindPlainElementType(field.type);
            const void* vector = &At<std::uint8_t>(record, field);
            return StreamArray(writer, plain.count(vector), [&](std::size_t i) {
                StreamStruct(writer, plain.element(vector, i), *plain.descriptor, order);
            });
        }
        case Kind::OwnedRecordVector: {
            const auto& items = At<cVector<cSerObj>>(record, field);
            return StreamArray(writer, items.size(),
                               [&](std::size_t i) { StreamOwnedRecord(writer, items.data()[i], order); });
        }
        case Kind::RecordVector: {
            const auto& raw = At<RawVector>(record, field);
            const std::uint64_t size = DescriptionOf(field.type, {}).structure->size;
            if (size == 0 || raw.used % size != 0) Fail({}, "vector size is not a whole number of records");
            // Looked up once ahead of the loop, as the elements all have the field's type.
            const StructDescriptor& element = StructureOf(field.type, {});
            return StreamArray(writer, raw.used / size,
                               [&](std::size_t i) { StreamStruct(writer, raw.data + i * size, element, order); });
        }
        case Kind::OwnedRecord: return StreamOwnedRecord(writer, At<cSerObj>(record, field), order);
        case Kind::Record:
            return StreamStruct(writer, &At<std::uint8_t>(record, field), StructureOf(field.type, {}), order);
        // The commonest leaves are written without a JSON value of their own.
        case Kind::Number:
            if (field.type == ft::Int32 && (field.flags & ff::Signed))
                return writer.SignedNumber(At<std::int32_t>(record, field));
            return writer.Number(UnsignedAt(&At<std::uint8_t>(record, field), field.size));
        case Kind::NumberGroup: {
            const std::uint32_t width = WidthOf(field.type);
            const std::uint8_t* first = &At<std::uint8_t>(record, field);
            return StreamArray(writer, field.size / width,
                               [&](std::size_t i) { writer.Number(UnsignedAt(first + i * width, width)); });
        }
        case Kind::Text: {
            // A lone surrogate comes out as bytes that are not UTF-8, which the writer refuses;
            // the record is then written again through TextValue, which names the field.
            const std::string text = tessel_text::ToUtf8(At<cStringObj>(record, field));
            return writer.String(text.data(), text.size());
        }
        // Base and unsupported fields land here too, and FieldValue throws for them. The empty
        // path in that error does not matter, since WriteRecordText then looks for the field again
        // with full paths.
        default: return writer.Value(FieldValue(record, field, {}));
    }
}

void StreamStruct(StoreTextWriter& writer, const void* record, const StructDescriptor& descriptor, FieldOrder& order) {
    const std::vector<FieldAt>& fields = order.Of(descriptor);
    if (fields.empty()) return writer.Value(Json::Value(Json::objectValue));
    writer.OpenObject();
    bool first = true;
    for (const FieldAt& at : fields) {
        writer.Key(at.name.data(), at.name.size(), first);
        first = false;
        // The pointer is moved to the base that holds the field, and At adds the field's offset
        // within that base. For a field of the record itself the base offset is 0.
        StreamField(writer, static_cast<const std::uint8_t*>(record) + at.base, *at.field, order);
    }
    writer.CloseObject();
}

// Reading.

// The field names met so far (bases flattened in), and how many of them the object holds.
struct ReadNames {
    // Views of the descriptors' names, so a load copies no field name.
    std::vector<std::string_view> names;
    std::size_t matched = 0;
};

void ReadFields(const DocumentValue& value, void* record, const StructDescriptor& descriptor, ReadNames& names,
                const ReadPath& path);

void ReadStructValue(const DocumentValue& value, void* record, const StructDescriptor& descriptor,
                     const ReadPath& path) {
    if (!value.IsObject()) Fail(path, "expected an object");
    // One list serves the structure and its bases, and unknown keys are looked for only after the
    // whole walk: a base read alone would take the derived record's keys for unknown ones.
    ReadNames names;
    ReadFields(value, record, descriptor, names, path);
    // Every key named a field unless fewer matched than the object holds; then the first other one.
    if (names.matched == value.Size()) return;
    for (std::size_t i = 0; i < value.Size(); ++i)
        if (std::find(names.names.begin(), names.names.end(), value.KeyAt(i)) == names.names.end())
            Fail(path.Member(value.KeyAt(i)), "unknown field");
}

void ReadRecordValue(const DocumentValue& value, void* record, std::uint32_t serid, const ReadPath& path) {
    if (!value.IsObject()) Fail(path, "expected an object");
    ReadStructValue(value, record, StructureOf(serid, path), path);
}

// A list of texts read whole into a fresh vector, which then takes the old one's place.
void ReadNarrowTexts(const DocumentValue& value, cVector<zul::string8_t>& target, const ReadPath& path) {
    if (!value.IsArray()) Fail(path, "expected an array");
    cVector<zul::string8_t> fresh;
    for (std::size_t i = 0; i < value.Size(); ++i)
        if (tessel::Failed(fresh.push_back(ReadZulText8(value.Element(i), path.Element(i)))))
            Fail(path, "out of memory");
    // The old texts are now in fresh and are freed when it goes out of scope. A failure before
    // this line leaves target as it was.
    SwapBytes(fresh, target);
}

template <class Text, class Read>
void ReadFrameworkTexts(const DocumentValue& value, zul::types::vector_t<Text>& target, const ReadPath& path,
                        Read read) {
    if (!value.IsArray()) Fail(path, "expected an array");
    zul::types::vector_t<Text> fresh;
    // The number of elements is known from the array, so room is made once instead of growing step
    // by step.
    fresh.reserve(value.Size());
    for (std::size_t i = 0; i < value.Size(); ++i)
        fresh.push_back(read(value.Element(i), path.Element(i)));
    target.swap(fresh);
}

// A vector of records known by serid: the new elements are built in a block of their own and
// replace the old ones only when every element was read.
void ReadRecordVector(const DocumentValue& value, RawVector& target, std::uint32_t serid, const ReadPath& path) {
    if (!value.IsArray()) Fail(path, "expected an array");
    const tessel::tSerDescriptor& description = DescriptionOf(serid, path);
    // The handler builds and takes down the elements; without one the block could not be filled
    // with proper objects.
    if (!description.handler) Fail(path, "record type " + Hex(serid) + " cannot be built");
    const std::uint64_t size = description.structure->size;
    const std::uint64_t count = value.Size();
    // RawVector counts bytes in 32 bits, so the product is limited: with records of 40 bytes,
    // 107374183 of them make 4294967320 bytes and are refused. Ruling out size 0 also protects the
    // division further down.
    if (size == 0 || count * size > std::numeric_limits<std::uint32_t>::max()) Fail(path, "too many records");
    const auto bytes = static_cast<std::uint32_t>(count * size);
    void* block = nullptr;
    // An empty array allocates nothing; the block stays null and the target ends up with a null
    // pointer and zero counts. The memory comes from the root's heap because the vector's old
    // block is given back there too.
    if (count && (tessel::Failed(g_root->RootHeapAlloc(&block, bytes)) || !block)) Fail(path, "out of memory");
    auto* data = static_cast<std::uint8_t*>(block);
    auto element = [&](std::uint64_t i) { return reinterpret_cast<SerializableObject*>(data + i * size); };
    std::uint64_t constructed = 0;
    try {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (tessel::Failed(description.handler->Construct(element(i), nullptr))) Fail(path, "record not built");
            // Counted after Construct succeeded and before the element is read. An element that
            // was not built is therefore left alone by the cleanup, while one whose value was
            // refused is taken down with the rest.
            ++constructed;
            ReadRecordValue(value.Element(i), element(i), serid,
                            path.Element(i));
        }
    } catch (...) {
        // The elements are taken down before their block is freed, and the error is passed on with
        // target still untouched.
        for (std::uint64_t i = 0; i < constructed; ++i) description.handler->Destruct(element(i));
        if (block) g_root->RootHeapFree(block);
        throw;
    }
    // From here on the new elements are complete, so the old ones can go. The old count again
    // comes from bytes: used 120 with records of 40 gives 3.
    const std::uint64_t oldCount = target.used / size;
    for (std::uint64_t i = 0; i < oldCount; ++i)
        description.handler->Destruct(reinterpret_cast<SerializableObject*>(target.data + i * size));
    if (target.data) g_root->RootHeapFree(target.data);
    // Used and capacity are equal as the block was made to measure; both are in bytes.
    target = RawVector{data, bytes, bytes};
}

template <class T>
void ReadNumberVector(const DocumentValue& value, cVector<T>& target, const ReadPath& path) {
    if (!value.IsArray()) Fail(path, "expected an array");
    cVector<T> fresh;
    for (std::size_t i = 0; i < value.Size(); ++i) {
        T n{};
        // Writes sizeof(T) bytes into n, so T has to be an unsigned type of 1, 2, 4 or 8 bytes.
        ReadUnsigned(value.Element(i), &n, sizeof(T), path.Element(i));
        if (tessel::Failed(fresh.push_back(n))) Fail(path, "out of memory");
    }
    SwapBytes(fresh, target);
}

// A held record: null, or its serid and value.
void ReadOwnedRecord(const DocumentValue& value, cSerObj& holder, const ReadPath& path) {
    if (value.IsNull()) {
        holder.reset();
        return;
    }
    const DocumentValue* seridValue = value.Find(kSeridKey);
    const DocumentValue* recordValue = value.Find(kValueKey);
    // The size test refuses any further key: with both keys found and exactly two members, there
    // is nothing else in the object.
    if (!value.IsObject() || !seridValue || !recordValue || value.Size() != 2)
        Fail(path, "expected null or an object with \"serid\" and \"value\"");
    std::uint32_t serid = 0;
    ReadUnsigned(*seridValue, &serid, 4, path.Member(kSeridKey));
    // The record is made by its serid and filled while only fresh owns it. If its value is
    // refused, fresh frees it and holder keeps its old record.
    cSerObj fresh;
    const tERROR rc = fresh.create(serid);
    if (rc == tessel::errNOT_ENOUGH_MEMORY) Fail(path, "out of memory");
    if (tessel::Failed(rc)) Fail(path, "record type " + Hex(serid) + " is not known");
    ReadRecordValue(*recordValue, fresh.get(), fresh.get()->GetSerId(), path.Member(kValueKey));
    SwapBytes(fresh, holder);
}

void ReadField(const DocumentValue& value, void* record, const FieldDescriptor& field, const ReadPath& path) {
    switch (KindOf(field)) {
        case Kind::Schedule: return ReadSchedule(value, At<tessel::ZulTaskSchedule>(record, field), path);
        case Kind::ByteBlock: {
            const std::string bytes = ReadBytes(value, path);
            // The bytes are copied straight into the record, so the length must match exactly: a
            // longer text would run over the fields behind it, and a shorter one would leave old
            // bytes at the end.
            if (bytes.size() != field.size) Fail(path, "expected " + std::to_string(field.size) + " bytes");
            std::memcpy(&At<std::uint8_t>(record, field), bytes.data(), bytes.size());
            return;
        }
        case Kind::Blob: At<zul::blob_t>(record, field) = ReadBlob(value, path); return;
        case Kind::ByteVector: {
            const std::string bytes = ReadBytes(value, path);
            cVector<std::uint8_t> fresh;
            for (char c : bytes)
                if (tessel::Failed(fresh.push_back(static_cast<std::uint8_t>(c)))) Fail(path, "out of memory");
            SwapBytes(fresh, At<cVector<std::uint8_t>>(record, field));
            return;
        }
        case Kind::NumberVector:
            if (field.type == ft::UInt16) return ReadNumberVector(value, At<cVector<std::uint16_t>>(record, field), path);
            if (field.type == ft::Int64) return ReadNumberVector(value, At<cVector<std::uint64_t>>(record, field), path);
            return ReadNumberVector(value, At<cVector<std::uint32_t>>(record, field), path);
        case Kind::TextVector: {
            if (!value.IsArray()) Fail(path, "expected an array");
            cVector<cStringObj> fresh;
            for (std::size_t i = 0; i < value.Size(); ++i) {
                if (tessel::Failed(fresh.emplace_back())) Fail(path, "out of memory");
                // The string is read in the place just added. The data pointer is fetched anew
                // each time, as adding an element may move the block.
                ReadText(value.Element(i), fresh.data()[i], path.Element(i));
            }
            SwapBytes(fresh, At<cVector<cStringObj>>(record, field));
            return;
        }
        case Kind::NarrowTextVector: return ReadNarrowTexts(value, At<cVector<zul::string8_t>>(record, field), path);
        case Kind::FrameworkTextVector:
            return ReadFrameworkTexts(value, At<zul::types::vector_t<zul::string16_t>>(record, field), path,
                                      ReadZulText16);
        case Kind::FrameworkNarrowTextVector:
            return ReadFrameworkTexts(value, At<zul::types::vector_t<zul::string8_t>>(record, field), path,
                                      ReadZulText8);
        case Kind::PlainElementVector: {
            if (!value.IsArray()) Fail(path, "expected an array");
            const PlainElementType& plain = *FindPlainElementType(field.type);
            // The callback fills the element it is handed from the array's item of the same index,
            // by the element type's own descriptor.
            plain.replace(&At<std::uint8_t>(record, field), value.Size(), [&](void* element, std::size_t i) {
                ReadStructValue(value.Element(i), element, *plain.descriptor, path.Element(i));
            });
            return;
        }
        case Kind::OwnedRecordVector: {
            if (!value.IsArray()) Fail(path, "expected an array");
            cVector<cSerObj> fresh;
            for (std::size_t i = 0; i < value.Size(); ++i) {
                if (tessel::Failed(fresh.emplace_back())) Fail(path, "out of memory");
                ReadOwnedRecord(value.Element(i), fresh.data()[i], path.Element(i));
            }
            SwapBytes(fresh, At<cVector<cSerObj>>(record, field));
            return;
        }
        case Kind::RecordVector: return ReadRecordVector(value, At<RawVector>(record, field), field.type, path);
        case Kind::OwnedRecord: return ReadOwnedRecord(value, At<cSerObj>(record, field), path);
        case Kind::Text: return ReadText(value, At<cStringObj>(record, field), path);
        case Kind::FrameworkText: At<zul::string16_t>(record, field) = ReadZulText16(value, path); return;
        case Kind::FrameworkNarrowText: At<zul::string8_t>(record, field) = ReadZulText8(value, path); return;
        case Kind::Number:
            // Must match the test in FieldValue: a signed field may hold a negative number in the
            // file, which ReadUnsigned would refuse.
            if (field.type == ft::Int32 && (field.flags & ff::Signed))
                return ReadSigned32(value, At<std::int32_t>(record, field), path);
            // A C++ bool may hold only 0 or 1.
            if (field.type == ft::Bool && !(value.IsUInt64() && value.AsUInt64() <= 1)) Fail(path, "expected 0 or 1");
            return ReadUnsigned(value, &At<std::uint8_t>(record, field), field.size, path);
        case Kind::NumberGroup: {
            const std::uint32_t width = WidthOf(field.type);
            const std::uint64_t count = field.size / width;
            // The group has a fixed place in the record, so the count must match exactly: 16 bytes
            // of Int32 take four numbers, no more and no fewer.
            if (!value.IsArray() || value.Size() != count)
                Fail(path, "expected an array of " + std::to_string(count) + " numbers");
            for (std::uint64_t i = 0; i < count; ++i)
                ReadUnsigned(value.Element(i), &At<std::uint8_t>(record, field) + i * width, width,
                             path.Element(i));
            return;
        }
        case Kind::Record: return ReadRecordValue(value, &At<std::uint8_t>(record, field), field.type, path);
        case Kind::Base:
        case Kind::Unsupported: break;
    }
    Fail(path, "field of type " + Hex(field.type) + " cannot be stored");
}

void ReadFields(const DocumentValue& value, void* record, const StructDescriptor& descriptor, ReadNames& names,
                const ReadPath& path) {
    for (const FieldDescriptor* field = descriptor.fields; field && !field->IsEnd(); ++field) {
        if (KindOf(*field) == Kind::Base) {
            // The same JSON value is read again for the base, with the record pointer moved to it,
            // because the base's fields lie in the same object as the derived record's.
            const StructDescriptor& base = *DescriptionOf(field->type, path).structure;
            ReadFields(value, &At<std::uint8_t>(record, *field), base, names, path);
            continue;
        }
        const std::string_view name = field->name ? field->name : "";
        // A record has some tens of fields: a search of those met is cheaper than a set per record.
        if (name.empty() || std::find(names.names.begin(), names.names.end(), name) != names.names.end())
            Fail(path, "record has two fields named \"" + std::string(name) + "\"");
        // Noted even if the file lacks the field, so that a second field of that name is found
        // whatever the file holds.
        names.names.push_back(name);
        // A field the file leaves out keeps the record's default.
        if (const DocumentValue* member = value.Find(name)) {
            ++names.matched;
            ReadField(*member, record, *field, path.Member(name));
        }
    }
}

// The fields of a structure without a stored form, its bases, nested records and the element
// types of its vectors included; each record type is walked once.
void CollectUnstorable(const StructDescriptor& descriptor, const std::string& path, std::set<std::uint32_t>& seen,
                       std::vector<std::string>& out) {
    for (const FieldDescriptor* field = descriptor.fields; field && !field->IsEnd(); ++field) {
        // Gives paths of descriptors, not of values: a field "id" in the records of a vector
        // "items" is listed as "Type.items[].id".
        const std::string name = path + "." + (field->name ? field->name : "");
        const Kind kind = KindOf(*field);
        if (kind == Kind::Unsupported) {
            out.push_back(name + ": field of type " + Hex(field->type) + " cannot be stored");
            continue;
        }
        std::uint32_t nested = 0;
        const StructDescriptor* plain = nullptr;
        // Only kinds whose further structure is known from the descriptor are followed. A held
        // record names its type at run time, so OwnedRecord and OwnedRecordVector end the walk
        // here.
        if (kind == Kind::Base || kind == Kind::Record || kind == Kind::RecordVector) nested = field->type;
        if (kind == Kind::PlainElementVector) plain = FindPlainElementType(field->type)->descriptor;
        if (plain) {
            // insert reports whether the type is new. That ends the walk for a type that contains
            // itself through a vector, and a fault in a shared type is listed once, under the
            // first path that reached it.
            if (seen.insert(field->type).second) CollectUnstorable(*plain, name + "[]", seen, out);
            continue;
        }
        if (!nested || !seen.insert(nested).second) continue;
        // Plain structures count for nested records only, as a base and the elements of a
        // RecordVector need a descriptor from the root when they are written or read.
        if (const StructDescriptor* structure = FindPlainStructure(nested); structure && kind == Kind::Record) {
            CollectUnstorable(*structure, name, seen, out);
            continue;
        }
        const tessel::tSerDescriptor* found = nullptr;
        // Makes the lookup itself instead of calling DescriptionOf, which would throw at the first
        // missing descriptor; here the fault is added to the list and the walk goes on.
        if (!g_root || tessel::Failed(g_root->FindSerDescriptor(&found, nested)) || !found || !found->structure) {
            out.push_back(name + ": record type " + Hex(nested) + " has no descriptor");
            continue;
        }
        // Such a vector can be written but not read back. Its element type is still walked, so
        // that faults inside it are listed as well.
        if (kind == Kind::RecordVector && !found->handler)
            out.push_back(name + ": record type " + Hex(nested) + " cannot be built");
        CollectUnstorable(*found->structure, kind == Kind::RecordVector ? name + "[]" : name, seen, out);
    }
}

}  // namespace

// Works from descriptors alone and needs no record. An empty result means that the walk found no
// field without a stored form; a missing descriptor is reported as an entry, not as an exception.
std::vector<std::string> FieldsWithoutStoredForm(std::uint32_t serid) {
    std::vector<std::string> out;
    const tessel::tSerDescriptor* found = nullptr;
    if (!g_root || tessel::Failed(g_root->FindSerDescriptor(&found, serid)) || !found || !found->structure) {
        out.push_back(Hex(serid) + ": record type has no descriptor");
        return out;
    }
    // The type itself counts as seen from the start, so a record that refers back to its own type
    // is not walked twice.
    std::set<std::uint32_t> seen{serid};
    CollectUnstorable(*found->structure, found->structure->name ? found->structure->name : Hex(serid), seen, out);
    return out;
}

Json::Value RecordToJson(const SerializableObject& record, const std::string& path) {
    // The descriptor is chosen by the serid the record reports, and its offsets are counted from
    // the address of the SerializableObject passed in.
    return RecordValue(&record, record.GetSerId(), path);
}

void WriteRecordText(StoreTextWriter& writer, const SerializableObject& record, const std::string& path) {
    try {
        // The field orders live for this one call, shared by all nested records of it, so a type
        // met a thousand times is sorted once.
        FieldOrder order;
        StreamStruct(writer, &record, StructureOf(record.GetSerId(), path), order);
    } catch (const StoreError&) {
        // Written again the way that names the field, in the order it always named the first fault.
        RecordToJson(record, path);
        // Reached only when the tree was built without an error; the first failure then goes on
        // with whatever path it had. Text written before the failure stays in the writer.
        throw;
    }
}

void RecordFromJson(const DocumentValue& value, SerializableObject& record, const std::string& path) {
    // Fields are read straight into the record, so after a StoreError the ones read before the
    // fault keep their new values. A caller that needs all or nothing has to read into a fresh
    // record.
    ReadRecordValue(value, &record, record.GetSerId(), path);
}

void RecordFromJson(const Json::Value& value, SerializableObject& record, const std::string& path) {
    // The reader works on a JsonDocument only, so a Json::Value is converted first. The local
    // document must live until the read is done, as its root is passed by reference.
    const JsonDocument document = JsonDocument::FromJson(value);
    RecordFromJson(document.Root(), record, path);
}

Json::Value OwnedRecordToJson(const cSerObj& holder, const std::string& path) {
    if (!holder) return Json::Value(Json::nullValue);
    Json::Value out(Json::objectValue);
    out[kSeridKey] = Json::UInt64{holder.get()->GetSerId()};
    // The path gains ".value" here just as in ReadOwnedRecord, so a fault in a held record is
    // named alike when writing and when reading.
    out[kValueKey] = RecordToJson(*holder.get(), path + ".value");
    return out;
}

void OwnedRecordFromJson(const DocumentValue& value, cSerObj& holder, const std::string& path) {
    // Unlike RecordFromJson, this replaces the holder's record as a whole: on failure the old one
    // stays, and a null in the file clears it.
    ReadOwnedRecord(value, holder, path);
}

void OwnedRecordFromJson(const Json::Value& value, cSerObj& holder, const std::string& path) {
    const JsonDocument document = JsonDocument::FromJson(value);
    OwnedRecordFromJson(document.Root(), holder, path);
}

}  // namespace host::profile_store
