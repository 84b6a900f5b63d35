#pragma once
// The converters of each statistics kind, both directions where the kind has both. Each follows
// the same steps around its own field rules: the type check, a local layer structure, the
// descriptor of the kind's serid, a copy made with the given allocator; back to the record, the
// check of the pair, the header, then the kind's fields.
#include "manager/statistics/statistics_registry.h"

namespace pex_settings_compatibility::statistics::kinds {

zul::anydescrptr_t OdsToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t OasToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t InventoryToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t UpdaterToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t IntegrityCheckToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t FdeToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t FleToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t RunProgramToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t QuarantineFileToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t DeleteFileToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t ModifyInstallationToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t LogInspectorToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t IdsToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t DeviceControlToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);
zul::anydescrptr_t AppControlToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);

void OasToTessel(const zul::anydescrptr_t&, cTaskStatistics&);
void UpdaterToTessel(const zul::anydescrptr_t&, cTaskStatistics&);
void IntegrityCheckToTessel(const zul::anydescrptr_t&, cTaskStatistics&);
void LogInspectorToTessel(const zul::anydescrptr_t&, cTaskStatistics&);
void IdsToTessel(const zul::anydescrptr_t&, cTaskStatistics&);
void DeviceControlToTessel(const zul::anydescrptr_t&, cTaskStatistics&);
void AppControlToTessel(const zul::anydescrptr_t&, cTaskStatistics&);

// The structure of the header-only serid, for records without a converter.
zul::anydescrptr_t HeaderOnlyToLayer(zul::IServiceLocator*, zul::IAllocator*, const cTaskStatistics&);

}  // namespace pex_settings_compatibility::statistics::kinds
