/*
 * Turns result codes into static text and Windows error values into result codes. The .def lists
 * are expanded here into constant tables, and each look-up is a linear scan that hands back the
 * first match. The text functions differ in how they treat a code they do not find: two fall back
 * to a fixed text, the service-manager one to an empty view. Apart from the one-time report gates
 * no state is kept, and the returned views point at string literals, so callers never free them.
 */
#include "zul/result_text.h"

#include <algorithm>
#include <iterator>

#include "platform/last_error.h"
#include "zul/checks.h"

namespace zul {
namespace {

struct CodeText {
    result_t code;
    std::string_view text;
};

struct Win32Mapping {
    std::uint32_t error;
    result_t result;
};

#define ZUL_RESULT(name, value, text) {name, text},
constexpr CodeText kRtlTexts[] = {
#include "zul/result_codes_rtl.def"
};
constexpr CodeText kSystemTexts[] = {
#include "zul/result_codes_system.def"
};
constexpr CodeText kServiceManagerTexts[] = {
#include "zul/result_codes_service_manager.def"
};
#undef ZUL_RESULT

// Several errors share a result, such as 32 and 33 or 80 and 183, so the mapping cannot be
// reversed. The row for 0 is needed: without it success would fall through to the wrapping step
// and come out as the failure 0x80070000.
constexpr Win32Mapping kWin32Mappings[] = {
    {0u, sOk},
    {1u, eNotSupported},
    {2u, eFileNotFound},
    {3u, ePathNotFound},
    {5u, eAccessDenied},
    {6u, eInvalidHandle},
    {8u, eOutOfMemory},
    {21u, eNotReady},
    {24u, eInvalidSize},
    {31u, eUnspecified},
    {32u, eSharingViolation},
    {33u, eSharingViolation},
    {50u, eNotSupported},
    {53u, ePathNotFound},
    {80u, eAlreadyExists},
    {87u, eInvalidArgument},
    {111u, eBufferTooSmall},
    {112u, eOutOfSpace},
    {122u, eBufferTooSmall},
    {123u, eInvalidPathName},
    {126u, eModuleNotFound},
    {127u, eSymbolNotFound},
    {160u, eInvalidArgument},
    {183u, eAlreadyExists},
    {193u, eSystemImageBadFormat},
    {234u, eBufferTooSmall},
    {267u, ePathNotFound},
    {393u, eCloudFileRequestAborted},
    {637u, eSystemImageBadSignature},
    {995u, eOperationCancelled},
    {1168u, eNotFound},
    {1247u, eAlreadyDone},
    {1347u, eAnonymousTokenNotOpened},
    {1413u, eOutOfRange},
    {1450u, eInsufficientResources},
    {1460u, eOperationTimeout},
    {1630u, eInvalidType},
    {14001u, eSxsIncorrect},
};

constexpr std::string_view kUnknownResultCode = "Unknown result code";

constexpr ResultTextView ToView(std::string_view text) { return {text.data(), text.size()}; }

template <std::size_t N>
const CodeText* FindText(const CodeText (&table)[N], result_t rc) {
    const auto it = std::find_if(std::begin(table), std::end(table), [rc](const CodeText& e) { return e.code == rc; });
    return it == std::end(table) ? nullptr : it;
}

// Leaves result unwritten when there is no row, so the caller may read it only after true.
bool FindWin32Mapping(std::uint32_t error, result_t& result) {
    for (const auto& m : kWin32Mappings) {
        if (m.error == error) {
            result = m.result;
            return true;
        }
    }
    return false;
}

}  // namespace

ResultTextView GetResultCodeText(result_t rc) {
    static detail::ReportGate gate;
    // The report does not end the call: a code of a foreign facility is still looked up and
    // normally ends as the unknown text.
    if (GetResultFacility(rc) != result_facility::facRtl && gate.ReportOnce())
        detail::RaiseAssert("ZUL_GET_RESULT_FACILITY(rc) == result_facility::facRtl");
    const CodeText* entry = FindText(kRtlTexts, rc);
    return ToView(entry ? entry->text : kUnknownResultCode);
}

ResultTextView GetSystemResultCodeText(result_t rc) {
    switch (GetResultFacility(rc)) {
        case result_facility::facRtl:
            return GetResultCodeText(rc);
        case result_facility::facSystem: {
            const CodeText* entry = FindText(kSystemTexts, rc);
            return ToView(entry ? entry->text : kUnknownResultCode);
        }
        default:
            return ToView(kUnknownResultCode);
    }
}

ResultTextView GetServiceManagerResultCodeText(result_t rc) {
    // The table is searched before anything is reported, and the facility itself is not checked.
    // Only a miss reaches the gate.
    if (const CodeText* entry = FindText(kServiceManagerTexts, rc)) return ToView(entry->text);
    static detail::ReportGate gate;
    if (gate.ReportOnce()) detail::RaiseAssert("false");
    return {};
}

// The table goes first, so a listed error gets its named result: 5 gives eAccessDenied, while the
// unlisted 4 becomes 0x80070004. The wrapped form 0x80070005 misses the table, is cut down to 5
// and maps on the second pass. After that cut the value is below 0x10000, so the loop ends there
// at the latest.
result_t Win32ErrorToResult(std::uint32_t error) {
    for (;;) {
        result_t mapped;
        if (FindWin32Mapping(error, mapped)) return mapped;
        if (error < 0x10000u) return 0x80000000u | (result_facility::facWin32 << 16) | error;
        // Values from 0x10000 to 0x7fffffff have the failure bit clear and count as success; their
        // detail is dropped.
        if ((error & 0x80000000u) == 0) return sOk;
        // A Windows error wrapped as an HRESULT: unwrap it and map again.
        if ((error & 0x0fff0000u) == 0x00070000u) {
            error &= 0xffffu;
            continue;
        }
        return eUnspecifiedPlatformError;
    }
}

result_t LastErrorToResult() { return Win32ErrorToResult(platform::GetLastError()); }

}  // namespace zul

namespace zul {
namespace {

// The Tessel codes by name, for the way back below.
#define TS_CODE(name, value) [[maybe_unused]] constexpr std::uint32_t name = value;
// The code argument is ignored here. The constant must still exist, because rows of kTesselRemaps
// below may refer to it by name.
#define TS_READ_AS(name, value, code) constexpr std::uint32_t name = value;
#define TS_WRITTEN_AS(code, name)
#include "zul/tessel_result_codes.def"
#undef TS_CODE
#undef TS_READ_AS
#undef TS_WRITTEN_AS

struct TesselRemap {
    result_t code;
    std::uint32_t tessel;
};
constexpr TesselRemap kTesselRemaps[] = {
#define TS_CODE(name, value)
#define TS_READ_AS(name, value, code)
#define TS_WRITTEN_AS(code, name) {code, name},
#include "zul/tessel_result_codes.def"
#undef TS_CODE
#undef TS_READ_AS
#undef TS_WRITTEN_AS
};

}  // namespace
}  // namespace zul

// A code without a row is passed on unchanged.
std::uint32_t RemapResultCode(zul::result_t rc) {
    for (const auto& remap : zul::kTesselRemaps) {
        if (remap.code == rc) return remap.tessel;
    }
    return rc;
}
