// Spot checks of the task structures: the non-zero defaults of sources, scan objects and scan
// modes, the signed scanning depth, and the 42 component entries of ProductFeatures.
#include <map>

#include "schema/gen/schema/tasks.h"
#include "schema_test_support.h"

namespace {

namespace up = pex_settings_compatibility::Updater;
namespace os = pex_settings_compatibility::ObjectsScan;
namespace is = pex_settings_compatibility::InventoryScan;
namespace ioc = pex_settings_compatibility::IocScanTask;
namespace mi = pex_settings_compatibility::ModifyInstallation;
using schema_test::Constructed;

// Each object here is built at its defaults, so a value like 3 or 19 has to come from construction
// itself. Memory that was merely zero-filled would pass the false and empty checks and fail only
// on the types.
TEST(TaskSchema, NonZeroDefaultsOfSourcesAndScanObjects) {
    Constructed<up::UpdaterSource> source;
    EXPECT_EQ(source->type, 3u);
    EXPECT_FALSE(source->enabled);
    EXPECT_TRUE(source->path.empty());

    Constructed<os::ScanObject> scanObject;
    EXPECT_EQ(scanObject->type, 19u);
    EXPECT_FALSE(scanObject->enabled);
    EXPECT_FALSE(scanObject->recursive);

    // Two different structures share the name ScanObject. The one in os starts with type 19 and
    // this one in is starts with type 0, so a default moved from one to the other shows up here.
    Constructed<is::ScanObject> inventoryObject;
    EXPECT_EQ(inventoryObject->type, 0u);
    EXPECT_FALSE(inventoryObject->predefined);
}

TEST(TaskSchema, CompoundFilesScanModesAndNestedSizeLimit) {
    Constructed<os::CompoundFilesSettings> compound;
    // The casts compare the raw number held by the scan mode, so the test stays tied to the value
    // 2 and not to an enumerator name.
    EXPECT_EQ(static_cast<std::uint32_t>(compound->ordinaryArchivesScanMode.value), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(compound->installationPackagesScanMode.value), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(compound->officeArchivesScanMode.value), 2u);
    EXPECT_FALSE(compound->sizeLimits.enabled.value);
    EXPECT_EQ(compound->sizeLimits.maxFileSize.value, 0);
    EXPECT_FALSE(compound->scanEmailFormats.value);
    EXPECT_FALSE(compound->scanPasswordProtectedFiles.value);
    // The scan-mode instance alone starts at 0: the 2 belongs to this structure.
    Constructed<schema_test::psc::PolicyValue<os::CompoundFilesScanMode>> mode;
    EXPECT_EQ(static_cast<std::uint32_t>(mode->value), 0u);
}

TEST(TaskSchema, ScanningDepthIsASignedSixtyFourBitValue) {
    Constructed<ioc::HistoricalScan> historical;
    EXPECT_FALSE(historical->UseHistoricalScan.value);
    // The sign matters: the same 64 bits read as unsigned would be 18446744073709465216. INT64_C
    // gives the literal a type at least 64 bits wide on every platform.
    EXPECT_EQ(historical->ScanningDepth.value, INT64_C(-86400));
    // -86400 would fit in 32 bits as well, so the value check above says nothing about the width.
    // The type id in the field record is what pins it.
    const zul::FieldDescriptor* depth = schema_test::FindField(schema_test::DescriptorOf<ioc::HistoricalScan>(), "ScanningDepth");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->type, 0x2a1e9d28u) << "PolicyValue<int64_t>";
}

