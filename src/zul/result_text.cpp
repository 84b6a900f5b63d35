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

constexpr CodeText kRtlTexts[] = {
    {0x00000000u, "No error"},
    {0x00000001u, "False"},
    {0x80000001u, "Interface not supported"},
    {0x80000040u, "Unexpected"},
    {0x80000041u, "Out of memory"},
    {0x80000042u, "Not supported"},
    {0x80000043u, "Not implemented"},
    {0x80000044u, "Buffer too small"},
    {0x80000045u, "Access denied"},
    {0x80000046u, "Invalid argument"},
    {0x80000047u, "Bad cast"},
    {0x8000004au, "Not matched"},
    {0x8000004bu, "Unspecified error"},
    {0x8000004cu, "Not found"},
    {0x8000004du, "Found"},
    {0x8000004fu, "Locked"},
    {0x80000050u, "Not locked"},
    {0x80000051u, "Operation cancelled"},
    {0x80000057u, "Method not found"},
    {0x80000058u, "Stack is empty"},
    {0x80000059u, "Media error"},
    {0x8000005au, "Invalid signature"},
    {0x8000005bu, "Invalid version"},
    {0x8000005cu, "Invalid size"},
    {0x8000005du, "Invalid type"},
    {0x8000005eu, "Out of range"},
    {0x80000062u, "Out of space"},
    {0x80000063u, "Not ready"},
    {0x80000064u, "Less than"},
    {0x80000065u, "More than"},
    {0x80000066u, "Prohibited"},
    {0x80000067u, "Already done"},
    {0x80000068u, "Need reboot"},
    {0x80000069u, "Bases corrupted"},
    {0x8000006au, "Invalid state"},
    {0x8000006bu, "Not initialized"},
    {0x8000006cu, "Insufficient resources"},
    {0x80000071u, "Invalid result"},
    {0x80000072u, "Unknown exception"},
    {0x80000076u, "Meta information not found"},
    {0x80000077u, "Numerical type overflow"},
    {0x80000078u, "File is too big"},
    {0x80000079u, "Trace level ok"},
    {0x8000007au, "Trace level prohibited"},
    {0x80000100u, "Class not found"},
    {0x80000101u, "Settings are required"},
    {0x80000102u, "Unexpected settings"},
    {0x80000103u, "Wrong settings type"},
    {0x80000104u, "Wrong settings revision"},
    {0x80000105u, "Settings not found"},
    {0x80000106u, "Object is untrusted"},
    {0x80000150u, "No current exception"},
    {0x80000151u, "Exception has no result code"},
    {0x80000152u, "Exception with successful result code"},
    {0x80000180u, "Property not found"},
    {0x80000221u, "Operation timeout"},
    {0x80000300u, "Invalid symbol"},
    {0x80000301u, "Non dec symbol"},
    {0x80000302u, "Non hex symbol"},
    {0x80000303u, "Non base64 symbol"},
    {0x80000310u, "Syntax error"},
    {0x80000311u, "GUID syntax error"},
    {0x80000312u, "OID syntax error"},
    {0x80000313u, "DateTime syntax error"},
};
constexpr CodeText kSystemTexts[] = {
    {0x80010100u, "Unspecified platform error"},
    {0x80010101u, "Invalid handle"},
    {0x80010102u, "File not found"},
    {0x80010103u, "Path not found"},
    {0x80010104u, "Sharing violation"},
    {0x80010105u, "Already exists"},
    {0x80010106u, "Wait abandoned"},
    {0x80010107u, "Symbol not found"},
    {0x80010108u, "Sxs is incorrect"},
    {0x80010109u, "Invalid path name"},
    {0x80010110u, "Cannot open an anonymous level security token"},
    {0x80010111u, "Password is invalid"},
    {0x80010112u, "Module not found"},
    {0x80010113u, "System image bad signature"},
    {0x80010114u, "Cloud file request aborted"},
    {0x80010115u, "Memory mapping failed"},
    {0x80010116u, "Network error"},
    {0x80010117u, "System image bad format"},
    {0x80010118u, "System shutdown in progress"},
};
constexpr CodeText kServiceManagerTexts[] = {
    {0x26440001u, "Service is not alive (but may be under construction or destruction)"},
    {0xa6440001u, "There are more then one service that provide the interface requested"},
    {0xa6440002u, "Service is trying to request its own interface"},
    {0xa6440003u, "Can't find service specified"},
    {0xa6440004u, "Can't find component specified"},
    {0xa6440005u, "Settings management is disabled, QVR does not provide services, that requires the settings"},
    {0xa6440006u, "Settings in storage have different type then type specified in component's configuration (attribute settings_type_id)"},
    {0xa6440007u, "Service has no settings"},
    {0xa6440008u, "Service does not support interface requested"},
    {0xa6440009u, "Service does not support IXxxConstruct interface"},
    {0xa644000au, "Service does not support IXxxSettings interface"},
    {0xa644000bu, "Service does not support IObjectState interface"},
    {0xa644000cu, "Service does not support IStorageObjectState interface"},
    {0xa644000du, "Service does not support IUpdateDelegate interface"},
    {0xa644000eu, "Service does not support IStorageUpdateDelegate interface"},
    {0xa6440010u, "Service object factory returned an error (IObjectFactory::CreateInstance)"},
    {0xa6440011u, "Can't obtain updater::IUpdateableCategoriesProvider interface"},
    {0xa6440012u, "Can't obtain storage::IDataStorageFactory interface"},
    {0xa6440013u, "Update is already in progress"},
    {0xa6440014u, "Service Manager is not available in service-locator provided"},
    {0xa6440015u, "Service Manager's configuration contains an error(s), or it is not an xml-file"},
    {0xa6440016u, "Configuration contains a service or a component, which is already registered"},
    {0xa6440017u, "Service is not alive (but may be under construction or destruction)"},
    {0xa6440018u, "Service returned an error in IStorageObjectState::SetStorage"},
    {0xa6440019u, "Service returned an error in IXxxConstruct::Construct or in IXxxSettings::SetSettings"},
    {0xa644001au, "Service returned an error in IUpdateDelegate::VerifyUpdate or in IStorageUpdateDelegate::VerifyUpdate"},
    {0xa644001bu, "Module does not export object factory v2"},
    {0xa644001cu, "External service creator returned an error (IServiceHandler::CreateService)"},
    {0xa644001du, "External service configurator returned an error (IServiceHandler::ConfigureService)"},
    {0xa644001eu, "The service is not locked. See IServiceManager::UnlockService for details"},
    {0xa644001fu, "Can't find category specified"},
    {0xa6440020u, "Storage for service's bases is not found"},
    {0xa6440021u, "Service returned an error in IObjectState::Verify"},
    {0xa6440022u, "Can't put updatable file to cache"},
    {0xa6440023u, "Module does not export 'zulGetObjectFactory' symbol"},
    {0xa6440024u, "Can't get effective service settings"},
    {0xa6440025u, "Can't create host for service"},
    {0xa6440026u, "Category is of inappopriate type"},
    {0xa6440027u, "Category of old service does not match category of updated service"},
    {0xa6440028u, "Remoting subsystem is not initialized"},
    {0xa6440029u, "Can't find host specified"},
    {0xa644002au, "Can't find access point specified"},
    {0xa644002bu, "Access to access point is denied"},
    {0xa644002cu, "Host control access point is not available"},
    {0xa644002du, "Service is disabled"},
    {0xa644002eu, "There is no one or more than one access point that provide the service"},
    {0xa6440030u, "An operation can not be completed because QVR cache is disabled by configuration"},
    {0xa6440031u, "An operation is supported only in main host"},
    {0xa6440032u, "A host process can not be opened"},
    {0xa6440033u, "Attempt to modify settings declared as constant"},
    {0xa6440034u, "Can't create update validator"},
    {0xa6440035u, "Update validator returned an error in IUpdateDelegate::VerifyUpdate or in IStorageUpdateDelegate::VerifyUpdate"},
    {0xa6440036u, "Service request denied by IGetServiceHook::OnGetService"},
    {0xa6440037u, "Attempt to delete locked service"},
};
constexpr Win32Mapping kWin32Mappings[] = {
    {0u, 0u},  // "No error"
    {1u, 0x80000042u},  // "Not supported"
    {2u, 0x80010102u},  // "File not found"
    {3u, 0x80010103u},  // "Path not found"
    {5u, 0x80000045u},  // "Access denied"
    {6u, 0x80010101u},  // "Invalid handle"
    {8u, 0x80000041u},  // "Out of memory"
    {21u, 0x80000063u},  // "Not ready"
    {24u, 0x8000005cu},  // "Invalid size"
    {31u, 0x8000004bu},  // "Unspecified error"
    {32u, 0x80010104u},  // "Sharing violation"
    {33u, 0x80010104u},  // "Sharing violation"
    {50u, 0x80000042u},  // "Not supported"
    {53u, 0x80010103u},  // "Path not found"
    {80u, 0x80010105u},  // "Already exists"
    {87u, 0x80000046u},  // "Invalid argument"
    {111u, 0x80000044u},  // "Buffer too small"
    {112u, 0x80000062u},  // "Out of space"
    {122u, 0x80000044u},  // "Buffer too small"
    {123u, 0x80010109u},  // "Invalid path name"
    {126u, 0x80010112u},  // "Module not found"
    {127u, 0x80010107u},  // "Symbol not found"
    {160u, 0x80000046u},  // "Invalid argument"
    {183u, 0x80010105u},  // "Already exists"
    {193u, 0x80010117u},  // "System image bad format"
    {234u, 0x80000044u},  // "Buffer too small"
    {267u, 0x80010103u},  // "Path not found"
    {393u, 0x80010114u},  // "Cloud file request aborted"
    {637u, 0x80010113u},  // "System image bad signature"
    {995u, 0x80000051u},  // "Operation cancelled"
    {1168u, 0x8000004cu},  // "Not found"
    {1247u, 0x80000067u},  // "Already done"
    {1347u, 0x80010110u},  // "Cannot open an anonymous level security token"
    {1413u, 0x8000005eu},  // "Out of range"
    {1450u, 0x8000006cu},  // "Insufficient resources"
    {1460u, 0x80000221u},  // "Operation timeout"
    {1630u, 0x8000005du},  // "Invalid type"
    {14001u, 0x80010108u},  // "Sxs is incorrect"
};

