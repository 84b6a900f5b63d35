/*
 * Walks a structure in memory by its descriptor and turns it into JSON events, or fills it from a
 * parsed JSON document. Serialize runs a Writer over the object and sends events to an
 * IJsonEventWriter; the Deserialize overloads all end in the one that takes a DocumentValue, which
 * runs a Reader. Both walkers go field by field, choose by the field's kind, and recurse for
 * nested, held and repeated structures, so what one writes the other must accept. Addresses come
 * from descriptor offsets without a check, so the descriptor has to match the object.
 */
#include "host/meta/struct_serializer.h"

#include <json/reader.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "host/meta/json_document.h"
#include "host/meta/struct_serializer_layout.h"
#include "meta/container_accessor.h"
#include "meta/object_operations.h"
#include "zul/text/string_conversions.h"

namespace host {

namespace {

using zul::FieldDescriptor;
using zul::StructDescriptor;
namespace ff = zul::field_flags;
namespace ft = zul::field_type;
namespace layout = serializer_layout;
using layout::Kind;
using layout::KindOf;
using layout::kSeridKey;
using layout::kValueKey;

// Null when the field names no accessor function's result; both Vector methods answer that with
// eNotImplemented.
const zul::ContainerAccessor* AccessorOf(const FieldDescriptor& field) { return field.containerAccessor(); }

// Into out, which is emptied first (a buffer kept between calls).
void Utf16ToUtf8(const char16_t* text, std::size_t length, std::string& out) {
    // Keeps the capacity, which is what makes one buffer for many strings worthwhile.
    out.clear();
    const char16_t* end = text + length;
    while (text < end) {
        char32_t cp = 0;
        // DecodeUtf16 returns how many units it used, so a surrogate pair moves text on by two.
        text += zul::text::DecodeUtf16(text, end, cp);
        // Four bytes hold the longest UTF-8 sequence.
        char buffer[4];
        out.append(buffer, zul::text::EncodeUtf8(cp, buffer));
    }
}

// Copies bytes instead of reading through a cast pointer, so address needs neither the alignment
// nor the declared type of T. Store does the same in the other direction.
template <class T>
T Load(const void* address) {
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

template <class T>
void Store(void* address, T value) {
    std::memcpy(address, &value, sizeof(T));
}

// Calls visit with a zero of the integer type that a field of this size and signedness holds.
template <class Visit>
zul::result_t WithIntegerType(std::uint32_t size, bool isSigned, Visit&& visit) {
    // The zero passed to visit carries only its type: size 2 and signed calls it with
    // std::int16_t, and the visitor takes T from that. Sizes other than 1, 2, 4 and 8 never reach
    // it.
    switch (size) {
        case 1:
            return isSigned ? visit(std::int8_t{}) : visit(std::uint8_t{});
        case 2:
            return isSigned ? visit(std::int16_t{}) : visit(std::uint16_t{});
        case 4:
            return isSigned ? visit(std::int32_t{}) : visit(std::uint32_t{});
        case 8:
            return isSigned ? visit(std::int64_t{}) : visit(std::uint64_t{});
        default:
            return zul::eInvalidType;
    }
}

}  // namespace

std::string EncodeBase64(const unsigned char* data, std::size_t size) {
    std::string out;
    EncodeBase64(data, size, out);
    return out;
}

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits. The bytes
// 4D 61 give 0x4D6100, so the digits 19, 22 and 4, then padding: "TWE=". Empty input gives empty
// text.
void EncodeBase64(const unsigned char* data, std::size_t size, std::string& out) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                (i + 2 < size ? std::uint32_t{data[i + 2]} : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // A missing second byte makes both last characters '=', a missing third byte only the
        // final one.
        out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[n & 63] : '=';
    }
}

// Accepts the standard alphabet with its padding and nothing else, not even line breaks. On false,
// bytes may hold the groups decoded so far, so a caller must not use it.
bool DecodeBase64(std::string_view text, std::string& bytes) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    bytes.clear();
    // Unpadded text is refused here; empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        std::size_t pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group. Anywhere else '='
            // falls through to value, which has no digit for it, and the text is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad != 0) return false;  // data after padding
            v[k] = value(c);
            if (v[k] < 0) return false;
        }
        // "TWE=" has the digits 19, 22, 4 and 0, so n is 0x4D6100. One '=' drops the lowest byte
        // and leaves 4D 61; two would leave only the first.
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) |
                                std::uint32_t(v[3]);
        bytes += static_cast<char>((n >> 16) & 0xFF);
        if (pad < 2) bytes += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1) bytes += static_cast<char>(n & 0xFF);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

