#pragma once
// The one check of every structure compat-host is given (settings and task inputs of apply, the
// entries of export-list's input and of a list file): the value must hold every member that the
// structure writes (what get and import-list print), no other, at any depth, and every value
// must be one its field holds. A misfit is refused before the serializer reads the value, with
// the member's path, what the field holds and what was given:
//   input in.json: "proxy.serverPort.ZRPRSS_Val" must be an integer from 0 to 65535, not 65536
#include <optional>
#include <string>

#include "host/meta/json_document.h"
#include "host/meta/struct_serializer_check.h"
#include "meta/descriptors.h"

namespace compat_host {

// Where a checked value sits, for its message.
struct InputPlace {
    std::string where;      // the file: "input in.json", "list file a.list: list 0xed5dc9b5"
    std::string path;       // the value's own path in it: "" for a whole input, "devices[3]"
    std::string what;       // "Miscellaneous (0x1d3e35bd)", "an entry of list 0xed5dc9b5"
    std::string printedBy;  // the verb that prints such a structure whole: "get", "import-list"
};

// The first misfit of value as a structure of descriptor, as one line naming its path, or none.
std::optional<std::string> InputMisfit(host::StructureCheck& check, const host::DocumentValue& value,
                                       const zul::StructDescriptor& descriptor, const InputPlace& place);

// The same as a CommandError.
void CheckInput(host::StructureCheck& check, const host::DocumentValue& value, const zul::StructDescriptor& descriptor,
                const InputPlace& place);

}  // namespace compat_host
