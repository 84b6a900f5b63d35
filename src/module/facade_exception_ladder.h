#pragma once
// The facade's own translation of a failure into a result code, for the operations whose
// callers tell expected failures from real ones: a result-code exception whose code the caller
// expects is traced at level 500, every other failure at level 300.
//
//   try { ... } catch (...) {
//       return FacadeExceptionToResult(m_tracer.get(), prefix, {eNotSupportedOrNotInstalled});
//   }
#include <initializer_list>

#include "zul/host_interfaces.h"
#include "zul/result.h"

namespace pex_settings_compatibility {

// Call inside a catch handler. The result of the exception being handled:
//   zul::ResultCodeException (and derived)  its code
//   zul::Exception, zul::exception          0x80000151
//   std::bad_alloc, std::length_error       0x80000041
//   any other std::exception                0x80000151
//   anything else                           0x80000072
// The line is the prefix (a null prefix is empty) followed by the exception's description, or
// "bad alloc", "length error", "unknown exception". Never throws.
zul::result_t FacadeExceptionToResult(zul::ITracer* tracer, const char* prefix,
                                      std::initializer_list<zul::result_t> expected) noexcept;

}  // namespace pex_settings_compatibility