class StructSerializer::Writer {
public:
    // Serves one walk: m_written starts from zero with it, and m_scratch is shared by the walk's
    // scalars. Both references must outlive it.
    Writer(StructSerializer& owner, IJsonEventWriter& out) : m_owner(owner), m_out(out) {}

    // Puts the braces around Fields. They are kept apart because a base structure adds its fields
    // to the object that is already open. On failure the object stays open in the writer, so its
    // Finish will refuse.
    zul::result_t Object(const void* object, const StructDescriptor* descriptor) {
        if (object == nullptr || descriptor == nullptr) return zul::eInvalidArgument;
        if (auto rc = m_out.BeginObject(); zul::Failed(rc)) return rc;
        if (auto rc = Fields(static_cast<const char*>(object), descriptor); zul::Failed(rc)) return rc;
        return m_out.EndObject();
    }

private:
    const StructDescriptor* Describe(const FieldDescriptor& field) const {
        return layout::NestedDescriptorOf(*m_owner.m_registry, field);
    }
    const StructDescriptor* DescribeElement(const FieldDescriptor& field) const {
        return layout::ElementDescriptorOf(*m_owner.m_registry, field);
    }

    // The loop has no count to go by: the field list must close with an entry of kind End.
    zul::result_t Fields(const char* base, const StructDescriptor* descriptor) {
        if (descriptor->fields == nullptr) return zul::sOk;
        for (const FieldDescriptor* field = descriptor->fields; KindOf(*field) != Kind::End; ++field) {
            if (KindOf(*field) == Kind::Base) {
                const StructDescriptor* baseDescriptor = Describe(*field);
                if (baseDescriptor == nullptr) return zul::eNotFound;
                // Members of a base are written flat among those of the derived structure, not as
                // an object of their own. Reader::Object looks for them in the same place.
                if (auto rc = Fields(base + field->offset, baseDescriptor); zul::Failed(rc)) return rc;
                continue;
            }
            // The injected failure strikes before a key is written. With m_failAfter 2, two fields
            // are written whole and the next one returns m_failure; 0 switches this off.
            if (m_owner.m_failAfter != 0 && m_written >= m_owner.m_failAfter) return m_owner.m_failure;
            if (field->name == nullptr) return zul::eInvalidArgument;
            if (auto rc = m_out.Key(field->name); zul::Failed(rc)) return rc;
            if (auto rc = Field(*field, base + field->offset); zul::Failed(rc)) return rc;
            // Counted after the field is complete, so the fields inside a nested structure count
            // before the field that holds them.
            ++m_written;
        }
        return zul::sOk;
    }

    zul::result_t Field(const FieldDescriptor& field, const char* address) {
        switch (KindOf(field)) {
            case Kind::Nested: {
                const StructDescriptor* nested = Describe(field);
                return nested ? Object(address, nested) : zul::eNotFound;
            }
            case Kind::AnyStruct:
                return Any(*reinterpret_cast<const zul::any_struct_t*>(address));
            case Kind::Primitive:
                return Primitive(field.type, static_cast<std::uint32_t>(field.size), field.flags & ff::Signed, address);
            case Kind::Blob: {
                const auto& bytes = *reinterpret_cast<const zul::blob_t*>(address);
                // m_scratch can be used again for the next field, as the writer appends the text
                // to its own buffer within the call.
                EncodeBase64(bytes.data(), bytes.size(), m_scratch);
                return m_out.String(m_scratch.data(), m_scratch.size());
            }
            case Kind::PrimitiveVector:
            case Kind::StructVector:
            case Kind::AnyStructVector:
                return Vector(field, address);
            default:
                return zul::eInvalidArgument;
        }
    }

