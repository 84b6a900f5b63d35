/*
 * Compares a parsed JSON document with a structure descriptor and reports the first place where
 * the two disagree, without building or changing a structure. FirstMisfit starts at the root
 * object; from there Object, Field, Any, Vector and Primitive call one another down the document,
 * and a false return means a misfit has been stored and the walk must stop. One path string is
 * shared by the whole walk, extended by a key or index on the way down and cut back afterwards.
 * Field lists are flattened and sorted once per descriptor, then cached. The misfit, the cache and
 * a decode buffer belong to the object, so calls on one object must not overlap.
 */
#include "host/meta/struct_serializer_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/meta/json_text_rules.h"
#include "host/meta/struct_serializer.h"
#include "host/meta/struct_serializer_layout.h"
#include "meta/container_accessor.h"

namespace host {

namespace {

namespace layout = serializer_layout;
namespace ft = zul::field_type;
using layout::Kind;

// Counts bytes of the input before escaping, so the quoted result can be longer.
constexpr std::size_t kShownTextBytes = 40;
// Base entries nest no deeper than this; a deeper chain is a descriptor that loops.
constexpr unsigned kBaseDepth = 64;

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v));
    return text;
}

// What a value is, for a field whose given value is not shown (texts and blobs may be secrets,
// a number given for one too).
std::string KindOfValue(const DocumentValue& value) {
    switch (value.GetType()) {
        case DocumentValue::Type::Null: return "null";
        case DocumentValue::Type::Bool: return value.AsBool() ? "true" : "false";
        case DocumentValue::Type::Int:
        case DocumentValue::Type::UInt:
        case DocumentValue::Type::Real: return "a number";
        case DocumentValue::Type::String: return "a text";
        case DocumentValue::Type::Array: return "an array";
        case DocumentValue::Type::Object: return "an object";
    }
    return "a value";
}

// Fifteen digits keep common values short: 0.1 prints as 0.1, where seventeen digits would give
// 0.10000000000000001. If the short form does not read back as the same double, seventeen digits
// are used, which are enough to tell any two doubles apart.
std::string Number(double d) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", d);
    if (std::strtod(text, nullptr) != d) std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// The dot goes only between parts, so a root key stands alone, while a key after an index gives a
// path such as items[0].name.
void Append(std::string& path, std::string_view key) {
    if (!path.empty()) path += '.';
    path.append(key.data(), key.size());
}

}  // namespace

// Quotes and escapes a text for use in a message, so that control characters and broken bytes from
// the document do not reach the output raw.
std::string ShownText(std::string_view text) {
    std::size_t cut = text.size();
    if (cut > kShownTextBytes) {
        // Steps back while the first byte left out is a UTF-8 continuation byte, so no character
        // is split. If a three-byte character fills bytes 39 to 41, the cut moves from 40 to 39
        // and the whole character is dropped.
        cut = kShownTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    }
    // Judged once for the whole kept part: a single malformed sequence makes every byte from 0x80
    // up appear as a \x escape, including those of valid characters.
    const bool readable = IsWellFormedUtf8(text.substr(0, cut));
    std::string out = "\"";
    for (std::size_t i = 0; i < cut; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !readable)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, c < 0x80 ? "\\u%04x" : "\\x%02x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (cut < text.size()) out += "...";
    return out + "\"";
}

// Puts the content of numbers and texts into the message, unlike KindOfValue. Primitive therefore
// calls it only for boolean and integer fields, and string fields and blobs use KindOfValue.
std::string ShownValue(const DocumentValue& value) {
    switch (value.GetType()) {
        case DocumentValue::Type::Int: return std::to_string(value.AsInt64());
        case DocumentValue::Type::UInt: return std::to_string(value.AsUInt64());
        case DocumentValue::Type::Real: return Number(value.ToJson().asDouble());
        case DocumentValue::Type::String: return ShownText(value.Text());
        default: return KindOfValue(value);
    }
}

