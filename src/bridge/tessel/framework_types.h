#pragma once
// The newer framework's value types that the older framework's records embed: byte vectors,
// 16-bit strings and any-pointers.
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#if __has_include("zul/any_ptr.h")
#include "zul/any_ptr.h"
#else
namespace zul {
// TRANSITIONAL, until the framework's any-pointer lands on main: its layout (object,
// descriptor, allocator), holding nothing. The records only ever construct, copy and destroy
// empty ones.
struct anyptr_t {
    void* m_object = nullptr;
    const void* m_descriptor = nullptr;
    void* m_allocator = nullptr;
};
}  // namespace zul
#endif

static_assert(sizeof(zul::blob_t) == 32);
static_assert(sizeof(zul::string16_t) == 48);
static_assert(sizeof(zul::anyptr_t) == 24);