    // Writes a structure whose type is known only at run time, as an object with two members: the
    // serid, by which the reader finds the descriptor, and the value itself. An empty holder
    // becomes null, which the reader turns back into an empty holder.
    zul::result_t Any(const zul::any_struct_t& held) {
        if (held.get() == nullptr) return m_out.Null();
        if (held.descriptor() == nullptr) return zul::eInvalidArgument;  // nothing tells what it is
        if (auto rc = m_out.BeginObject(); zul::Failed(rc)) return rc;
        if (auto rc = m_out.Key(kSeridKey); zul::Failed(rc)) return rc;
        if (auto rc = m_out.UInt(held.GetSerId()); zul::Failed(rc)) return rc;
        if (auto rc = m_out.Key(kValueKey); zul::Failed(rc)) return rc;
        if (auto rc = Object(held.get(), held.descriptor()); zul::Failed(rc)) return rc;
        return m_out.EndObject();
    }

    // Reaches the elements through the field's accessor, since the element type is not known here.
    // Whatever can be looked up is checked before BeginArray, so those failures leave no open
    // array behind.
    zul::result_t Vector(const FieldDescriptor& field, const char* address) {
        const zul::ContainerAccessor* accessor = AccessorOf(field);
        if (accessor == nullptr) return zul::eNotImplemented;
        void* container = const_cast<char*>(address);  // the accessors read it only here
        std::uint32_t count = 0;
        std::uint32_t elementSize = 0;
        if (auto rc = accessor->GetCount(container, &count); zul::Failed(rc)) return rc;
        if (auto rc = accessor->GetElementSize(&elementSize); zul::Failed(rc)) return rc;
        const Kind kind = KindOf(field);
        const StructDescriptor* elementDescriptor = kind == Kind::StructVector ? DescribeElement(field) : nullptr;
        // Only structures described by the field need a descriptor here: held ones bring their
        // own, and primitives go by type and size.
        if (kind == Kind::StructVector && elementDescriptor == nullptr) return zul::eNotFound;
        if (auto rc = m_out.BeginArray(); zul::Failed(rc)) return rc;
        for (std::uint32_t i = 0; i < count; ++i) {
            // A primitive's width below comes from the accessor's element size, as field.size
            // describes the container.
            void* element = nullptr;
            if (auto rc = accessor->GetElement(container, i, &element); zul::Failed(rc)) return rc;
            zul::result_t rc = zul::sOk;
            if (kind == Kind::StructVector)
                rc = Object(element, elementDescriptor);
            else if (kind == Kind::AnyStructVector)
                rc = Any(*static_cast<const zul::any_struct_t*>(element));
            else
                rc = Primitive(field.type, elementSize, field.flags & ff::Signed, static_cast<const char*>(element));
            if (zul::Failed(rc)) return rc;
        }
        return m_out.EndArray();
    }

