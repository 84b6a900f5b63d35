/*
 * Describes the task record as a static table of typed offsets, which generic code can walk to
 * print a TaskInfo. The table feeds one descriptor, and that same object is both returned directly
 * and put in the registry.
 */
#include "host/module_services/task_info_descriptor.h"

#include <cstddef>

#include "module/task_info.h"

namespace host::module_services {

namespace {

using pex_settings_compatibility::TaskInfo;
namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// Each row must agree with its member in type code and size: the literal 1, 4 and 8 are byte
// counts that do not follow a change of the member's type, while offsetof and the string sizes do.
// A new member stays out of the output until it gets a row, placed before kEndField, which marks
// the end.
const zul::FieldDescriptor kTaskInfoFields[] = {
    {ft::Int32, 0, "settingsId", ff::KindPrimitive, offsetof(TaskInfo, settingsId), 4, 0, 0, nullptr, 0},
    {ft::String8, 0, "name", ff::KindPrimitive, offsetof(TaskInfo, name), sizeof(zul::string8_t), 0, 0, nullptr, 0},
    {ft::String8, 0, "type", ff::KindPrimitive, offsetof(TaskInfo, type), sizeof(zul::string8_t), 0, 0, nullptr, 0},
    {ft::String16, 0, "displayName", ff::KindPrimitive, offsetof(TaskInfo, displayName), sizeof(zul::string16_t), 0, 0,
     nullptr, 0},
    {ft::Bool, 0, "flagA", ff::KindPrimitive, offsetof(TaskInfo, flagA), 1, 0, 0, nullptr, 0},
    {ft::Bool, 0, "flagB", ff::KindPrimitive, offsetof(TaskInfo, flagB), 1, 0, 0, nullptr, 0},
    {ft::Int32, 0, "progress", ff::KindPrimitive, offsetof(TaskInfo, progress), 4, 0, 0, nullptr, 0},
    {ft::Int32, 0, "value", ff::KindPrimitive, offsetof(TaskInfo, value), 4, 0, 0, nullptr, 0},
    {ft::Int32, 0, "state", ff::KindPrimitive, offsetof(TaskInfo, state), 4, 0, 0, nullptr, 0},
    {ft::Bool, 0, "kind4", ff::KindPrimitive, offsetof(TaskInfo, kind4), 1, 0, 0, nullptr, 0},
    {ft::DateTime, 0, "startTime", ff::KindPrimitive, offsetof(TaskInfo, startTime), 8, 0, 0, nullptr, 0},
    {ft::DateTime, 0, "finishTime", ff::KindPrimitive, offsetof(TaskInfo, finishTime), 8, 0, 0, nullptr, 0},
    zul::kEndField,
};

// Defined after the table that it points to; sizeof covers the whole record, including members
// without a row.
const zul::StructDescriptor kTaskInfo{pex_settings_compatibility::kTaskInfoSerid, "TaskInfo", sizeof(TaskInfo),
                                      kTaskInfoFields, nullptr};

}  // namespace

const zul::StructDescriptor* TaskInfoDescriptor() { return &kTaskInfo; }

void RegisterTaskInfoDescriptor(DescriptorRegistry& registry) { registry.Register(&kTaskInfo); }

}  // namespace host::module_services
