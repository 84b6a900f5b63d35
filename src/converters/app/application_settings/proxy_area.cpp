/*
 * Converts the proxy record to and from the compatible structure. One row table moves the plain
 * fields both ways; the password and the authentication mode are then handled in code. The
 * password passes through base64 in buffers that are wiped after use, and the single product mode
 * word is looked up in two rule tables. Reading fills both compatible mode fields from that word,
 * while applying picks one of them to write back. DecodePassword serves both directions: it gives
 * the value on reading and tells on applying whether the stored text can be read at all.
 */
#include "converters/app/application_settings/proxy_area.h"

#include <cstdint>
#include <utility>

#include "bridge/base64_string.h"
#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "schema/gen/schema/application.h"
#include "storage/secure_memory.h"
#include "zul/exceptions.h"
#include "zul/text/base64.h"
#include "zul/trace.h"

// With a fixed underlying type and no enumerators this enum can hold every 32-bit value, so a
// stored word outside the rules still reaches the conversion and is rejected there.
enum enProxyAuthenticationMode : std::uint32_t {};
ZUL_ENUM_TYPE_NAME(enProxyAuthenticationMode, "enProxyAuthenticationMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::ProxyAuthenticationMode,
                   "pex_settings_compatibility::ApplicationSettings::ProxyAuthenticationMode");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::ProxyAuthenticationModeEx,
                   "pex_settings_compatibility::ApplicationSettings::ProxyAuthenticationModeEx");

