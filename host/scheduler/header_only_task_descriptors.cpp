/*
 * Describes three task settings structures as having no fields and registers them with a
 * DescriptorRegistry. They share one empty body type, one field list and one set of object
 * operations, and differ only in id and name.
 */
#include "host/scheduler/header_only_task_descriptors.h"

#include "schema/typed_operations.h"

namespace host {

namespace {

namespace pc = pex_settings_compatibility;

// The body of a task kind that has nothing beyond its header.
struct HeaderOnlyTaskBody {
    friend bool operator==(const HeaderOnlyTaskBody&, const HeaderOnlyTaskBody&) = default;
};

// Holds just the end marker, so a walk over the fields stops at once.
const zul::FieldDescriptor kNoFields[] = {zul::kEndField};
const pc::schema_detail::TypedObjectOperations<HeaderOnlyTaskBody> kOperations{};

const zul::StructDescriptor kDescriptors[] = {
    {0x16eaacfeu, "pex_settings_compatibility::IntegrityCheck::Settings", sizeof(HeaderOnlyTaskBody), kNoFields,
     &kOperations},
    {0x3414cafau, "pex_settings_compatibility::SystemIntegrityMonitorOnAccessTask::Settings",
     sizeof(HeaderOnlyTaskBody), kNoFields, &kOperations},
    {0x38d30edfu, "pex_settings_compatibility::SystemIntegrityResetStatusTask::Settings", sizeof(HeaderOnlyTaskBody),
     kNoFields, &kOperations},
};

}  // namespace

// The registry is given pointers into kDescriptors, which lives as long as the program.
void RegisterHeaderOnlyTaskDescriptors(DescriptorRegistry& registry) {
    for (const zul::StructDescriptor& descriptor : kDescriptors) registry.Register(&descriptor);
}

}  // namespace host
