/*
 * Turns a described settings structure into JSON text by two independent routes, so that the
 * project's dump can be checked and timed against them. Both routes recurse over the value's
 * static type and share ForEachField for the keys and Utf8 for the strings. One builds a whole
 * JsonCpp tree that JsonCppDump then writes; the other sends each value straight to a RapidJSON
 * writer. Their type branches mirror each other, so a change to how one writes a type belongs in
 * the other too.
 */
#pragma once
// The reference dumps: the same document as the project's dump, written from the typed
// structure with JsonCpp (a value tree, then its writer) and with RapidJSON (a streaming writer).
// Keys come from the structures' descriptors, in field order.
#include <json/value.h>
#include <json/writer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <type_traits>

#include "host/meta/struct_serializer.h"
#include "schema/gen/schema.h"

namespace bench {

namespace psc = pex_settings_compatibility;

// Picks out the PolicyValue instances, whose keys ForEachField supplies itself instead of taking
// them from a descriptor.
template <class T>
struct IsPolicyValue : std::false_type {};
template <class V>
struct IsPolicyValue<psc::PolicyValue<V>> : std::true_type {};

// Converts UTF-16 to UTF-8. A high surrogate followed by a low one becomes a single code point:
// d83d de00 gives 1f600, written as f0 9f 98 80. An unpaired surrogate is not rejected but encoded
// by itself in three bytes.
inline std::string Utf8(const zul::string16_t& text) {
    std::string out;
    out.reserve(text.size());
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c >= 0xd800 && c < 0xdc00 && p < end && *p >= 0xdc00 && *p < 0xe000) c = 0x10000 + ((c - 0xd800) << 10) + (*p++ - 0xdc00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes hold 11 bits: e9 becomes c3 a9.
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// Calls visit(name, member) for every member of a described structure, in field order.
template <class T, class Visit, class... F>
void ForEachField(const T& object, Visit&& visit, psc::schema_detail::FieldList<F...>) {
    if constexpr (IsPolicyValue<T>::value) {  // the names every setting instance has
        visit("ZRPRSS_Val", object.value);
        visit("ZRPRSS_Mnd", object.mandatory);
        visit("ZRPRSS_ValLck", object.locked);
    } else {
        // The comma fold runs left to right, so field advances in step with the pack F. This
        // relies on the descriptor listing its fields in the same order as SchemaFields; otherwise
        // names would be paired with the wrong members.
        const zul::FieldDescriptor* field = psc::SchemaTraits<T>::descriptor.fields;
        ((visit(field->name, F::Of(object)), ++field), ...);
    }
}

// JsonCpp: a value tree of the structure.
template <class T>
Json::Value JsonCppValue(const T& value) {
    // The order of the branches matters. bool is also an unsigned type, so it must be caught
    // before the integers or true would be written as 1. Enums come before the signedness test,
    // which is false for every enum: a signed enumerator of -1 would otherwise reach the UInt64
    // branch and print as 18446744073709551615.
    if constexpr (psc::schema_detail::Described<T>) {
        Json::Value object(Json::objectValue);
        ForEachField(
            value, [&](const char* name, const auto& member) { object[name] = JsonCppValue(member); },
            typename psc::SchemaFields<T>::type{});
        return object;
    } else if constexpr (std::is_same_v<T, zul::string16_t>) {
        return Json::Value(Utf8(value));
    } else if constexpr (std::is_same_v<T, zul::blob_t>) {
        return Json::Value(host::EncodeBase64(value.data(), value.size()));
    } else if constexpr (psc::schema_detail::IsVector<T>::value) {
        // Created as an array up front, so that an empty vector gives [] and not null.
        Json::Value array(Json::arrayValue);
        for (const auto& element : value) array.append(JsonCppValue(element));
        return array;
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, psc::bool_t>) {
        // The schema's one-byte boolean is written as a bool, as the project writes it.
        return Json::Value(static_cast<bool>(value));
    } else if constexpr (std::is_enum_v<T>) {
        return JsonCppValue(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_signed_v<T>) {
        return Json::Value(Json::Int64(value));
    } else {
        return Json::Value(Json::UInt64(value));
    }
}

inline std::string JsonCppDump(const Json::Value& document) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, document);
}

// RapidJSON: the structure streamed through its writer.
template <class Writer, class T>
void RapidJsonWrite(Writer& out, const T& value) {
    // Branches in the same order as JsonCppValue, for the same reasons. Nothing is kept between
    // calls but the writer's own nesting state, so each start must meet its end and each key be
    // followed by exactly one value.
    if constexpr (psc::schema_detail::Described<T>) {
        out.StartObject();
        ForEachField(
            value,
            [&](const char* name, const auto& member) {
                out.Key(name);
                RapidJsonWrite(out, member);
            },
            typename psc::SchemaFields<T>::type{});
        out.EndObject();
    } else if constexpr (std::is_same_v<T, zul::string16_t>) {
        const std::string text = Utf8(value);
        // The explicit length keeps a zero character inside the text from ending it early.
        out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    } else if constexpr (std::is_same_v<T, zul::blob_t>) {
        const std::string text = host::EncodeBase64(value.data(), value.size());
        out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    } else if constexpr (psc::schema_detail::IsVector<T>::value) {
        out.StartArray();
        for (const auto& element : value) RapidJsonWrite(out, element);
        out.EndArray();
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, psc::bool_t>) {
        out.Bool(static_cast<bool>(value));
    } else if constexpr (std::is_enum_v<T>) {
        RapidJsonWrite(out, static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_signed_v<T>) {
        out.Int64(value);
    } else {
        out.Uint64(value);
    }
}

template <class T>
std::string RapidJsonDump(const T& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    RapidJsonWrite(writer, value);
    // Copies the text out by size, since the buffer dies with this call.
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace bench
