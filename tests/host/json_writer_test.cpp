/*
 * Drives the host's JSON writer with calls for objects, keys, arrays and scalars, and compares the
 * text that reaches a memory stream with what is expected. Output holds the stream and its text,
 * and MakeWriter puts a writer on top of it. The cases cover layout, refused call orders, quoting
 * measured against JsonCpp, directly written scalars and text still gathered when a writer is
 * released. A complete document needs Finish after its outermost value is closed. The factory test
 * works with raw interface pointers, so it releases its references by hand.
 */
#include "host/meta/json_writer.h"

#include <gtest/gtest.h>

#include "host/meta/json_text_rules.h"

#include <json/writer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Declare an Output before the writer that uses it. Locals are destroyed in reverse order, so the
// writer then goes first and can still pass its gathered text to a live stream bound to a live
// string.
struct Output {
    zul::string8_t text;
    zul::MemoryIO* stream = nullptr;
    Output() {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // GoogleTest does not allow that in a constructor.
        EXPECT_EQ(zul::CreateMemoryIO(nullptr, &stream), zul::sOk);
        EXPECT_EQ(stream->Bind(text), zul::sOk);
    }
    ~Output() { stream->Release(); }
    // Copies by length, so a zero byte in the output would not cut the text short.
    std::string Text() const { return std::string(text.data(), text.size()); }
};

// An indentation of -1 gives the compact layout, and 2 gives two spaces for each level. With flags
// 1 the quoting matches JsonCpp with emitUTF8 on, and with 0 it matches emitUTF8 off.
host::Ref<host::JsonWriter> MakeWriter(Output& out, std::int64_t indentation, std::uint32_t flags = 1) {
    return host::Ref<host::JsonWriter>(new host::JsonWriter(out.stream, zul::JsonWriterOptions{indentation, flags}));
}

TEST(JsonWriter, CompactAndIndentedLayouts) {
    // Only the result of Finish is returned. A step that went wrong earlier would also show in the
    // compared text.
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
        // Indentation adds line breaks and a space after the colon, but empty containers stay
        // closed up as {} and [], and no line break follows the last brace.
        EXPECT_EQ(out.Text(), "{\n  \"a\": 1,\n  \"list\": [\n    \"x\",\n    {},\n    []\n  ],\n  \"none\": null\n}");
    }
}

TEST(JsonWriter, RefusesMalformedSequences) {
    // The steps return the result of the last call only. The calls before it build the state in
    // which that last call must be refused.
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
             // Closing here would leave a key with no value, so the pending key has to block
             // EndObject even though the kind matches.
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
             // A scalar at the top level is a whole document by itself, so the second one has
             // nowhere to go.
             w.Scalar(Json::Value(1));
             return w.Scalar(Json::Value(2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Output out;
        // A new writer for each case, so that the state left by one refused sequence cannot affect
        // the next.
        auto w = MakeWriter(out, -1);
        EXPECT_EQ(c.steps(*w), zul::eUnexpected);
    }
}

// Escapes, every single byte, valid and broken UTF-8 of every length.
std::vector<std::string> QuotingTexts() {
    // The text with a zero byte is given its length of 6, since the plain constructor would stop
    // at the zero. The broken entries include sequences cut short, an overlong zero, a surrogate,
    // and f4 90 80 80, which would decode to 0x110000, one past the last code point.
    std::vector<std::string> texts = {"",
                                      "plain",
                                      "q\"b\\s/",
                                      std::string("nul\0in", 6),
                                      "\b\f\n\r\t\x01\x1f\x7f",
                                      "caf\xc3\xa9",
                                      "\xe2\x82\xac euro",
                                      "\xf0\x9f\x98\x80 face",
                                      "\xc3",
                                      "\xe2\x82",
                                      "\xf0\x9f\x98",
                                      "\xc0\x80 overlong",
                                      "\xed\xa0\x80 surrogate",
                                      "\xf8\x88\x80\x80\x80",
                                      "\xf4\x90\x80\x80 beyond",
                                      "\x80 lone continuation"};
    // The "x" after the byte means that a lead byte from 0xc2 up meets something that is not a
    // continuation, while the ASCII bytes stay well formed.
    for (int b = 0; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)) + "x");
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        std::string random;
        // Lengths run from 1 to 9 bytes: i = 0 gives 1, i = 8 gives 9, and i = 9 starts again at
        // 1.
        for (int k = 0; k < 1 + i % 9; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Takes the top byte because the low bits of such a generator repeat after short
            // periods. The unsigned arithmetic wraps at 32 bits by definition.
            random += static_cast<char>(seed >> 24);
        }
        texts.push_back(random);
    }
    return texts;
}

// The writer quotes strings itself; the result must stay what the JsonCpp writer gives, byte for
// byte, in both modes.
TEST(JsonWriter, QuotesStringsAsTheJsonCppWriter) {
    const std::vector<std::string> texts = QuotingTexts();
    for (const std::uint32_t flags : {0u, 1u}) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = flags == 1;
        for (const std::string& text : texts) {
            SCOPED_TRACE(testing::PrintToString(text) + " flags " + std::to_string(flags));
            std::string quoted;
            host::AppendQuoted(quoted, text.data(), text.size(), flags == 1);
            const std::string expected = Json::writeString(builder, Json::Value(text));
            EXPECT_EQ(quoted, expected);
            Output out;
            auto w = MakeWriter(out, -1, flags);
            ASSERT_EQ(w->BeginObject(), zul::sOk);
            // Key takes a C string and so ends at the first zero byte, while String takes a
            // length. For the six-byte text with a zero in it the key is "nul", but the value
            // keeps all six bytes.
            ASSERT_EQ(w->Key(text.c_str()), zul::sOk);
            ASSERT_EQ(w->String(text.data(), text.size()), zul::sOk);
            ASSERT_EQ(w->EndObject(), zul::sOk);
            ASSERT_EQ(w->Finish(), zul::sOk);
            // Built from c_str() so that the expected key is cut at the same zero byte as the
            // written one.
            const std::string key = Json::writeString(builder, Json::Value(text.c_str()));
            EXPECT_EQ(out.Text(), "{" + key + ":" + expected + "}");
        }
    }
}