    zul::result_t Primitive(std::uint32_t type, std::uint32_t size, bool isSigned, const char* address) {
        switch (type) {
            case ft::Bool:
                // Read as a byte rather than as bool, so a value other than 0 or 1 is still well
                // defined and counts as true.
                return m_out.Bool(Load<std::uint8_t>(address) != 0);
            case ft::String8: {
                const auto& text = *reinterpret_cast<const zul::string8_t*>(address);
                return m_out.String(text.data(), text.size());
            }
            case ft::String16: {
                const auto& text = *reinterpret_cast<const zul::string16_t*>(address);
                Utf16ToUtf8(text.data(), text.size(), m_scratch);
                return m_out.String(m_scratch.data(), m_scratch.size());
            }
            case ft::DateTime:
                return m_out.UInt(Load<std::uint64_t>(address));
            default:
                break;
        }
        // Checks type and size together before the size alone picks the integer type, so a field
        // type that is not an integer is not written as a number by accident.
        if (!layout::IntegerRangeOf(type, size, isSigned)) return zul::eInvalidType;
        return WithIntegerType(size, isSigned, [&](auto zero) {
            using T = decltype(zero);
            if constexpr (std::is_signed_v<T>)
                return m_out.Int(Load<T>(address));
            else
                return m_out.UInt(Load<T>(address));
        });
    }

    StructSerializer& m_owner;
    IJsonEventWriter& m_out;
    // Named fields finished so far, at all depths of this walk.
    std::uint32_t m_written = 0;
    std::string m_scratch;  // the UTF-8 or base64 text of the scalar being written
};

// ---------------------------------------------------------------------------------------------
// Reading

class StructSerializer::Reader {
public:
    // allocator may be null; Any then depends on the allocator that the held structure already
    // has.
    Reader(StructSerializer& owner, zul::IAllocator* allocator) : m_owner(owner), m_allocator(allocator) {}

    // Goes by the descriptor's fields, not by the document's members, so members that no field
    // names are passed over without an error.
    zul::result_t Object(const DocumentValue& value, char* object, const StructDescriptor* descriptor) {
        if (!value.IsObject()) return zul::eInvalidArgument;
        if (descriptor->fields == nullptr) return zul::sOk;
        for (const FieldDescriptor* field = descriptor->fields; KindOf(*field) != Kind::End; ++field) {
            if (KindOf(*field) == Kind::Base) {
                const StructDescriptor* baseDescriptor = Describe(*field);
                if (baseDescriptor == nullptr) return zul::eNotFound;
                // The same JSON object is searched again for the base's members, because the
                // writer put them there.
                if (auto rc = Object(value, object + field->offset, baseDescriptor); zul::Failed(rc)) return rc;
                continue;
            }
            if (field->name == nullptr) return zul::eInvalidArgument;
            const DocumentValue* member = value.Find(field->name);
            // This lets a partial document change only what it mentions. A member that is present
            // but null is not skipped: it goes to Field, where only a held structure takes null.
            if (member == nullptr) continue;  // keeps what the field holds
            if (auto rc = Field(*field, *member, object + field->offset); zul::Failed(rc)) return rc;
        }
        return zul::sOk;
    }

private:
    const StructDescriptor* Describe(const FieldDescriptor& field) const {
        return layout::NestedDescriptorOf(*m_owner.m_registry, field);
    }
    const StructDescriptor* DescribeElement(const FieldDescriptor& field) const {
        return layout::ElementDescriptorOf(*m_owner.m_registry, field);
    }

    zul::result_t Field(const FieldDescriptor& field, const DocumentValue& value, char* address) {
        switch (KindOf(field)) {
            case Kind::Nested: {
                const StructDescriptor* nested = Describe(field);
                return nested ? Object(value, address, nested) : zul::eNotFound;
            }
            case Kind::AnyStruct:
                return Any(value, *reinterpret_cast<zul::any_struct_t*>(address));
            case Kind::Primitive:
                return Primitive(field.type, static_cast<std::uint32_t>(field.size), field.flags & ff::Signed, value,
                                 address);
            case Kind::Blob: {
                std::string bytes;
                if (!value.IsString() || !DecodeBase64(value.Text(), bytes)) return zul::eInvalidArgument;
                const auto* first = reinterpret_cast<const unsigned char*>(bytes.data());
                // Built in full before the field is touched; after the swap, fresh carries the
                // former bytes away when it goes out of scope.
                zul::blob_t fresh(first, first + bytes.size(), zul::abi_v1_allocator(m_allocator));
                reinterpret_cast<zul::blob_t*>(address)->swap(fresh);
                return zul::sOk;
            }
            case Kind::PrimitiveVector:
            case Kind::StructVector:
            case Kind::AnyStructVector:
                return Vector(field, value, address);
            default:
                return zul::eInvalidArgument;
        }
    }

