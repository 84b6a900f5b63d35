#include "tools/compat_host/commands.h"

#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "kinds/supported_settings_entry.h"
#include "host_contract/settings_storage.h"
#include "tools/compat_host/input_check.h"
#include "tools/compat_host/session.h"
#include "tools/compat_host/settings_names.h"
#include "tools/compat_host/store_lock.h"
#include "tools/compat_host/ui_protected_passwords.h"

namespace compat_host {
namespace {

using pex_settings_compatibility::SettingsType;
using pex_settings_compatibility::SupportedSettingsEntry;

zul::types::vector_t<SupportedSettingsEntry> Supported(Session& session, std::uint32_t type) {
    zul::types::vector_t<SupportedSettingsEntry> entries;
    const std::size_t mark = session.TraceMark();
    const zul::result_t rc = session.Facade().GetSupportedSettings(entries, static_cast<SettingsType>(type));
    if (zul::Failed(rc))
        throw CommandError("supported settings of " + TypeLabel(type) + " failed: " + session.Failure(rc, mark));
    return entries;
}

void RunSupported(Session& session, const Options& options, std::ostream& out) {
    Json::Value list(Json::arrayValue);
    for (const SupportedSettingsEntry& entry : Supported(session, *options.type)) {
        Json::Value kind(Json::objectValue);
        kind["id"] = HexId(entry.id);
        kind["name"] = std::string(SettingsKindNameOf(entry.id));
        Json::Value profiles(Json::arrayValue);
        for (const auto& profile : entry.dependentProfiles) {
            Json::Value p(Json::objectValue);
            p["name"] = Utf8(profile.name);
            p["type"] = Utf8(profile.type);
            p["required"] = profile.required;
            p["available"] = profile.available;
            profiles.append(p);
        }
        kind["profiles"] = profiles;
        list.append(kind);
    }
    Print(out, list);
}

void RunDescribe(Session& session, const Options& options, std::ostream& out) {
    Json::Value list(Json::arrayValue);
    for (const SupportedSettingsEntry& entry : Supported(session, *options.type)) {
        zul::string16_t description;
        const std::size_t mark = session.TraceMark();
        const zul::result_t rc = session.Facade().GetSupportedSettingsDescription(
            entry.id, static_cast<SettingsType>(*options.type), description);
        if (zul::Failed(rc))
            throw CommandError("description of " + KindLabel(entry.id) + " for " + TypeLabel(*options.type) +
                               " failed: " + session.Failure(rc, mark));
        Json::Value kind(Json::objectValue);
        kind["id"] = HexId(entry.id);
        kind["name"] = std::string(SettingsKindNameOf(entry.id));
        kind["description"] = Utf8(description);
        list.append(kind);
    }
    Print(out, list);
}

void RunGet(Session& session, const Options& options, std::ostream& out) {
    zul::anydescrptr_t settings;
    const std::size_t mark = session.TraceMark();
    const zul::result_t rc =
        session.Facade().GetSettings(options.kind, settings, static_cast<SettingsType>(*options.type));
    if (zul::Failed(rc))
        throw CommandError("get " + KindLabel(options.kind) + " for " + TypeLabel(*options.type) +
                           " failed: " + session.Failure(rc, mark));
    if (settings.empty()) throw CommandError("get " + KindLabel(options.kind) + " gave no structure");
    out << StructureText(session.Environment(), settings, KindLabel(options.kind)) << "\n";
}

// The input of a settings apply, checked whole and read into the kind's structure. It runs
// before the store is loaded, so the input's JSON values (freed here) are never held beside the
// store's; the caller reports a fault only once the store and the facade are in place, as a bad
// store is named before a bad structure.
zul::anydescrptr_t ReadSettingsInput(HostEnvironment& environment, const Options& options,
                                     const host::DocumentValue& input) {
    host::MetaInfoProvider& registry = environment.MetaInfo();
    const zul::StructDescriptor* descriptor = registry.Peek(options.kind);
    if (!descriptor) throw CommandError("the host has no structure for " + KindLabel(options.kind));
    const std::string where = "input " + options.input;
    // Every member that get prints, no other, each a value its field holds: a member left out
    // would apply as its default, a misspelt one would be skipped.
    host::StructureCheck check(registry);
    CheckInput(check, input, *descriptor, InputPlace{where, "", KindLabel(options.kind), "get"});
    CheckUiProtectedPasswords(environment.Locator(), *options.type, options.kind, input, where);

    zul::anydescrptr_t settings(descriptor, environment.Allocator());
    const zul::result_t rc = environment.Serializer().Deserialize(input, settings);
    if (zul::Failed(rc))
        throw CommandError(where + " does not fit " + KindLabel(options.kind) + ": " + DescribeResult(rc));
    return settings;
}

void RunApply(Session& session, const Options& options, zul::anydescrptr_t settings, const RunPaths& paths,
              std::ostream& out) {
    const std::size_t mark = session.TraceMark();
    zul::result_t rc = session.Facade().ApplySettings(settings, static_cast<SettingsType>(*options.type));
    if (zul::Failed(rc))
        throw CommandError("apply " + KindLabel(options.kind) + " for " + TypeLabel(*options.type) +
                           " failed: " + session.Failure(rc, mark));
    // The structure is the module's to copy from; freed before the store is written.
    settings = zul::anydescrptr_t();
    session.Save(paths.store);
    out << "applied " << KindLabel(options.kind) << " for " << TypeLabel(*options.type) << "; saved " << paths.store
        << "\n";
}

// What the tracer kept, written when the request ends (its failure too) while --trace asks.
class TraceDump {
public:
    TraceDump(const Session& session, std::ostream* trace) : m_session(session), m_trace(trace) {}
    ~TraceDump() {
        if (!m_trace) return;
        for (const host::Tracer::Line& line : m_session.Environment().Tracer().Lines())
            *m_trace << "trace " << line.level << ": " << line.text << "\n";
        m_trace->flush();
    }
    TraceDump(const TraceDump&) = delete;
    TraceDump& operator=(const TraceDump&) = delete;

private:
    const Session& m_session;
    std::ostream* m_trace;
};

}  // namespace

bool ChangesStore(Verb verb) { return verb == Verb::Apply || verb == Verb::DeleteTask; }

bool UsesStore(Verb verb) { return verb != Verb::Help && verb != Verb::ExportList && verb != Verb::ImportList; }

void RunCommand(const Options& options, const RunPaths& paths, std::ostream& out, std::ostream& trace) {
    // The input is read whole and parsed once, before anything else runs: a bad file changes
    // nothing. Only the parsed values are used from here on.
    Json::Value input;
    std::optional<host::JsonDocument> applied;
    if (options.verb == Verb::Apply) {
        applied = ParseJsonDocumentFile(options.input, "input");
    } else if (options.verb == Verb::ExportList) {
        input = ParseJsonDocumentFile(options.input, "input").Root().ToJson();
    }

    // Held until the verb ends, from before the key file is read: a first save makes the key
    // file that a run waiting for it must then read.
    std::optional<StoreLock> lock;
    if (UsesStore(options.verb))
        lock.emplace(paths, ChangesStore(options.verb) ? StoreLock::Use::kSave : StoreLock::Use::kRead, std::cerr);
    // A key file that is there is always checked: a verb that reads secrets needs it, and one
    // that reads none should not pass over a broken key unnoticed. A missing one is made only by
    // a verb that saves the store; the others run with a key of their own that is forgotten.
    std::optional<KeyFile> key;
    if (UsesStore(options.verb)) key.emplace(KeyFile::Open(paths.keyFile));
    const bool task = options.type && IsTaskType(*options.type);
    // A settings apply reads its input into the structure before the store is loaded.
    Session::BeforeStore readInput;
    std::optional<CommandError> inputFault;
    if (options.verb == Verb::Apply && !task)
        readInput = [&](HostEnvironment& environment) {
            zul::anydescrptr_t settings;
            try {
                settings = ReadSettingsInput(environment, options, applied->Root());
            } catch (const CommandError& e) {
                inputFault = e;
            }
            // Freed before the store is read.
            applied.reset();
            return settings;
        };
    Session session(paths, key ? &*key : nullptr, options.traceLevel, readInput);
    const TraceDump dump(session, options.traceLevel ? &trace : nullptr);
    if (inputFault) throw *inputFault;
    switch (options.verb) {
        case Verb::Supported: return RunSupported(session, options, out);
        case Verb::Describe: return RunDescribe(session, options, out);
        case Verb::Get: return task ? RunTaskGet(session, options, out) : RunGet(session, options, out);
        case Verb::Apply:
            return task ? RunTaskApply(session, options, applied->Root(), paths, out)
                        : RunApply(session, options, session.TakeReadBeforeStore(), paths, out);
        case Verb::Tasks: return RunTaskList(session, options, out);
        case Verb::DeleteTask: return RunTaskDelete(session, options, paths, out);
        case Verb::TaskStatistics: return RunTaskStatistics(session, options, out);
        case Verb::ExportList: return RunExportList(session, options, input, out);
        case Verb::ImportList: return RunImportList(session, options, out);
        case Verb::Help: break;
    }
}

}  // namespace compat_host
