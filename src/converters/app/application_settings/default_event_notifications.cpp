/*
 * Holds a constant three-level table and hands out a read-only view of it: components, then
 * severities, then events with their channel bits. The table is built bottom up: event lists
 * first, then a severity array per component whose spans point at those lists, then kTable, whose
 * spans point at the severity arrays. An array must be declared before the one that names it. A
 * caller starts at the function at the end and walks the nested spans. All the arrays have static
 * storage, so the views stay valid for the life of the program.
 */
#include "converters/app/application_settings/default_event_notifications.h"

namespace pex_settings_compatibility::app_settings {

namespace {

// Events as {event id, channel bits}, one list per component and severity, in the product's order.
constexpr DefaultEvent kSystemAudit1[] = {
    {201,3}, {203,1}, {206,1}, {207,1}, {209,1}, {229,3}, {231,3}, {2023,1}, {343,3}, {346,3}, {348,3},
    {57,1}, {60,1}, {75,1}, {2432,7},
};
// A single event is still written as an array, so it converts to a span like the longer lists. C++
// has no zero-length arrays, so a severity without events gets no list here and no entry in its
// component's severity array.
constexpr DefaultEvent kSystemAudit2[] = {
    {212,1},
};
// Entries such as {70,0} and {2750,0} have no channel bit set: the event belongs to the component
// but is reported nowhere by default. Removing such an entry would take the event out of the
// table, which is not the same as leaving it silent.
constexpr DefaultEvent kSystemAudit3[] = {
    {237,3}, {204,1}, {208,1}, {210,1}, {211,1}, {214,1}, {215,1}, {216,1}, {219,3}, {222,1}, {224,1},
    {225,3}, {226,1}, {232,1}, {233,1}, {230,1}, {240,3}, {336,1}, {2001,1}, {2003,3}, {70,0}, {2021,1},
    {245,3}, {344,3}, {2750,0}, {246,1}, {249,3}, {253,1},
};
// The channel value is a sum of bits: {2024,7} is 1 + 2 + 4, so local log, system event log and
// balloon; {235,3} is 1 + 2; {213,1} is the local log alone. Bits 8 and 16 are set in none of the
// lists, so syslog and e-mail start switched off.
constexpr DefaultEvent kSystemAudit4[] = {
    {235,3}, {236,3}, {213,1}, {217,3}, {220,1}, {218,3}, {221,1}, {252,1}, {223,1}, {227,1}, {238,3},
    {239,3}, {335,1}, {2000,1}, {2004,3}, {2020,1}, {2022,1}, {2024,7}, {345,3}, {347,3},
};
// An event id does not determine its channels across components: 302 has 3 here, 1 in
// kExploitPrevention1 and 0 in kFirewall1. A lookup by id must therefore also know the component.
constexpr DefaultEvent kFileMonitoring1[] = {
    {302,3}, {312,1}, {313,1}, {317,3}, {452,1}, {453,1},
};
// The ids do not ascend (324, 303, 336, 307, 306). The sequence is part of the data that callers
// see, so a new event goes at its place in the product's order and the list must not be sorted.
constexpr DefaultEvent kFileMonitoring3[] = {
    {310,1}, {314,1}, {320,1}, {321,1}, {323,1}, {324,1}, {303,1}, {336,1}, {307,1}, {306,1}, {455,1},
    {355,0},
};
constexpr DefaultEvent kFileMonitoring4[] = {
    {301,0}, {308,1}, {315,0}, {318,0}, {319,0}, {327,1}, {322,1}, {332,1}, {335,1}, {340,3},
};
constexpr DefaultEvent kMailMonitoring1[] = {
    {302,3}, {312,1}, {317,3},
};
constexpr DefaultEvent kMailMonitoring3[] = {
    {314,1}, {303,1}, {321,1}, {336,1}, {307,1}, {306,1}, {342,1},
};
constexpr DefaultEvent kMailMonitoring4[] = {
    {301,0}, {308,1}, {318,0}, {319,0}, {329,1}, {332,1}, {322,1}, {335,1}, {340,3},
};
constexpr DefaultEvent kWebMonitoring1[] = {
    {302,3}, {362,3}, {363,3}, {364,7}, {317,3},
};
constexpr DefaultEvent kWebMonitoring3[] = {
    {314,1}, {303,1}, {341,1}, {321,1},
};
constexpr DefaultEvent kWebMonitoring4[] = {
    {301,0}, {361,0}, {332,1}, {319,0}, {318,0}, {322,1}, {340,3}, {370,3},
};
// Differs from kFileMonitoring1 in one value: 317 has channels 1 here and 3 there, so the two
// components cannot share one array.
constexpr DefaultEvent kHips1[] = {
    {302,3}, {312,1}, {313,1}, {317,1}, {452,1}, {453,1},
};
constexpr DefaultEvent kHips3[] = {
    {310,1}, {314,1}, {320,1}, {321,1}, {323,1}, {324,1}, {303,1}, {336,1}, {307,1}, {306,1}, {407,1},
};
constexpr DefaultEvent kHips4[] = {
    {301,0}, {308,1}, {315,0}, {318,0}, {319,0}, {327,1}, {332,1}, {322,1}, {335,1}, {401,1}, {402,1},
    {403,1}, {340,3},
};
constexpr DefaultEvent kExploitPrevention1[] = {
    {302,1}, {312,1},
};
constexpr DefaultEvent kExploitPrevention3[] = {
    {331,1}, {455,1}, {307,1}, {323,1},
};
constexpr DefaultEvent kExploitPrevention4[] = {
    {457,1}, {458,1}, {459,1}, {329,1},
};
constexpr DefaultEvent kBehaviorDetection1[] = {
    {302,1}, {313,1}, {452,1}, {453,1}, {312,1},
};
// Has the same entries as kAntiCryptor3, but each component points at its own array. Changing one
// leaves the other as it is, so a default meant for both has to be edited twice.
constexpr DefaultEvent kBehaviorDetection3[] = {
    {455,1}, {331,1}, {307,1}, {323,1}, {310,1}, {303,1},
};
constexpr DefaultEvent kBehaviorDetection4[] = {
    {457,1}, {308,1}, {458,1}, {459,1}, {329,1},
};
constexpr DefaultEvent kAntiCryptor1[] = {
    {302,1}, {313,1}, {312,1},
};
constexpr DefaultEvent kAntiCryptor3[] = {
    {455,1}, {331,1}, {307,1}, {323,1}, {310,1}, {303,1},
};
constexpr DefaultEvent kAntiCryptor4[] = {
    {457,1}, {308,1}, {329,1},
};
constexpr DefaultEvent kAdaptiveAnomaliesControl1[] = {
    {501,7}, {504,0},
};
constexpr DefaultEvent kAdaptiveAnomaliesControl4[] = {
    {502,1},
};
constexpr DefaultEvent kKeyboardAuthorization1[] = {
    {2051,7},
};
constexpr DefaultEvent kKeyboardAuthorization3[] = {
    {2052,7},
};
constexpr DefaultEvent kKeyboardAuthorization4[] = {
    {2050,1},
};
constexpr DefaultEvent kAmsi1[] = {
    {302,3}, {2200,1}, {317,3},
};
constexpr DefaultEvent kAmsi3[] = {
    {314,1}, {320,1}, {321,1}, {303,1}, {2201,1},
};
constexpr DefaultEvent kAmsi4[] = {
    {301,0}, {315,0}, {318,0}, {319,0}, {322,1}, {332,1}, {340,3},
};
constexpr DefaultEvent kFirewall1[] = {
    {302,0}, {602,3},
};
constexpr DefaultEvent kFirewall3[] = {
    {603,3},
};
constexpr DefaultEvent kFirewall4[] = {
    {601,1},
};
// Event 651 is listed here and again under severity 3 of the same component. Component and id
// together are thus still not a unique key; the severity is needed too.
constexpr DefaultEvent kNetworkThreatProtection1[] = {
    {651,1},
};
constexpr DefaultEvent kNetworkThreatProtection3[] = {
    {651,1},
};
constexpr DefaultEvent kEnterpriseApplicationControl1[] = {
    {702,7}, {710,1}, {711,0},
};
constexpr DefaultEvent kEnterpriseApplicationControl2[] = {
    {707,1},
};
constexpr DefaultEvent kEnterpriseApplicationControl3[] = {
    {708,1},
};
constexpr DefaultEvent kEnterpriseApplicationControl4[] = {
    {701,0}, {703,1}, {704,0},
};
constexpr DefaultEvent kWebControl1[] = {
    {752,1}, {757,0},
};
constexpr DefaultEvent kWebControl3[] = {
    {753,1}, {754,1},
};
constexpr DefaultEvent kWebControl4[] = {
    {751,0}, {756,0},
};
constexpr DefaultEvent kDeviceControl1[] = {
    {802,7}, {809,7}, {810,0},
};
constexpr DefaultEvent kDeviceControl3[] = {
    {803,7}, {811,3},
};
constexpr DefaultEvent kDeviceControl4[] = {
    {801,0}, {808,0},
};
constexpr DefaultEvent kScanObjects1[] = {
    {302,3}, {312,1}, {313,1}, {317,1}, {452,1}, {453,1},
};
constexpr DefaultEvent kScanObjects2[] = {
    {212,1},
};
// These are the entries of kFileMonitoring3 without its last one, {355,0}.
constexpr DefaultEvent kScanObjects3[] = {
    {310,1}, {314,1}, {320,1}, {321,1}, {323,1}, {324,1}, {303,1}, {336,1}, {307,1}, {306,1}, {455,1},
};
constexpr DefaultEvent kScanObjects4[] = {
    {301,0}, {308,1}, {315,0}, {318,0}, {319,0}, {327,1}, {332,1}, {322,1}, {335,1}, {329,1}, {340,3},
};
constexpr DefaultEvent kUpdater1[] = {
    {1011,1}, {1012,1}, {1014,1}, {1015,1}, {1017,1}, {1018,1}, {1019,1}, {1021,1}, {1023,1}, {101,3},
    {2153,1}, {2156,1},
};
constexpr DefaultEvent kUpdater3[] = {
    {1016,1},
};
constexpr DefaultEvent kUpdater4[] = {
    {1001,1}, {1002,1}, {1003,1}, {1004,1}, {1005,1}, {1006,1}, {1007,1}, {1008,1}, {1009,1}, {1010,1},
    {1013,1}, {1020,1}, {1022,1}, {2150,1}, {2151,1}, {2152,1}, {2154,1}, {2155,1},
};
constexpr DefaultEvent kEncryption1[] = {
    {904,3}, {912,3}, {940,7}, {951,3}, {953,3}, {931,3}, {1305,3}, {1311,3}, {1340,3}, {1312,3}, {1342,3},
    {1344,3},
};
constexpr DefaultEvent kEncryption3[] = {
    {903,1}, {914,0}, {1303,1}, {1306,1}, {1345,3},
};
// More than half of these events have channels 0, so listing the events of this severity and
// listing those reported by default give very different results. The order is again not numeric:
// 1310 stands before 1307.
constexpr DefaultEvent kEncryption4[] = {
    {901,1}, {902,1}, {905,1}, {910,0}, {911,0}, {913,0}, {950,0}, {952,0}, {1301,1}, {1302,1}, {1304,1},
    {1310,0}, {1307,0}, {1308,0}, {1309,0}, {1330,0}, {1331,0}, {1332,0}, {1333,0}, {1334,1}, {1335,0},
    {1336,1}, {1337,0}, {1338,0}, {1339,0}, {1341,3}, {1343,3}, {1346,3}, {1370,3}, {1371,3}, {1372,3},
};
constexpr DefaultEvent kIntegrityCheck3[] = {
    {2002,3},
};
constexpr DefaultEvent kEndpointSensor1[] = {
    {2100,1},
};
constexpr DefaultEvent kEndpointSensor3[] = {
    {2105,7}, {2106,7}, {2112,7}, {2113,7}, {2111,7}, {2110,7}, {2109,7}, {2107,7}, {2108,7},
};
constexpr DefaultEvent kEndpointSensor4[] = {
    {2103,1}, {2101,1}, {2102,1}, {2104,1},
};
constexpr DefaultEvent kCasb3[] = {
    {2212,1}, {2213,0},
};
constexpr DefaultEvent kCasb4[] = {
    {2210,0}, {2211,0},
};
constexpr DefaultEvent kWipe1[] = {
    {2252,1},
};
constexpr DefaultEvent kWipe4[] = {
    {2251,1}, {2253,1},
};
constexpr DefaultEvent kSandbox3[] = {
    {2605,3}, {2612,3},
};
constexpr DefaultEvent kSandbox4[] = {
    {308,1}, {2602,3}, {2604,3}, {2606,3}, {2609,3}, {2610,3}, {2622,7}, {2616,3}, {2652,3}, {2653,3},
    {2608,3},
};
// Declared after the lists for severities 3 and 4, which matches the order of the entries in
// kSandbox.
constexpr DefaultEvent kSandbox1[] = {
    {2603,3}, {2607,3}, {2611,3}, {2623,7}, {2613,3}, {2614,3}, {2615,3}, {2617,3}, {2618,3}, {2651,3},
    {2620,3}, {2621,7}, {2624,3}, {2625,3},
};
// Event 2651 is also in kSandbox1, and 2652 and 2653 are in both kEdr4 and kSandbox4, with
// channels 3 in each place. They are separate entries, so a change here does not reach the other
// component.
constexpr DefaultEvent kEdr1[] = {
    {2553,7}, {2551,7}, {2559,7}, {2562,3}, {2561,3}, {2563,3}, {2556,3}, {2651,3},
};
constexpr DefaultEvent kEdr3[] = {
    {2554,3}, {2552,3}, {2560,3}, {2558,3}, {2700,7}, {2701,7},
};
constexpr DefaultEvent kEdr4[] = {
    {2555,3}, {2557,3}, {2652,3}, {2653,3},
};
constexpr DefaultEvent kLogInspector1[] = {
    {2800,3}, {2801,3}, {2802,3}, {2803,3}, {2804,3}, {2805,3}, {2806,3}, {2807,3}, {2808,3}, {2809,3},
    {2810,0},
};
// Events 2551, 2559 and 2553 appear with channels 7 here, in kEdr1 and in kCloudXdr1. kEdr1 puts
// 2553 first, so comparing the lists position by position would report a difference that lies only
// in the order.
constexpr DefaultEvent kEdrVemo1[] = {
    {2850,3}, {2851,3}, {2852,3}, {2858,3}, {2859,3}, {2860,3}, {2551,7}, {2559,7}, {2553,7}, {2854,3},
    {2855,3}, {2856,3},
};
constexpr DefaultEvent kEdrVemo3[] = {
    {2700,7}, {2701,7},
};
constexpr DefaultEvent kEdrVemo4[] = {
    {2853,3}, {2861,3}, {2857,3},
};
constexpr DefaultEvent kCloudXdr1[] = {
    {3750,3}, {3751,3}, {3752,3}, {2551,7}, {2559,7}, {2553,7}, {3754,3}, {3755,3}, {3756,3},
};
constexpr DefaultEvent kCloudXdr3[] = {
    {2700,7}, {2701,7},
};
constexpr DefaultEvent kCloudXdr4[] = {
    {3753,3}, {3757,3},
};
// The three lists of this component are identical: the same four events can occur at severity 1, 3
// or 4, and each level carries its own channel value. Changing 2900 for one severity leaves it at
// 3 for the other two.
constexpr DefaultEvent kFim1[] = {
    {2900,3}, {2901,3}, {2902,3}, {2903,3},
};
constexpr DefaultEvent kFim3[] = {
    {2900,3}, {2901,3}, {2902,3}, {2903,3},
};
constexpr DefaultEvent kFim4[] = {
    {2900,3}, {2901,3}, {2902,3}, {2903,3},
};
// The lists for severities 1, 3 and 4 begin with the same six events and then go on with their
// own, such as 2909 here, 2911 for severity 3 and 2912 for severity 4. A change to a shared event
// has to be considered in all three.
constexpr DefaultEvent kSimOnAccess1[] = {
    {2900,3}, {2904,3}, {2905,3}, {2903,3}, {2901,3}, {2902,3}, {2909,3}, {2910,3}, {2913,3}, {2914,0},
    {2915,1},
};
constexpr DefaultEvent kSimOnAccess3[] = {
    {2900,3}, {2904,3}, {2905,3}, {2903,3}, {2901,3}, {2902,3}, {2911,3},
};
constexpr DefaultEvent kSimOnAccess4[] = {
    {2900,3}, {2904,3}, {2905,3}, {2903,3}, {2901,3}, {2902,3}, {2912,3}, {2923,1}, {2924,1},
};
constexpr DefaultEvent kSimOnDemand1[] = {
    {2900,3}, {2904,3}, {2905,3}, {2903,3},
};
// Severity 2 has an event of its own, 2906, while the lists for 1, 3 and 4 repeat one another.
// kSimCreateSnapshot2 holds the same single entry.
constexpr DefaultEvent kSimOnDemand2[] = {
    {2906,3},
};
constexpr DefaultEvent kSimOnDemand3[] = {
    {2900,3}, {2904,3}, {2905,3}, {2903,3},
};
constexpr DefaultEvent kSimOnDemand4[] = {
    {2900,3}, {2904,3}, {2905,3}, {2903,3},
};
constexpr DefaultEvent kSimCreateSnapshot1[] = {
    {2903,3},
};
constexpr DefaultEvent kSimCreateSnapshot2[] = {
    {2906,3},
};
constexpr DefaultEvent kSimCreateSnapshot3[] = {
    {2903,3},
};
constexpr DefaultEvent kSimCreateSnapshot4[] = {
    {2907,3}, {2908,3}, {2903,3},
};
constexpr DefaultEvent kNdr1[] = {
    {3080,3}, {3081,3}, {3082,3},
};
constexpr DefaultEvent kNdr4[] = {
    {3083,3},
};
constexpr DefaultEvent kPlavo1[] = {
    {3151,1}, {3182,1},
};
constexpr DefaultEvent kPlavo3[] = {
    {3101,1}, {3102,1}, {3103,1}, {3181,1}, {3171,1},
};
constexpr DefaultEvent kPlavo4[] = {
    {3104,1}, {3152,1},
};
constexpr DefaultEvent kSiem1[] = {
    {3250,3}, {3251,3}, {3252,3},
};
constexpr DefaultEvent kSiem4[] = {
    {3253,3},
};
constexpr DefaultEvent kPexServerBinding1[] = {
    {3301,3},
};
constexpr DefaultEvent kPexServerBinding4[] = {
    {3300,3}, {3302,3}, {3303,3},
};

// Each entry pairs a severity number with a span whose length comes from the array type, so
// kSystemAudit2 gives a span of one event. The number has to be stored because position does not
// give it: in kFileMonitoring the entry at index 1 is severity 3.
constexpr DefaultSeverity kSystemAudit[] = {{1, kSystemAudit1}, {2, kSystemAudit2}, {3, kSystemAudit3}, {4, kSystemAudit4}};
constexpr DefaultSeverity kFileMonitoring[] = {{1, kFileMonitoring1}, {3, kFileMonitoring3}, {4, kFileMonitoring4}};
constexpr DefaultSeverity kMailMonitoring[] = {{1, kMailMonitoring1}, {3, kMailMonitoring3}, {4, kMailMonitoring4}};
constexpr DefaultSeverity kWebMonitoring[] = {{1, kWebMonitoring1}, {3, kWebMonitoring3}, {4, kWebMonitoring4}};
constexpr DefaultSeverity kHips[] = {{1, kHips1}, {3, kHips3}, {4, kHips4}};
constexpr DefaultSeverity kExploitPrevention[] = {{1, kExploitPrevention1}, {3, kExploitPrevention3}, {4, kExploitPrevention4}};
constexpr DefaultSeverity kBehaviorDetection[] = {{1, kBehaviorDetection1}, {3, kBehaviorDetection3}, {4, kBehaviorDetection4}};
constexpr DefaultSeverity kAntiCryptor[] = {{1, kAntiCryptor1}, {3, kAntiCryptor3}, {4, kAntiCryptor4}};
constexpr DefaultSeverity kAdaptiveAnomaliesControl[] = {{1, kAdaptiveAnomaliesControl1}, {4, kAdaptiveAnomaliesControl4}};
constexpr DefaultSeverity kKeyboardAuthorization[] = {{1, kKeyboardAuthorization1}, {3, kKeyboardAuthorization3}, {4, kKeyboardAuthorization4}};
constexpr DefaultSeverity kAmsi[] = {{1, kAmsi1}, {3, kAmsi3}, {4, kAmsi4}};
constexpr DefaultSeverity kFirewall[] = {{1, kFirewall1}, {3, kFirewall3}, {4, kFirewall4}};
// Has no entry for severity 4. A missing severity means that the component has no events at that
// level.
constexpr DefaultSeverity kNetworkThreatProtection[] = {{1, kNetworkThreatProtection1}, {3, kNetworkThreatProtection3}};
constexpr DefaultSeverity kEnterpriseApplicationControl[] = {{1, kEnterpriseApplicationControl1}, {2, kEnterpriseApplicationControl2}, {3, kEnterpriseApplicationControl3}, {4, kEnterpriseApplicationControl4}};
constexpr DefaultSeverity kWebControl[] = {{1, kWebControl1}, {3, kWebControl3}, {4, kWebControl4}};
constexpr DefaultSeverity kDeviceControl[] = {{1, kDeviceControl1}, {3, kDeviceControl3}, {4, kDeviceControl4}};
constexpr DefaultSeverity kScanObjects[] = {{1, kScanObjects1}, {2, kScanObjects2}, {3, kScanObjects3}, {4, kScanObjects4}};
constexpr DefaultSeverity kUpdater[] = {{1, kUpdater1}, {3, kUpdater3}, {4, kUpdater4}};
constexpr DefaultSeverity kEncryption[] = {{1, kEncryption1}, {3, kEncryption3}, {4, kEncryption4}};
// A component may have one severity alone, here 3. Code that looks for severity 1 must cope with
// finding nothing instead of taking the first entry.
constexpr DefaultSeverity kIntegrityCheck[] = {{3, kIntegrityCheck3}};
constexpr DefaultSeverity kEndpointSensor[] = {{1, kEndpointSensor1}, {3, kEndpointSensor3}, {4, kEndpointSensor4}};
constexpr DefaultSeverity kCasb[] = {{3, kCasb3}, {4, kCasb4}};
constexpr DefaultSeverity kWipe[] = {{1, kWipe1}, {4, kWipe4}};
// The order here is 3, 4, 1, unlike the ascending arrays around it. A search must compare the
// numbers and run to the end; one that stopped at the first number above 1 would miss severity 1.
constexpr DefaultSeverity kSandbox[] = {{3, kSandbox3}, {4, kSandbox4}, {1, kSandbox1}};
constexpr DefaultSeverity kEdr[] = {{1, kEdr1}, {3, kEdr3}, {4, kEdr4}};
constexpr DefaultSeverity kLogInspector[] = {{1, kLogInspector1}};
constexpr DefaultSeverity kEdrVemo[] = {{1, kEdrVemo1}, {3, kEdrVemo3}, {4, kEdrVemo4}};
constexpr DefaultSeverity kCloudXdr[] = {{1, kCloudXdr1}, {3, kCloudXdr3}, {4, kCloudXdr4}};
constexpr DefaultSeverity kFim[] = {{1, kFim1}, {3, kFim3}, {4, kFim4}};
constexpr DefaultSeverity kSimOnAccess[] = {{1, kSimOnAccess1}, {3, kSimOnAccess3}, {4, kSimOnAccess4}};
constexpr DefaultSeverity kSimOnDemand[] = {{1, kSimOnDemand1}, {2, kSimOnDemand2}, {3, kSimOnDemand3}, {4, kSimOnDemand4}};
constexpr DefaultSeverity kSimCreateSnapshot[] = {{1, kSimCreateSnapshot1}, {2, kSimCreateSnapshot2}, {3, kSimCreateSnapshot3}, {4, kSimCreateSnapshot4}};
constexpr DefaultSeverity kNdr[] = {{1, kNdr1}, {4, kNdr4}};
constexpr DefaultSeverity kPlavo[] = {{1, kPlavo1}, {3, kPlavo3}, {4, kPlavo4}};
constexpr DefaultSeverity kSiem[] = {{1, kSiem1}, {4, kSiem4}};
constexpr DefaultSeverity kPexServerBinding[] = {{1, kPexServerBinding1}, {4, kPexServerBinding4}};

// Component numbers are neither dense nor sorted: kTable[4] is component 11, and 80 stands between
// 43 and 44. Indexing by number or a binary search would fail, so a lookup has to scan. A
// component's arrays can be reached from outside only through a row here, because they are local
// to this source file.
constexpr DefaultComponent kTable[] = {
    {0, kSystemAudit},
    {1, kFileMonitoring},
    {2, kMailMonitoring},
    {4, kWebMonitoring},
    {11, kHips},
    {42, kExploitPrevention},
    {43, kBehaviorDetection},
    {80, kAntiCryptor},
    {44, kAdaptiveAnomaliesControl},
    {38, kKeyboardAuthorization},
    {45, kAmsi},
    {16, kFirewall},
    {7, kNetworkThreatProtection},
    {32, kEnterpriseApplicationControl},
    {33, kWebControl},
    {34, kDeviceControl},
    {128, kScanObjects},
    {129, kUpdater},
    {36, kEncryption},
    {138, kIntegrityCheck},
    {41, kEndpointSensor},
    {46, kCasb},
    {139, kWipe},
    {20, kSandbox},
    {55, kEdr},
    {58, kLogInspector},
    {59, kEdrVemo},
    {72, kCloudXdr},
    {60, kFim},
    {68, kSimOnAccess},
    {140, kSimOnDemand},
    {141, kSimCreateSnapshot},
    {69, kNdr},
    {62, kPlavo},
    {66, kSiem},
    {143, kPexServerBinding},
};

}  // namespace

// The array converts to a span that takes its length from the array type, so a new row is visible
// to callers without another edit. Nothing is copied, and each call gives the same view of
// constant data.
std::span<const DefaultComponent> DefaultEventNotifications() { return kTable; }

}  // namespace pex_settings_compatibility::app_settings
