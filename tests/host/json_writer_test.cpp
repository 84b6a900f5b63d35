#include "host/meta/json_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Output {
    zul::string8_t text;
    zul::MemoryIO* stream = nullptr;
    Output() {
        EXPECT_EQ(zul::CreateMemoryIO(nullptr, &stream), zul::sOk);
        EXPECT_EQ(stream->Bind(text), zul::sOk);
    }
    ~Output() { stream->Release(); }
    std::string Text() const { return std::string(text.data(), text.size()); }
};

host::Ref<host::JsonWriter> MakeWriter(Output& out, std::int64_t indentation, std::uint32_t flags = 1) {
    return host::Ref<host::JsonWriter>(new host::JsonWriter(out.stream, zul::JsonWriterOptions{indentation, flags}));
}

TEST(JsonWriter, CompactAndIndentedLayouts) {
    auto write = [](host::JsonWriter& w) {
        w.BeginObject();
        w.Key("a");
        w.Scalar(Json::Value(1));
        w.Key("list");
        w.BeginArray();
        w.Scalar(Json::Value("x"));
        w.BeginObject();
        w.EndObject();
        w.BeginArray();
        w.EndArray();
        w.EndArray();
        w.Key("none");
        w.Scalar(Json::Value());
        w.EndObject();
        return w.Finish();
    };
    {
        Output out;
        auto w = MakeWriter(out, -1);
        ASSERT_EQ(write(*w), zul::sOk);
        EXPECT_EQ(out.Text(), "{\"a\":1,\"list\":[\"x\",{},[]],\"none\":null}");
    }
    {
        Output out;
        auto w = MakeWriter(out, 2);
        ASSERT_EQ(write(*w), zul::sOk);
        EXPECT_EQ(out.Text(), "{\n  \"a\": 1,\n  \"list\": [\n    \"x\",\n    {},\n    []\n  ],\n  \"none\": null\n}");
    }
}

TEST(JsonWriter, RefusesMalformedSequences) {
    struct Case {
        const char* name;
        std::function<zul::result_t(host::JsonWriter&)> steps;
    };
    const Case cases[] = {
        {"value in an object without a key",
         [](host::JsonWriter& w) {
             w.BeginObject();
             return w.Scalar(Json::Value(1));
         }},
        {"key outside an object",
         [](host::JsonWriter& w) {
             w.BeginArray();
             return w.Key("k");
         }},
        {"two keys in a row",
         [](host::JsonWriter& w) {
             w.BeginObject();
             w.Key("a");
             return w.Key("b");
         }},
        {"closing the wrong kind",
         [](host::JsonWriter& w) {
             w.BeginObject();
             return w.EndArray();
         }},
        {"closing after a dangling key",
         [](host::JsonWriter& w) {
             w.BeginObject();
             w.Key("a");
             return w.EndObject();
         }},
        {"finish while open",
         [](host::JsonWriter& w) {
             w.BeginArray();
             return w.Finish();
         }},
        {"finish without a document", [](host::JsonWriter& w) { return w.Finish(); }},
        {"a second document",
         [](host::JsonWriter& w) {
             w.Scalar(Json::Value(1));
             return w.Scalar(Json::Value(2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Output out;
        auto w = MakeWriter(out, -1);
        EXPECT_EQ(c.steps(*w), zul::eUnexpected);
    }
}

TEST(JsonFormatFactory, CreatesWritersOverTheStream) {
    auto factory = host::MakeRef<host::JsonFormatFactory>();
    Output out;
    const zul::JsonWriterOptions options{-1, 1};
    zul::IJsonWriter* writer = nullptr;
    ASSERT_EQ(factory->CreateWriter(out.stream, &options, &writer), zul::sOk);
    // The writer is not empty any more: a second creation into it is refused.
    EXPECT_EQ(factory->CreateWriter(out.stream, &options, &writer), zul::eInvalidArgument);
    void* events = nullptr;
    ASSERT_EQ(writer->QueryInterface(host::IJsonEventWriter::kIid, &events), zul::sOk);
    static_cast<host::IJsonEventWriter*>(events)->Scalar(Json::Value("\u00fc"));
    static_cast<host::IJsonEventWriter*>(events)->Release();
    EXPECT_EQ(writer->Finish(), zul::sOk);
    writer->Release();
    EXPECT_EQ(out.Text(), "\"\u00fc\"");

    zul::IJsonWriter* none = nullptr;
    EXPECT_EQ(factory->CreateWriter(nullptr, &options, &none), zul::eInvalidArgument);
    EXPECT_EQ(factory->CreateWriter(out.stream, nullptr, &none), zul::eInvalidArgument);
    factory->FailCreate(0x80000444);
    EXPECT_EQ(factory->CreateWriter(out.stream, &options, &none), zul::result_t(0x80000444));
    EXPECT_EQ(none, nullptr);
}

}  // namespace
