#include "tools/compat_host/commands.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <set>
#include <vector>

#include "bridge/compatibility_result.h"
#include "manager/supported_settings_entry.h"
#include "module/module_interface_ids.h"
#include "storage/settings_storage.h"
#include "tools/compat_host/host_environment.h"
#include "tools/compat_host/loaded_module.h"
#include "tools/compat_host/settings_names.h"
#include "zul/memory_io.h"
#include "zul/settings_compatibility_facade.h"
#include "zul/text/string_conversions.h"

namespace compat_host {
namespace {

using pex_settings_compatibility::ISettingsCompatibilityFacade;
using pex_settings_compatibility::SettingsType;
using pex_settings_compatibility::SupportedSettingsEntry;

// "0x80000151 (Not implemented)", the text when the code has one.
std::string DescribeResult(zul::result_t rc) {
    std::string text = HexId(rc);
    const std::string_view meaning = zul::ResultCodeText(rc).Text().view();
    if (!meaning.empty() && meaning != "Unknown result code") text += " (" + std::string(meaning) + ")";
    return text;
}

std::string KindLabel(std::uint32_t serid) {
    const std::string_view name = SettingsKindNameOf(serid);
    return (name.empty() ? std::string("kind") : std::string(name)) + " (" + HexId(serid) + ")";
}

std::string TypeLabel(std::uint32_t type) { return std::string(SettingsTypeNameOf(type)); }

std::string Utf8(const zul::string16_t& text) {
    std::string out;
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p && p < end) {
        char32_t cp = 0;
        p += zul::text::DecodeUtf16(p, end, cp);
        char buffer[4];
        out.append(buffer, zul::text::EncodeUtf8(cp, buffer));
    }
    return out;
}

std::string Utf8(const zul::string8_t& text) { return std::string(text.data() ? text.data() : "", text.size()); }

void Print(std::ostream& out, const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    out << Json::writeString(builder, value) << "\n";
}

Json::Value ParseInput(const std::string& path, std::string& text) {
    try {
        text = host::profile_store::ReadWholeFile(path);
    } catch (const host::profile_store::StoreError& e) {
        throw CommandError(std::string("input: ") + e.what());
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        const auto first = errors.find_first_not_of("* ");
        std::string reason = first == std::string::npos ? errors : errors.substr(first);
        std::string squeezed;
        for (char c : reason) {
            if (c == '\n' || c == '\t') c = ' ';
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
        }
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        reason = squeezed;
        throw CommandError("input " + path + ": not valid JSON: " + reason);
    }
    if (!value.isObject()) throw CommandError("input " + path + ": expected a JSON object (a settings structure)");
    return value;
}

// The field names of a structure, its bases' fields included, as the serializer writes them.
void CollectFieldNames(host::MetaInfoProvider& registry, const zul::StructDescriptor& descriptor,
                       std::set<std::string>& names) {
    for (const zul::FieldDescriptor* field = descriptor.fields; field && !field->IsEnd(); ++field) {
        if (field->type == 0) break;
        if (field->flags & zul::field_flags::Base) {
            const zul::StructDescriptor* base = registry.Peek(field->type);
            if (!base)
                if (const zul::TypeExtension* extension = field->typeExtension(); extension && extension->slot)
                    base = *extension->slot;
            if (base) CollectFieldNames(registry, *base, names);
            continue;
        }
        if (field->name) names.insert(field->name);
    }
}

// What the module traced about its failure since mark: the last line at the failure levels
// (300, then 500), on one line and shortened; empty when it traced none.
std::string FailureTrace(const host::Tracer& tracer, std::size_t mark) {
    const std::vector<host::Tracer::Line> lines = tracer.Lines();
    std::string found;
    for (std::uint32_t level : {300u, 500u}) {
        for (std::size_t i = lines.size(); i-- > mark && found.empty();)
            if (lines[i].level == level) found = lines[i].text;
        if (!found.empty()) break;
    }
    for (char& c : found)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!found.empty() && found.back() == ' ') found.pop_back();
    if (found.size() > 300) found = found.substr(0, 297) + "...";
    return found;
}

