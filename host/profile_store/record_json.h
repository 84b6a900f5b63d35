#pragma once
// Tessel records as JSON, field by field as their registered descriptors give them, for the
// profile store file. A record is an object keyed by field names (base records flattened in
// place); numbers are JSON numbers, groups of numbers (the lock and mandatory bitmaps among
// them) arrays of numbers; strings, of either framework and both widths, are UTF-8 (a narrow
// string must be UTF-8 text, and no string may hold a zero character); byte blocks and byte
// vectors are base64 text; vectors of either framework are arrays, their plain structures
// (plain_elements.h) objects; nested records are objects; an owned record is null when empty,
// otherwise {"serid": <number>, "value": <object>}.
//
// Reading fills a record that the caller made; on failure it throws StoreError naming the
// field's path and the record may hold part of the input, so callers read into a fresh record
// and keep it only on success. A field the text leaves out keeps the record's default, so a
// hand-written store names only what it sets; a key that names no field is an error.
#include <json/value.h>

#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/tessel/record.h"

namespace host {
class DocumentValue;
}

namespace host::profile_store {

// What went wrong, with the path of the field ("profiles.m_name: expected a string").
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StoreTextWriter;

// g_root must be the root whose registry describes the records.
Json::Value RecordToJson(const zul::SerializableObject& record, const std::string& path);
// The same text as RecordToJson's value written by the writer, streamed field by field without
// the JSON values of the whole record (a profile tree or a policy may hold lists of 100,000
// entries); the same StoreError on failure (out may then hold part of the text).
void WriteRecordText(StoreTextWriter& writer, const zul::SerializableObject& record, const std::string& path);
void RecordFromJson(const DocumentValue& value, zul::SerializableObject& record, const std::string& path);
void RecordFromJson(const Json::Value& value, zul::SerializableObject& record, const std::string& path);

// What the store cannot hold of a record type: one line per field without a stored form
// ("cTmProfile.m_data.m_x: field of type 0x00000013 cannot be stored"), its bases, nested
// records and the element types of its vectors included (owned records hold any type, each
// checked on its own). Empty when every record of the type can be stored.
std::vector<std::string> FieldsWithoutStoredForm(std::uint32_t serid);

// An owned record in its JSON form (null, or serid and value), and back: the held record is
// replaced only when the whole value was read.
Json::Value OwnedRecordToJson(const cSerObj& holder, const std::string& path);
void OwnedRecordFromJson(const DocumentValue& value, cSerObj& holder, const std::string& path);
void OwnedRecordFromJson(const Json::Value& value, cSerObj& holder, const std::string& path);

}  // namespace host::profile_store
