/*
 * Writes a described structure as JSON text into a string through the host's serializer.
 * SerializeInto builds the chain from string to stream to writer, runs the serializer over it and
 * throws when a step fails. ToJson catches standard exceptions from it, traces them with the
 * structure's id and returns the string as it then stands. The structure is only borrowed
 * throughout, and the shorter ToJson also withholds its allocator.
 */
#include "meta/zul_struct_to_json.h"

#include <cstdint>
#include <exception>

#include "zul/checks.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "zul/trace.h"

namespace meta::helpers {

namespace {

constexpr char kToJsonPrefix[] = "meta::helpers::ToJson:";
constexpr std::uint32_t kProblemTraceLevel = 500;

// A caller's structure lent to the serializer as an any-pointer for one call: the object and
// descriptor, and one added reference to the allocator when there is one. The object is never
// destroyed or freed through it; only the added reference is given back.
class Borrowed {
public:
    Borrowed(void* object, const zul::StructDescriptor* descriptor, zul::IAllocator* allocator) noexcept {
        m_pointer.attach(object, descriptor, allocator);
    }
    // A copy would release the one added reference a second time.
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    ~Borrowed() { m_pointer.release(); }
    const zul::anydescrptr_t& get() const { return m_pointer; }

private:
    zul::anydescrptr_t m_pointer;
};

[[noreturn]] void ThrowUnreported(std::int32_t line, zul::result_t rc) {
    static constexpr char kExpressionFailed[] = "Expression failed";
    // The length leaves out the closing zero: the array has 18 bytes and the text 17 characters.
    throw zul::CheckResultFailedException(kStructToJsonSource, line, kExpressionFailed, sizeof kExpressionFailed - 1,
                                          rc);
}

void SerializeInto(zul::IServiceLocator* serviceLocator, zul::string8_t& out, const zul::anydescrptr_t& object,
                   const zul::JsonWriterOptions* options) {
    zul::interface_ptr_t<zul::IJsonFormatFactory> factory;
    zul::GetInterface(serviceLocator, factory);

    zul::MemoryIO* rawStream = nullptr;
    ZUL_CHECK_RESULT_AT(kStructToJsonSource, 97, CreateStringOutputStream(out, &rawStream));
    // Adopting takes over the reference from creation, so the stream is released when a later step
    // throws.
    auto stream = zul::interface_ptr_t<zul::MemoryIO>::adopt(rawStream);

    zul::interface_ptr_t<zul::IJsonWriter> writer;
    ZUL_ASSERT_TEXT(writer.empty(), "!m_p");
    zul::IJsonWriter* rawWriter = nullptr;
    ZUL_CHECK_RESULT_AT(kStructToJsonSource, 100, factory->CreateWriter(stream.get(), options, &rawWriter));
    // Adopted only after the check, so a failed CreateWriter leaves the holder empty.
    writer = zul::interface_ptr_t<zul::IJsonWriter>::adopt(rawWriter);

    zul::interface_ptr_t<zul::IStructSerializer> serializer;
    zul::GetInterface(serviceLocator, serializer);
    zul::result_t rc = zul::sOk;
    {
        // The inner block gives the borrowed reference back as soon as Serialize returns, before
        // its result is examined.
        const Borrowed copy(object.get(), object.descriptor(), object.allocator());
        rc = serializer->Serialize(&copy.get(), writer.get(), 1, 0);
    }
    if (zul::Failed(rc)) ThrowUnreported(103, rc);
    // Finish is called only after a successful Serialize.
    rc = writer->Finish();
    if (zul::Failed(rc)) ThrowUnreported(104, rc);
}

}  // namespace

zul::result_t CreateStringOutputStream(zul::string8_t& target, zul::MemoryIO** out) {
    if (out == nullptr) return zul::eInvalidArgument;
    zul::MemoryIO* stream = nullptr;
    const zul::result_t created = zul::CreateMemoryIO(nullptr, &stream);
    if (zul::Failed(created)) return created;
    const zul::result_t bound = stream->Bind(target);
    if (zul::Failed(bound)) {
        // The caller receives no stream on this path, so the reference from creation must be
        // released here. The out pointer is written only on success.
        stream->Release();
        return bound;
    }
    *out = stream;
    return zul::sOk;
}

zul::string8_t ToJson(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& object,
                      const zul::JsonWriterOptions* options) {
    // Declared outside the try block so that text written before a failure survives the unwinding
    // and can be returned.
    zul::string8_t out;
    try {
        SerializeInto(serviceLocator, out, object, options);
    } catch (const std::exception&) {
        // Needs the exception that is being handled, so it has to run inside the handler.
        zul::TraceCurrentException(serviceLocator, kToJsonPrefix);
        zul::interface_ptr_t<zul::ITracer> tracer;
        zul::GetInterface(serviceLocator, tracer);
        zul::TraceRecord record;
        // A null result means that no record was opened, and the message is then skipped.
        if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer.get(), kProblemTraceLevel)) {
            zul::trace_stream_t stream(open);
            stream << "meta::helpers::ToJson"
                   << ": problem serialization for ";
            zul::WriteInterfaceId(stream, object.GetSerId());
        }
    }
    return out;
}

zul::string8_t ToJson(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& object) {
    // The object and descriptor only: the serializer gets no allocator to make copies with.
    const Borrowed withoutAllocator(object.get(), object.descriptor(), nullptr);
    // The other overload lends the object on from this wrapper, so the null allocator is what
    // reaches the serializer.
    return ToJson(serviceLocator, withoutAllocator.get(), &kTraceJsonOptions);
}

}  // namespace meta::helpers