// An empty result means the document fits. The path starts empty, so a misfit of the root value
// itself is reported with an empty path.
std::optional<StructureMisfit> StructureCheck::FirstMisfit(const DocumentValue& value,
                                                           const zul::StructDescriptor& descriptor) {
    m_misfit.reset();
    std::string path;
    if (Object(value, descriptor, path)) return std::nullopt;
    return std::move(m_misfit);
}

// The cache is keyed by the descriptor's address, so descriptors must stay alive and unchanged as
// long as this object is used. Object holds the returned reference while nested calls add further
// shapes, so the container must not move its entries on insertion.
const StructureCheck::Shape& StructureCheck::ShapeOf(const zul::StructDescriptor& descriptor) {
    const auto found = m_shapes.find(&descriptor);
    if (found != m_shapes.end()) return found->second;
    Shape shape;
    Collect(descriptor, shape, 0);
    // Object merges this list with the document's sorted keys and relies on the order. The stable
    // sort keeps fields of equal name, for example one in a base and one in the derived structure,
    // in descriptor order.
    std::stable_sort(shape.fields.begin(), shape.fields.end(),
                     [](const NamedField& a, const NamedField& b) { return a.name < b.name; });
    return m_shapes.emplace(&descriptor, std::move(shape)).first->second;
}

// The fields as the serializer writes them: base entries flattened in place.
void StructureCheck::Collect(const zul::StructDescriptor& descriptor, Shape& shape, unsigned depth) {
    // A descriptor without a field list gives an empty shape, which only an empty object fits.
    if (descriptor.fields == nullptr) return;
    for (const zul::FieldDescriptor* field = descriptor.fields; layout::KindOf(*field) != Kind::End; ++field) {
        const Kind kind = layout::KindOf(*field);
        if (kind == Kind::Base) {
            const zul::StructDescriptor* base = layout::NestedDescriptorOf(m_registry, *field);
            if (base == nullptr || depth >= kBaseDepth) {
                // The first fault is kept and collecting goes on, but Object reports the fault
                // before it looks at any field.
                if (!shape.fault)
                    shape.fault = "cannot be read: the host describes no base structure " + Hex(field->type);
                continue;
            }
            Collect(*base, shape, depth + 1);
            continue;
        }
        if (field->name == nullptr) {
            if (!shape.fault)
                shape.fault = "cannot be read: a field of structure " + Hex(descriptor.Serid()) + " has no name";
            continue;
        }
        // Looked up once here and left null when the registry has no answer. That is no fault of
        // the whole shape: Field or Vector reports it when a value for this field is reached.
        const zul::StructDescriptor* nested = nullptr;
        if (kind == Kind::Nested) nested = layout::NestedDescriptorOf(m_registry, *field);
        if (kind == Kind::StructVector) nested = layout::ElementDescriptorOf(m_registry, *field);
        shape.fields.push_back(NamedField{field->name, field, nested});
    }
}

// Returns false in every case, so a caller can write a test followed by || Bad(...). The text
// continues a sentence whose subject is the path.
bool StructureCheck::Bad(const std::string& path, std::string text) {
    m_misfit = StructureMisfit{StructureMisfit::Kind::BadValue, path, std::move(text)};
    return false;
}

