#pragma once
// What a settings type serves, built from the kinds table each time it is asked: the supported
// list (every kind of the type's chain, in chain order, with copies of the profiles of the
// converter that serves it there; each converter's fixed list is asked once per process and
// kept) and the descriptions (every kind's settings name through the
// caller's callable, by ascending settings id). Neither touches a storage or a profile.
#include <cstdint>
#include <memory>

#include "kinds/settings_kinds.h"
#include "kinds/supported_settings_entry.h"
#include "manager/settings_dispatch_table.h"
#include "manager/kept_supported_profiles.h"
#include "manager/settings_manager.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace pex_settings_compatibility {

zul::types::vector_t<SupportedSettingsEntry> BuildSupportedSettings(SettingsChain chain,
                                                                    const SettingsDispatchTable& dispatch);

// The same kinds and profiles as BuildSupportedSettings gives, built once per process for each
// chain and dispatch table and then shared: what a request needs of the list without a copy.
// Throws what the converters' profile lists throw (nothing is kept then).
std::shared_ptr<const KeptSupportedProfiles> KeptSupportedProfilesOf(SettingsChain chain,
                                                                   const SettingsDispatchTable& dispatch);

// Calls describe once per kind, in chain order. An empty callable fails (std::bad_function_call)
// and nothing is returned.
SettingsDescriptions BuildSupportedSettingsDescriptions(SettingsChain chain,
                                                        const SettingsDescriptionProvider& describe);

// The closing trace text of GetSupportedSettings after its method prefix:
// "end: data = [ { "id": 0x<serid>, "dependentProfiles": [ { "name": "..", "type": ".." },.. ] },.. ]".
zul::string8_t SupportedSettingsTraceText(const zul::types::vector_t<SupportedSettingsEntry>& entries);

// Each converter's profiles are asked once per process and kept; a test that hands a converter
// list of its own, or asks it to fail, starts with none kept.
void ForgetKeptProfileListsForTesting();

}  // namespace pex_settings_compatibility
