// The list verbs, as a console moves lists: export-list hands the compatible vectors of a JSON
// file to the module's exporter, whose host target writes the list file; import-list has the
// importer's host target read the list file and prints the vectors it filled. The JSON file is
// an object with one array per vector of the list:
//   trusted-devices                {"devices": [...]}
//   scan-exclusions                {"exclusions": [...], "groups": [...]}
//   trusted-applications           {"applications": [...], "groups": [...]}
//   adaptive-anomalies-exclusions  {"exclusions": [...]}
//   monitor-rules                  {"rules": [...]}
// Every array of the list must be there (an empty one for no entries) and no other key, and each
// entry is checked whole, as an apply input is.
#include <vector>

#include "host_contract/module_interface_ids.h"
#include "host_contract/settings_importer.h"
#include "tools/compat_host/session.h"

namespace compat_host {
namespace {

namespace cl = compatibility_layer;
namespace lists = compatibility_layer::lists;

// One vector of a list call, and its key in the JSON file.
struct Vector {
    const char* key;
    void* vector;
    std::uint32_t serid;
};

template <class V>
Vector Of(const char* key, V& vector) {
    return Vector{key, &vector, V::value_type::eIID};
}

// The vectors of one list call, owned here.
struct ListVectors {
    lists::ScanExclusions exclusions;
    lists::TrustedApplications applications;
    lists::ExclusionGroups groups;
    lists::TrustedDevices devices;
    lists::AacExclusions aac;
    lists::MonitorRules rules;

    std::vector<Vector> For(ListKind kind) {
        switch (kind) {
            case ListKind::TrustedDevices: return {Of("devices", devices)};
            case ListKind::ScanExclusions: return {Of("exclusions", exclusions), Of("groups", groups)};
            case ListKind::TrustedApplications: return {Of("applications", applications), Of("groups", groups)};
            case ListKind::AacExclusions: return {Of("exclusions", aac)};
            case ListKind::MonitorRules: return {Of("rules", rules)};
        }
        return {};
    }
};

const char* NameOf(ListKind kind) {
    for (const ListName& l : ListNames())
        if (l.kind == kind) return l.name;
    return "list";
}

ListFileServices Services(Session& session) {
    HostEnvironment& env = session.Environment();
    return ListFileServices{&env.MetaInfo(), &env.Serializer(), &env.JsonFactory(), env.Allocator()};
}

// The failure of a list call: what the host target said, else what the module traced.
std::string ListFailure(Session& session, zul::result_t rc, std::size_t mark, const std::string& targetError) {
    if (!targetError.empty()) return targetError;
    return session.Failure(rc, mark);
}

template <class I>
struct Released {
    I* object;
    ~Released() { object->Release(); }
};

}  // namespace

void RunExportList(Session& session, const Options& options, const Json::Value& input, std::ostream& out) {
    ListVectors vectors;
    const std::vector<Vector> wanted = vectors.For(options.list);
    for (const std::string& key : input.getMemberNames()) {
        bool known = false;
        for (const Vector& v : wanted) known = known || key == v.key;
        if (!known)
            throw CommandError("input " + options.input + ": \"" + key + "\" is no vector of the " +
                               NameOf(options.list) + " list");
    }
    // Every vector of the list, as import-list prints them: one left out would export as empty.
    for (const Vector& v : wanted)
        if (!input.isMember(v.key))
            throw CommandError("input " + options.input + ": \"" + v.key + "\" is missing (the " +
                               NameOf(options.list) + " list needs each of its vectors, as import-list prints them)");
    const ListFileServices services = Services(session);
    for (const Vector& v : wanted) {
        try {
            ListEntriesFromJson(services, *FindListElementType(v.serid), input[v.key], v.vector, "input " + options.input,
                                v.key);
        } catch (const std::runtime_error& e) {
            throw CommandError(e.what());
        }
    }
    auto* exporter = static_cast<cl::ISettingsExporter*>(session.CreateObject(
        pex_settings_compatibility::clsid::SettingsExporter, cl::ISettingsExporter::kIid, "list exporter"));
    Released<cl::ISettingsExporter> release{exporter};
    const zul::string16_t path = Utf16(options.file);
    const std::size_t mark = session.TraceMark();
    zul::result_t rc = 0;
    switch (options.list) {
        case ListKind::TrustedDevices: rc = exporter->ExportTrustedDevices(path, vectors.devices); break;
        case ListKind::ScanExclusions: rc = exporter->ExportScanExclusions(path, vectors.exclusions, vectors.groups); break;
        case ListKind::TrustedApplications:
            rc = exporter->ExportTrustedApplications(path, vectors.applications, vectors.groups);
            break;
        case ListKind::AacExclusions: rc = exporter->ExportAACExclusions(path, vectors.aac); break;
        case ListKind::MonitorRules: rc = exporter->ExportFileAndRegistryMonitorRules(path, vectors.rules); break;
    }
    if (zul::Failed(rc))
        throw CommandError(std::string("export of the ") + NameOf(options.list) + " list failed: " +
                           ListFailure(session, rc, mark, session.Environment().ListExporter().LastError()));
    out << "exported the " << NameOf(options.list) << " list to " << options.file << "\n";
}

void RunImportList(Session& session, const Options& options, std::ostream& out) {
    ListVectors vectors;
    auto* importer = static_cast<cl::ISettingsImporter*>(session.CreateObject(
        pex_settings_compatibility::clsid::SettingsImporter, cl::ISettingsImporter::kIid, "list importer"));
    Released<cl::ISettingsImporter> release{importer};
    const zul::string16_t path = Utf16(options.file);
    const std::size_t mark = session.TraceMark();
    zul::result_t rc = 0;
    switch (options.list) {
        case ListKind::TrustedDevices: rc = importer->ImportTrustedDevices(path, vectors.devices); break;
        case ListKind::ScanExclusions: rc = importer->ImportScanExclusions(path, vectors.exclusions, vectors.groups); break;
        case ListKind::TrustedApplications:
            rc = importer->ImportTrustedApplications(path, vectors.applications, vectors.groups);
            break;
        case ListKind::AacExclusions: rc = importer->ImportAACExclusions(path, vectors.aac); break;
        case ListKind::MonitorRules: rc = importer->ImportFileAndRegistryMonitorRules(path, vectors.rules); break;
    }
    if (zul::Failed(rc))
        throw CommandError(std::string("import of the ") + NameOf(options.list) + " list failed: " +
                           ListFailure(session, rc, mark, session.Environment().ListImporter().LastError()));
    const ListFileServices services = Services(session);
    Json::Value result(Json::objectValue);
    for (const Vector& v : vectors.For(options.list)) {
        try {
            result[v.key] = ListEntriesToJson(services, *FindListElementType(v.serid), v.vector);
        } catch (const std::runtime_error& e) {
            throw CommandError(e.what());
        }
    }
    Print(out, result);
}

}  // namespace compat_host
