#pragma once
// The source location that the adapter's failures carry: a fixed text, so a failure names the
// same place on every build.
namespace compatibility_layer::source {

inline constexpr char kAdapter[] = "compatible_settings_adapter_impl";

}  // namespace compatibility_layer::source
