#pragma once
// Helpers shared by the settings manager, the functors and the adapter: a compatible structure
// of a serid made through the host's meta-info, the host's tracer, a structure descriptor with a
// typed failure, and the names of structures for trace lines.
#include <cstdint>

#include "meta/descriptors.h"
#include "meta/any_ptr.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/types/basic_string.h"

namespace compatibility_layer {

// A default structure of serid, with its descriptor and the host's allocator. Throws
// zul::GetInterfaceException for a missing service, zul::CheckResultFailedException for a
// failed lookup (line 29) or allocator (line 38), zul::CheckFailedException when the host does
// not describe the serid (line 36). Nothing taken stays behind on a failure.
zul::anydescrptr_t CreateSettingsObject(zul::IServiceLocator* serviceLocator, std::uint32_t serid);

// The host's tracer; throws zul::GetInterfaceException when it is missing.
zul::interface_ptr_t<zul::ITracer> GetTracer(zul::IServiceLocator* serviceLocator);

// The descriptor's name in out and 0; never throws: a failure is traced through the locator's
// tracer and its result returned.
zul::result_t GetStructName(zul::IServiceLocator* serviceLocator, std::uint32_t serid, const char*& out);
// The name, or "No name (no metainfo found)".
zul::string8_t GetStructName(zul::IServiceLocator* serviceLocator, std::uint32_t serid);
// The name, " (0x", eight lower-case hexadecimal digits and ")".
zul::string8_t SerIdToString(zul::IServiceLocator* serviceLocator, std::uint32_t serid);

}  // namespace compatibility_layer

namespace app_core::helpers {

// The provider's descriptor of serid. A null provider is reported and gives null; a successful
// lookup without a descriptor is reported and gives null; a failed lookup throws
// SerializableObjectError with the provider's result.
const zul::StructDescriptor* GetStructDescriptor(zul::IMetaInfoProvider* metaInfoProvider, std::uint32_t serid);

}  // namespace app_core::helpers
