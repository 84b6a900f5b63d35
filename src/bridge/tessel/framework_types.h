#pragma once
// The newer framework's value types that the older framework's records embed: byte vectors,
// 16-bit strings and any-pointers.
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#include "meta/any_ptr.h"

static_assert(sizeof(zul::blob_t) == 32);
static_assert(sizeof(zul::string16_t) == 48);
static_assert(sizeof(zul::anyptr_t) == 24);
