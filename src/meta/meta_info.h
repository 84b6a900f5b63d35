#pragma once
// Finding structure descriptors by serid through the host's meta-info providers, and the
// settings manager's trace form of a settings structure.
#include <cstdint>

#include "meta/descriptors.h"
#include "meta/any_ptr.h"
#include "zul/host_interfaces.h"
#include "zul/types/basic_string.h"

namespace zul {

// The host's meta-info provider (service key 0) with one reference for the caller; the
// locator's result unchanged. On failure out is left as it was. A null locator or out is
// reported once ("sl && iface") and refused with eInvalidArgument.
result_t GetMetaInfoProvider(IServiceLocator* serviceLocator, IMetaInfoProvider** out);

// The descriptor of serid from the meta-info provider or, when that cannot answer, from the
// fallback provider. Throws zul::exception "No meta info provider" (with "zul.result") when no
// fallback exists, and "This structure is not registered at meta info provider" (with
// "zul.result" and "zul.typeid") when it does not know serid either. A provider that answers
// success with null gives null.
const StructDescriptor* FindStructDescriptor(IServiceLocator* serviceLocator, types::serid_t serid);

namespace meta_info {
inline constexpr char kAnyPtrHelpersSource[] = "component\\zul\\include\\component\\zul/util/rtl_impl/anyptr_helpers";
inline constexpr char kMetaInfoSource[] = "product\\platform\\include\\platform/helpers/meta_info";
}  // namespace meta_info

}  // namespace zul

namespace meta::helpers {

// Settings whose containers are checked before they are dumped, directly or inside a task.
inline constexpr zul::types::serid_t kApplicationControlSettingsSerid = 0xb96f0d22;
inline constexpr zul::types::serid_t kTaskSettingsSerid = 0x4ab9be17;
inline constexpr std::uint32_t kTraceDumpContainerLimit = 500;

inline constexpr char kLargeContainerText[] = "<settings have a large container, serialize to json skipped>";
inline constexpr char kSensitiveDataText[] = "<sensitive data was hidden>";

// The text that the settings manager traces for settings: the JSON dump, the large-container
// text for application-control settings with a container of more than 500 elements, or the
// sensitive-data text for structures that may hold secrets. Exceptions of the container walk
// leave it.
zul::string8_t SerializeSettingsForTrace(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings);

// Whether a structure may hold a secret: some field anywhere in it (nested structures, elements
// and held any-structures included) is a text or byte field whose key names a password or
// another kind of secret (passphrase, secret, token, credential, private key). A structure that
// cannot be walked counts as holding one. Never throws.
bool MayHoldSensitiveData(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings) noexcept;

}  // namespace meta::helpers