// The store's quoting: well-formed UTF-8 is quoted as AppendQuoted quotes it as UTF-8; anything
// else is refused and leaves the text as it was.
TEST(JsonWriter, QuotingThatMustBeUtf8RefusesEveryIllFormedText) {
    std::size_t refused = 0;
    for (const std::string& text : QuotingTexts()) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::string expected = "[";
        host::AppendQuoted(expected, text.data(), text.size(), true);
        // The leading bracket stands for text already in the buffer. A refused call must leave
        // exactly that, even when good characters came before the bad byte.
        std::string quoted = "[";
        const bool wellFormed = host::IsWellFormedUtf8(text);
        EXPECT_EQ(host::AppendQuotedUtf8(quoted, text.data(), text.size()), wellFormed);
        EXPECT_EQ(quoted, wellFormed ? expected : "[");
        refused += wellFormed ? 0 : 1;
    }
    // The list holds both kinds.
    EXPECT_GT(refused, 10u);
}

// Numbers, flags and null written directly read as the value forms write them.
TEST(JsonWriter, DirectScalarsMatchTheValueForms) {
    Output direct;
    Output viaValues;
    {
        auto a = MakeWriter(direct, -1);
        a->BeginArray();
        // The limits matter here: INT64_MIN has no positive counterpart in 64 bits, and UINT64_MAX
        // does not fit a signed value.
        a->Int(INT64_MIN);
        a->Int(-1);
        a->UInt(UINT64_MAX);
        a->UInt(0);
        a->Bool(true);
        a->Bool(false);
        a->Null();
        a->EndArray();
        ASSERT_EQ(a->Finish(), zul::sOk);
        auto b = MakeWriter(viaValues, -1);
        b->BeginArray();
        // The casts select JsonCpp's own 64-bit types, so the values keep their sign and full
        // range.
        b->Scalar(Json::Value(Json::Int64(INT64_MIN)));
        b->Scalar(Json::Value(-1));
        b->Scalar(Json::Value(Json::UInt64(UINT64_MAX)));
        b->Scalar(Json::Value(0u));
        b->Scalar(Json::Value(true));
        b->Scalar(Json::Value(false));
        b->Scalar(Json::Value());
        b->EndArray();
        ASSERT_EQ(b->Finish(), zul::sOk);
    }
    // The literal fixes the exact text, so the comparison after it cannot pass merely because both
    // forms are wrong in the same way.
    EXPECT_EQ(direct.Text(), "[-9223372036854775808,-1,18446744073709551615,0,true,false,null]");
    EXPECT_EQ(viaValues.Text(), direct.Text());
}

// Text is gathered before it goes to the stream; a writer released before Finish (a failed
// dump) still leaves what it was given in the stream.
TEST(JsonWriter, ReleasedWriterLeavesItsTextInTheStream) {
    Output out;
    {
        // The inner block releases the writer before the text is read, and Finish is left out on
        // purpose.
        auto w = MakeWriter(out, -1);
        w->BeginObject();
        w->Key("a");
        w->String("b", 1);
    }
    // The object stays open: releasing the writer passes on what was gathered but adds no closing
    // brace.
    EXPECT_EQ(out.Text(), "{\"a\":\"b\"");
}

// A document larger than what the writer gathers at once arrives whole and in order.
TEST(JsonWriter, LargeDocumentsPassThroughInPieces) {
    Output out;
    auto w = MakeWriter(out, -1);
    std::string expected = "[";
    ASSERT_EQ(w->BeginArray(), zul::sOk);
    // The items come to roughly 640 KB of JSON in total.
    for (int i = 0; i < 50000; ++i) {
        const std::string item = "item " + std::to_string(i);
        ASSERT_EQ(w->String(item.data(), item.size()), zul::sOk);
        // The items hold nothing that needs escaping, so the expected text can be joined by hand,
        // with a comma before every item but the first.
        expected += (i ? ",\"" : "\"") + item + "\"";
    }
    ASSERT_EQ(w->EndArray(), zul::sOk);
    ASSERT_EQ(w->Finish(), zul::sOk);
    EXPECT_EQ(out.Text(), expected + "]");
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
    // The query hands out a reference of its own, released separately from the one that
    // CreateWriter gave.
    ASSERT_EQ(writer->QueryInterface(host::IJsonEventWriter::kIid, &events), zul::sOk);
    static_cast<host::IJsonEventWriter*>(events)->Scalar(Json::Value("\u00fc"));
    static_cast<host::IJsonEventWriter*>(events)->Release();
    // The scalar written through the event interface completes the document that this interface
    // finishes, so both pointers lead to the same writer state.
    EXPECT_EQ(writer->Finish(), zul::sOk);
    writer->Release();
    EXPECT_EQ(out.Text(), "\"\u00fc\"");

    zul::IJsonWriter* none = nullptr;
    EXPECT_EQ(factory->CreateWriter(nullptr, &options, &none), zul::eInvalidArgument);
    EXPECT_EQ(factory->CreateWriter(out.stream, nullptr, &none), zul::eInvalidArgument);
    // The injected code comes back although the arguments are valid, and the output pointer stays
    // null.
    factory->FailCreate(0x80000444);
    EXPECT_EQ(factory->CreateWriter(out.stream, &options, &none), zul::result_t(0x80000444));
    EXPECT_EQ(none, nullptr);
}

}  // namespace