bool StructureCheck::Object(const DocumentValue& value, const zul::StructDescriptor& descriptor, std::string& path) {
    if (!value.IsObject()) return Bad(path, "must be a JSON object, not " + KindOfValue(value));
    const Shape& shape = ShapeOf(descriptor);
    if (shape.fault) return Bad(path, *shape.fault);
    const std::vector<NamedField>& fields = shape.fields;
    const std::size_t keys = value.Size();

    // The object's own misfits first: both lists are sorted, so one merge finds the first key
    // that is no field and the first field that has no key.
    std::optional<std::string_view> unknown;
    std::optional<std::string_view> missing;
    // With fields a, b, d and keys a, c, d, the walk notes b as missing, then c as unknown, and
    // stops. An unknown key outranks a missing one, so the walk goes on after a missing field but
    // ends at the first unknown key.
    for (std::size_t k = 0, f = 0; k < keys || f < fields.size();) {
        if (f == fields.size() || (k < keys && value.KeyAt(k) < fields[f].name)) {
            if (!unknown) unknown = value.KeyAt(k);
            ++k;
        } else if (k == keys || fields[f].name < value.KeyAt(k)) {
            if (!missing) missing = fields[f].name;
            ++f;
        } else {
            // One key serves all fields that share its name, so they are skipped together and none
            // of them counts as missing.
            const std::string_view key = value.KeyAt(k);
            ++k;
            while (f < fields.size() && fields[f].name == key) ++f;
        }
        if (unknown) break;
    }
    if (unknown || missing) {
        std::string member = path;
        Append(member, unknown ? *unknown : *missing);
        m_misfit = StructureMisfit{
            unknown ? StructureMisfit::Kind::UnknownMember : StructureMisfit::Kind::MissingMember, member, {}};
        return false;
    }

    // Then the members, in the order of their keys (every key has its field now).
    const std::size_t length = path.size();
    // The inner search needs no bounds test because the merge above has proved that each key has a
    // field. It never moves back, which relies on the keys being in ascending order.
    for (std::size_t k = 0, f = 0; k < keys; ++k) {
        const std::string_view key = value.KeyAt(k);
        while (fields[f].name < key) ++f;
        // Fields of the same name are each checked against the one value, and it must fit them
        // all.
        for (std::size_t g = f; g < fields.size() && fields[g].name == key; ++g) {
            Append(path, key);
            const bool fits = Field(fields[g], value.ValueAt(k), path);
            // Cut back before the result is tested; the stored misfit has its own copy of the
            // path.
            path.resize(length);
            if (!fits) return false;
        }
    }
    return true;
}

// Base entries do not arrive here, since Collect has replaced them with their own fields.
bool StructureCheck::Field(const NamedField& named, const DocumentValue& value, std::string& path) {
    const zul::FieldDescriptor& field = *named.field;
    switch (layout::KindOf(field)) {
        case Kind::Nested:
            if (named.nested == nullptr)
                return Bad(path, "cannot be read: the host describes no structure " + Hex(field.type));
            return Object(value, *named.nested, path);
        case Kind::AnyStruct:
            return Any(value, path);
        case Kind::Primitive:
            return Primitive(field, field.size, value, path);
        case Kind::Blob:
            if (!value.IsString()) return Bad(path, "must be base64 text, not " + KindOfValue(value));
            // Decoded only to learn whether it is valid; the bytes in the buffer are not used
            // afterwards.
            if (!DecodeBase64(value.Text(), m_scratch)) return Bad(path, "must be base64 text");
            return true;
        case Kind::PrimitiveVector:
        case Kind::StructVector:
        case Kind::AnyStructVector:
            return Vector(named, value, path);
        default:
            return Bad(path, "cannot be read: its field kind is none the host reads");
    }
}

// Null stands for an empty any-structure and fits. Otherwise the serid in the document, not the
// field, decides which descriptor the held object is checked against.
bool StructureCheck::Any(const DocumentValue& value, std::string& path) {
    if (value.IsNull()) return true;
    if (!value.IsObject())
        return Bad(path, "must be null or an object {\"serid\": ..., \"value\": {...}}, not " + KindOfValue(value));
    // Its object's own misfits first, as for a structure's: keys "serid" and "value", no other.
    const std::size_t length = path.size();
    auto misfit = [&](StructureMisfit::Kind kind, std::string_view key) {
        Append(path, key);
        m_misfit = StructureMisfit{kind, path, {}};
        path.resize(length);
        return false;
    };
    for (std::size_t k = 0; k < value.Size(); ++k)
        if (value.KeyAt(k) != layout::kSeridKey && value.KeyAt(k) != layout::kValueKey)
            return misfit(StructureMisfit::Kind::UnknownMember, value.KeyAt(k));
    const DocumentValue* serid = value.Find(layout::kSeridKey);
    const DocumentValue* held = value.Find(layout::kValueKey);
    if (!serid) return misfit(StructureMisfit::Kind::MissingMember, layout::kSeridKey);
    if (!held) return misfit(StructureMisfit::Kind::MissingMember, layout::kValueKey);

    Append(path, layout::kSeridKey);
    // A serid that is no unsigned number, such as a text or -1, ends in the same message as a
    // number the registry does not know.
    const zul::StructDescriptor* descriptor = serid->IsUInt() ? m_registry.Peek(serid->AsUInt()) : nullptr;
    // This return leaves the serid key on the path; the loops in Object and Vector cut the path
    // back after each call.
    if (descriptor == nullptr)
        return Bad(path, "must be the serid (a number) of a structure the host describes, not " + ShownValue(*serid));
    path.resize(length);
    Append(path, layout::kValueKey);
    const bool fits = Object(*held, *descriptor, path);
    path.resize(length);
    return fits;
}

