/*
 * Maps a record's type id to the function that builds its layer structure, and a layer serid to
 * the function that writes such a structure back into a record. Each table is sorted while
 * compiling, and a static_assert then refuses a repeated key. Find searches either table, with a
 * small key function picking the field to compare. The tables do not mirror each other: sixteen
 * kinds go to the layer and eight come back, so a kind found one way may have no row the other
 * way.
 */
#include "manager/statistics/statistics_registry.h"

#include <algorithm>
#include <array>

#include "manager/statistics/firewall_statistics_converter.h"
#include "manager/statistics/statistics_kind_converters.h"
#include "product/statistics/statistics_layer.h"

namespace pex_settings_compatibility::statistics {
namespace {

constexpr auto kTesselToLayer = [] {
    // The size must match the list. One row too many does not compile, but a size one too large
    // adds a row with key 0 and a null converter.
    std::array<TesselToLayerRow, 16> rows{{
        {cOdsStatistics::kSerId, &kinds::OdsToLayer, "ods"},
        {cOasStatistics::kSerId, &kinds::OasToLayer, "oas"},
        {cInventoryStatistics::kSerId, &kinds::InventoryToLayer, "inventory"},
        {cUpdaterStatistics::kSerId, &kinds::UpdaterToLayer, "updater"},
        {cIntegrityCheckStatistics::kSerId, &kinds::IntegrityCheckToLayer, "integrity_check"},
        {cFdeStatistics::kSerId, &kinds::FdeToLayer, "fde"},
        {cFleStatistics::kSerId, &kinds::FleToLayer, "fle"},
        {cRunProgramStatistics::kSerId, &kinds::RunProgramToLayer, "xdr_response_task_type_run_program"},
        {cQuarantineFileStatistics::kSerId, &kinds::QuarantineFileToLayer, "xdr_response_task_type_quarantine_file"},
        {cDeleteFileStatistics::kSerId, &kinds::DeleteFileToLayer, "xdr_response_task_type_delete_file"},
        {cModifyInstallationStatistics::kSerId, &kinds::ModifyInstallationToLayer, "modifyinst"},
        {cLogInspectorStatistics::kSerId, &kinds::LogInspectorToLayer, "log_inspector"},
        {cIdsStatistics::kSerId, &kinds::IdsToLayer, "ids"},
        {cDeviceControlStatistics::kSerId, &kinds::DeviceControlToLayer, "DeviceControl"},
        {cAppControlStatistics::kSerId, &kinds::AppControlToLayer, "EntAppControlActive"},
        {cFirewallStatistics::kSerId, &ConvertFirewallStatistics, "Firewall"},
    }};
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.typeId < b.typeId; });
    return rows;
}();

constexpr auto kLayerToTessel = [] {
    std::array<LayerToTesselRow, 8> rows{{
        {statistics_layer::serid::kOas, &kinds::OasToTessel},
        {statistics_layer::serid::kLogInspector, &kinds::LogInspectorToTessel},
        {statistics_layer::serid::kIds, &kinds::IdsToTessel},
        {statistics_layer::serid::kDeviceControl, &kinds::DeviceControlToTessel},
        {statistics_layer::serid::kIntegrityCheck, &kinds::IntegrityCheckToTessel},
        {statistics_layer::serid::kAppControl, &kinds::AppControlToTessel},
        {statistics_layer::serid::kUpdater, &kinds::UpdaterToTessel},
        {statistics_layer::serid::kFirewall, &ConvertFirewallStatisticsBack},
    }};
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.serid < b.serid; });
    return rows;
}();

template <class Rows, class Key>
constexpr bool StrictlyAscending(const Rows& rows, Key key) {
    // Strict comparison of neighbours refuses equal keys too: 3, 5, 5 fails at i = 2, since 5 < 5
    // is false.
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (!(key(rows[i - 1]) < key(rows[i]))) return false;
    return true;
}
static_assert(StrictlyAscending(kTesselToLayer, [](const TesselToLayerRow& r) { return r.typeId; }),
              "a record type id has one converter");
static_assert(StrictlyAscending(kLayerToTessel, [](const LayerToTesselRow& r) { return r.serid; }),
              "a layer serid has one converter");

template <class Rows, class Key>
const typename Rows::value_type* Find(const Rows& rows, std::uint32_t wanted, Key key) {
    const auto it = std::lower_bound(rows.begin(), rows.end(), wanted,
                                     [&](const auto& row, std::uint32_t k) { return key(row) < k; });
    // lower_bound gives the first key not below the wanted one, which need not be equal: among 10,
    // 20, 30 a search for 25 stops at 30 and gives null. The end is tested first because it must
    // not be dereferenced.
    return it != rows.end() && key(*it) == wanted ? &*it : nullptr;
}

}  // namespace

const TesselToLayerRow* FindTesselToLayer(std::uint32_t typeId) {
    return Find(kTesselToLayer, typeId, [](const TesselToLayerRow& r) { return r.typeId; });
}

const LayerToTesselRow* FindLayerToTessel(std::uint32_t serid) {
    return Find(kLayerToTessel, serid, [](const LayerToTesselRow& r) { return r.serid; });
}

// The span points at the static table itself, so it stays valid for the whole process.
std::span<const TesselToLayerRow> TesselToLayerStatisticsRegistry() { return kTesselToLayer; }
std::span<const LayerToTesselRow> LayerToTesselStatisticsRegistry() { return kLayerToTessel; }

}  // namespace pex_settings_compatibility::statistics