// Every component entry in descriptor order with its default: false for the switches, all 32
// bits set for the ActionType entries.
struct Feature {
    // Compared as text with the field names in the descriptor and used again for the lookup, so it
    // has to be spelled exactly as the descriptor has it.
    const char* key;
    // Selects three things for an entry: how many bytes are read, which type id is expected and
    // which default is expected.
    bool isActionType;
};
// The order is part of the check, because the whole key list is compared with the descriptor's in
// one go. A new component goes in at its descriptor position, and the switch or action total in
// the test below has to grow with it.
constexpr Feature kFeatures[] = {
    {"WholeProduct", false},         {"CoreAndAnvivirusScanner", false}, {"FileThreatProtection", false},
    {"MailThreatProtection", false}, {"WebThreatProtection", false},     {"ExploitPrevention", false},
    {"RemediationEngine", false},    {"ProactiveDefense", false},        {"HostIntrusionPrevention", false},
    {"Firewall", false},             {"NetworkThreatProtection", false}, {"Antispam", false},
    {"WebControl", false},           {"DeviceControl", false},           {"ApplicationControl", false},
    {"PexConnector", false},         {"BehaviorDetection", false},       {"FullScanTask", false},
    {"CriticalAreasScanTask", false}, {"Updater", false},                {"FileEncryption", false},
    {"TervaluneDiskEncryption", false}, {"BitlockerDiskEncryption", false}, {"BadUsbAttackPrevention", false},
    {"MDR", false},                  {"AntiApt", false},                 {"AmsiIoav", true},
    {"AdaptiveAnomaliesControl", true}, {"Sandbox", false},              {"EdrCalivar", false},
    {"EdrZorvexCloud", false},       {"LogInspector", true},             {"FileIntegrityMonitor", true},
    {"SystemIntegrityMonitor", true}, {"StandaloneVEMO", false},         {"StandaloneMDR", false},
    {"NDR", true},                   {"StandaloneNDR", true},            {"SiemTelemetry", true},
    {"StandaloneSiemTelemetry", true}, {"MDRFull", true},                {"AntiCryptor", true},
};

// Reads a feature's value from a constructed object through its field record.
std::uint64_t FeatureValue(const void* object, const zul::FieldDescriptor& f, bool isActionType) {
    // The offset counts bytes from the start of the structure. Reading right there relies on the
    // value being the first member of its policy wrapper; the mandatory and locked flags are not
    // part of the result.
    const auto* at = static_cast<const unsigned char*>(object) + f.offset;
    if (isActionType) {
        std::uint32_t v;
        // Copying the four bytes out avoids reading an enum through a pointer of another type and
        // makes no assumption about alignment.
        std::memcpy(&v, at, 4);
        return v;
    }
    // A switch takes one byte. Reading four, as for an action, would mix the bytes that follow it
    // into the result.
    return at[0];
}

TEST(TaskSchema, ProductFeaturesHoldFortyTwoEntriesWithTheirDefaults) {
    const auto& d = schema_test::DescriptorOf<mi::ProductFeatures>();
    std::vector<std::string> expectedKeys;
    for (const Feature& f : kFeatures) expectedKeys.push_back(f.key);
    // Comparing the complete lists catches a missing, extra, renamed or reordered entry. It is an
    // assertion because the loop below looks up every table key in this descriptor.
    ASSERT_EQ(schema_test::Keys(d), expectedKeys);

    Constructed<mi::ProductFeatures> features;
    int switches = 0, actions = 0;
    for (const Feature& f : kFeatures) {
        SCOPED_TRACE(f.key);
        const zul::FieldDescriptor* record = schema_test::FindField(d, f.key);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->type, f.isActionType ? 0x104f9661u : 0xa0fc73cfu);
        // An action's 32 bits are widened without sign extension, so the default arrives as
        // 0xffffffff and not as 64 set bits.
        EXPECT_EQ(FeatureValue(&*features, *record, f.isActionType), f.isActionType ? 0xffffffffu : 0u);
        (f.isActionType ? actions : switches) += 1;
    }
    // These totals count rows of the table, 31 + 11 = 42. An entry moved from one kind to the
    // other would keep the 42 but change both numbers.
    EXPECT_EQ(switches, 31);
    EXPECT_EQ(actions, 11);
    // Reads the last entry through its C++ member, which ties the offset-based reads above to the
    // actual structure. It also covers the two flags that FeatureValue leaves out.
    EXPECT_EQ(static_cast<std::uint32_t>(features->AntiCryptor.value), 0xffffffffu);
    EXPECT_FALSE(features->AntiCryptor.mandatory);
    EXPECT_FALSE(features->AntiCryptor.locked);
}

