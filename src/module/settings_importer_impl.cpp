/*
 * Has the host's list importer fill the caller's vectors from a file. Each public import method
 * wraps its vectors in an array of references and calls Import, which refuses an empty path, finds
 * the target through the service locator and passes the references on. The target writes through
 * those pointers into the caller's vectors, so no result is copied back here. Failures inside
 * Import become result codes; the tracer taken at construction is kept for exceptions, and the
 * other trace lines go to a tracer fetched during the call.
 */
#include "module/settings_importer_impl.h"

#include "module/facade_trace.h"
#include "module/settings_importer_exporter_support.h"
#include "module/host_tracer.h"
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
using lists_support::TraceLine;
using lists_support::TraceResult;
using lists_support::TraceText16;

constexpr char kImporterSource[] = "components/compatibility_layer/sources/lib/settings_importer_impl";
constexpr char kImportImpl[] = "compatibility_layer::`anonymous-namespace'::ImportImpl";

// Shared by all importers and changed atomically, because objects may be created and released on
// different threads.
std::atomic<std::uint32_t> g_liveImporters{0};

// Separate gates, so that reporting an empty path does not use up the report for a missing target.
ZUL_SHARED_GATE(ImportEmptyPathGate)
ZUL_SHARED_GATE(ImportTargetGate)
ZUL_SHARED_GATE(ImporterLocatorGate)

}  // namespace

zul::interface_ptr_t<ISettingsImporter> SettingsImporter::Create(zul::IServiceLocator* serviceLocator) {
    // The constructor is private, so outside code gets its importers here. A failure while
    // building one leaves as an exception, because the conversion to result codes is done in
    // Import.
    return zul::interface_ptr_t<ISettingsImporter>::adopt(new SettingsImporter(serviceLocator));
}

SettingsImporter::SettingsImporter(zul::IServiceLocator* serviceLocator)
    : m_serviceLocator(serviceLocator), m_tracer(pex_settings_compatibility::TakeHostTracer(serviceLocator)) {
    // Reached only when both members were built, which keeps the count paired with the destructor.
    g_liveImporters.fetch_add(1, std::memory_order_relaxed);
}

SettingsImporter::~SettingsImporter() { g_liveImporters.fetch_sub(1, std::memory_order_relaxed); }

std::uint32_t SettingsImporter::LiveObjects() { return g_liveImporters.load(); }

zul::result_t SettingsImporter::QueryInterface(std::uint32_t iid, void** out) {
    // Callers may ask for the base object by kBaseObjectIid; the inherited lookup is given 0 for
    // it.
    return object_impl_t::QueryInterface(iid == kBaseObjectIid ? 0u : iid, out);
}

