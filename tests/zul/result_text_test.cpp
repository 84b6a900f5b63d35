/*
 * Pins the texts given for result codes and the tables that turn operating-system errors into such
 * codes. A result is a 32-bit number: failures have the top bit set, and the upper half tells
 * which group a code belongs to. The text tests send expected pairs through one helper, while the
 * conversion tests loop over their own pairs of input and output. Both share the same codes, so
 * the result for error 2, 0x80010102, can be found among the texts as "File not found". Failed
 * checks inside the lookups are counted with a report recorder.
 */
#include "zul/result_text.h"

#include <gtest/gtest.h>

#include "host/report_recorder.h"
#include "platform/last_error.h"

namespace {

struct TextCase {
    zul::result_t rc;
    const char* text;
};

// Takes the lookup as a function pointer, so that the three text functions share one loop; they
// must keep the same signature, result_t in and ResultTextView out. Rows are checked with EXPECT,
// so a wrong one does not hide the rest.
void ExpectTexts(zul::ResultTextView (*fn)(zul::result_t), const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        const auto text = fn(c.rc);
        EXPECT_EQ(text.view(), c.text) << std::hex << c.rc;
        // The stored length is checked as well: it must leave out the terminator, so "No error"
        // has length 8.
        EXPECT_EQ(text.length, std::string_view(c.text).size()) << std::hex << c.rc;
    }
}

// The last seven rows are codes without a text of their own, and they pin the fallback. Some lie
// in gaps of the table: 0x80000048 and 0x80000049 come between "Bad cast" at 47 and "Not matched"
// at 4a, and 0x80000052 and 0x80000056 are the two ends of the gap before "Method not found" at
// 57. A text added to the library for such a code needs its row here changed.
TEST(ResultText, EveryFrameworkText) {
    ExpectTexts(&zul::GetResultCodeText, {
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
        {0x80000000u, "Unknown result code"},
        {0x80000048u, "Unknown result code"},
        {0x80000049u, "Unknown result code"},
        {0x8000004eu, "Unknown result code"},
        {0x80000052u, "Unknown result code"},
        {0x80000056u, "Unknown result code"},
        {0x00000002u, "Unknown result code"},
    });
}

// The low digits run from 0100 to 0109 and go on at 0110, so 0x8001010a and 0x8001010f fall in a
// gap, and 0x80010119 comes just after the last text. 0x00010100 differs from the first code only
// in its top bit and gets the fallback, so the low part alone does not decide.
TEST(ResultText, EveryOperatingSystemText) {
    ExpectTexts(&zul::GetSystemResultCodeText, {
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
        {0x8001010au, "Unknown result code"},
        {0x8001010fu, "Unknown result code"},
        {0x80010119u, "Unknown result code"},
        {0x00010100u, "Unknown result code"},
        // Framework codes are answered through the framework table; other facilities are unknown.
        {0x80000041u, "Out of memory"},
        {0xa07f0001u, "Unknown result code"},
        {0x80070005u, "Unknown result code"},
    });
}

// 0x26440001 and 0xa6440001 differ only in the top bit but have different texts, so that bit must
// take part in the lookup. Texts are compared byte by byte, so changing one letter in the library
// means changing it here too. The numbers 0f and 2f are missing from the rows because they have no
// text; the next test covers them.
TEST(ResultText, EveryServiceManagerText) {
    ExpectTexts(&zul::GetServiceManagerResultCodeText, {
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
    });
    EXPECT_EQ(zul::GetServiceManagerResultCodeText(0xa6440017u).view(),
              zul::GetServiceManagerResultCodeText(0x26440001u).view());
}

// Unlike the other two lookups, this one does not fall back to "Unknown result code": the data
// pointer is null and the length 0, so a caller must check before using data as a C string.
TEST(ResultText, ServiceManagerCodeWithoutTextIsEmptyAndReportsOnce) {
    host::ReportRecorder reports;
    // The first two are gaps within the table, and the third is the number after its last one,
    // 0xa6440037.
    for (zul::result_t rc : {0xa644000fu, 0xa644002fu, 0xa6440038u}) {
        const auto text = zul::GetServiceManagerResultCodeText(rc);
        EXPECT_EQ(text.data, nullptr);
        EXPECT_EQ(text.length, 0u);
    }
    // Three lookups fail the same check, which reports only the first time; the total shows that
    // nothing else was reported either.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountOf("false"), 1u);
}

TEST(ResultText, FrameworkLookupOfAnotherFacilityReportsOnceAndGoesOn) {
    host::ReportRecorder reports;
    // This code has a text in the system lookup, "File not found", but the framework lookup does
    // not turn to it: it reports the foreign facility and still returns the fallback.
    EXPECT_EQ(zul::GetResultCodeText(0x80010102u).view(), "Unknown result code");
    EXPECT_EQ(zul::GetResultCodeText(0xa07f0001u).view(), "Unknown result code");
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountOf("ZUL_GET_RESULT_FACILITY(rc) == result_facility::facRtl"), 1u);
    // The operating-system path does not go through the framework lookup for facility 1.
    reports.Clear();
    EXPECT_EQ(zul::GetSystemResultCodeText(0x80010116u).view(), "Network error");
    EXPECT_EQ(reports.Count(), 0u);
}

