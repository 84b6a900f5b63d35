/*
 * Encodes bytes as unpadded base64 and decodes such text strictly, then wraps both for cStringObj.
 * Each wrapper builds its result in a local object and moves it out only on success. Failures are
 * thrown as exceptions into the wrapper's own handler, which traces them with the root's service
 * locator and returns an empty value. The temporary text copies are zeroed as their scopes end,
 * including when an exception leaves them.
 */
#include "bridge/base64_string.h"

#include <stdexcept>
#include <vector>

#include "bridge/tessel/root.h"
#include "platform/secure_zero.h"
#include "zul/exception_to_result.h"
#include "zul/std_exceptions.h"
#include "zul/text/base64.h"

namespace ts_zul {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kToBlobFailed[] = "Conversion from base64 encoded cStringObj to blob_t has been failed";
constexpr char kToTextFailed[] = "Conversion from blob_t to base64 encoded cStringObj has been failed";

using Cursor = zul::text::detail::Base64DecodeCursor;

// A narrow or 16-bit copy that is zeroed when its scope ends, however it ends.
template <class T>
class WipedBuffer {
public:
    WipedBuffer() = default;
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    ~WipedBuffer() { Wipe(); }
    std::vector<T>& get() { return m_data; }
    void Wipe() noexcept {
        // Wipes only the vector's current buffer. Users must reserve the full size before filling
        // it, because growth would release an earlier buffer with its contents still there.
        if (!m_data.empty()) platform::SecureZeroMemory(m_data.data(), m_data.size() * sizeof(T));
    }

private:
    std::vector<T> m_data;
};

class InvalidBase64 : public std::runtime_error {
public:
    InvalidBase64() : std::runtime_error("attempt to decode a value not in base64 char set") {}
};

zul::IServiceLocator* RootServiceLocator() {
    if (!g_root) return nullptr;
    return static_cast<zul::IServiceLocator*>(g_root->GetPropertyPtr(tessel::kPropertyServiceLocator));
}

}  // namespace

zul::string8_t Base64EncodeUnpadded(const std::uint8_t* bytes, std::size_t count) {
    // Rounds up to whole characters: 1 byte gives 2, 2 bytes give 3 and 3 bytes give 4. The loop
    // and the final step below write exactly this many.
    const std::size_t length = (count * 8 + 5) / 6;
    zul::string8_t text(length, zul::string8_t::allocator_type());
    char* out = text.data();
    std::size_t written = 0;
    std::uint32_t bits = 0;
    int pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Old bits are never cleared; they move out at the top, and the mask selects the six
        // wanted. At most 12 bits are pending at once.
        bits = (bits << 8) | bytes[i];
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out[written++] = kAlphabet[(bits >> pending) & 0x3f];
        }
    }
    // Two or four bits can be left over and are filled up with zeros on the right: the single byte
    // 0xFF gives "/w".
    if (pending > 0) out[written++] = kAlphabet[(bits << (6 - pending)) & 0x3f];
    return text;
}

bool Base64DecodeStrict(std::string_view text, zul::blob_t& out) {
    out.clear();
    std::size_t digits = text.size();
    // Padding stands only at the end, where it completes the last group of four.
    std::size_t padding = 0;
    // At most two are removed; a third "=" stays among the digits and fails the alphabet check.
    while (padding < 2 && digits > 0 && text[digits - 1] == '=') {
        --digits;
        ++padding;
    }
    if (digits % 4 == 1) return false;
    // Padding must complete the group exactly: "QQ==" and "QUI=" pass, "QQ=" fails, and so does
    // padding after a full group.
    if (padding > 0 && padding != 4 - digits % 4) return false;
    // Everything is validated before the first byte is produced, which keeps out empty when the
    // result is false.
    for (std::size_t i = 0; i < digits; ++i) {
        if (Cursor::Decode(text[i]) >= Cursor::kPadding) return false;
    }
    out.reserve(digits * 6 / 8);
    std::uint32_t bits = 0;
    int pending = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        bits = (bits << 6) | Cursor::Decode(text[i]);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            // "QQ" holds 12 bits: the upper eight give 0x41 and the last four are never written.
            out.push_back(static_cast<std::uint8_t>((bits >> pending) & 0xff));
        }
    }
    bits = 0;
    return true;
}

zul::blob_t ConvertBase64CStringObjToBlob(const cStringObj& text) {
    zul::blob_t result;
    try {
        // Only characters of the alphabet (and "=") are valid, and each is the same unit in every
        // narrow code page: a unit beyond 7 bits makes the text invalid, as its export would.
        WipedBuffer<char> narrow;
        narrow.get().reserve(text.length());
        const char16_t* units = text.c_str();
        // A zero unit ends the text even when length() reaches further.
        for (std::uint32_t i = 0; i < text.length() && units[i] != u'\0'; ++i) {
            // A plain cast would keep only the low byte and turn 0x0141 into a valid "A". The
            // replacement character is outside the alphabet, so decoding fails.
            narrow.get().push_back(units[i] < 0x80 ? static_cast<char>(units[i]) : '\x01');
        }
        zul::blob_t decoded;
        const bool valid = Base64DecodeStrict(std::string_view(narrow.get().data(), narrow.get().size()), decoded);
        if (!valid) throw InvalidBase64();
        result = std::move(decoded);
    } catch (const std::exception&) {
        zul::TraceCurrentException(RootServiceLocator(), kToBlobFailed);
        result.clear();
    }
    return result;
}

cStringObj ConvertBlobToBase64CStringObj(const zul::blob_t& bytes) {
    cStringObj result;
    try {
        zul::string8_t encoded = Base64EncodeUnpadded(bytes.data(), bytes.size());
        // Declared after encoded and therefore destroyed before it, while the referenced text
        // still exists.
        struct WipeOnExit {
            zul::string8_t& text;
            ~WipeOnExit() {
                if (text.size() > 0) platform::SecureZeroMemory(text.data(), text.size());
            }
        } wipeEncoded{encoded};
        WipedBuffer<char16_t> wide;
        wide.get().reserve(encoded.size() + 1);
        for (std::size_t i = 0; i < encoded.size(); ++i) wide.get().push_back(static_cast<char16_t>(encoded.data()[i]));
        // assign gets a pointer without a length, so the text needs its own terminator; the
        // reserve above counts it.
        wide.get().push_back(u'\0');
        cStringObj fresh;
        if (tessel::Failed(fresh.assign(wide.get().data(), tessel::cCP_UNICODE))) throw zul::bad_alloc();
        result = std::move(fresh);
    } catch (const std::exception&) {
        zul::TraceCurrentException(RootServiceLocator(), kToTextFailed);
        result = cStringObj();
    }
    return result;
}

}  // namespace ts_zul
