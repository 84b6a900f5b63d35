#pragma once
// The host's structure serializer: writes a structure as JSON by its descriptor, every field in
// descriptor order (base entries flattened in place), and reads the same JSON back into a
// structure. Layout: a structure is an object keyed by field names; numbers and flags are JSON
// numbers and booleans; strings are UTF-8; byte vectors are base64 text; vectors are arrays; a
// date-time is its 64-bit tick count; an any-structure is null when empty, otherwise
// {"serid": <number>, "value": <object>}.
#include <json/value.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/ref_counted.h"
#include "meta/any_ptr.h"

namespace host {

class DocumentValue;

class StructSerializer final : public RefCounted<zul::IStructSerializer> {
public:
    // Nested structures and elements are described by the host's registry.
    explicit StructSerializer(MetaInfoProvider* registry);
    ~StructSerializer() override;

    // The writer must be the host's. Mode and reserved are not used.
    zul::result_t Serialize(const zul::anydescrptr_t* object, zul::IJsonWriter* writer, std::uint32_t mode,
                            std::uint32_t reserved) override;

    // Reads JSON text into a constructed structure of descriptor's type. Keys that are missing
    // leave their fields as they were; unknown keys are ignored. New strings, vectors and held
    // structures take their storage from allocator (null: the process heap; held structures
    // then use the structure's own allocator, and fail without one). On failure the structure is
    // unchanged when its descriptor has object operations and an allocator is given (the text is
    // read into a copy first); otherwise the fields read before the failure keep their new values.
    zul::result_t Deserialize(const char* text, std::size_t length, void* object,
                              const zul::StructDescriptor* descriptor, zul::IAllocator* allocator);
    // The same from JSON already parsed, for a caller that needs the values too.
    zul::result_t Deserialize(const DocumentValue& document, void* object, const zul::StructDescriptor* descriptor,
                              zul::IAllocator* allocator);
    zul::result_t Deserialize(const Json::Value& document, void* object, const zul::StructDescriptor* descriptor,
                              zul::IAllocator* allocator);
    // Into an any-pointer that already holds a structure (its own allocator is used).
    zul::result_t Deserialize(const std::string& text, zul::anydescrptr_t& object);
    zul::result_t Deserialize(const DocumentValue& document, zul::anydescrptr_t& object);
    zul::result_t Deserialize(const Json::Value& document, zul::anydescrptr_t& object);

    // Makes Serialize fail with rc after it has written fieldCount fields (counted over the
    // whole walk); 0 turns it off.
    void FailAfterFields(std::uint32_t fieldCount, zul::result_t rc) {
        m_failure = rc;
        m_failAfter = fieldCount;
    }

private:
    class Writer;
    class Reader;

    // Serialize and Deserialize keep their state in the walk of each call, so several threads
    // may use one serializer; the injected failure is atomic.
    MetaInfoProvider* m_registry;  // one reference held
    std::atomic<std::uint32_t> m_failAfter{0};
    std::atomic<zul::result_t> m_failure{0};
};

// Base64 of bytes, and back (false for text that is not base64).
std::string EncodeBase64(const unsigned char* data, std::size_t size);
// The same into out, emptied first.
void EncodeBase64(const unsigned char* data, std::size_t size, std::string& out);
bool DecodeBase64(std::string_view text, std::string& bytes);

}  // namespace host
