#pragma once
// The two read-only registries of statistics converters: by record type id (record to layer) and
// by layer serid (layer to record). Both are sorted tables fixed at compile time, so they exist
// before any object and never change; lookups are binary searches.
#include <cstdint>
#include <span>

#include "meta/any_ptr.h"
#include "product/statistics/statistics_records.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::statistics {

using TesselToLayerConverter = zul::anydescrptr_t (*)(zul::IServiceLocator* serviceLocator, zul::IAllocator* allocator,
                                                      const cTaskStatistics& from);
using LayerToTesselConverter = void (*)(const zul::anydescrptr_t& from, cTaskStatistics& to);

struct TesselToLayerRow {
    std::uint32_t typeId;  // the key
    TesselToLayerConverter converter;
    const char* taskType;  // kept with the row, never read by the lookup
};

struct LayerToTesselRow {
    std::uint32_t serid;  // the key
    LayerToTesselConverter converter;
};

// Null when no row has the key.
const TesselToLayerRow* FindTesselToLayer(std::uint32_t typeId);
const LayerToTesselRow* FindLayerToTessel(std::uint32_t serid);

// Every row, in key order (for the tests).
std::span<const TesselToLayerRow> TesselToLayerStatisticsRegistry();
std::span<const LayerToTesselRow> LayerToTesselStatisticsRegistry();

}  // namespace pex_settings_compatibility::statistics
