/*
 * Builds the text of trace lines: raw characters, ids in hexadecimal and dumps of whole
 * structures. StructureText joins the name, the serid and the dump; it first asks
 * ReducedApplicationSettingsCopy for a reduced copy, so that the proxy password of application
 * settings is not handed to the serializer.
 */
#include "manager/settings_manager_trace.h"

#include <algorithm>

#include "bridge/settings_helper.h"
#include "meta/meta_info.h"
#include "schema/gen/schema/application.h"
#include "zul/object.h"

namespace pex_settings_compatibility::manager_trace {

namespace {
using ApplicationSettingsRoot = ApplicationSettings::Settings;
static_assert(ApplicationSettingsRoot::eIID == 0x1d3e35bdu);

void Wipe(zul::blob_t& bytes) {
    // Volatile stores: the wipe must survive the release that follows.
    volatile unsigned char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}
}  // namespace

void WriteText(zul::trace_stream_t& stream, const char* text, std::size_t length) {
    if (length == 0) return;
    // A null from allocate drops the text: nothing is written and the caller is not told.
    if (char* out = stream.allocate(length)) std::memcpy(out, text, length);
}

void WriteId(zul::trace_stream_t& stream, std::uint32_t id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[10] = {'0', 'x'};
    // Takes the highest four bits first: for 0x4b741d57 the shifts 28, 24, 20 give 4, b, 7, and so
    // on down to shift 0. Leading zeros stay, so the text is ten characters long, without a
    // terminator.
    for (int i = 0; i < 8; ++i) text[2 + i] = kDigits[(id >> (28 - 4 * i)) & 0xfu];
    WriteText(stream, text, sizeof text);
}

zul::anydescrptr_t ReducedApplicationSettingsCopy(zul::IServiceLocator* serviceLocator,
                                                  const zul::anydescrptr_t& settings) {
    zul::anydescrptr_t copy;
    if (settings.GetSerId() != ApplicationSettingsRoot::eIID || settings.empty()) return copy;
    if (settings.allocator() != nullptr) {
        copy.copy(settings);
    } else {
        // A borrowed structure: the copy is the trace's own, on the host's allocator.
        zul::interface_ptr_t<zul::IAllocator> allocator;
        zul::GetInterface(serviceLocator, allocator);
        copy.copy(settings, allocator.get());
    }
    zul::blob_t& password = static_cast<ApplicationSettingsRoot*>(copy.get())->proxy.userPassword.value;
    const unsigned char isSet = password.empty() ? 0 : 1;
    // Wipe runs over size(), so it must come before clear(), after which there would be nothing
    // left to overwrite.
    Wipe(password);
    password.clear();
    password.push_back(isSet);
    return copy;
}

zul::string8_t StructureText(zul::IServiceLocator* serviceLocator, const zul::anydescrptr_t& settings,
                             bool withholdData) {
    zul::string8_t text("struct = ");
    text.append(compatibility_layer::SerIdToString(serviceLocator, settings.GetSerId()));
    text.append(zul::string8_t("; data = "));
    if (withholdData) {
        text.append(zul::string8_t(meta::helpers::kSensitiveDataText));
        return text;
    }
    // Held in a local so that the copy outlives the dump. An empty result means that no reduction
    // applies, and the structure itself is dumped.
    const zul::anydescrptr_t reduced = ReducedApplicationSettingsCopy(serviceLocator, settings);
    text.append(meta::helpers::SerializeSettingsForTrace(serviceLocator, reduced.empty() ? settings : reduced));
    return text;
}

}  // namespace pex_settings_compatibility::manager_trace
