#pragma once
// Whether a JSON value is a whole structure of a descriptor as the structure serializer writes
// it, and where it is not. The check walks the descriptor beside the value once (linear in the
// value's size) and names the first misfit: at each object its keys that are no field (in the
// order of the keys), then the fields it has no key for (in the order of their names), then its
// members' own misfits, in the order of their keys; an array's elements in order. Every value
// is judged by the serializer's own rules, so a value it passes reads with Deserialize; a misfit
// tells what the field holds and what was given, never a text or blob that was given (either
// may be a secret).
//
//   host::StructureCheck check(registry);
//   if (const auto misfit = check.FirstMisfit(document.Root(), *descriptor))
//       ... "\"" + misfit->path + "\" " + misfit->text ...
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/meta/json_document.h"
#include "host/meta/meta_info_provider.h"
#include "meta/descriptors.h"

namespace host {

struct StructureMisfit {
    enum class Kind {
        UnknownMember,  // a key that is no field of the structure at path's parent
        MissingMember,  // a field whose key the object at path's parent lacks
        BadValue,       // a value that its field cannot hold (text says why)
    };
    Kind kind = Kind::BadValue;
    // The member: "proxy.serverPort.ZRPRSS_Val", "rules[2].paths[0]", "settings.value.enabled"
    // (an any-structure's serid and value are members of its object); "" for the value itself.
    std::string path;
    // BadValue: what the field holds and what was given, "must be an integer from 0 to 65535,
    // not 65536", "must be base64 text"; empty otherwise.
    std::string text;
};

class StructureCheck {
public:
    // Nested structures, elements and any-structures are described by registry.
    explicit StructureCheck(const DescriptorRegistry& registry) : m_registry(registry) {}

    // The first misfit of value as a structure of descriptor, or none. One check may serve many
    // values: what it learns of a descriptor is kept for the next.
    std::optional<StructureMisfit> FirstMisfit(const DocumentValue& value, const zul::StructDescriptor& descriptor);

private:
    // A field by its key, with the descriptor of a nested structure or element when it has one.
    struct NamedField {
        std::string_view name;
        const zul::FieldDescriptor* field;
        const zul::StructDescriptor* nested;
    };
    struct Shape {
        std::vector<NamedField> fields;    // sorted by name, bases' fields included
        std::optional<std::string> fault;  // the descriptor cannot be walked (a base the host lacks)
    };

    const Shape& ShapeOf(const zul::StructDescriptor& descriptor);
    void Collect(const zul::StructDescriptor& descriptor, Shape& shape, unsigned depth);

    bool Object(const DocumentValue& value, const zul::StructDescriptor& descriptor, std::string& path);
    bool Field(const NamedField& named, const DocumentValue& value, std::string& path);
    bool Any(const DocumentValue& value, std::string& path);
    bool Vector(const NamedField& named, const DocumentValue& value, std::string& path);
    bool Primitive(const zul::FieldDescriptor& field, std::uint64_t size, const DocumentValue& value,
                   std::string& path);
    bool Bad(const std::string& path, std::string text);

    const DescriptorRegistry& m_registry;
    std::unordered_map<const zul::StructDescriptor*, Shape> m_shapes;
    std::optional<StructureMisfit> m_misfit;
    std::string m_scratch;  // the bytes of a blob being checked
};

// A JSON value as a misfit shows it: a number, true, false or null as written, a text in quotes
// (cut after 40 bytes), "an object" or "an array".
std::string ShownValue(const DocumentValue& value);
// A text as ShownValue shows it: in JSON's quotes, cut after 40 bytes (never inside a character).
std::string ShownText(std::string_view text);

}  // namespace host