// Several errors share a result, so the mapping cannot be turned back: 32 and 33 both give
// "Sharing violation", 80 and 183 "Already exists", 3, 53 and 267 "Path not found", and 111, 122
// and 234 "Buffer too small". Failures land in two groups: 0x8000 codes have framework texts and
// 0x8001 codes system ones.
TEST(Win32ErrorToResult, EveryListedError) {
    struct Case {
        std::uint32_t error;
        zul::result_t rc;
    } cases[] = {
        {0u, 0u},
        {1u, 0x80000042u},
        {2u, 0x80010102u},
        {3u, 0x80010103u},
        {5u, 0x80000045u},
        {6u, 0x80010101u},
        {8u, 0x80000041u},
        {21u, 0x80000063u},
        {24u, 0x8000005cu},
        {31u, 0x8000004bu},
        {32u, 0x80010104u},
        {33u, 0x80010104u},
        {50u, 0x80000042u},
        {53u, 0x80010103u},
        {80u, 0x80010105u},
        {87u, 0x80000046u},
        {111u, 0x80000044u},
        {112u, 0x80000062u},
        {122u, 0x80000044u},
        {123u, 0x80010109u},
        {126u, 0x80010112u},
        {127u, 0x80010107u},
        {160u, 0x80000046u},
        {183u, 0x80010105u},
        {193u, 0x80010117u},
        {234u, 0x80000044u},
        {267u, 0x80010103u},
        {393u, 0x80010114u},
        {637u, 0x80010113u},
        {995u, 0x80000051u},
        {1168u, 0x8000004cu},
        {1247u, 0x80000067u},
        {1347u, 0x80010110u},
        {1413u, 0x8000005eu},
        {1450u, 0x8000006cu},
        {1460u, 0x80000221u},
        {1630u, 0x8000005du},
        {14001u, 0x80010108u},
    };
    for (const auto& c : cases) EXPECT_EQ(zul::Win32ErrorToResult(c.error), c.rc) << c.error;
}

// Values up to 0xffff are plain errors; an unlisted one is put under 0x80070000, so 4 becomes
// 0x80070004. Larger values with the top bit clear are successes and give 0. With the top bit set
// the facility decides: if it is 7, the low 16 bits are mapped like a plain error, so 0x80070005
// becomes 5 and then 0x80000045, while 0x1234 is unlisted and ends up wrapped as before. Other
// facilities give 0x80010100, "Unspecified platform error".
TEST(Win32ErrorToResult, UnlistedValuesAndWrappedErrors) {
    // The facility must match as a whole: 0x80170002 has bit 20 set as well and 0x88070002 bit 27,
    // so neither counts as 7, while 0x90070002 adds only bit 28 and still does.
    struct Case {
        std::uint32_t error;
        zul::result_t rc;
    } cases[] = {
        {0x1234u, 0x80071234u},      // unlisted small error: facility 7
        {4u, 0x80070004u},
        {0xffffu, 0x8007ffffu},
        {0x00012345u, 0u},           // a successful HRESULT
        {0x7fffffffu, 0u},
        {0x80070002u, 0x80010102u},  // wrapped error, unwrapped and mapped again
        {0x80070005u, 0x80000045u},
        {0x90070002u, 0x80010102u},  // bits 28..30 are not looked at
        {0x88070002u, 0x80010100u},  // bit 27 is part of the facility mask
        {0x80071234u, 0x80071234u},
        {0x80000000u, 0x80010100u},
        {0xffffffffu, 0x80010100u},
        {0x80170002u, 0x80010100u},
    };
    for (const auto& c : cases) EXPECT_EQ(zul::Win32ErrorToResult(c.error), c.rc) << std::hex << c.error;
}

TEST(Win32ErrorToResult, LastErrorIsReadFromTheCallingThread) {
    platform::SetLastError(5);
    EXPECT_EQ(zul::LastErrorToResult(), 0x80000045u);
    // A second value shows that the error is read again at each call and then goes through the
    // same mapping: 3 gives "Path not found".
    platform::SetLastError(3);
    EXPECT_EQ(zul::LastErrorToResult(), 0x80010103u);
}

// "Not found", "File not found" and "Path not found" all become 0x800000c5, so the difference
// between them is lost after the remapping. A success code can change too, as 1 becomes 3. The
// last rows, 0, 2, 0x80000046 and 0xa07f0001, come back unchanged: a code without a mapping is
// passed through rather than refused.
TEST(RemapResultCode, Table) {
    struct Case {
        zul::result_t rc;
        std::uint32_t tessel;
    } cases[] = {{0x8000004cu, 0x800000c5u}, {0x80010102u, 0x800000c5u}, {0x80010103u, 0x800000c5u},
                 {0x8000006bu, 0x800000c2u}, {0x80010105u, 0x800000d1u}, {1u, 3u},
                 {0u, 0u},                   {2u, 2u},                   {0x80000046u, 0x80000046u},
                 {0xa07f0001u, 0xa07f0001u}};
    // Called without zul:: because the function is declared outside that namespace, unlike the
    // conversions tested above.
    for (const auto& c : cases) EXPECT_EQ(RemapResultCode(c.rc), c.tessel) << std::hex << c.rc;
}

}  // namespace
