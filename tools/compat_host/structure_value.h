#pragma once
// Compatible structures as the host's serializer writes them, as JSON values made straight from
// its events (no text in between): for checks that walk what get would print.
#include <json/value.h>

#include "host/meta/struct_serializer.h"
#include "meta/any_ptr.h"

namespace compat_host {

// The value that the text of WriteStructureText would parse to; the serializer's or the
// builder's result on failure (eUnexpected for events out of order).
zul::result_t WriteStructureValue(host::StructSerializer& serializer, const zul::anydescrptr_t& object,
                                  Json::Value& out);

}  // namespace compat_host