    // Reads what Writer::Any wrote. The new structure is filled apart and moved in at the end, so
    // a value that cannot be read leaves held as it was.
    zul::result_t Any(const DocumentValue& value, zul::any_struct_t& held) {
        if (value.IsNull()) {
            held.reset();
            return zul::sOk;
        }
        const DocumentValue* serid = value.Find(kSeridKey);
        const DocumentValue* heldValue = value.Find(kValueKey);
        if (!value.IsObject() || !serid || !serid->IsUInt() || !heldValue) return zul::eInvalidArgument;
        // Peek rather than Find: reading a document neither adds to the lookup counts nor meets
        // the injected answers. An unregistered serid ends the read with eNotFound.
        const StructDescriptor* descriptor = m_owner.m_registry->Peek(serid->AsUInt());
        if (descriptor == nullptr) return zul::eNotFound;
        // The holder's own allocator goes first; the one given to Deserialize serves a holder that
        // has none yet.
        zul::IAllocator* allocator = held.allocator() != nullptr ? held.allocator() : m_allocator;
        if (allocator == nullptr) return zul::eInvalidArgument;  // a held structure needs an owner
        try {
            zul::any_struct_t fresh(descriptor, allocator);
            if (auto rc = Object(*heldValue, static_cast<char*>(fresh.get()), descriptor); zul::Failed(rc))
                return rc;
            held = std::move(fresh);
        } catch (...) {
            return zul::eOutOfMemory;
        }
        return zul::sOk;
    }

    // Kind, accessor and element descriptor are settled before the first Resize, so a value that
    // is not an array leaves the former elements alone. A failure at a later element leaves the
    // container partly filled; Deserialize contains that by working on a copy when it can.
    zul::result_t Vector(const FieldDescriptor& field, const DocumentValue& value, char* address) {
        const zul::ContainerAccessor* accessor = AccessorOf(field);
        if (accessor == nullptr) return zul::eNotImplemented;
        if (!value.IsArray()) return zul::eInvalidArgument;
        const Kind kind = KindOf(field);
        const StructDescriptor* elementDescriptor = kind == Kind::StructVector ? DescribeElement(field) : nullptr;
        if (kind == Kind::StructVector && elementDescriptor == nullptr) return zul::eNotFound;
        std::uint32_t elementSize = 0;
        if (auto rc = accessor->GetElementSize(&elementSize); zul::Failed(rc)) return rc;
        // Start from fresh default elements, so nothing of the former contents stays behind.
        if (auto rc = accessor->Resize(address, 0); zul::Failed(rc)) return rc;
        // Sized once, before the loop, so no element moves while it is being filled.
        if (auto rc = accessor->Resize(address, value.Size()); zul::Failed(rc)) return rc;
        for (std::size_t i = 0; i < value.Size(); ++i) {
            void* element = nullptr;
            if (auto rc = accessor->GetElement(address, i, &element); zul::Failed(rc)) return rc;
            zul::result_t rc = zul::sOk;
            if (kind == Kind::StructVector)
                rc = Object(value.Element(i), static_cast<char*>(element), elementDescriptor);
            else if (kind == Kind::AnyStructVector)
                rc = Any(value.Element(i), *static_cast<zul::any_struct_t*>(element));
            else
                rc =
                    Primitive(field.type, elementSize, field.flags & ff::Signed, value.Element(i), static_cast<char*>(element));
            if (zul::Failed(rc)) return rc;
        }
        return zul::sOk;
    }

