#pragma once
// Compatible structures as the host's serializer writes them, as text: the one road that get,
// the task verbs and the list files share.
#include <string>

#include "host/meta/json_writer.h"
#include "host/meta/struct_serializer.h"
#include "meta/any_ptr.h"

namespace compat_host {

// The JSON text of object (indented by two); the serializer's or writer's result on failure.
zul::result_t WriteStructureText(host::JsonFormatFactory& json, host::StructSerializer& serializer,
                                 const zul::anydescrptr_t& object, std::string& out);

}  // namespace compat_host
