#pragma once
// The settings record that a new task of a type starts from, as the host's task manager hands
// it out: a record of the type that a profile of the task type holds, with the record's own
// defaults, and whole. A settings record of a type always carries the records it owns (a scan
// record its compound-files flags); a record made from its type alone would hold none, and the
// converters refuse a settings record without them.
#include "bridge/tessel/record.h"

namespace host {

// out becomes a record of like's type with the record's own defaults; every owned-record member
// that like fills (its bases' and nested records' members included) holds in turn a record of
// the type like holds there, made the same way. Vectors stay empty and values keep their
// defaults: nothing of like's values is copied. g_root must be the root that describes the
// records. On a failure out is left empty and the root's code returned.
tERROR MakeTaskTypeDefaults(const zul::SerializableObject& like, cSerObj& out);

}  // namespace host
