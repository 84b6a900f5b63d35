#pragma once
// The host's framework services as the library calls them. Operations are declared in the
// order of their slots in the host's tables; the destructor is protected and not virtual, so
// the table holds exactly these slots.
#include <cstddef>
#include <cstdint>

#include "zul/interface_ids.h"
#include "zul/result.h"

namespace zul {

struct StructDescriptor;
struct anydescrptr_t;
class MemoryIO;

// Every interface starts with these three operations.
class IObject {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    // Interface id 0 names the object's primary interface. An unknown id leaves out unchanged.
    virtual result_t QueryInterface(std::uint32_t iid, void** out) = 0;

protected:
    ~IObject() = default;
};

class IServiceLocator : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::IServiceLocator;
    // Success leaves one reference in out for the caller.
    virtual result_t GetInterface(std::uint32_t iid, std::uint32_t serviceKey, void** out) = 0;

protected:
    ~IServiceLocator() = default;
};

class IAllocator : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::IAllocator;
    virtual void* Alloc(std::size_t bytes) = 0;
    // Not called by the library.
    virtual void* Realloc(void* block, std::size_t bytes) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IAllocator() = default;
};

class ITracer;

// One trace line's storage, lent by the tracer.
struct TraceRecord {
    char* buffer = nullptr;
    ITracer* tracer = nullptr;
};

class ITracer : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::ITracer;
    // With no record and capacity 0 it answers eTraceLevelOk when the level is traced. With a
    // record it lends a buffer of at least capacity bytes; level 1000 grows an open record.
    virtual result_t BeginRecord(std::uint32_t level, TraceRecord* record, std::uint64_t capacity) = 0;
    // Takes over the finished text.
    virtual result_t CommitRecord(char* buffer, std::uint64_t length) = 0;

protected:
    ~ITracer() = default;
};

class IMetaInfoProvider : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::IMetaInfoProvider;
    virtual result_t FindDescriptor(std::uint32_t serid, const StructDescriptor** out) = 0;

protected:
    ~IMetaInfoProvider() = default;
};

class IFallbackMetaInfoProvider : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::IFallbackMetaInfoProvider;
    // Not called by the library.
    virtual result_t RegisterDescriptor(const StructDescriptor* descriptor) = 0;
    virtual result_t FindDescriptor(std::uint32_t serid, const StructDescriptor** out) = 0;

protected:
    ~IFallbackMetaInfoProvider() = default;
};

// Passed to the host, so its layout is fixed.
struct JsonWriterOptions {
    std::int64_t indentation;
    std::uint32_t flags;
};
static_assert(offsetof(JsonWriterOptions, indentation) == 0);
static_assert(offsetof(JsonWriterOptions, flags) == 8);

class IJsonWriter : public IObject {
public:
    // Completes the text in the writer's output stream.
    virtual result_t Finish() = 0;

protected:
    ~IJsonWriter() = default;
};

class IJsonFormatFactory : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::IJsonFormatFactory;
    virtual result_t CreateWriter(MemoryIO* output, const JsonWriterOptions* options, IJsonWriter** out) = 0;

protected:
    ~IJsonFormatFactory() = default;
};

class IStructSerializer : public IObject {
public:
    static constexpr std::uint32_t kIid = iid::IStructSerializer;
    virtual result_t Serialize(const anydescrptr_t* object, IJsonWriter* writer, std::uint32_t mode,
                               std::uint32_t reserved) = 0;

protected:
    ~IStructSerializer() = default;
};

}  // namespace zul
