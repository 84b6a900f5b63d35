// The reference beside which compat-host is timed as a whole process: what any program that
// keeps a store in a JSON file must at least do on a request that saves it. It reads the file
// with one fread, parses it into a RapidJSON document, writes the document with the pretty
// writer into a string buffer and writes that with one fwrite.
//   rapidjson_store_copy IN OUT
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rapidjson_store_copy IN OUT\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    const std::size_t read = std::fread(text.data(), 1, text.size(), in);
    std::fclose(in);
    if (read != text.size()) {
        std::fprintf(stderr, "%s: short read\n", argv[1]);
        return 1;
    }
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError()) {
        std::fprintf(stderr, "%s: %s at %zu\n", argv[1], rapidjson::GetParseError_En(document.GetParseError()),
                     document.GetErrorOffset());
        return 1;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    document.Accept(writer);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(buffer.GetString(), 1, buffer.GetSize(), out) == buffer.GetSize();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
