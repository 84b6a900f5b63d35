/*
 * Turns the first misfit that the structure check reports into one line saying where the value
 * came from, which member is wrong and why. InputMisfit returns that line, or nothing when the
 * value fits, and CheckInput throws it as a CommandError.
 */
#include "tools/compat_host/input_check.h"

#include "tools/compat_host/commands.h"

namespace compat_host {
namespace {

// Joins two paths with a dot unless the second starts with an index: "devices[3]" and "name" give
// "devices[3].name", "devices" and "[3]" give "devices[3]". When either is empty the other is
// returned unchanged.
std::string Joined(const std::string& prefix, const std::string& path) {
    if (prefix.empty() || path.empty()) return prefix + path;
    return prefix + (path[0] == '[' ? "" : ".") + path;
}

}  // namespace

std::optional<std::string> InputMisfit(host::StructureCheck& check, const host::DocumentValue& value,
                                       const zul::StructDescriptor& descriptor, const InputPlace& place) {
    const std::optional<host::StructureMisfit> misfit = check.FirstMisfit(value, descriptor);
    if (!misfit) return std::nullopt;
    const std::string path = Joined(place.path, misfit->path);
    const std::string quoted = "\"" + path + "\"";
    switch (misfit->kind) {
        case host::StructureMisfit::Kind::UnknownMember: {
            // A key unknown at the top of a whole input is most likely a structure of another kind.
            const bool top = place.path.empty() && misfit->path.find_first_of(".[") == std::string::npos;
            // A path such as "a.b" gets no hint, because its outer member "a" was recognized.
            return place.where + ": " + quoted + " is not a field of " + place.what +
                   (top ? " (a structure of another kind?)" : "");
        }
        case host::StructureMisfit::Kind::MissingMember:
            return place.where + ": " + quoted + " is missing (" + place.what + " needs every field that " +
                   place.printedBy + " prints)";
        case host::StructureMisfit::Kind::BadValue:
            // An empty path means the whole input is the bad value, so the message names the
            // structure instead of printing empty quotes.
            if (path.empty()) return place.where + ": " + place.what + " " + misfit->text;
            return place.where + ": " + quoted + " " + misfit->text;
    }
    // Reached only by a kind that has no case above.
    return place.where + ": " + quoted + " does not fit " + place.what;
}

void CheckInput(host::StructureCheck& check, const host::DocumentValue& value, const zul::StructDescriptor& descriptor,
                const InputPlace& place) {
    if (std::optional<std::string> misfit = InputMisfit(check, value, descriptor, place)) throw CommandError(*misfit);
}

}  // namespace compat_host
