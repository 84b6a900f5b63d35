// The check of JSON against a descriptor: it passes what the serializer writes, names the first
// misfit by its path (the object's own unknown and missing keys before its members' misfits,
// members in the order of their keys), says what each field type holds and what was given, never
// shows a given text or blob, and agrees with Deserialize on every value it refuses.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "../meta/meta_test_support.h"
#include "host/meta/json_document.h"
#include "host/meta/struct_serializer_check.h"
#include "meta/zul_struct_to_json.h"
#include "schema/schema_table.h"

namespace {

using host::StructureMisfit;
using meta_test::Host;
using Misfit = StructureMisfit::Kind;
namespace ff = zul::field_flags;
namespace ft = zul::field_type;

// Every integer width and signedness, an enumeration (32 bits, unsigned), a date-time and a switch.
struct Scalars {
    std::int8_t s8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t s16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t s32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t s64 = 0;
    std::uint64_t u64 = 0;
    std::uint32_t mode = 0;
    std::uint64_t when = 0;
    bool on = false;
};
constexpr meta_test::Operations<Scalars> kScalarsOps{};
// The type constant gives the width and the flag gives the signedness: ft::Int32 with
// KindPrimitive is the unsigned u32, and ft::UInt8 with KindSigned is the signed s8. The mode
// field is described just as u32 is, so its range is 0 to 4294967295 too. The list carries no
// count and ends at kEndField, which must stay last.
const zul::FieldDescriptor kScalarsFields[] = {
    meta_test::Field(ft::UInt8, "s8", ff::KindSigned, offsetof(Scalars, s8), 1),
    meta_test::Field(ft::UInt8, "u8", ff::KindPrimitive, offsetof(Scalars, u8), 1),
    meta_test::Field(ft::UInt16, "s16", ff::KindSigned, offsetof(Scalars, s16), 2),
    meta_test::Field(ft::UInt16, "u16", ff::KindPrimitive, offsetof(Scalars, u16), 2),
    meta_test::Field(ft::Int32, "s32", ff::KindSigned, offsetof(Scalars, s32), 4),
    meta_test::Field(ft::Int32, "u32", ff::KindPrimitive, offsetof(Scalars, u32), 4),
    meta_test::Field(ft::Int64, "s64", ff::KindSigned, offsetof(Scalars, s64), 8),
    meta_test::Field(ft::Int64, "u64", ff::KindPrimitive, offsetof(Scalars, u64), 8),
    meta_test::Field(ft::Int32, "mode", ff::KindPrimitive, offsetof(Scalars, mode), 4),
    meta_test::Field(ft::DateTime, "when", ff::KindPrimitive, offsetof(Scalars, when), 8),
    meta_test::Field(ft::Bool, "on", ff::KindPrimitive, offsetof(Scalars, on), 1),
    zul::kEndField,
};
// Has static storage because the fixture registers it by address and the cases tell it from other
// descriptors by comparing that address.
const zul::StructDescriptor kScalars{0x7e5a00d1, "scalars", sizeof(Scalars), kScalarsFields, &kScalarsOps};

// A value that fits each field, from which a case changes what it needs. The signed fields hold
// negative numbers, so taking one of them for unsigned would already fail the unchanged text.
const char kScalarsJson[] =
    R"({"s8": -1, "u8": 1, "s16": -2, "u16": 2, "s32": -3, "u32": 3, "s64": -4, "u64": 4, "mode": 2,
        "when": 132000000000000000, "on": true})";

