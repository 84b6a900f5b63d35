#pragma once
// Whether an input holds the members that the structure it was read into writes (what get
// prints), no more and no fewer, at any depth: the serializer's events are compared with the
// input as they come, so the structure's own JSON is never built.
#include <json/value.h>

#include <optional>
#include <string>

#include "host/meta/json_document.h"
#include "host/meta/struct_serializer.h"
#include "meta/any_ptr.h"

namespace compat_host {

// The first difference as a message "<where>: \"<member path>\" ..." (the members of an object
// before its children's, the children in the order of their keys), or none; rc is the
// serializer's result, and no difference is told when it failed.
std::optional<std::string> FirstMemberDifference(host::StructSerializer& serializer, const zul::anydescrptr_t& read,
                                                 const host::DocumentValue& input, const std::string& where,
                                                 const std::string& what, zul::result_t& rc);

}  // namespace compat_host
