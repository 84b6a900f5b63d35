#pragma once
// Every structure descriptor the generated schema registers, for tests that walk them all.
#include <cstddef>
#include <vector>

#include "meta/descriptors.h"
#include "schema/gen/schema.h"

namespace meta_test {

inline std::vector<const zul::StructDescriptor*> AllDescriptors() {
    std::vector<const zul::StructDescriptor*> all;
    for (const auto& list :
         {pex_settings_compatibility::SchemaDescriptors(), pex_settings_compatibility::SchemaHostRootDescriptors()})
        for (std::size_t i = 0; i < list.count; ++i) all.push_back(list.items[i]);
    return all;
}

inline const zul::StructDescriptor* BySerid(zul::types::serid_t serid) {
    for (const zul::StructDescriptor* d : AllDescriptors())
        if (d->Serid() == serid) return d;
    return nullptr;
}

}  // namespace meta_test