// The text is put together at run time because the serids of the any-structures come from the test
// support's constants. It shows both forms an any-structure may take: an object with "serid" and
// "value", and null, which is the second element of "anys". Cases reach into it by key and index,
// so removing a key or an element here breaks them.
std::string HolderJson() {
    return R"({"signedNumber": -5, "big": 7, "narrow": "n", "names": ["a", "b"], "bytes": "AAE=", "numbers": [1, 2],
        "leaves": [{"number": 1, "flag": true, "text": "x"}, {"number": 2, "flag": false, "text": "y"}],
        "nested": {"number": 3, "flag": true, "text": "z"},
        "any": {"serid": )" +
           std::to_string(meta_test::kLeafSerid) + R"(, "value": {"number": 4, "flag": true, "text": "w"}},
        "anys": [{"serid": )" +
           std::to_string(meta_test::kAppControlSerid) +
           R"(, "value": {"rules": [{"state": 1, "paths": ["p", "q"]}], "ids": [9], "certificate": ""}}, null]})";
}

// Makes the starting values and also the fragments that cases put in place of a member, such as {}
// where an array belongs. The builder hands out a reader the caller owns, hence the unique_ptr.
Json::Value Parsed(const std::string& text) {
    Json::Value value;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// One change to a valid value and the misfit it must lead to. An empty path together with an empty
// text means that the value passes.
struct Case {
    const char* name;
    const zul::StructDescriptor* descriptor;
    // May be left empty, and then the starting value is checked as it is.
    std::function<void(Json::Value&)> change;
    // Not looked at when the value is expected to pass; such cases name BadValue merely to fill
    // the place.
    Misfit kind;
    // Keys are joined by dots and array positions stand in brackets from zero, as in
    // anys[0].value.rules[0].paths[1].
    std::string path;
    std::string text;  // BadValue only
};

class StructureCheckTest : public ::testing::Test {
protected:
    // Must stay declared before the check: members are made in the order of declaration, and the
    // check is built from this host's provider. They are destroyed in reverse, so the provider
    // also outlasts the check.
    Host h;
    host::StructureCheck check{*h.provider};

    // Runs once the members exist, so kScalars joins a provider from which the check has already
    // been built.
    void SetUp() override { h.provider->Register(&kScalars); }

    // Every descriptor other than kScalars gets the holder's text. That does not fit kDerived, so
    // a case for kDerived has to replace the whole value in its change.
    std::string Start(const zul::StructDescriptor* descriptor) const {
        return descriptor == &kScalars ? std::string(kScalarsJson) : HolderJson();
    }

    // Checks the case and holds Deserialize beside it: what the check refuses as a value the
    // reader refuses too, and what it passes the reader reads.
    void Run(const Case& c) {
        // Names the case in the message of a failure, as many cases share the expectations below.
        SCOPED_TRACE(c.name);
        Json::Value value = Parsed(Start(c.descriptor));
        if (c.change) c.change(value);
        // The change works on the parsed value and the document is made straight from it, so a
        // text such as "a\xC0\xAF", which is not well-formed UTF-8, reaches the check without
        // passing through a JSON parser first.
        const host::JsonDocument document = host::JsonDocument::FromJson(value);
        const std::optional<StructureMisfit> misfit = check.FirstMisfit(document.Root(), *c.descriptor);
        zul::any_struct_t target(c.descriptor, h.allocator.get());
        // Runs for every case, also after a misfit, into a structure made anew, so nothing read in
        // one case is left over for the next.
        const zul::result_t read = h.serializer->Deserialize(document.Root(), target);
        // Both have to be empty: an unknown or missing member has a path but no text, so testing
        // the text alone would take such a case for a value that passes.
        if (c.path.empty() && c.text.empty()) {
            // The streamed part is evaluated only if the expectation fails, that is when there is
            // a misfit, so an empty optional is not dereferenced here.
            EXPECT_FALSE(misfit) << misfit->path << " " << misfit->text;
            EXPECT_EQ(read, zul::sOk);
            return;
        }
        // An ASSERT, because the lines below dereference the misfit. It leaves Run alone, and the
        // caller goes on with its next case.
        ASSERT_TRUE(misfit);
        EXPECT_EQ(misfit->kind, c.kind);
        EXPECT_EQ(misfit->path, c.path);
        EXPECT_EQ(misfit->text, c.text);
        // Agreement with the reader is required for bad values only; what Deserialize makes of
        // unknown or missing members is left open here.
        if (c.kind == Misfit::BadValue) {
            EXPECT_TRUE(zul::Failed(read));
        }
    }
};

TEST_F(StructureCheckTest, AWholeStructurePasses) {
    Run({"every field type", &meta_test::kHolder, {}, Misfit::BadValue, "", ""});
    Run({"every integer width", &kScalars, {}, Misfit::BadValue, "", ""});
    // The base's field baseNumbers and the derived type's own field stand side by side in one
    // object, with no level for the base.
    Run({"the fields of a base, flattened", &meta_test::kDerived,
         [](Json::Value& v) { v = Parsed(R"({"baseNumbers": [1], "own": 2})"); }, Misfit::BadValue, "", ""});
    Run({"an empty any-structure", &meta_test::kHolder, [](Json::Value& v) { v["any"] = Json::Value(); },
         Misfit::BadValue, "", ""});
    // A real number without a fraction counts as an integer: 3128.0 passes for u16, while 1.5 is
    // refused in the test of the field types below.
    Run({"a whole real number for an integer", &kScalars, [](Json::Value& v) { v["u16"] = 3128.0; },
         Misfit::BadValue, "", ""});
}

// What the serializer writes of every structure and instance of the schema, filled with values
// that differ from its defaults, passes: the check misjudges no real descriptor.
TEST_F(StructureCheckTest, EverySchemaStructureAsTheSerializerWritesItPasses) {
    const auto& table = pex_settings_compatibility::SchemaTable();
    // An empty table would let the loop pass without having checked anything.
    ASSERT_GT(table.count, 0u);
    for (std::size_t i = 0; i < table.count; ++i) {
        const auto& entry = table.entries[i];
        SCOPED_TRACE(entry.name);
        zul::any_struct_t source(entry.descriptor, h.allocator.get());
        // The entry's index goes in as the last argument, so each structure is filled with a
        // number of its own.
        entry.fill(source.get(), h.allocator.get(), static_cast<std::uint32_t>(i));
        const zul::string8_t json = meta::helpers::ToJson(h.sl(), source);
        std::string errors;
        // Goes through the written text, unlike Run, which builds its document from a value. The
        // view refers to the string above, which stays alive for the whole pass of the loop.
        const std::optional<host::JsonDocument> document =
            host::JsonDocument::Parse(std::string_view(json.data(), json.size()), errors);
        // A text that does not parse ends the whole test, whereas a misfit below is reported and
        // the loop goes on to the remaining structures.
        ASSERT_TRUE(document) << errors;
        const std::optional<StructureMisfit> misfit = check.FirstMisfit(document->Root(), *entry.descriptor);
        EXPECT_FALSE(misfit) << misfit->path << " " << misfit->text;
    }
}

TEST_F(StructureCheckTest, EachFieldTypeSaysWhatItHoldsAndWhatWasGiven) {
    const zul::StructDescriptor* holder = &meta_test::kHolder;
    // Most limits are tried one step outside: -129 for -128, 256 for 255, 32768 for 32767,
    // 4294967296 for 4294967295. The casts to Json::Int64 and Json::UInt64 pick one overload of
    // Json::Value, where a plain long long literal could be ambiguous. Number and switch fields
    // show the value they were given; text, blob, vector and structure fields name the kind of a
    // given number, text, array or object. "AAE" is no base64 because its three characters lack
    // the padding to four.
    const Case cases[] = {
        {"signed 8 bits, below", &kScalars, [](Json::Value& v) { v["s8"] = -129; }, Misfit::BadValue, "s8",
         "must be an integer from -128 to 127, not -129"},
        {"unsigned 8 bits, above", &kScalars, [](Json::Value& v) { v["u8"] = 256; }, Misfit::BadValue, "u8",
         "must be an integer from 0 to 255, not 256"},
        {"signed 16 bits, above", &kScalars, [](Json::Value& v) { v["s16"] = 32768; }, Misfit::BadValue, "s16",
         "must be an integer from -32768 to 32767, not 32768"},
        {"unsigned 16 bits, negative", &kScalars, [](Json::Value& v) { v["u16"] = -1; }, Misfit::BadValue, "u16",
         "must be an integer from 0 to 65535, not -1"},
        {"unsigned 16 bits, a text", &kScalars, [](Json::Value& v) { v["u16"] = "1"; }, Misfit::BadValue, "u16",
         "must be an integer from 0 to 65535, not \"1\""},
        {"unsigned 16 bits, null", &kScalars, [](Json::Value& v) { v["u16"] = Json::Value(); }, Misfit::BadValue,
         "u16", "must be an integer from 0 to 65535, not null"},
        {"unsigned 16 bits, a fraction", &kScalars, [](Json::Value& v) { v["u16"] = 1.5; }, Misfit::BadValue, "u16",
         "must be an integer from 0 to 65535, not 1.5"},
        {"signed 32 bits, below", &kScalars, [](Json::Value& v) { v["s32"] = Json::Int64(-2147483649LL); },
         Misfit::BadValue, "s32", "must be an integer from -2147483648 to 2147483647, not -2147483649"},
        {"unsigned 32 bits, above", &kScalars, [](Json::Value& v) { v["u32"] = Json::UInt64(4294967296ULL); },
         Misfit::BadValue, "u32", "must be an integer from 0 to 4294967295, not 4294967296"},
        {"signed 64 bits, above", &kScalars, [](Json::Value& v) { v["s64"] = Json::UInt64(9223372036854775808ULL); },
         Misfit::BadValue, "s64",
         "must be an integer from -9223372036854775808 to 9223372036854775807, not 9223372036854775808"},
        {"unsigned 64 bits, negative", &kScalars, [](Json::Value& v) { v["u64"] = -1; }, Misfit::BadValue, "u64",
         "must be an integer from 0 to 18446744073709551615, not -1"},
        {"an enumeration, a switch given", &kScalars, [](Json::Value& v) { v["mode"] = true; }, Misfit::BadValue,
         "mode", "must be an integer from 0 to 4294967295, not true"},
        {"a date-time, negative", &kScalars, [](Json::Value& v) { v["when"] = -1; }, Misfit::BadValue, "when",
         "must be a date-time in 100-nanosecond ticks, an integer from 0 to 18446744073709551615, not -1"},
        {"a switch, a number", &kScalars, [](Json::Value& v) { v["on"] = 1; }, Misfit::BadValue, "on",
         "must be true or false, not 1"},
        {"an 8-bit text, a number", holder, [](Json::Value& v) { v["narrow"] = 5; }, Misfit::BadValue, "narrow",
         "must be a text, not a number"},
        {"a 16-bit text, not UTF-8", holder, [](Json::Value& v) { v["names"][1] = "a\xC0\xAF"; }, Misfit::BadValue,
         "names[1]", "must be well-formed UTF-8 text"},
        {"a blob, not base64", holder, [](Json::Value& v) { v["bytes"] = "AAE"; }, Misfit::BadValue, "bytes",
         "must be base64 text"},
        {"a blob, an array", holder, [](Json::Value& v) { v["bytes"] = Parsed("[0, 1]"); }, Misfit::BadValue, "bytes",
         "must be base64 text, not an array"},
        {"a vector, an object", holder, [](Json::Value& v) { v["numbers"] = Parsed("{}"); }, Misfit::BadValue,
         "numbers", "must be a JSON array, not an object"},
        {"a vector's element", holder, [](Json::Value& v) { v["numbers"][1] = "two"; }, Misfit::BadValue,
         "numbers[1]", "must be an integer from 0 to 4294967295, not \"two\""},
        {"a structure in a vector", holder, [](Json::Value& v) { v["leaves"][1]["flag"] = "no"; }, Misfit::BadValue,
         "leaves[1].flag", "must be true or false, not \"no\""},
        {"a vector's element that is no object", holder, [](Json::Value& v) { v["leaves"][0] = 5; },
         Misfit::BadValue, "leaves[0]", "must be a JSON object, not a number"},
        {"a nested structure, a text", holder, [](Json::Value& v) { v["nested"] = "z"; }, Misfit::BadValue, "nested",
         "must be a JSON object, not a text"},
        {"a nested structure's field", holder, [](Json::Value& v) { v["nested"]["number"] = -3; }, Misfit::BadValue,
         "nested.number", "must be an integer from 0 to 4294967295, not -3"},
        {"an any-structure, a number", holder, [](Json::Value& v) { v["any"] = 5; }, Misfit::BadValue, "any",
         "must be null or an object {\"serid\": ..., \"value\": {...}}, not a number"},
        {"an any-structure of a serid the host lacks", holder, [](Json::Value& v) { v["any"]["serid"] = 1234; },
         Misfit::BadValue, "any.serid", "must be the serid (a number) of a structure the host describes, not 1234"},
        {"an any-structure's value", holder, [](Json::Value& v) { v["any"]["value"]["text"] = false; },
         Misfit::BadValue, "any.value.text", "must be a text, not false"},
        {"deep in a vector of any-structures", holder,
         [](Json::Value& v) { v["anys"][0]["value"]["rules"][0]["paths"][1] = 7; }, Misfit::BadValue,
         "anys[0].value.rules[0].paths[1]", "must be a text, not a number"},
        {"a base's field", &meta_test::kDerived,
         [](Json::Value& v) { v = Parsed(R"({"baseNumbers": [-1], "own": 2})"); }, Misfit::BadValue, "baseNumbers[0]",
         "must be an integer from 0 to 4294967295, not -1"},
    };
    // Each case starts from a freshly parsed value, so their order does not matter and one failure
    // does not hide the others.
    for (const Case& c : cases) Run(c);
}

// An object's own misfits come before its members': its first key that is no field, then its
// first field without a key (by name); then the members by key, an array's elements in order.
TEST_F(StructureCheckTest, TheFirstMisfitIsNamedInAFixedOrder) {
    const zul::StructDescriptor* holder = &meta_test::kHolder;
    // Most cases hold two misfits, or one placed below the top, so that an expected path shows
    // which of them the check came to first and how it is spelled from the root.
    const Case cases[] = {
        {"an unknown key", holder, [](Json::Value& v) { v["colour"] = 1; }, Misfit::UnknownMember, "colour", ""},
        {"a missing member", holder, [](Json::Value& v) { v.removeMember("narrow"); }, Misfit::MissingMember, "narrow",
         ""},
        {"an unknown key before a missing one named first", holder,
         [](Json::Value& v) {
             // "any" sorts before "zzz", so a check that went through unknown and missing keys in
             // one sorted pass would name "any". Expecting "zzz" pins that unknown keys are looked
             // for first.
             v.removeMember("any");
             v["zzz"] = 1;
         },
         Misfit::UnknownMember, "zzz", ""},
        {"missing members by name", holder,
         [](Json::Value& v) {
             // signedNumber comes before big in the order of fields and after it by name, so the
             // expected "big" shows that missing members are sorted by name.
             v.removeMember("signedNumber");
             v.removeMember("big");
         },
         Misfit::MissingMember, "big", ""},
        {"the object's own misfit before a member's", holder,
         [](Json::Value& v) {
             // big sorts before signedNumber and its value is bad, yet the missing key is
             // expected: an object's keys are settled before any member's value is looked at.
             v["big"] = -1;
             v.removeMember("signedNumber");
         },
         Misfit::MissingMember, "signedNumber", ""},
        {"members by key, not by field order", holder,
         [](Json::Value& v) {
             v["signedNumber"] = "x";  // first in field order
             v["big"] = "y";           // first by key
         },
         Misfit::BadValue, "big", "must be an integer from 0 to 18446744073709551615, not \"y\""},
        {"a nested object's missing member", holder, [](Json::Value& v) { v["nested"].removeMember("flag"); },
         Misfit::MissingMember, "nested.flag", ""},
        {"an element's unknown key", holder, [](Json::Value& v) { v["leaves"][1]["colour"] = 1; },
         Misfit::UnknownMember, "leaves[1].colour", ""},
        {"elements in order", holder,
         [](Json::Value& v) {
             // That precedence holds within one object only. The first element's bad number is met
             // before the second element is opened, so leaves[0].number is named although
             // leaves[1] lacks a key.
             v["leaves"][1].removeMember("text");
             v["leaves"][0]["number"] = -1;
         },
         Misfit::BadValue, "leaves[0].number", "must be an integer from 0 to 4294967295, not -1"},
        {"an any-structure's unknown key", holder, [](Json::Value& v) { v["any"]["colour"] = 1; },
         Misfit::UnknownMember, "any.colour", ""},
        {"an any-structure without its serid", holder, [](Json::Value& v) { v["any"].removeMember("serid"); },
         Misfit::MissingMember, "any.serid", ""},
        {"an any-structure's value lacking a member", holder,
         [](Json::Value& v) { v["anys"][0]["value"].removeMember("ids"); }, Misfit::MissingMember, "anys[0].value.ids",
         ""},
        {"a base's member missing", &meta_test::kDerived, [](Json::Value& v) { v = Parsed(R"({"own": 2})"); },
         Misfit::MissingMember, "baseNumbers", ""},
    };
    for (const Case& c : cases) Run(c);
}

// A text or blob that was given may be a secret, and so may a number given for one: the misfit
// says what kind of value it was, never the value.
TEST_F(StructureCheckTest, AGivenTextOrBlobIsNeverShown) {
    // The expected texts are compared whole, so a message that added the given value, such as
    // 271828, would fail. Text of the wrong form is not even followed by a "not ..." part, while a
    // value of another type is named by its kind.
    const Case cases[] = {
        {"a password that is no base64", &meta_test::kHolder, [](Json::Value& v) { v["bytes"] = "hunter2!"; },
         Misfit::BadValue, "bytes", "must be base64 text"},
        {"a number for a text", &meta_test::kHolder, [](Json::Value& v) { v["nested"]["text"] = 271828; },
         Misfit::BadValue, "nested.text", "must be a text, not a number"},
        {"ill-formed text", &meta_test::kHolder, [](Json::Value& v) { v["nested"]["text"] = "pass\xFFword"; },
         Misfit::BadValue, "nested.text", "must be well-formed UTF-8 text"},
    };
    for (const Case& c : cases) Run(c);
}

TEST(StructureCheckShownValue, ValuesAreShownShortAndQuoted) {
    const struct {
        const char* json;
        const char* shown;
    } cases[] = {
        {"65536", "65536"},
        {"-1", "-1"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.5"},
        {"1e300", "1e+300"},
        {"null", "null"},
        {"false", "false"},
        {"\"a \\\"quoted\\\" \\\\ text\"", "\"a \\\"quoted\\\" \\\\ text\""},
        {"\"tab\\there\"", "\"tab\\u0009here\""},
        {"[1]", "an array"},
        {"{}", "an object"},
        // Cut after 40 bytes, never inside a character: the 40th byte starts a two-byte one.
        {"\"123456789012345678901234567890123456789\u00e9\"", "\"123456789012345678901234567890123456789...\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string errors;
        // A document holds an object or an array at its top.
        const std::optional<host::JsonDocument> document =
            host::JsonDocument::Parse("[" + std::string(c.json) + "]", errors);
        ASSERT_TRUE(document) << errors;
        // Element(0) takes the value out of the array that was put around it for parsing.
        EXPECT_EQ(host::ShownValue(document->Root().Element(0)), c.shown);
    }
}

// One check serves many values: what it keeps of a descriptor does not carry one value's misfit
// into the next.
TEST_F(StructureCheckTest, OneCheckServesManyValues) {
    // Both runs use the same fixture object, and so the same check; two separate tests would each
    // get a new one. The descriptor is the same too, so the second run meets whatever the first
    // one kept of it.
    Run({"a misfit", &meta_test::kHolder, [](Json::Value& v) { v["nested"]["number"] = -3; }, Misfit::BadValue,
         "nested.number", "must be an integer from 0 to 4294967295, not -3"});
    // The value is whole again because Run parses it anew. A misfit here could come only from
    // something remembered of the run before.
    Run({"then a whole one", &meta_test::kHolder, {}, Misfit::BadValue, "", ""});
}

}  // namespace