    zul::result_t Primitive(std::uint32_t type, std::uint32_t size, bool isSigned, const DocumentValue& value,
                            char* address) {
        try {
            switch (type) {
                case ft::Bool:
                    // Numbers are not taken for booleans: 0 and 1 are refused.
                    if (!value.IsBool()) return zul::eInvalidArgument;
                    Store<std::uint8_t>(address, value.AsBool() ? 1 : 0);
                    return zul::sOk;
                case ft::String8: {
                    if (!value.IsString()) return zul::eInvalidArgument;
                    const std::string_view text = value.Text();
                    // The length comes from the text's view, so zero bytes inside the string are
                    // kept.
                    zul::string8_t fresh(text.data(), text.data() + text.size(), zul::abi_v1_allocator(m_allocator));
                    *reinterpret_cast<zul::string8_t*>(address) = std::move(fresh);
                    return zul::sOk;
                }
                case ft::String16: {
                    std::u16string text;
                    // Text that cannot be converted is refused before the field is touched.
                    if (!value.IsString() || !layout::Utf8ToUtf16(value.Text(), text)) return zul::eInvalidArgument;
                    zul::string16_t fresh(text.data(), text.data() + text.size(), zul::abi_v1_allocator(m_allocator));
                    *reinterpret_cast<zul::string16_t*>(address) = std::move(fresh);
                    return zul::sOk;
                }
                default:
                    break;
            }
        } catch (...) {
            return zul::eOutOfMemory;
        }
        // Integers, enumerations and the date-time's tick count: refused unless they fit whole.
        const std::optional<layout::IntegerRange> range = layout::IntegerRangeOf(type, size, isSigned);
        if (!range) return zul::eInvalidType;
        // Without this the casts below would wrap: 300 for an unsigned one-byte field would be
        // stored as 44, and is answered with eInvalidArgument instead.
        if (!layout::Fits(*range, value)) return zul::eInvalidArgument;
        // Stored as eight unsigned bytes, just as Writer::Primitive reads it back.
        if (type == ft::DateTime) {
            Store<std::uint64_t>(address, value.AsUInt64());
            return zul::sOk;
        }
        return WithIntegerType(size, isSigned, [&](auto zero) {
            using T = decltype(zero);
            // The signedness of the field decides which accessor of the value is used, so large
            // unsigned 64-bit numbers do not pass through a signed type.
            if constexpr (std::is_signed_v<T>)
                Store<T>(address, static_cast<T>(value.AsInt64()));
            else
                Store<T>(address, static_cast<T>(value.AsUInt64()));
            return zul::sOk;
        });
    }

    StructSerializer& m_owner;
    zul::IAllocator* m_allocator;
};

// ---------------------------------------------------------------------------------------------

StructSerializer::StructSerializer(MetaInfoProvider* registry) : m_registry(registry) { m_registry->AddRef(); }

// Gives back the reference that the constructor took, which kept the registry usable for the
// walkers.
StructSerializer::~StructSerializer() { m_registry->Release(); }

// Writes one value into writer and does not call Finish, which stays with the caller. The last two
// parameters are ignored.
zul::result_t StructSerializer::Serialize(const zul::anydescrptr_t* object, zul::IJsonWriter* writer, std::uint32_t,
                                          std::uint32_t) {
    if (object == nullptr || writer == nullptr) return zul::eInvalidArgument;
    void* events = nullptr;
    // Only a writer that knows the host's event interface will do; another one is refused before
    // anything is written.
    if (zul::Failed(writer->QueryInterface(IJsonEventWriter::kIid, &events))) return zul::eNoInterface;
    // The cast is correct because JsonWriter::QueryInterface stores an IJsonEventWriter pointer in
    // the void pointer.
    Ref<IJsonEventWriter> out(static_cast<IJsonEventWriter*>(events));
    try {
        // A new Writer for each call, so m_failAfter is measured from the start of every
        // Serialize.
        Writer walk(*this, *out);
        return walk.Object(object->get(), object->descriptor());
    } catch (...) {
        return zul::eOutOfMemory;
    }
}

