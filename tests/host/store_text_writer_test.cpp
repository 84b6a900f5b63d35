// The store's text written member by member is the text that JsonCpp's styled writer makes of the
// whole object at once, byte for byte, so stores saved before and after read and diff alike; and
// a save whose writing fails leaves the file as it was.
#include "host/profile_store/store_text_writer.h"

#include <json/reader.h>
#include <json/writer.h>
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "host/profile_store/profile_store.h"
#include "../support/portable_env.h"

namespace {

using host::profile_store::StoreTextWriter;
namespace fs = std::filesystem;

// A text that does not parse fails the test through EXPECT_TRUE without ending it, and the value
// is returned as far as it was filled.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

std::string Whole(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The object's members as the writer takes them: the objects among them (at every second key)
// written through nested members, the others as values.
std::string ByMembers(const Json::Value& object) {
    std::vector<StoreTextWriter::Member> members;
    bool nested = false;
    // JsonCpp keeps an object's members sorted by key, so the names come in the same order in
    // which the styled writer puts them out.
    for (const std::string& key : object.getMemberNames()) {
        const Json::Value& value = object[key];
        // The callback refers into the object instead of copying it, so the object has to outlive
        // the WriteObject call below.
        StoreTextWriter::Member member{key, [&value] { return value; }, nullptr};
        // The flag flips only for objects, because the test before it short-circuits. In the last
        // case below, "policies" goes through nested members, "profiles" as a value, "storages"
        // nested again and "taskTypes" as a value.
        if (value.isObject() && (nested = !nested)) {
            member.value = nullptr;
            member.members = [&value](StoreTextWriter& writer, int depth) {
                bool first = true;
                for (const std::string& inner : value.getMemberNames()) {
                    writer.WriteMember({inner, [&value, inner] { return value[inner]; }, nullptr}, depth, first);
                    first = false;
                }
            };
            // Emptiness is told ahead, since the callback yields nothing to look at until it runs;
            // the styled writer puts an empty object down as {} with no line break inside.
            member.emptyMembers = value.empty();
        }
        members.push_back(std::move(member));
    }
    std::ostringstream out;
    StoreTextWriter(out).WriteObject(members, 0);
    return out.str();
}

TEST(StoreTextWriter, WritesTheBytesOfTheWholeObject) {
    const char* cases[] = {
        R"({})",
        R"({"a": 1})",
        R"({"empty": {}, "none": [], "null": null, "text": ""})",
        R"({"numbers": [0, 1, 4294967296, -5, 18446744073709551615, -9223372036854775808], "flag": true,
            "off": false, "text": "plain", "real": 1.5})",
        R"({"list": [[], {}, [1], {"a": []}, null, "s", [[{"x": {}}]]]})",
        R"({"escapes": "quote \" backslash \\ tab \t line \n return \r bell \u0007 \b \f \u001f \u007f slash /",
            "key \"quoted\"\n": 1,
            "unicode": "Gr\u00fc\u00dfe \u4e2d \ud83d\ude00"})",
        R"({"policies": {"b": {"m_x": [1, 2], "m_y": {"deep": [{"k": "v"}, []]}}, "a": {}},
            "profiles": {"m_childProfiles": {"m_children": [{"serid": 1, "value": {"m_name": "P"}}]}},
            "storages": {}, "taskTypes": {"t": 3}, "tasks": [{"id": 1, "profile": "p"}],
            "\u00e9t\u00e9": "non-ASCII key"})",
    };
    for (const char* text : cases) {
        const Json::Value object = Parse(text);
        EXPECT_EQ(ByMembers(object), Whole(object)) << text;
    }
}

TEST(StoreTextWriter, ASaveWhoseWritingFailsLeavesTheFileAndNoTemporary) {
    const std::string made = test_support::MakeTempDirectory("store_text_writer.");
    ASSERT_FALSE(made.empty());
    const fs::path dir = made;
    const fs::path path = dir / "store.json";
    host::profile_store::WriteFileAtomically(path.string(), std::string("old\n"));
    // The callback hands over 3 << 20 = 3145728 bytes before it throws, so the save breaks off in
    // mid-text and not before its first byte. The exception has to come out of WriteFileAtomically
    // unchanged in type.
    EXPECT_THROW(host::profile_store::WriteFileAtomically(path.string(),
                                                          [](std::ostream& out) {
                                                              out << std::string(3 << 20, 'x');
                                                              throw std::runtime_error("no stored form");
                                                          }),
                 std::runtime_error);
    std::ifstream in(path.string());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\n");
    // Closed before the file is replaced below, because Windows may refuse to replace or remove a
    // file that is still open.
    in.close();
    // The one entry is store.json itself; a temporary left behind would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    // A text larger than the write buffer arrives whole.
    const std::string large(5 << 20, 'y');
    host::profile_store::WriteFileAtomically(path.string(), [&](std::ostream& out) { out << large << "end"; });
    std::ifstream again(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), large + "end");
    again.close();
    fs::remove_all(dir);
}

}  // namespace