// Two ways of copying are held to the same result: constructing from a source, and the
// descriptor's Copy operation onto an object that already holds defaults.
TEST(TaskSchema, CopiedProductFeaturesKeepEveryValue) {
    Constructed<mi::ProductFeatures> source;
    // Change a few entries away from their defaults; the rest must survive the copy as they are.
    source->Firewall.value = true;
    // The changes are deliberately mixed: Firewall gets a value and a flag, NDR only a value,
    // MDRFull only a flag. A copy that carries just one of the parts fails on at least one of
    // them.
    source->Firewall.locked = true;
    source->NDR.value = static_cast<mi::ActionType>(1);
    source->MDRFull.mandatory = true;

    const auto& d = schema_test::DescriptorOf<mi::ProductFeatures>();
    Constructed<mi::ProductFeatures> constructed(*source);
    Constructed<mi::ProductFeatures> assigned;
    // Source first, destination second. Swapped arguments would overwrite the changed entries with
    // defaults.
    d.operations->Copy(&*source, &*assigned);
    for (mi::ProductFeatures* copy : {&*constructed, &*assigned}) {
        for (const Feature& f : kFeatures) {
            SCOPED_TRACE(f.key);
            const zul::FieldDescriptor& record = *schema_test::FindField(d, f.key);
            // Only values are compared in this loop, so a lost flag would go unnoticed without the
            // explicit checks after it.
            EXPECT_EQ(FeatureValue(copy, record, f.isActionType), FeatureValue(&*source, record, f.isActionType));
        }
        EXPECT_TRUE(copy->Firewall.locked);
        EXPECT_TRUE(copy->MDRFull.mandatory);
        EXPECT_EQ(static_cast<std::uint32_t>(copy->NDR.value), 1u);
        // StandaloneNDR directly follows NDR in the descriptor. Its untouched default shows that
        // writing 1 to NDR stayed within that entry.
        EXPECT_EQ(static_cast<std::uint32_t>(copy->StandaloneNDR.value), 0xffffffffu);
    }
}

TEST(TaskSchema, TaskRootsComeFromTheHostWithTheirSettingsIds) {
    // Pairs the id written out by hand with the one the traits supply, so a changed settings id
    // cannot pass by agreeing with itself.
    struct Case {
        std::uint32_t serid;
        std::uint32_t actual;
        bool hostRoot;
    };
    const Case cases[] = {
        {0x5fdce2e7u, schema_test::psc::SchemaTraits<up::Settings>::kSerid, schema_test::psc::SchemaTraits<up::Settings>::kHostRoot},
        {0x9ffcb323u, schema_test::psc::SchemaTraits<os::Settings>::kSerid, schema_test::psc::SchemaTraits<os::Settings>::kHostRoot},
        {0x216420bfu, schema_test::psc::SchemaTraits<is::Settings>::kSerid, schema_test::psc::SchemaTraits<is::Settings>::kHostRoot},
        {0x6d67f9d1u, schema_test::psc::SchemaTraits<ioc::Settings>::kSerid, schema_test::psc::SchemaTraits<ioc::Settings>::kHostRoot},
        {0x39a99feeu, schema_test::psc::SchemaTraits<pex_settings_compatibility::WipeData::Settings>::kSerid,
         schema_test::psc::SchemaTraits<pex_settings_compatibility::WipeData::Settings>::kHostRoot},
        {0x724eecdcu, schema_test::psc::SchemaTraits<mi::Settings>::kSerid, schema_test::psc::SchemaTraits<mi::Settings>::kHostRoot},
        {0xb772c078u, schema_test::psc::SchemaTraits<pex_settings_compatibility::PexServerBinding::Settings>::kSerid,
         schema_test::psc::SchemaTraits<pex_settings_compatibility::PexServerBinding::Settings>::kHostRoot},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.serid);
        EXPECT_TRUE(c.hostRoot) << std::hex << c.serid;
    }
    // The keys of the indicator-of-compromise scan keep their capitalised spelling.
    const auto& iocRoot = schema_test::DescriptorOf<ioc::Settings>();
    for (const char* key : {"UseProcessItem", "ProcessItem", "IocData", "Remediation", "HistoricalScan", "UseRouteItem"})
        EXPECT_NE(schema_test::FindField(iocRoot, key), nullptr) << key;
}

}  // namespace