constexpr std::string_view kUnknownResultCode = "Unknown result code";

constexpr ResultTextView ToView(std::string_view text) { return {text.data(), text.size()}; }

template <std::size_t N>
const CodeText* FindText(const CodeText (&table)[N], result_t rc) {
    const auto it = std::find_if(std::begin(table), std::end(table), [rc](const CodeText& e) { return e.code == rc; });
    return it == std::end(table) ? nullptr : it;
}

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
    if (const CodeText* entry = FindText(kServiceManagerTexts, rc)) return ToView(entry->text);
    static detail::ReportGate gate;
    if (gate.ReportOnce()) detail::RaiseAssert("false");
    return {};
}

result_t Win32ErrorToResult(std::uint32_t error) {
    for (;;) {
        result_t mapped;
        if (FindWin32Mapping(error, mapped)) return mapped;
        if (error < 0x10000u) return 0x80070000u | error;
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

std::uint32_t RemapResultCode(zul::result_t rc) {
    switch (rc) {
        case zul::eNotFound:
        case zul::eFileNotFound:
        case zul::ePathNotFound:
            return 0x800000c5u;
        case zul::eNotInitialized:
            return 0x800000c2u;
        case zul::eAlreadyExists:
            return 0x800000d1u;
        case zul::sFalse:
            return 3u;
        default:
            return rc;
    }
}
