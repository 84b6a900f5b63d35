/*
 * Passes lists of settings and a file path to the host's list exporter, which is looked up through
 * the service locator on each call. The public export methods differ only in the vectors they
 * name: each builds an array of references and hands it to Export, which does the tracing, the
 * lookup and the call. Failures there come back as result codes, thrown exceptions included. Two
 * tracers are in play: the one taken at construction writes the call line and exceptions, and one
 * fetched from the locator during the call writes failed checks.
 */
#include "module/settings_exporter_impl.h"

#include "module/facade_trace.h"
#include "module/host_tracer.h"
#include "module/settings_importer_exporter_support.h"
#include "storage/storage_trace.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace compatibility_layer {

namespace {

using lists_support::kSucceeded;
using lists_support::MakeList;
using lists_support::RefOf;
using lists_support::ReportOnce;
using lists_support::TraceCheck;
using lists_support::TraceDecimal;
using lists_support::TraceLine;
using lists_support::TraceResult;
using lists_support::TraceText16;

constexpr char kExporterSource[] = "components/compatibility_layer/sources/lib/settings_exporter_impl";
constexpr char kExportImpl[] = "compatibility_layer::`anonymous-namespace'::ExportImpl";

// Raised in the constructor and lowered in the destructor, so it counts the exporters built and
// not yet destroyed.
std::atomic<std::uint32_t> g_liveExporters{0};

// A gate limits how often a failure raises an assertion; the trace line beside it is written each
// time the failure occurs.
ZUL_SHARED_GATE(ExportTargetGate)
ZUL_SHARED_GATE(ExporterLocatorGate)

}  // namespace

zul::interface_ptr_t<ISettingsExporter> SettingsExporter::Create(zul::IServiceLocator* serviceLocator) {
    return zul::interface_ptr_t<ISettingsExporter>::adopt(new SettingsExporter(serviceLocator));
}

SettingsExporter::SettingsExporter(zul::IServiceLocator* serviceLocator)
    : m_serviceLocator(serviceLocator), m_tracer(pex_settings_compatibility::TakeHostTracer(serviceLocator)) {
    // Counted in the body, after the members are built: if taking the tracer throws, neither this
    // line nor the destructor runs and the count stays right. Relaxed order is enough because the
    // number guards no other memory.
    g_liveExporters.fetch_add(1, std::memory_order_relaxed);
}

SettingsExporter::~SettingsExporter() { g_liveExporters.fetch_sub(1, std::memory_order_relaxed); }

std::uint32_t SettingsExporter::LiveObjects() { return g_liveExporters.load(); }

zul::result_t SettingsExporter::QueryInterface(std::uint32_t iid, void** out) {
    // The base object's id is turned into 0 before the inherited lookup; other ids pass through
    // unchanged.
    return object_impl_t::QueryInterface(iid == kBaseObjectIid ? 0u : iid, out);
}

// firstSize serves the trace only, while count is the length of lists. With 3 exclusions and 2
// groups the trace says size=3 and count is 2.
zul::result_t SettingsExporter::Export(const char* method, const zul::string16_t& filePath, std::size_t firstSize,
                                       const ListVectorRef* lists, std::size_t count) noexcept {
    // Taken outside the try block so that the handler can still use it; null when no tracer was
    // obtained.
    zul::ITracer* ownTracer = m_tracer ? m_tracer.raw() : nullptr;
    try {
        TraceLine(ownTracer, zul::trace_level::kCall, method, " filePath=", TraceText16{filePath}, " size=",
                  TraceDecimal{firstSize});
        ZUL_ASSERT_SHARED(ExporterLocatorGate(), static_cast<bool>(m_serviceLocator), "m_serviceLocator");
        zul::IServiceLocator* sl = m_serviceLocator ? m_serviceLocator.raw() : nullptr;
        zul::interface_ptr_t<zul::ITracer> tracerRef;
        zul::GetInterface(sl, tracerRef);
        zul::ITracer* tracer = tracerRef.get();

        // No check of the path here: the target decides what an empty one means.
        zul::interface_ptr_t<ISettingsListsExporter> target;
        const zul::result_t found = sl->GetInterface(ISettingsListsExporter::kIid, 0, target.put());
        if (zul::Failed(found) || !target) {
            // A lookup that succeeds but leaves target empty must not return its success code, so
            // it becomes eNoInterface.
            const zul::result_t rc = zul::Failed(found) ? found : zul::eNoInterface;
            TraceCheck(tracer, kExporterSource, 19, "zul::GetInterface(sl, impl.Ref())", kSucceeded, "result = ",
                       TraceResult{rc});
            ReportOnce(ExportTargetGate(), rc);
            return rc;
        }
        // MakeList copies the references, not the vectors, so the target is given pointers to the
        // caller's own data. A failed allocation here ends in the catch below.
        const zul::result_t rc = target->ExportLists(filePath, MakeList(lists, count));
        if (zul::Failed(rc)) {
            TraceCheck(tracer, kExporterSource, 21, "impl->ExportLists(filePath, vectors)", kSucceeded, "result = ",
                       TraceResult{rc}, kExportImpl, " ExportList failed");
            return rc;
        }
        // Whatever success code the target gave, the caller sees sOk.
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(ownTracer, method);
    }
}

zul::result_t SettingsExporter::ExportScanExclusions(const zul::string16_t& filePath,
                                                     const lists::ScanExclusions& exclusions,
                                                     const lists::ExclusionGroups& groups) {
    // Exclusions come first and groups second, each tagged with the eIID of its element type.
    // RefOf drops the const because the importer uses the same reference type.
    const ListVectorRef refs[] = {RefOf(exclusions), RefOf(groups)};
    return Export("compatibility_layer::SettingsExporter::ExportScanExclusions", filePath, exclusions.size(), refs, 2);
}
zul::result_t SettingsExporter::ExportTrustedApplications(const zul::string16_t& filePath,
                                                          const lists::TrustedApplications& applications,
                                                          const lists::ExclusionGroups& groups) {
    const ListVectorRef refs[] = {RefOf(applications), RefOf(groups)};
    return Export("compatibility_layer::SettingsExporter::ExportTrustedApplications", filePath, applications.size(),
                  refs, 2);
}
zul::result_t SettingsExporter::ExportTrustedDevices(const zul::string16_t& filePath,
                                                     const lists::TrustedDevices& devices) {
    // One list without groups, so the count passed below is 1; it must match the array, since
    // MakeList reads that many entries.
    const ListVectorRef refs[] = {RefOf(devices)};
    return Export("compatibility_layer::SettingsExporter::ExportTrustedDevices", filePath, devices.size(), refs, 1);
}
zul::result_t SettingsExporter::ExportAACExclusions(const zul::string16_t& filePath,
                                                    const lists::AacExclusions& exclusions) {
    const ListVectorRef refs[] = {RefOf(exclusions)};
    return Export("compatibility_layer::SettingsExporter::ExportAACExclusions", filePath, exclusions.size(), refs, 1);
}
zul::result_t SettingsExporter::ExportFileAndRegistryMonitorRules(const zul::string16_t& filePath,
                                                                  const lists::MonitorRules& rules) {
    const ListVectorRef refs[] = {RefOf(rules)};
    return Export("compatibility_layer::SettingsExporter::ExportFileAndRegistryMonitorRules", filePath, rules.size(),
                  refs, 1);
}

}  // namespace compatibility_layer
