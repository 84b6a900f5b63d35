/*
 * Carries one run against the loaded module: it sets up the host, creates the module's facade,
 * turns failures into one-line messages and saves the store. Construction goes in a fixed order,
 * from module to tracing, key, early input, store and facade, and the destructor releases the
 * facade before the members it depends on go. The code that calls the module or the store reports
 * trouble as CommandError, into which it also converts the store's and the key file's own
 * exceptions. The text helpers above the class build the labels, conversions and JSON that those
 * messages and the verbs print.
 */
#include "tools/compat_host/session.h"

#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <memory>
#include <sstream>
#include <vector>

#include "bridge/compatibility_result.h"
#include "host/meta/json_text_rules.h"
#include "host_contract/module_interface_ids.h"
#include "tools/compat_host/settings_names.h"
#include "tools/compat_host/structure_text.h"
#include "zul/text/string_conversions.h"

namespace compat_host {
namespace {

// What the module traced about its failure since mark: the first line at the failure levels
// (300, then 500), on one line and shortened; empty when it traced none. The first is where
// the failure was met (the converter names the field); the facade's own line, traced last as
// the failure leaves it, only repeats the code.
std::string FailureTrace(const host::Tracer& tracer, std::size_t mark) {
    const std::vector<host::Tracer::Line> lines = tracer.Lines();
    std::string found;
    // The level outranks the position: a line at the first level wins even when a line at the
    // second was traced before it.
    for (std::uint32_t level : kFailureTraceLevels) {
        // Starting at mark keeps out what earlier calls traced. A matching line with empty text
        // does not end the search.
        for (std::size_t i = mark; i < lines.size() && found.empty(); ++i)
            if (lines[i].level == level) found = lines[i].text;
        if (!found.empty()) break;
    }
    for (char& c : found)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!found.empty() && found.back() == ' ') found.pop_back();
    // The limit counts bytes: 500 stay as they are, while 501 become the first 497 and three dots,
    // 500 again.
    if (found.size() > 500) found = found.substr(0, 497) + "...";
    return found;
}

std::string OneLine(const std::string& errors) {
    const auto first = errors.find_first_not_of("* ");
    // A text of nothing but stars and spaces is kept whole, since substr at npos would throw.
    const std::string reason = first == std::string::npos ? errors : errors.substr(first);
    std::string squeezed;
    for (char c : reason) {
        if (c == '\n' || c == '\t') c = ' ';
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
}

}  // namespace

std::string DescribeResult(zul::result_t rc) {
    std::string text = HexId(rc);
    const std::string_view meaning = zul::ResultCodeText(rc).Text().view();
    // The generic text says nothing beyond the number, so such a code is shown as hex alone.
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
    // The null test covers a string without a buffer. The loop ends only because each decode moves
    // p on by the units it consumed.
    while (p && p < end) {
        char32_t cp = 0;
        p += zul::text::DecodeUtf16(p, end, cp);
        char buffer[4];
        out.append(buffer, zul::text::EncodeUtf8(cp, buffer));
    }
    return out;
}

// A std::string must not be built from a null pointer, hence the empty literal. Passing the size
// keeps zero characters inside the text.
std::string Utf8(const zul::string8_t& text) { return std::string(text.data() ? text.data() : "", text.size()); }

zul::string16_t Utf16(const std::string& text) {
    zul::string16_t out;
    const zul::result_t rc = zul::text::NarrowToUtf16(zul::types::range_t<const char*>(text.data(), text.size()), out);
    if (zul::Failed(rc)) throw CommandError("\"" + text + "\" is not valid UTF-8");
    return out;
}

void Print(std::ostream& out, const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    out << Json::writeString(builder, value) << "\n";
}

host::JsonDocument ParseJsonDocumentFile(const std::string& path, const char* what) {
    std::string text;
    try {
        text = host::profile_store::ReadWholeFile(path);
    } catch (const host::profile_store::StoreError& e) {
        throw CommandError(std::string(what) + ": " + e.what());
    }
    // JsonCpp's strict reading, and text of well-formed UTF-8 without raw control characters
    // or escapes that form no whole character: the store is read by the same rules.
    std::string errors;
    std::optional<host::JsonDocument> document =
        host::JsonDocument::Parse(text, errors, host::JsonTextRules::WellFormed);
    if (!document) throw CommandError(std::string(what) + " " + path + ": not valid JSON: " + OneLine(errors));
    if (!document->Root().IsObject())
        throw CommandError(std::string(what) + " " + path + ": expected a JSON object");
    // Dereferencing the optional gives an lvalue, which a plain return would copy, so the move is
    // spelled out.
    return std::move(*document);
}

std::string StructureText(HostEnvironment& environment, const zul::anydescrptr_t& object, const std::string& what) {
    std::string text;
    const zul::result_t rc = WriteStructureText(environment.JsonFactory(), environment.Serializer(), object, text);
    if (zul::Failed(rc)) throw CommandError("the structure of " + what + " could not be written: " + DescribeResult(rc));
    // Only UTF-8 is printed: a text of the structure that is not (the host's writer passes 8-bit
    // texts byte for byte) is refused, naming its member.
    if (!host::IsWellFormedUtf8(text))
        if (const std::optional<host::JsonTextFault> fault = host::FindJsonTextFault(text))
            throw CommandError("the structure of " + what + " holds text that is not UTF-8: " +
                               OneLine(host::DescribeJsonTextFault(text, *fault)));
    return text;
}

std::string StructureText(HostEnvironment& environment, const void* object, const zul::StructDescriptor& descriptor,
                          const std::string& what) {
    zul::anydescrptr_t view;
    // Lent for the write only: without an allocator the pointer neither copies nor frees it.
    view.attach(const_cast<void*>(object), &descriptor, nullptr);
    // Declared after view, so it is destroyed first: the view lets go of the borrowed pointer on a
    // normal return and also when the write throws.
    struct Forget {
        zul::anydescrptr_t& v;
        ~Forget() { v.release(); }
    } forget{view};
    return StructureText(environment, view, what);
}

// The module is already loaded when the body starts. If a step throws, the destructor does not
// run, which leaks no facade because m_facade is assigned last.
Session::Session(const RunPaths& paths, KeyFile* key, std::optional<std::uint32_t> traceLevel,
                 const BeforeStore& beforeStore)
    : m_key(key), m_module(paths.module) {
    if (traceLevel) m_environment.TraceUpTo(*traceLevel);
    // The key has to be on the host before beforeStore and LoadStore run, as both work with this
    // environment.
    if (key) m_environment.SetKey(key->Key());
    if (beforeStore) m_readBeforeStore = beforeStore(m_environment);
    if (!paths.store.empty()) {
        try {
            m_environment.LoadStore(paths.store);
        } catch (const host::profile_store::StoreError& e) {
            throw CommandError(std::string("store: ") + e.what());
        }
    }
    // The cast from void* is valid only because the interface id requested belongs to the same
    // type.
    m_facade = static_cast<pex_settings_compatibility::ISettingsCompatibilityFacade*>(
        CreateObject(pex_settings_compatibility::clsid::SettingsCompatibilityFacade,
                     pex_settings_compatibility::ISettingsCompatibilityFacade::kIid, "facade"));
}

Session::~Session() {
    if (m_facade) m_facade->Release();
}

// Goes through the class's factory and returns the object with a reference that the caller must
// release, as the destructor does for the facade.
void* Session::CreateObject(std::uint32_t clsid, std::uint32_t iid, const char* what) {
    zul::IObjectFactory* factory = nullptr;
    zul::result_t rc = m_module.GetObjectFactory(m_environment.Locator(), clsid, &factory);
    // A success code with a null pointer counts as failure too, so the pointer is never used
    // unchecked.
    if (zul::Failed(rc) || !factory)
        throw CommandError(std::string("the module gives no ") + what + " factory: " + DescribeResult(rc));
    void* object = nullptr;
    rc = factory->CreateInstance(m_environment.Locator(), iid, &object);
    // Released before the result is checked, so the throwing path does not leak the factory.
    factory->Release();
    if (zul::Failed(rc) || !object)
        throw CommandError(std::string("the module gives no ") + what + ": " + DescribeResult(rc));
    return object;
}

// Take mark with TraceMark just before the call that may fail; an older mark could blame a line
// from an earlier call.
std::string Session::Failure(zul::result_t rc, std::size_t mark) const {
    std::string text = DescribeResult(rc);
    const std::string traced = FailureTrace(m_environment.Tracer(), mark);
    if (!traced.empty()) text += "; the module traced: " + traced;
    return text;
}

void Session::Save(const std::string& store) {
    // Remembered before Create, because afterwards the file exists and the rollback below could
    // not tell a new key from an old one.
    const bool newKey = m_key && !m_key->Exists();
    if (newKey) {
        try {
            m_key->Create();
        } catch (const KeyFileError& e) {
            throw CommandError(std::string("the store was not saved (it is unchanged): ") + e.what());
        }
    }
    try {
        m_environment.SaveStore(store);
    } catch (const host::profile_store::StoreError& e) {
        // Only a key file made by this call is taken back; one that existed before stays.
        if (newKey) m_key->RemoveCreated();
        throw CommandError("the request succeeded, but the store was not saved (it is unchanged): " +
                           std::string(e.what()));
    }
}

}  // namespace compat_host