class Session {
public:
    explicit Session(const RunPaths& paths) : m_module(paths.module) {
        try {
            m_environment.LoadStore(paths.store);
        } catch (const host::profile_store::StoreError& e) {
            throw CommandError(std::string("store: ") + e.what());
        }
        zul::IObjectFactory* factory = nullptr;
        zul::result_t rc = m_module.GetObjectFactory(m_environment.Locator(),
                                                     pex_settings_compatibility::clsid::SettingsCompatibilityFacade,
                                                     &factory);
        if (zul::Failed(rc) || !factory)
            throw CommandError("the module gives no facade factory: " + DescribeResult(rc));
        void* facade = nullptr;
        rc = factory->CreateInstance(m_environment.Locator(), ISettingsCompatibilityFacade::kIid, &facade);
        factory->Release();
        if (zul::Failed(rc) || !facade) throw CommandError("the module gives no facade: " + DescribeResult(rc));
        m_facade = static_cast<ISettingsCompatibilityFacade*>(facade);
    }
    ~Session() {
        if (m_facade) m_facade->Release();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ISettingsCompatibilityFacade& Facade() { return *m_facade; }
    // The lines traced so far, to find what a call traced.
    std::size_t TraceMark() const { return m_environment.Tracer().LineCount(); }
    // "0x80000151 (text); the module traced: <line>".
    std::string Failure(zul::result_t rc, std::size_t mark) const {
        std::string text = DescribeResult(rc);
        const std::string traced = FailureTrace(m_environment.Tracer(), mark);
        if (!traced.empty()) text += "; the module traced: " + traced;
        return text;
    }
    HostEnvironment& Environment() { return m_environment; }

private:
    // Destroyed in reverse: the facade, then the module, then the host it ran in.
    HostEnvironment m_environment;
    LoadedModule m_module;
    ISettingsCompatibilityFacade* m_facade = nullptr;
};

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
    for (const SupportedSettingsEntry& entry : Supported(session, options.type)) {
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
    for (const SupportedSettingsEntry& entry : Supported(session, options.type)) {
        zul::string16_t description;
        const std::size_t mark = session.TraceMark();
        const zul::result_t rc = session.Facade().GetSupportedSettingsDescription(
            entry.id, static_cast<SettingsType>(options.type), description);
        if (zul::Failed(rc))
            throw CommandError("description of " + KindLabel(entry.id) + " for " + TypeLabel(options.type) +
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
        session.Facade().GetSettings(options.kind, settings, static_cast<SettingsType>(options.type));
    if (zul::Failed(rc))
        throw CommandError("get " + KindLabel(options.kind) + " for " + TypeLabel(options.type) +
                           " failed: " + session.Failure(rc, mark));
    if (settings.empty()) throw CommandError("get " + KindLabel(options.kind) + " gave no structure");

    zul::string8_t text;
    zul::MemoryIO* stream = nullptr;
    if (zul::Failed(zul::CreateMemoryIO(nullptr, &stream)) || !stream) throw CommandError("out of memory");
    struct StreamRelease {
        zul::MemoryIO* s;
        ~StreamRelease() { s->Release(); }
    } release{stream};
    stream->Bind(text);
    const zul::JsonWriterOptions layout{2, 1};
    zul::IJsonWriter* writer = nullptr;
    zul::result_t wrc = session.Environment().JsonFactory().CreateWriter(stream, &layout, &writer);
    if (zul::Succeeded(wrc)) {
        wrc = session.Environment().Serializer().Serialize(&settings, writer, 0, 0);
        if (zul::Succeeded(wrc)) wrc = writer->Finish();
        writer->Release();
    }
    if (zul::Failed(wrc))
        throw CommandError("the structure of " + KindLabel(options.kind) + " could not be written: " +
                           DescribeResult(wrc));
    out << std::string(text.data() ? text.data() : "", text.size()) << "\n";
}

void RunApply(Session& session, const Options& options, const Json::Value& input, const std::string& inputText,
              const RunPaths& paths, std::ostream& out) {
    host::MetaInfoProvider& registry = session.Environment().MetaInfo();
    const zul::StructDescriptor* descriptor = registry.Peek(options.kind);
    if (!descriptor) throw CommandError("the host has no structure for " + KindLabel(options.kind));
    // The serializer skips keys it does not know; a structure of another kind would then apply
    // as this kind's defaults. Every key must be one of this kind's fields.
    std::set<std::string> names;
    CollectFieldNames(registry, *descriptor, names);
    for (const std::string& key : input.getMemberNames())
        if (!names.count(key))
            throw CommandError("input " + options.input + ": \"" + key + "\" is not a field of " +
                               KindLabel(options.kind) + " (a structure of another kind?)");

    zul::anydescrptr_t settings(descriptor, session.Environment().Allocator());
    zul::result_t rc = session.Environment().Serializer().Deserialize(inputText, settings);
    if (zul::Failed(rc))
        throw CommandError("input " + options.input + " does not fit " + KindLabel(options.kind) + ": " +
                           DescribeResult(rc));
    const std::size_t mark = session.TraceMark();
    rc = session.Facade().ApplySettings(settings, static_cast<SettingsType>(options.type));
    if (zul::Failed(rc))
        throw CommandError("apply " + KindLabel(options.kind) + " for " + TypeLabel(options.type) +
                           " failed: " + session.Failure(rc, mark));
    try {
        session.Environment().SaveStore(paths.store);
    } catch (const host::profile_store::StoreError& e) {
        throw CommandError("applied, but the store was not saved (it is unchanged): " + std::string(e.what()));
    }
    out << "applied " << KindLabel(options.kind) << " for " << TypeLabel(options.type) << "; saved " << paths.store
        << "\n";
}

}  // namespace

void RunCommand(const Options& options, const RunPaths& paths, std::ostream& out) {
    // The input is read whole before anything else runs: a bad file changes nothing.
    Json::Value input;
    std::string inputText;
    if (options.verb == Verb::Apply) {
        input = ParseInput(options.input, inputText);
    }
    Session session(paths);
    switch (options.verb) {
        case Verb::Supported: return RunSupported(session, options, out);
        case Verb::Describe: return RunDescribe(session, options, out);
        case Verb::Get: return RunGet(session, options, out);
        case Verb::Apply: return RunApply(session, options, input, inputText, paths, out);
        case Verb::Help: break;
    }
}

}  // namespace compat_host