bool StructureCheck::Vector(const NamedField& named, const DocumentValue& value, std::string& path) {
    const zul::FieldDescriptor& field = *named.field;
    const zul::ContainerAccessor* accessor = field.containerAccessor();
    if (accessor == nullptr) return Bad(path, "cannot be read: the host has no access to its elements");
    if (!value.IsArray()) return Bad(path, "must be a JSON array, not " + KindOfValue(value));
    const Kind kind = layout::KindOf(field);
    if (kind == Kind::StructVector && named.nested == nullptr)
        return Bad(path, "cannot be read: the host describes no structure " + Hex(field.type));
    std::uint32_t elementSize = 0;
    // Primitive needs the width of one element, which comes from the accessor, as field.size
    // describes the field itself.
    if (kind == Kind::PrimitiveVector && zul::Failed(accessor->GetElementSize(&elementSize)))
        return Bad(path, "cannot be read: the host has no size for its elements");
    const std::size_t length = path.size();
    // Indexes count from zero, so the third element of ports is reported as ports[2]. An empty
    // array fits.
    for (std::size_t i = 0; i < value.Size(); ++i) {
        path += '[';
        path += std::to_string(i);
        path += ']';
        bool fits = true;
        if (kind == Kind::StructVector)
            fits = Object(value.Element(i), *named.nested, path);
        else if (kind == Kind::AnyStructVector)
            fits = Any(value.Element(i), path);
        else
            fits = Primitive(field, elementSize, value.Element(i), path);
        path.resize(length);
        if (!fits) return false;
    }
    return true;
}

// The size is passed separately because it is the field's own for a single value and the element's
// for a vector.
bool StructureCheck::Primitive(const zul::FieldDescriptor& field, std::uint64_t size, const DocumentValue& value,
                               std::string& path) {
    switch (field.type) {
        case ft::Bool:
            return value.IsBool() || Bad(path, "must be true or false, not " + ShownValue(value));
        case ft::String8:
            return value.IsString() || Bad(path, "must be a text, not " + KindOfValue(value));
        case ft::String16:
            if (!value.IsString()) return Bad(path, "must be a text, not " + KindOfValue(value));
            return IsWellFormedUtf8(value.Text()) || Bad(path, "must be well-formed UTF-8 text");
        default:
            break;
    }
    // No range means that this combination of type, size and sign is not supported, so no value
    // could fit.
    const std::optional<layout::IntegerRange> range =
        layout::IntegerRangeOf(field.type, size, (field.flags & zul::field_flags::Signed) != 0);
    if (!range)
        return Bad(path, "cannot be read: its type (" + std::to_string(field.type) + ", " + std::to_string(size) +
                             " bytes) is none the host reads");
    if (layout::Fits(*range, value)) return true;
    // Signed and unsigned bounds sit in separate members of the range. With signed bounds of -128
    // and 127 and a value of 300, the text reads "must be an integer from -128 to 127, not 300".
    const std::string bounds = range->isSigned ? std::to_string(range->min) + " to " + std::to_string(range->max)
                                               : "0 to " + std::to_string(range->umax);
    const char* what = field.type == ft::DateTime ? "a date-time in 100-nanosecond ticks, an integer from "
                                                  : "an integer from ";
    return Bad(path, std::string("must be ") + what + bounds + ", not " + ShownValue(value));
}

}  // namespace host
