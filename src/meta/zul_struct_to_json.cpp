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

// The record of an any-pointer (object, descriptor, allocator) handed to the serializer for the
// time of one call. It never owns the object: only the allocator reference that it took is given
// back. Its layout is that of the any-pointer, which the host reads.
struct BorrowedRecord {
    void* object;
    const zul::StructDescriptor* descriptor;
    zul::IAllocator* allocator;

    BorrowedRecord(void* o, const zul::StructDescriptor* d, zul::IAllocator* a) : object(o), descriptor(d), allocator(a) {
        if (allocator != nullptr) allocator->AddRef();
    }
    BorrowedRecord(const BorrowedRecord&) = delete;
    BorrowedRecord& operator=(const BorrowedRecord&) = delete;
    ~BorrowedRecord() {
        if (allocator != nullptr) allocator->Release();
    }
    const zul::anydescrptr_t* AsAnyPtr() const { return reinterpret_cast<const zul::anydescrptr_t*>(this); }
};
static_assert(sizeof(BorrowedRecord) == sizeof(zul::anydescrptr_t));

[[noreturn]] void ThrowUnreported(std::int32_t line, zul::result_t rc) {
    static constexpr char kExpressionFailed[] = "Expression failed";
    throw zul::CheckResultFailedException(kStructToJsonSource, line, kExpressionFailed, sizeof kExpressionFailed - 1, rc);
}

void SerializeInto(zul::IServiceLocator* serviceLocator, zul::string8_t& out, const zul::anydescrptr_t& object,
                   const zul::JsonWriterOptions* options) {
    zul::interface_ptr_t<zul::IJsonFormatFactory> factory;
    zul::GetInterface(serviceLocator, factory);

    zul::MemoryIO* rawStream = nullptr;
    ZUL_CHECK_RESULT_AT(kStructToJsonSource, 97, CreateStringOutputStream(out, &rawStream));
    auto stream = zul::interface_ptr_t<zul::MemoryIO>::adopt(rawStream);

    zul::interface_ptr_t<zul::IJsonWriter> writer;
    ZUL_ASSERT_TEXT(writer.empty(), "!m_p");
    zul::IJsonWriter* rawWriter = nullptr;
    ZUL_CHECK_RESULT_AT(kStructToJsonSource, 100, factory->CreateWriter(stream.get(), options, &rawWriter));
    writer = zul::interface_ptr_t<zul::IJsonWriter>::adopt(rawWriter);

    zul::interface_ptr_t<zul::IStructSerializer> serializer;
    zul::GetInterface(serviceLocator, serializer);
    zul::result_t rc = zul::sOk;
    {
        const BorrowedRecord copy(object.get(), object.descriptor(), object.allocator());
        rc = serializer->Serialize(copy.AsAnyPtr(), writer.get(), 1, 0);
    }
    if (zul::Failed(rc)) ThrowUnreported(103, rc);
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
        stream->Release();
        return bound;
    }
    *out = stream;
    return zul::sOk;
}

zul::string8_t ToJson(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& object,
                      const zul::JsonWriterOptions* options) {
    zul::string8_t out;
    try {
        SerializeInto(serviceLocator, out, object, options);
    } catch (const std::exception&) {
        zul::TraceCurrentException(serviceLocator, kToJsonPrefix);
        zul::interface_ptr_t<zul::ITracer> tracer;
        zul::GetInterface(serviceLocator, tracer);
        zul::TraceRecord record;
        if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer.get(), kProblemTraceLevel)) {
            zul::trace_stream_t stream(open);
            stream << "meta::helpers::ToJson" << ": problem serialization for ";
            zul::WriteInterfaceId(stream, object.GetSerId());
        }
    }
    return out;
}

zul::string8_t ToJson(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& object) {
    // The object and descriptor only: the serializer gets no allocator to make copies with.
    const BorrowedRecord withoutAllocator(object.get(), object.descriptor(), nullptr);
    return ToJson(serviceLocator, *withoutAllocator.AsAnyPtr(), &kTraceJsonOptions);
}

}  // namespace meta::helpers
