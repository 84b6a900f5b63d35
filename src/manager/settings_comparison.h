#pragma once
// Whether two compatible settings structures of one kind hold the same settings, as the search
// for the protection level that some settings match needs it: both structures are walked in
// parallel by their descriptors (base parts, nested structures, containers, value leaves) and
// the walk stops at the first difference. The mandatory and lock flags of every PolicyValue, and
// everything below the root's members "enabled", "scanAction" and "detectBehavior", never count
// as a difference (see settings_comparison_skip_sets.h). Every value leaf, compared or skipped,
// is traced at level 800 with its path, e.g.
//   " field 'pex_settings_compatibility__FileAv__Settings.scanMode.ZRPRSS_Val.' equal=1"
//   " skip field: pex_settings_compatibility__FileAv__Settings.enabled.ZRPRSS_Val."
// A comparison keeps all its state to itself, so comparisons may run on several threads at once.
#include <vector>

#include "manager/settings_value_equality.h"
#include "meta/zul_ser_traversal.h"
#include "meta/any_ptr.h"
#include "zul/host_interfaces.h"
#include "zul/object.h"
#include "zul/types/basic_string.h"

namespace meta::helpers {

// True when settings and other hold the same settings under the rules above. Structures of
// different serids are unequal without a trace. Never throws: whatever fails inside (a service
// locator without a tracer or meta-info provider, a malformed descriptor, a value of a type that
// cannot be compared) is traced through zul::TraceCurrentException and answers false.
bool AreSettingsEqual(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                      const zul::anydescrptr_t& other) noexcept;

// Where the walk stands: the root's descriptor name, then one element per level (a member name,
// or the decimal index of a container element).
using FieldPath = std::vector<zul::string8_t>;

// The elements in order, each followed by ".".
zul::string8_t FieldPathToString(const FieldPath& fieldPath);

// The state of one comparison.
struct ComparisonContext {
    zul::interface_ptr_t<zul::ITracer> tracer;  // may be empty: nothing is traced
    FieldPath fieldPath;
};

// The recursive steps, for the level search's tests and tools; they throw what the walk meets
// (zul::CheckFailedException, zul::CheckResultFailedException) and leave fieldPath as they found
// it when they return.
bool CompareStructs(ComparisonContext& context, const StructView& a, const StructView& b);
bool CompareFieldValues(ComparisonContext& context, const ValueRef& a, const ValueRef& b);

}  // namespace meta::helpers
