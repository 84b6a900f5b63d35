#include "module/settings_importer_impl.h"

#include "module/facade_trace.h"
#include "module/host_tracer.h"
#include "storage/storage_trace.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/trace.h"

namespace compatibility_layer {

namespace {

using compat_storage::TraceDecimal;
using compat_storage::TraceLine;
using compat_storage::TraceResult;
using pex_settings_compatibility::TraceText16;

constexpr char kImporterSource[] = "components/compatibility_layer/sources/lib/settings_importer_impl";
constexpr char kExporterSource[] = "components/compatibility_layer/sources/lib/settings_exporter_impl";
constexpr char kImportImpl[] = "compatibility_layer::`anonymous-namespace'::ImportImpl";
constexpr char kExportImpl[] = "compatibility_layer::`anonymous-namespace'::ExportImpl";
constexpr char kSucceeded[] = "ZUL_SUCCEEDED(_result)";

std::atomic<std::uint32_t> g_liveImporters{0};
std::atomic<std::uint32_t> g_liveExporters{0};

template <class V>
ListVectorRef RefOf(V& vector) {
    return ListVectorRef{const_cast<void*>(static_cast<const void*>(&vector)), V::value_type::eIID};
}

// A failed check as one exception-level line: file:line(expression),(second) failed: details.
template <class... Details>
void TraceCheck(zul::ITracer* tracer, const char* file, std::int32_t line, const char* expression,
                const char* second, const Details&... details) noexcept {
    TraceLine(tracer, zul::trace_level::kException, file, ":", TraceDecimal{static_cast<std::uint64_t>(line)}, "(",
              expression, "),(", second, ") failed: ", details...);
}

void ReportOnce(zul::detail::ReportGate& gate, zul::result_t rc) {
    if (gate.ReportOnce()) zul::detail::RaiseAssertResult(rc);
}

ZUL_SHARED_GATE(ImportEmptyPathGate)
ZUL_SHARED_GATE(ImportTargetGate)
ZUL_SHARED_GATE(ExportTargetGate)
ZUL_SHARED_GATE(ImporterLocatorGate)
ZUL_SHARED_GATE(ExporterLocatorGate)

ListVectorRefs MakeList(const ListVectorRef* lists, std::size_t count) {
    ListVectorRefs vectors;
    vectors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) vectors.push_back(lists[i]);
    return vectors;
}

}  // namespace

// ---- importer ----

zul::interface_ptr_t<ISettingsImporter> SettingsImporter::Create(zul::IServiceLocator* serviceLocator) {
    return zul::interface_ptr_t<ISettingsImporter>::adopt(new SettingsImporter(serviceLocator));
}

SettingsImporter::SettingsImporter(zul::IServiceLocator* serviceLocator)
    : m_serviceLocator(serviceLocator), m_tracer(pex_settings_compatibility::TakeHostTracer(serviceLocator)) {
    g_liveImporters.fetch_add(1, std::memory_order_relaxed);
}

SettingsImporter::~SettingsImporter() { g_liveImporters.fetch_sub(1, std::memory_order_relaxed); }

std::uint32_t SettingsImporter::LiveObjects() { return g_liveImporters.load(); }

zul::result_t SettingsImporter::QueryInterface(std::uint32_t iid, void** out) {
    return object_impl_t::QueryInterface(iid == kBaseObjectIid ? 0u : iid, out);
}

zul::result_t SettingsImporter::Import(const char* method, const zul::string16_t& filePath,
                                       const ListVectorRef* lists, std::size_t count) noexcept {
    zul::ITracer* ownTracer = m_tracer ? m_tracer.raw() : nullptr;
    try {
        ZUL_ASSERT_SHARED(ImporterLocatorGate(), static_cast<bool>(m_serviceLocator), "m_serviceLocator");
        zul::IServiceLocator* sl = m_serviceLocator ? m_serviceLocator.raw() : nullptr;
        zul::interface_ptr_t<zul::ITracer> tracerRef;
        zul::GetInterface(sl, tracerRef);
        zul::ITracer* tracer = tracerRef.get();

        zul::ScopeTracer scope;
        compat_storage::BeginScope(scope, tracer, kImportImpl);
        TraceLine(tracer, zul::trace_level::kCall, "filePath = \"", TraceText16{filePath}, "\"");

        if (filePath.empty()) {
            TraceCheck(tracer, kImporterSource, 25, "!filePath.empty()", "bool", "result = false", "filePath is empty");
            ReportOnce(ImportEmptyPathGate(), zul::eUnspecified);
            return zul::eInvalidArgument;
        }
        zul::interface_ptr_t<ISettingsListsImporter> target;
        const zul::result_t found = sl->GetInterface(ISettingsListsImporter::kIid, 0, target.put());
        if (zul::Failed(found) || !target) {
            const zul::result_t rc = zul::Failed(found) ? found : zul::eNoInterface;
            TraceCheck(tracer, kImporterSource, 28, "zul::GetInterface(sl, impl.Ref())", kSucceeded, "result = ",
                       TraceResult{rc});
            ReportOnce(ImportTargetGate(), rc);
            return rc;
        }
        const zul::result_t rc = target->ImportLists(filePath, MakeList(lists, count));
        if (zul::Failed(rc)) {
            TraceCheck(tracer, kImporterSource, 30, "impl->ImportLists(filePath, vectors)", kSucceeded, "result = ",
                       TraceResult{rc}, kImportImpl, " ImportList failed");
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

// ---- exporter ----

zul::interface_ptr_t<ISettingsExporter> SettingsExporter::Create(zul::IServiceLocator* serviceLocator) {
    return zul::interface_ptr_t<ISettingsExporter>::adopt(new SettingsExporter(serviceLocator));
}

SettingsExporter::SettingsExporter(zul::IServiceLocator* serviceLocator)
    : m_serviceLocator(serviceLocator), m_tracer(pex_settings_compatibility::TakeHostTracer(serviceLocator)) {
    g_liveExporters.fetch_add(1, std::memory_order_relaxed);
}

SettingsExporter::~SettingsExporter() { g_liveExporters.fetch_sub(1, std::memory_order_relaxed); }

std::uint32_t SettingsExporter::LiveObjects() { return g_liveExporters.load(); }

zul::result_t SettingsExporter::QueryInterface(std::uint32_t iid, void** out) {
    return object_impl_t::QueryInterface(iid == kBaseObjectIid ? 0u : iid, out);
}

zul::result_t SettingsExporter::Export(const char* method, const zul::string16_t& filePath, std::size_t firstSize,
                                       const ListVectorRef* lists, std::size_t count) noexcept {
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
            const zul::result_t rc = zul::Failed(found) ? found : zul::eNoInterface;
            TraceCheck(tracer, kExporterSource, 19, "zul::GetInterface(sl, impl.Ref())", kSucceeded, "result = ",
                       TraceResult{rc});
            ReportOnce(ExportTargetGate(), rc);
            return rc;
        }
        const zul::result_t rc = target->ExportLists(filePath, MakeList(lists, count));
        if (zul::Failed(rc)) {
            TraceCheck(tracer, kExporterSource, 21, "impl->ExportLists(filePath, vectors)", kSucceeded, "result = ",
                       TraceResult{rc}, kExportImpl, " ExportList failed");
            return rc;
        }
        return zul::sOk;
    } catch (...) {
        return zul::TraceCurrentException(ownTracer, method);
    }
}

zul::result_t SettingsExporter::ExportScanExclusions(const zul::string16_t& filePath,
                                                     const lists::ScanExclusions& exclusions,
                                                     const lists::ExclusionGroups& groups) {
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
