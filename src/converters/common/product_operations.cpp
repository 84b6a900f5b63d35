#include "converters/common/product_operations.h"

#include <cstdint>

#include "bridge/tessel_result.h"
#include "bridge/ts_zul_conversion.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {
// The place a failed product operation is reported under (kept from where these helpers began).
constexpr char kSourceFile[] = "scan_settings_rules";
constexpr std::int32_t kProductOperationLine = 1;
ZUL_SHARED_GATE(ProductOperationGate)
}  // namespace

void ThrowIfFailed(tERROR error) {
    if (tessel::Failed(error)) {
        throw zul::detail::CheckResultFailed(ProductOperationGate(), kSourceFile, kProductOperationLine,
                                             ts_zul::TesselErrorToZulResult(error));
    }
}

void CopySerializableField(cSerObj& target, const zul::SerializableObject& source) {
    ThrowIfFailed(target.assign(source));
}

}  // namespace pex_settings_compatibility
