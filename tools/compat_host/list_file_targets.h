#pragma once
// The host's list targets as compat-host provides them: the importer's target reads a list file,
// the exporter's writes one. A list file is compat-host's own form, JSON:
//
//   {
//     "format": "compat-host list file 1",
//     "lists": [
//       {"serid": "0x40228502", "entries": [ {...}, ... ]},   // one per vector of the call
//       {"serid": "0xf1cb3a96", "entries": [ ... ]}
//     ]
//   }
//
// Each entry is a compatible structure of the list's serid as the host's serializer writes it
// (the form that get prints). A file is written whole and atomically, and read whole: a file of
// another form, a list the call asks for that the file lacks, or an entry that is not its
// structure whole (a member missing or unknown, a value its field cannot hold) fails the call
// with eInvalidArgument and leaves the caller's vectors as they were;
// LastError() then says why in one line.
#include <string>

#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/ref_counted.h"
#include "host_contract/settings_importer.h"

namespace compat_host {

// The element types of the five lists, by serid: how to count, reach and append entries of a
// vector known only by its ListVectorRef.
struct ListElementType {
    std::uint32_t serid;
    std::size_t (*count)(const void* vector);
    const void* (*at)(const void* vector, std::size_t i);
    void (*append)(void* vector, const void* element);  // a copy of element
    void (*clear)(void* vector);
};
// Null for a serid that is no element of the five lists.
const ListElementType* FindListElementType(std::uint32_t serid);

// What both targets need: the host's registry, serializer and JSON writer.
struct ListFileServices {
    host::MetaInfoProvider* registry = nullptr;
    host::StructSerializer* serializer = nullptr;
    host::JsonFormatFactory* json = nullptr;
    zul::IAllocator* allocator = nullptr;
};

class FileListsImporter final : public host::RefCounted<compatibility_layer::ISettingsListsImporter> {
public:
    explicit FileListsImporter(ListFileServices services) : m_services(services) {}
    zul::result_t ReservedOperation() override { return zul::eNotImplemented; }
    zul::result_t ImportLists(const zul::string16_t& filePath, compatibility_layer::ListVectorRefs vectors) override;
    const std::string& LastError() const { return m_lastError; }

private:
    ListFileServices m_services;
    std::string m_lastError;
};

class FileListsExporter final : public host::RefCounted<compatibility_layer::ISettingsListsExporter> {
public:
    explicit FileListsExporter(ListFileServices services) : m_services(services) {}
    zul::result_t ReservedOperation() override { return zul::eNotImplemented; }
    zul::result_t ExportLists(const zul::string16_t& filePath,
                              const compatibility_layer::ListVectorRefs& vectors) override;
    const std::string& LastError() const { return m_lastError; }

private:
    ListFileServices m_services;
    std::string m_lastError;
};

// Entries as JSON and back through the host's serializer (std::runtime_error with one line).
Json::Value ListEntriesToJson(const ListFileServices& services, const ListElementType& type, const void* vector);
// Appends to vector; nothing is appended when an entry fails. The message of a misfit is
// "<where>: \"<path>[i].<member>\" ...", path being the entries' place in the file.
void ListEntriesFromJson(const ListFileServices& services, const ListElementType& type, const Json::Value& entries,
                         void* vector, const std::string& where, const std::string& path);

}  // namespace compat_host
