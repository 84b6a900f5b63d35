#pragma once
// The host's descriptor of TaskSettings (0x4ab9be17), the form in which every task travels: its
// header's texts, flags and origin by name, and the kind's structure as an any-structure. The
// schedule is carried in the structure but not described (the host's dumps leave it out).
#include "host/meta/meta_info_provider.h"

namespace host {

void RegisterTaskSettingsDescriptor(MetaInfoProvider& provider);

}  // namespace host