namespace pex_settings_compatibility::app_settings {

namespace {

using Mode = ApplicationSettings::ProxyAuthenticationMode;
using ModeEx = ApplicationSettings::ProxyAuthenticationModeEx;

// Product modes 5 and 6 fold onto 1 and 2, so the plain field cannot tell them apart. In reverse,
// 1 and 2 each match two rows; do not reorder the rows without checking which match ConvertEnum
// takes.
constexpr ConversionRule<enProxyAuthenticationMode, Mode> kModeRules[] = {
    {enProxyAuthenticationMode{0}, Mode{0}}, {enProxyAuthenticationMode{1}, Mode{1}},
    {enProxyAuthenticationMode{2}, Mode{2}}, {enProxyAuthenticationMode{3}, Mode{3}},
    {enProxyAuthenticationMode{4}, Mode{4}}, {enProxyAuthenticationMode{5}, Mode{1}},
    {enProxyAuthenticationMode{6}, Mode{2}},
};
// One to one, so no mode is lost, but the numbers cross over: product 4 is 6 here, while 5 and 6
// are 4 and 5.
constexpr ConversionRule<enProxyAuthenticationMode, ModeEx> kModeExRules[] = {
    {enProxyAuthenticationMode{0}, ModeEx{0}}, {enProxyAuthenticationMode{1}, ModeEx{1}},
    {enProxyAuthenticationMode{2}, ModeEx{2}}, {enProxyAuthenticationMode{3}, ModeEx{3}},
    {enProxyAuthenticationMode{4}, ModeEx{6}}, {enProxyAuthenticationMode{5}, ModeEx{4}},
    {enProxyAuthenticationMode{6}, ModeEx{5}},
};

using Proxy = ApplicationSettings::ProxyServer;

// The plain fields, each with the flags of its own member of the proxy record; the password (a
// secret kept as base64 text) and the authentication mode (one product word behind two
// compatible fields) stay code after them.
constexpr FieldRows kProxyRows{
    SwitchRow{&Proxy::useProxy, &ProxySettings::m_useProxy},
    SwitchRow{&Proxy::bypassForLocalAddresses, &ProxySettings::m_bypassForLocalAddresses},
    SwitchRow{&Proxy::autoDetectSettings, &ProxySettings::m_autoDetect},
    SwitchRow{&Proxy::enableAuthentication, &ProxySettings::m_authenticationEnabled},
    TextRow{&Proxy::serverAddress, &ProxySettings::m_serverAddress},
    CopyRow{&Proxy::serverPort, &ProxySettings::m_serverPort},
    TextRow{&Proxy::userAccount, &ProxySettings::m_userAccount},
};

constexpr char kBase64Failed[] = "Conversion from base64 encoded cStringObj to blob_t has been failed";


// Writes a fixed text only. A null tracer is accepted because ApplyProxy decodes just to probe the
// stored text and wants no trace of it.
void TraceFailure(zul::ITracer* tracer) {
    if (!tracer) return;
    zul::TraceRecord record;
    // The record is declared before the stream that uses it: locals are destroyed in reverse
    // order, so the stream ends first.
    zul::trace_stream_t stream(zul::BeginTraceRecord(&record, tracer, zul::trace_level::kException));
    stream << kBase64Failed;
}

// The password bytes of the base64 text; every temporary holding them is zeroed on the way out.
zul::blob_t DecodePassword(const cStringObj& text, zul::ITracer* tracer) {
    namespace cu = product::cryptoutils;
    zul::blob_t narrow = cu::MakeZeroingBlob();
    zul::blob_t bytes = cu::MakeZeroingBlob();
    try {
        // This exception does not leave the function. The handler below takes it together with
        // those of the decoder, so both failures end as one trace and no password.
        if (!cu::ExportNarrow(text, narrow)) throw zul::RuntimeError(u"export failed");
        const char* first = reinterpret_cast<const char*>(narrow.data());
        zul::blob_t decoded = zul::text::Base64Decode(first, first + narrow.size(), 0);
        // Copying, rather than taking over the decoder's buffer, puts the result in a blob made by
        // MakeZeroingBlob; the decoder's own buffer is then wiped by hand.
        for (const std::uint8_t b : decoded) bytes.push_back(b);
        cu::Wipe(decoded);
    } catch (...) {
        // Bytes copied before a failure must not survive it: ApplyProxy takes an empty result as
        // the sign of text that does not decode.
        cu::Wipe(bytes);
        TraceFailure(tracer);
    }
    cu::Wipe(narrow);
    return bytes;
}

}  // namespace

// A password that does not decode lets the read go on, whereas a mode without a rule ends it.
void ReadProxy(const ProxySettings& proxy, zul::ITracer* tracer, ApplicationSettings::ProxyServer& out) {
    ReadRows(kProxyRows, RecordFields(proxy), out);
    out.userPassword = ReadFlagged(proxy, proxy.m_strProxyPassword, DecodePassword(proxy.m_strProxyPassword, tracer));
    // Both compatible fields come from this one word and share its flags. Product mode 6, for
    // example, reads as 2 in the plain field and as 5 in the extended one.
    const enProxyAuthenticationMode mode{proxy.m_authenticationMode};
    out.authenticationType = ReadFlagged(proxy, proxy.m_authenticationMode, ConvertEnum(kModeRules, mode));
    out.authenticationTypeEx = ReadFlagged(proxy, proxy.m_authenticationMode, ConvertEnum(kModeExRules, mode));
}

// The steps write as they go: if the mode has no rule, the plain fields and the password have
// already been replaced when the exception leaves.
void ApplyProxy(const ApplicationSettings::ProxyServer& in, ProxySettings& proxy) {
    ApplyRows(kProxyRows, in, RecordFieldsToWrite(proxy));

    const zul::blob_t& password = in.userPassword.value;
    // An empty input can mean a cleared password or one that could not be read. Only stored text
    // that fails to decode is kept; without this, reading the settings and applying them unchanged
    // would erase it. Stored text that decodes to some bytes is replaced by the empty password.
    const bool keepUnreadable = password.empty() && proxy.m_strProxyPassword.length() > 0 &&
                                DecodePassword(proxy.m_strProxyPassword, nullptr).empty();
    if (!keepUnreadable) {
        cStringObj encoded = ts_zul::ConvertBlobToBase64CStringObj(password);
        // An empty password rightly encodes to empty text, so only a non-empty one with no output
        // counts as a failure. The test stands before the wipe, so that a failure leaves the
        // stored password in place.
        if (!password.empty() && encoded.length() == 0)
            throw zul::RuntimeError(zul::string16_t(u"The proxy password could not be encoded"));
        // The old text is wiped first, because the assignment alone gives no promise that the
        // released buffer is cleared.
        product::cryptoutils::WipeAndClear(proxy.m_strProxyPassword);
        proxy.m_strProxyPassword = std::move(encoded);
    }
    // The flags are set even when the stored text was kept, so a change of the lock still takes
    // effect.
    SetFlags(proxy, proxy.m_strProxyPassword, in.userPassword);

    // The extended field goes first because it alone tells product modes 5 and 6 from 1 and 2.
    // Extended 4 with plain 1 writes 5; extended 0 with plain 3 writes 3. The flags come from the
    // field that was chosen.
    if (static_cast<std::uint32_t>(in.authenticationTypeEx.value) != 0) {
        WriteField(proxy, proxy.m_authenticationMode, ConvertEnum(kModeExRules, in.authenticationTypeEx.value),
                   in.authenticationTypeEx);
    } else {
        WriteField(proxy, proxy.m_authenticationMode, ConvertEnum(kModeRules, in.authenticationType.value),
                   in.authenticationType);
    }
}

}  // namespace pex_settings_compatibility::app_settings
