#pragma once
// The kind dispatch: for an operation of the settings manager, the pair (settings type,
// settings id) becomes exactly one call of that operation's per-kind functor, or the failure of
// the pair ("Not implemented" for a type the operation does not serve, "Unsupported settings
// id: 0x<id>" for an id its chain does not hold).
//
// The manager sits below the converters, so it gets the dispatch as a table of entry points
// (manager/settings_dispatch_table.h): whoever creates a manager or its provider passes
//
//   pex_settings_compatibility::GetSettingsDispatchTable()
//
// a constant of the library, built when the library is built from the kinds table. How the
// chains are walked: settings_dispatch_chains.h.
#include "manager/settings_dispatch_table.h"

namespace pex_settings_compatibility {

const SettingsDispatchTable& GetSettingsDispatchTable();

}  // namespace pex_settings_compatibility
