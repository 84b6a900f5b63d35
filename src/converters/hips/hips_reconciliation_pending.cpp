// The reconciliation of the compatible rows with the HIPS trees is not built yet. Until it is,
// an apply of the HIPS kind that reaches it fails "Not implemented": the trees are never left
// half applied and no option is written for rows that were not matched.
#include "converters/hips/hips_interface.h"
#include "manager/not_implemented.h"

namespace pex_settings_compatibility::hips {

void ReconcileHipsSettings(std::map<std::uint64_t, std::uint32_t>&, zul::IServiceLocator*, CHipsSettings&,
                           const Hips::HipsSettings&) {
    ThrowNotImplemented();
}

}  // namespace pex_settings_compatibility::hips
