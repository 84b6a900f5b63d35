/*
 * Carries lists between a caller's type-erased vectors and a JSON list file, one list per vector,
 * matched by serid. A serid is first looked up in a table of small functions that know the element
 * type; after that the code handles plain pointers. Going out, each element is serialized to text,
 * parsed again under the strict text rules and gathered into one document that is written at the
 * end. Coming in, the file is parsed, checked and turned into separate structures before the first
 * append. Helpers report trouble by throwing std::runtime_error, and the two targets turn that
 * into an error code and a kept message.
 */
#include "tools/compat_host/list_file_targets.h"

#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/meta/json_document.h"
#include "host/meta/struct_serializer_check.h"
#include "host/profile_store/profile_store.h"
#include "tools/compat_host/input_check.h"
#include "tools/compat_host/structure_text.h"
#include "zul/text/string_conversions.h"

namespace compat_host {
namespace {

constexpr char kFormat[] = "compat-host list file 1";

// Builds the table row for element type T. The lambdas capture nothing, so they convert to the
// plain function pointers of ListElementType. The void pointer handed to them must really point to
// a vector_t of this same T, since the casts check nothing.
template <class T>
constexpr ListElementType ElementType() {
    using V = zul::types::vector_t<T>;
    // The order of these initializers must follow the order of the members in ListElementType.
    // What the second function returns points into the vector itself, so it must not be kept
    // across an append or a clear.
    return ListElementType{
        T::eIID,
        [](const void* v) -> std::size_t { return static_cast<const V*>(v)->size(); },
        [](const void* v, std::size_t i) -> const void* { return &(*static_cast<const V*>(v))[i]; },
        [](void* v, const void* e) { static_cast<V*>(v)->push_back(*static_cast<const T*>(e)); },
        [](void* v) { static_cast<V*>(v)->clear(); },
    };
}

namespace lists = compatibility_layer::lists;

// A list can be imported or exported only if its element type has a row here. Any other serid
// fails the call before a file is written or a vector is filled.
const ListElementType kElementTypes[] = {
    ElementType<lists::ScanExclusions::value_type>(),   ElementType<lists::TrustedApplications::value_type>(),
    ElementType<lists::ExclusionGroups::value_type>(),  ElementType<lists::TrustedDevices::value_type>(),
    ElementType<lists::AacExclusions::value_type>(),    ElementType<lists::MonitorRules::value_type>(),
};

// Eight lower-case digits, padded with zeros: 0x1f becomes "0x0000001f". The text is more than a
// message, as the exporter writes it as a list's "serid" and the importer compares it letter for
// letter, so a change of form would make existing files unreadable.
std::string Hex(std::uint32_t v) {
    // The text takes ten characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

// Turns the UTF-16 path into the UTF-8 text used for file access and messages. Each round moves on
// by the number of units DecodeUtf16 took, so the loop relies on that being at least one.
std::string PathText(const zul::string16_t& path) {
    std::string out;
    const char16_t* p = path.data();
    const char16_t* end = p + path.size();
    while (p && p < end) {
        char32_t cp = 0;
        p += zul::text::DecodeUtf16(p, end, cp);
        // Four bytes hold the longest UTF-8 form of a character.
        char buffer[4];
        out.append(buffer, zul::text::EncodeUtf8(cp, buffer));
    }
    return out;
}

// JSON text read by the rules of every file compat-host reads (JsonCpp's strict reading, and
// well-formed UTF-8 without raw control characters or escapes that form no whole character): a
// list file, and the text the serializer wrote of an entry.
Json::Value ParseText(const std::string& text, const std::string& where) {
    std::string errors;
    const std::optional<host::JsonDocument> document =
        host::JsonDocument::Parse(text, errors, host::JsonTextRules::WellFormed);
    if (!document) {
        // The report on one line: "Line 3, Column 5 <fault>".
        std::string line;
        for (char c : errors.substr(std::min(errors.find_first_not_of("* "), errors.size()))) {
            if (c == '\n' || c == '\t') c = ' ';
            if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        throw std::runtime_error(where + ": not valid JSON: " + line);
    }
    return document->Root().ToJson();
}

// Turns a missing descriptor into an exception, so callers can use the reference without a test.
const zul::StructDescriptor& DescriptorOf(const ListFileServices& services, std::uint32_t serid) {
    const zul::StructDescriptor* descriptor = services.registry->Peek(serid);
    if (!descriptor) throw std::runtime_error("the host has no structure " + Hex(serid));
    return *descriptor;
}

}  // namespace

// The result points into the static table, so it stays valid and needs no release.
const ListElementType* FindListElementType(std::uint32_t serid) {
    for (const ListElementType& type : kElementTypes)
        if (type.serid == serid) return &type;
    return nullptr;
}

// Each element goes through text and back to a JSON value, which subjects it to the same text
// rules as a file that is read. One failing entry ends the whole list.
Json::Value ListEntriesToJson(const ListFileServices& services, const ListElementType& type, const void* vector) {
    const zul::StructDescriptor& descriptor = DescriptorOf(services, type.serid);
    Json::Value entries(Json::arrayValue);
    const std::size_t n = type.count(vector);
    for (std::size_t i = 0; i < n; ++i) {
        zul::anydescrptr_t view;
        // Lent for the write only: without an allocator the pointer neither copies nor frees it.
        view.attach(const_cast<void*>(type.at(vector, i)), &descriptor, nullptr);
        std::string text;
        const zul::result_t rc = WriteStructureText(*services.json, *services.serializer, view, text);
        // Let go before the result is looked at, so the failing path gives up the vector's element
        // as well.
        view.release();
        if (zul::Failed(rc))
            throw std::runtime_error("entry " + std::to_string(i) + " of list " + Hex(type.serid) +
                                     " could not be written: " + Hex(rc));
        // Read by the text rules: an entry's text that is not UTF-8 is refused, naming its member,
        // rather than printed or written to a list file.
        entries.append(ParseText(text, "entry " + std::to_string(i) + " of list " + Hex(type.serid)));
    }
    return entries;
}

// The entries as structures of their own, every one checked whole (every member that
// import-list prints, no other, each a value its field holds): nothing is appended before all fit.
// path is the entries' place in the file, for the messages.
static std::vector<zul::anydescrptr_t> ReadEntries(const ListFileServices& services, const ListElementType& type,
                                                   const Json::Value& entries, const std::string& where,
                                                   const std::string& path) {
    // Looked up before the entries, so an unknown structure fails even when the array is empty.
    const zul::StructDescriptor& descriptor = DescriptorOf(services, type.serid);
    if (!entries.isArray()) throw std::runtime_error(where + ": \"" + path + "\" must be an array of entries");
    // Must outlive the loop, because read refers into it.
    const host::JsonDocument document = host::JsonDocument::FromJson(entries);
    const host::DocumentValue& read = document.Root();
    host::StructureCheck check(*services.registry);
    InputPlace place{where, {}, "an entry of list " + Hex(type.serid), "import-list"};
    std::vector<zul::anydescrptr_t> elements;
    elements.reserve(read.Size());
    for (std::size_t i = 0; i < read.Size(); ++i) {
        place.path = path + "[" + std::to_string(i) + "]";
        // The check runs before Deserialize because its message names the exact member, while a
        // failed Deserialize yields just a result code for the entry as a whole.
        if (std::optional<std::string> misfit = InputMisfit(check, read.Element(i), descriptor, place))
            throw std::runtime_error(*misfit);
        zul::anydescrptr_t element(&descriptor, services.allocator);
        const zul::result_t rc = services.serializer->Deserialize(read.Element(i), element);
        if (zul::Failed(rc))
            throw std::runtime_error(where + ": \"" + place.path + "\" does not fit structure " + Hex(type.serid) +
                                     ": " + Hex(rc));
        elements.push_back(std::move(element));
    }
    return elements;
}

// The range expression is evaluated in full before the first append, which is what keeps the
// vector untouched when an entry is refused.
void ListEntriesFromJson(const ListFileServices& services, const ListElementType& type, const Json::Value& entries,
                         void* vector, const std::string& where, const std::string& path) {
    for (const zul::anydescrptr_t& element : ReadEntries(services, type, entries, where, path))
        type.append(vector, element.get());
}

// Works in two passes: the first finds and reads a list for each vector, the second appends. What
// is thrown as std::exception in either becomes eInvalidArgument with its text in m_lastError.
zul::result_t FileListsImporter::ImportLists(const zul::string16_t& filePath,
                                             compatibility_layer::ListVectorRefs vectors) {
    // Cleared first, so after a success no message of an earlier call remains.
    m_lastError.clear();
    const std::string path = PathText(filePath);
    try {
        std::string text;
        try {
            text = host::profile_store::ReadWholeFile(path);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("list file: ") + e.what());
        }
        const Json::Value file = ParseText(text, "list file " + path);
        // The object test has to come first, as JsonCpp does not allow a lookup by name on other
        // kinds such as arrays. A missing key reads as null, which fails the comparisons that
        // follow.
        if (!file.isObject() || file["format"] != kFormat || !file["lists"].isArray())
            throw std::runtime_error("list file " + path + " is not a compat-host list file (no \"format\": \"" +
                                     kFormat + "\" with \"lists\")");
        // Every list is read whole before any vector is filled: a failure changes none of them.
        std::vector<std::vector<zul::anydescrptr_t>> read;
        for (const compatibility_layer::ListVectorRef& ref : vectors) {
            const ListElementType* type = FindListElementType(ref.serid);
            if (!type) throw std::runtime_error("no list of structure " + Hex(ref.serid) + " is known");
            const Json::Value* match = nullptr;
            // The search goes on after a match, to notice a second list with the same serid. Lists
            // that the call does not ask for are passed over.
            for (const Json::Value& list : file["lists"]) {
                if (!list.isObject() || !list["serid"].isString())
                    throw std::runtime_error("list file " + path + ": a list without its \"serid\"");
                if (list["serid"].asString() != Hex(ref.serid)) continue;
                if (match) throw std::runtime_error("list file " + path + " holds list " + Hex(ref.serid) + " twice");
                match = &list;
            }
            if (!match) throw std::runtime_error("list file " + path + " holds no list " + Hex(ref.serid));
            // A list without "entries" yields null here, which ReadEntries refuses as not an
            // array.
            read.push_back(ReadEntries(m_services, *type, (*match)["entries"],
                                       "list file " + path + ": list " + Hex(ref.serid), "entries"));
        }
        // The loop above pushed one result per vector, in order, so read[i] belongs to vectors[i]
        // and the lookup cannot give null. Entries are added behind what a vector already holds;
        // nothing is cleared.
        for (std::size_t i = 0; i < read.size(); ++i) {
            const ListElementType& type = *FindListElementType(vectors[i].serid);
            for (const zul::anydescrptr_t& element : read[i]) type.append(vectors[i].vector, element.get());
        }
        return zul::sOk;
    } catch (const std::exception& e) {
        m_lastError = e.what();
        return zul::eInvalidArgument;
    }
}

// The document is complete in memory before the file is touched, so a list that cannot be written
// leaves an existing file as it was.
zul::result_t FileListsExporter::ExportLists(const zul::string16_t& filePath,
                                             const compatibility_layer::ListVectorRefs& vectors) {
    m_lastError.clear();
    const std::string path = PathText(filePath);
    try {
        Json::Value file(Json::objectValue);
        file["format"] = kFormat;
        Json::Value lists(Json::arrayValue);
        for (const compatibility_layer::ListVectorRef& ref : vectors) {
            const ListElementType* type = FindListElementType(ref.serid);
            if (!type) throw std::runtime_error("no list of structure " + Hex(ref.serid) + " is known");
            Json::Value list(Json::objectValue);
            list["serid"] = Hex(ref.serid);
            list["entries"] = ListEntriesToJson(m_services, *type, ref.vector);
            lists.append(list);
        }
        file["lists"] = lists;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "  ";
        builder["emitUTF8"] = true;
        try {
            host::profile_store::WriteFileAtomically(path, Json::writeString(builder, file) + "\n");
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("list file: ") + e.what());
        }
        return zul::sOk;
    } catch (const std::exception& e) {
        m_lastError = e.what();
        return zul::eInvalidArgument;
    }
}

}  // namespace compat_host
