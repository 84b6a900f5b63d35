/*
 * Runs the serializer into a JSON writer over a memory stream bound to a local string, and copies
 * that string to the caller only when every step succeeded.
 */
#include "tools/compat_host/structure_text.h"

#include "zul/memory_io.h"

namespace compat_host {

zul::result_t WriteStructureText(host::JsonFormatFactory& json, host::StructSerializer& serializer,
                                 const zul::anydescrptr_t& object, std::string& out) {
    zul::string8_t text;
    zul::MemoryIO* stream = nullptr;
    if (zul::Failed(zul::CreateMemoryIO(nullptr, &stream)) || !stream) return zul::eOutOfMemory;
    struct StreamRelease {
        zul::MemoryIO* s;
        ~StreamRelease() { s->Release(); }
    } release{stream};
    // The stream writes into text, which is declared before the release guard and so outlives the
    // stream reference held here.
    stream->Bind(text);
    const zul::JsonWriterOptions layout{2, 1};
    zul::IJsonWriter* writer = nullptr;
    zul::result_t rc = json.CreateWriter(stream, &layout, &writer);
    if (zul::Succeeded(rc)) {
        rc = serializer.Serialize(&object, writer, 0, 0);
        if (zul::Succeeded(rc)) rc = writer->Finish();
        writer->Release();
    }
    if (zul::Succeeded(rc)) out.assign(text.data() ? text.data() : "", text.size());
    return rc;
}

}  // namespace compat_host