// Parses the text and passes its root on. Text that does not parse is answered with
// eInvalidArgument alone; the parser's message in errors goes no further. document stays alive
// until the inner call returns, as Root refers into it.
zul::result_t StructSerializer::Deserialize(const char* text, std::size_t length, void* object,
                                            const zul::StructDescriptor* descriptor, zul::IAllocator* allocator) {
    if ((text == nullptr && length != 0) || object == nullptr || descriptor == nullptr) return zul::eInvalidArgument;
    std::optional<JsonDocument> document;
    try {
        std::string errors;
        document = JsonDocument::Parse(std::string_view(text ? text : "", length), errors);
    } catch (...) {
        return zul::eInvalidArgument;
    }
    if (!document) return zul::eInvalidArgument;
    return Deserialize(document->Root(), object, descriptor, allocator);
}

// All other overloads end here. With both operations and an allocator the read is all or nothing.
// Without either it goes straight into object, and a failure half way leaves the fields read
// before it changed.
zul::result_t StructSerializer::Deserialize(const DocumentValue& document, void* object,
                                            const zul::StructDescriptor* descriptor, zul::IAllocator* allocator) {
    if (object == nullptr || descriptor == nullptr) return zul::eInvalidArgument;
    Reader walk(*this, allocator);
    const zul::ObjectOperations* operations = descriptor->operations;
    if (operations == nullptr || allocator == nullptr)
        return walk.Object(document, static_cast<char*>(object), descriptor);
    // Read into a copy, so that bad input leaves the structure as it was.
    void* copy = nullptr;
    try {
        // A copy of the present contents, not an empty structure: members absent from the document
        // must keep their values after the move.
        copy = operations->Create(object, allocator);
    } catch (...) {
        copy = nullptr;
    }
    if (copy == nullptr) return zul::eOutOfMemory;
    const zul::result_t rc = walk.Object(document, static_cast<char*>(copy), descriptor);
    // Only a complete read reaches object. The copy is destroyed in either case, since a structure
    // that was moved from still has to be taken down.
    if (zul::Succeeded(rc)) operations->Move(copy, object);
    operations->Destroy(copy);
    // Destroy ends the object's life and Free returns its memory, so the two cannot change places.
    allocator->Free(copy);
    return rc;
}

// Converts the JsonCpp value into the document form that Reader understands; read owns the result
// and must outlive the call below.
zul::result_t StructSerializer::Deserialize(const Json::Value& document, void* object,
                                            const zul::StructDescriptor* descriptor, zul::IAllocator* allocator) {
    std::optional<JsonDocument> read;
    try {
        read = JsonDocument::FromJson(document);
    } catch (...) {
        return zul::eOutOfMemory;
    }
    return Deserialize(read->Root(), object, descriptor, allocator);
}

// The three overloads for anydescrptr_t take descriptor and allocator from the holder itself, so
// only an empty holder has to be refused here. The structure is filled in place and the holder
// keeps pointing to it.
zul::result_t StructSerializer::Deserialize(const std::string& text, zul::anydescrptr_t& object) {
    if (object.get() == nullptr) return zul::eInvalidArgument;
    return Deserialize(text.data(), text.size(), object.get(), object.descriptor(), object.allocator());
}

zul::result_t StructSerializer::Deserialize(const DocumentValue& document, zul::anydescrptr_t& object) {
    if (object.get() == nullptr) return zul::eInvalidArgument;
    return Deserialize(document, object.get(), object.descriptor(), object.allocator());
}

zul::result_t StructSerializer::Deserialize(const Json::Value& document, zul::anydescrptr_t& object) {
    if (object.get() == nullptr) return zul::eInvalidArgument;
    return Deserialize(document, object.get(), object.descriptor(), object.allocator());
}

}  // namespace host
