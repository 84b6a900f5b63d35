#pragma once
// The host's meta-info of the supported-settings entry that the facade dumps into its traces
// (SettingsInfo, 0xe89d6c5b) and of its dependent-profile records: the facade describes neither,
// the host does. Only the dump reads through them; they have no object operations.
#include <cstdint>

#include "host/meta/meta_info_provider.h"

namespace host::module_services {

inline constexpr std::uint32_t kSettingsInfoSerid = 0xe89d6c5bu;
// The host's own id for the dependent-profile record; no library structure uses it.
inline constexpr std::uint32_t kDependentProfileSerid = 0x5d9e1f07u;

const zul::StructDescriptor* SettingsInfoDescriptor();
const zul::StructDescriptor* DependentProfileDescriptor();

// Registers both.
void RegisterSettingsInfoDescriptors(DescriptorRegistry& registry);

}  // namespace host::module_services
