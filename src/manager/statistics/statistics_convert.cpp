/*
 * Dispatches a statistics conversion by type: the id of the source selects a row in the registry's
 * table for the direction, and that row's converter does the work. When no row matches, both
 * directions trace the fact and fall back to the common header alone, built through
 * HeaderOnlyToLayer or written through HeaderToTessel. The call is traced before the lookup, ahead
 * of any converter that might throw.
 */
#include "manager/statistics/statistics_convert.h"

#include <cstdio>

#include "bridge/settings_helper.h"
#include "manager/statistics/statistics_header.h"
#include "manager/statistics/statistics_kind_converters.h"
#include "manager/statistics/statistics_registry.h"
#include "zul/checks.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "zul/result.h"
#include "zul/trace.h"

namespace pex_settings_compatibility::statistics {
namespace {

constexpr char kTraceName[] = "pex_settings_compatibility::statistics::Convert";
constexpr std::uint32_t kCallLevel = zul::trace_level::kCall;
constexpr std::uint32_t kExpectedFailureLevel = 500;

// The layer structures that do not begin with the common header: none is read from them.
constexpr std::uint32_t kWithoutHeader[] = {statistics_layer::serid::kFde, statistics_layer::serid::kFle,
                                            statistics_layer::serid::kModifyInstallation};

void Trace(zul::ITracer* tracer, std::uint32_t level, const char* text, std::uint32_t id) {
    zul::TraceRecord record;
    // A null result means that no record was opened, and the id is then not formatted at all. The
    // id has a fixed width: 0x2a is written as 0x0000002a, ten characters that fit the buffer with
    // their terminator.
    if (zul::TraceRecord* open = zul::BeginTraceRecord(&record, tracer, level)) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "0x%08x", id);
        zul::trace_stream_t stream(open);
        stream << kTraceName << text << digits;
    }
}

zul::interface_ptr_t<zul::IAllocator> GetAllocator(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<zul::IAllocator> allocator;
    zul::GetInterface(serviceLocator, allocator);
    return allocator;
}

// Decides whether the start of the structure may be read as a Header. The fallback in Convert
// casts without further checks, so a structure that starts with something else must be refused
// here.
bool CarriesHeader(const zul::anydescrptr_t& structure) {
    const zul::StructDescriptor* descriptor = structure.descriptor();
    // Without a descriptor the structure's size is unknown, and a smaller one cannot hold it.
    if (descriptor == nullptr || descriptor->size < sizeof(statistics_layer::Header)) return false;
    for (std::uint32_t serid : kWithoutHeader)
        if (serid == descriptor->Serid()) return false;
    return true;
}

}  // namespace

zul::anydescrptr_t Convert(zul::IServiceLocator* serviceLocator, const cTaskStatistics& from) {
    const std::uint32_t typeId = from.GetSerId();
    const auto tracer = compatibility_layer::GetTracer(serviceLocator);
    Trace(tracer.get(), kCallLevel, " tessel -> layer: ", typeId);
    if (const TesselToLayerRow* row = FindTesselToLayer(typeId)) {
        // This local keeps the interface referenced for the whole call, since the converter gets
        // just a plain pointer.
        const auto allocator = GetAllocator(serviceLocator);
        return row->converter(serviceLocator, allocator.get(), from);
    }
    Trace(tracer.get(), kExpectedFailureLevel,
          "Cannot find statistics compatibility converter for tessel struct: ", typeId);
    const auto allocator = GetAllocator(serviceLocator);
    return kinds::HeaderOnlyToLayer(serviceLocator, allocator.get(), from);
}

void Convert(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& from, cTaskStatistics& to) {
    ZUL_ASSERT_TEXT(serviceLocator != nullptr, "m_interface");
    const std::uint32_t serid = from.GetSerId();
    const auto tracer = compatibility_layer::GetTracer(serviceLocator);
    Trace(tracer.get(), kCallLevel, " layer -> tessel: ", serid);
    // Nothing to read from: refused before anything is looked up or written.
    if (from.empty()) throw zul::ResultCodeException(zul::eInvalidArgument, zul::string16_t());
    if (const LayerToTesselRow* row = FindLayerToTessel(serid)) {
        row->converter(from, to);
        return;
    }
    Trace(tracer.get(), kExpectedFailureLevel,
          "Cannot find statistics compatibility converter for layer struct: ", serid);
    // A structure without the header ends here with no exception and nothing written to the
    // record.
    if (CarriesHeader(from)) HeaderToTessel(*static_cast<const statistics_layer::Header*>(from.get()), to);
}

}  // namespace pex_settings_compatibility::statistics
