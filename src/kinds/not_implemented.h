#pragma once
// The one failure of every operation that is not built: zul::RuntimeError "Not implemented"
// (empty source file, line 0). Converters whose bodies have not arrived fail through it, so no
// kind ever answers with defaults it did not read.
namespace pex_settings_compatibility {

[[noreturn]] void ThrowNotImplemented();

}  // namespace pex_settings_compatibility
