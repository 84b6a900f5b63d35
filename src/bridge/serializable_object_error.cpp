/*
 * Builds the readable description of a failed descriptor lookup and the exception that carries it.
 * The exception stores only the serid itself and leaves message and result to its base;
 * GetDescription hands all three to DescribeSerializableObjectError. That function asks
 * GetTaskManagementResultText for words first and turns to GeneralText only when the code is not
 * known there.
 */
#include "bridge/serializable_object_error.h"

#include <cstdio>
#include <string_view>

#include "bridge/tessel_result.h"
#include "zul/result_text.h"

namespace app_core::helpers {
namespace {

void AppendAscii(zul::string16_t& out, std::string_view text) {
    for (const char c : text) {
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended into 0xFFxx
        // where char is signed.
        const char16_t unit = static_cast<unsigned char>(c);
        out.append(&unit, 1);
    }
}

void AppendHex(zul::string16_t& out, std::uint32_t value) {
    // Ten characters and the terminator need 11 bytes, so the text is never cut.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    AppendAscii(out, text);
}

// The words of a code of the framework or operating-system facility; none for another facility.
zul::ResultTextView GeneralText(zul::result_t rc) {
    const std::uint32_t facility = zul::GetResultFacility(rc);
    if (facility == zul::result_facility::facRtl || facility == zul::result_facility::facSystem)
        return zul::GetSystemResultCodeText(rc);
    return {};
}

}  // namespace

zul::string16_t DescribeSerializableObjectError(const zul::string16_t& message, std::uint32_t serid,
                                                zul::result_t result) {
    zul::string16_t out;
    AppendAscii(out, "\"");
    out.append(message.data(), message.size());
    AppendAscii(out, "\" ");
    AppendAscii(out, "{serid:");
    AppendHex(out, serid);
    AppendAscii(out, "}");
    AppendAscii(out, ": ");
    AppendAscii(out, zul::Failed(result) ? "failed" : "succeeded");
    AppendAscii(out, ", ");
    bool known = false;
    const zul::ResultTextView words = GetTaskManagementResultText(result, known);
    if (known) {
        AppendAscii(out, words.view());
    } else {
        // The number takes the place of the missing words, with any general text in parentheses
        // after it. Since the number is also appended at the end, a code without any words shows
        // it twice.
        AppendHex(out, result);
        const zul::ResultTextView general = GeneralText(result);
        if (!general.view().empty()) {
            AppendAscii(out, " (");
            AppendAscii(out, general.view());
            AppendAscii(out, ")");
        }
    }
    AppendAscii(out, " (");
    AppendHex(out, result);
    AppendAscii(out, ")");
    return out;
}

SerializableObjectError::SerializableObjectError(const char* file, std::int32_t line, std::uint32_t serid,
                                                 zul::result_t providerResult)
    : base_t(file, line, zul::eUnspecified, zul::string16_t(u"Can't get metainfo")), m_serid(serid) {
    SetResult(providerResult);
}

void SerializableObjectError::GetDescription(zul::string16_t& out) const {
    out = DescribeSerializableObjectError(GetMessage(), m_serid, GetResult());
}

}  // namespace app_core::helpers
