#pragma once
// Structures as JSON text for traces: the host's serializer writes the structure through a JSON
// writer of the host's format factory into a memory stream over the result string. A failure
// never leaves the dump; it is traced and the caller gets whatever text was written.
#include "meta/any_ptr.h"
#include "zul/host_interfaces.h"
#include "zul/memory_io.h"
#include "zul/types/basic_string.h"

namespace meta::helpers {

inline constexpr char kStructToJsonSource[] = "product\\platform\\include\\platform/helpers/zul_struct_to_json";

// The options that every caller passes.
inline constexpr zul::JsonWriterOptions kTraceJsonOptions{-1, 1};

// A read-write memory stream bound to target at position 0, one reference for the caller.
zul::result_t CreateStringOutputStream(zul::string8_t& target, zul::MemoryIO** out);

// The JSON text of object. Throws only when the failure path finds no tracer service
// (zul::GetInterfaceException).
zul::string8_t ToJson(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& object,
                      const zul::JsonWriterOptions* options);
// The same with the trace options, for the object and descriptor only (not its allocator).
zul::string8_t ToJson(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& object);

}  // namespace meta::helpers