// The vectors behind lists must outlive the call. Nothing here clears or restores them on failure,
// so they then hold whatever the target left in them.
zul::result_t SettingsImporter::Import(const char* method, const zul::string16_t& filePath,
                                       const ListVectorRef* lists, std::size_t count) noexcept {
    // Fetched before the try block, since the handler cannot see the tracer that is declared
    // inside it.
    zul::ITracer* ownTracer = m_tracer ? m_tracer.raw() : nullptr;
    try {
        ZUL_ASSERT_SHARED(ImporterLocatorGate(), static_cast<bool>(m_serviceLocator), "m_serviceLocator");
        zul::IServiceLocator* sl = m_serviceLocator ? m_serviceLocator.raw() : nullptr;
        zul::interface_ptr_t<zul::ITracer> tracerRef;
        zul::GetInterface(sl, tracerRef);
        zul::ITracer* tracer = tracerRef.get();

        // Declared after tracerRef and so destroyed before it, which keeps the tracer referenced
        // until the scope has ended. The early returns below end the scope too.
        zul::ScopeTracer scope;
        compat_storage::BeginScope(scope, tracer, kImportImpl);
        TraceLine(tracer, zul::trace_level::kCall, "filePath = \"", TraceText16{filePath}, "\"");

        // Tested before the lookup, so an empty path gives eInvalidArgument even when the target
        // is missing as well.
        if (filePath.empty()) {
            TraceCheck(tracer, kImporterSource, 25, "!filePath.empty()", "bool", "result = false", "filePath is empty");
            // The assertion carries eUnspecified, while the caller receives eInvalidArgument.
            ReportOnce(ImportEmptyPathGate(), zul::eUnspecified);
            return zul::eInvalidArgument;
        }
        zul::interface_ptr_t<ISettingsListsImporter> target;
        const zul::result_t found = sl->GetInterface(ISettingsListsImporter::kIid, 0, target.put());
        if (zul::Failed(found) || !target) {
            // Keeps the locator's own failure code if there is one; success with an empty target
            // counts as eNoInterface.
            const zul::result_t rc = zul::Failed(found) ? found : zul::eNoInterface;
            TraceCheck(tracer, kImporterSource, 28, "zul::GetInterface(sl, impl.Ref())", kSucceeded, "result = ",
                       TraceResult{rc});
            ReportOnce(ImportTargetGate(), rc);
            return rc;
        }
        // The list is a temporary that lives until ImportLists returns, so a target that needs the
        // references later must copy them.
        const zul::result_t rc = target->ImportLists(filePath, MakeList(lists, count));
        if (zul::Failed(rc)) {
            TraceCheck(tracer, kImporterSource, 30, "impl->ImportLists(filePath, vectors)", kSucceeded, "result = ",
                       TraceResult{rc}, kImportImpl, " ImportList failed");
            // The target's code goes back unchanged. This failure is traced but not reported
            // through a gate.
            return rc;
        }
        return zul::sOk;
    } catch (...) {
        // Nothing may cross back into the host: the failure becomes the method's result.
        return zul::TraceCurrentException(ownTracer, method);
    }
}

zul::result_t SettingsImporter::ImportScanExclusions(const zul::string16_t& filePath,
                                                     lists::ScanExclusions& exclusions,
                                                     lists::ExclusionGroups& groups) {
    // Both vectors are outputs, and their order matches the one the exporter uses for the same
    // kind.
    const ListVectorRef refs[] = {RefOf(exclusions), RefOf(groups)};
    return Import("compatibility_layer::SettingsImporter::ImportScanExclusions", filePath, refs, 2);
}
zul::result_t SettingsImporter::ImportTrustedApplications(const zul::string16_t& filePath,
                                                          lists::TrustedApplications& applications,
                                                          lists::ExclusionGroups& groups) {
    const ListVectorRef refs[] = {RefOf(applications), RefOf(groups)};
    return Import("compatibility_layer::SettingsImporter::ImportTrustedApplications", filePath, refs, 2);
}
zul::result_t SettingsImporter::ImportTrustedDevices(const zul::string16_t& filePath, lists::TrustedDevices& devices) {
    // The array is local, which is enough because Import copies it before calling the target and
    // returns only afterwards.
    const ListVectorRef refs[] = {RefOf(devices)};
    return Import("compatibility_layer::SettingsImporter::ImportTrustedDevices", filePath, refs, 1);
}
zul::result_t SettingsImporter::ImportAACExclusions(const zul::string16_t& filePath, lists::AacExclusions& exclusions) {
    const ListVectorRef refs[] = {RefOf(exclusions)};
    return Import("compatibility_layer::SettingsImporter::ImportAACExclusions", filePath, refs, 1);
}
zul::result_t SettingsImporter::ImportFileAndRegistryMonitorRules(const zul::string16_t& filePath,
                                                                  lists::MonitorRules& rules) {
    const ListVectorRef refs[] = {RefOf(rules)};
    return Import("compatibility_layer::SettingsImporter::ImportFileAndRegistryMonitorRules", filePath, refs, 1);
}

}  // namespace compatibility_layer
