/*
 * Builds the null SID through the system's text conversion and hands its bytes out as a blob.
 */
#include "converters/control/control_principals.h"

#include "platform/sid.h"
#include "zul/result_text.h"

namespace pex_settings_compatibility::control_principals {

zul::result_t MakeNullSid(zul::blob_t& out) {
    platform::PSID sid = nullptr;
    if (!platform::ConvertStringSidToSidW(u"S-1-0-0", &sid)) return zul::LastErrorToResult();
    // The result is kept so the system's allocation is freed whether or not copying succeeds.
    const zul::result_t rc = compatibility_layer::CopySidToBlob(sid, out);
    platform::LocalFree(sid);
    return rc;
}

}  // namespace pex_settings_compatibility::control_principals
