// The container accessors as the schema uses them: every container field record of every
// described structure points at the accessor of its element type, and new elements carry the
// schema's defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "meta_test_support.h"
#include "schema/gen/schema/anti_malware_scan.h"
#include "schema/gen/schema/application_web_control.h"
#include "schema/gen/schema/device_control.h"
#include "schema/gen/schema/edr.h"
#include "schema/gen/schema/hips.h"
#include "schema/gen/schema/integrity_monitoring.h"
#include "schema/gen/schema/network_protection.h"
#include "schema/gen/schema/response_tasks.h"
#include "schema/gen/schema/tasks.h"
#include "schema/gen/schema/trusted_zone.h"
#include "schema_descriptors.h"

namespace {


using meta_test::AllDescriptors;
using meta_test::BySerid;

// Turns a readable name into the form the descriptors use: Hips::NetworkAccessRule becomes
// pex_settings_compatibility__Hips__NetworkAccessRule. Returns null when no descriptor has that
// name.
const zul::StructDescriptor* ByName(const std::string& name) {
    std::string mangled = "pex_settings_compatibility__" + name;
    // Each pass replaces one pair of colons with two underscores, so the pairs run out and the
    // loop ends.
    for (std::size_t p; (p = mangled.find("::")) != std::string::npos;) mangled.replace(p, 2, "__");
    for (const zul::StructDescriptor* d : AllDescriptors())
        if (d->name && mangled == d->name) return d;
    return nullptr;
}

// Visits every container field and sorts it by element: one described by a registered structure
// must give that very descriptor, any other must give none and have a size that fits its type
// code. The two maps gather the distinct accessors for the totals at the end.
TEST(SchemaAccessors, EveryContainerFieldHasTheAccessorOfItsElementType) {
    std::map<zul::types::serid_t, const zul::ContainerAccessor*> byElement;
    std::map<const zul::ContainerAccessor*, std::uint32_t> primitiveCodes;
    std::size_t fields = 0;
    for (const zul::StructDescriptor* d : AllDescriptors()) {
        // Field lists carry no length; an entry of type 0 ends them.
        for (const zul::FieldDescriptor* f = d->fields; f->type != 0; ++f) {
            if (!(f->flags & zul::field_flags::Container)) continue;
            SCOPED_TRACE(std::string(d->name) + "." + (f->name ? f->name : "?"));
            ++fields;
            const zul::ContainerAccessor* accessor = f->containerAccessor();
            ASSERT_NE(accessor, nullptr);
            std::uint32_t size = 0;
            ASSERT_EQ(accessor->GetElementSize(&size), zul::sOk);
            // A non-null marker that is never dereferenced. When the accessor answers eNotFound,
            // the check below proves that it wrote null, which a variable that began as null could
            // not show.
            const zul::StructDescriptor* element = reinterpret_cast<const zul::StructDescriptor*>(1);
            const zul::result_t found = accessor->GetElementDescriptor(&element);
            // Compares with the whole mask, because a field that shares just some bits of
            // KindStructVector must not pass. Type-erased vectors are left to the other branch, as
            // their elements have no fixed descriptor.
            if ((f->flags & zul::field_flags::KindStructVector) == zul::field_flags::KindStructVector &&
                !(f->flags & zul::field_flags::TypeErased)) {
                // A described element: its registered descriptor, whose size is the element size.
                ASSERT_EQ(found, zul::sOk);
                ASSERT_NE(element, nullptr);
                EXPECT_EQ(element->Serid(), f->type);
                EXPECT_EQ(element, BySerid(f->type));
                EXPECT_EQ(size, element->size);
                // One accessor per element type.
                auto [it, fresh] = byElement.emplace(f->type, accessor);
                // Emplace keeps the first accessor stored for a serid. On a later field with the
                // same element type fresh is false, and the stored accessor must be the same
                // object.
                EXPECT_TRUE(fresh || it->second == accessor);
            } else {
                EXPECT_EQ(found, zul::eNotFound);
                EXPECT_EQ(element, nullptr);
                // Any code not listed is taken for a string object of 48 bytes, so an element type
                // of another width fails here until it gets a case of its own.
                const std::uint32_t expected = f->type == zul::field_type::AnyStruct ? 24
                                               : f->type == zul::field_type::UInt8   ? 1
                                               : f->type == zul::field_type::Int32   ? 4
                                                                                     : 48;
                EXPECT_EQ(size, expected);
                // Keyed by accessor and not by type code, so element types that share a code are
                // still counted apart.
                primitiveCodes[accessor] = f->type;
            }
        }
    }
    // Guards against an empty run: with no container fields, the checks in the loop would pass
    // without having tested anything.
    EXPECT_GT(fields, 0u);
    // An exact total, to be updated whenever the schema gains or loses a structure type that is
    // held in a vector.
    EXPECT_EQ(byElement.size(), 101u);  // the schema's structure element types
    // Strings, bytes, 32-bit values, any-structures and the six enumerations held in vectors.
    EXPECT_EQ(primitiveCodes.size(), 11u);
}

// One expected default. The type is written without the schema prefix, which ByName adds, and the
// value is held in 64 bits whatever the width of the field.
struct Default {
    const char* type;
    const char* path;  // field names from the element, dot-separated
    std::uint64_t value;
};

// The elements that a vector builds are not all zero where the schema says so.
const Default kDefaults[] = {
    {"Hips::NetworkAccessRule", "networks", 0xFFFFFFFF},
    {"Hips::NetworkPacketRule", "packetDirection", 2},
    {"DeviceControl::AllowedOperations", "allowAdbAccess", 1},
    {"DeviceControl::DeviceAccessRule", "allowITunesAccess", 1},
    {"FileAv::ScanObject", "followSymLinks", 1},
    {"VemoConnector::VemoServer", "port", 443},
    {"EdrZorvexCloud::CloudXdrServer", "port", 443},
    {"NdrConnector::NdrServer", "port", 8081},
    {"SiemTelemetry::SiemServer", "port", 8081},
    {"EnterpriseApplicationControl::Criterion", "storageType", 1},
    {"EnterpriseApplicationControl::Rule", "state", 1},
    {"EnterpriseApplicationControl::RuleWithCategory", "state", 1},
    {"ExclusionsSettings::TrustedApplicationSettings", "useProcessFilePath", 1},
    {"ObjectsScan::ScanObject", "type", 19},
    {"BehaviourDetection::FolderRule", "enabled", 1},
    {"Prevention::PreventionRule", "objectType", 7},
    {"Prevention::PreventionRule", "enabled", 1},
    {"Updater::UpdaterSource", "type", 3},
    {"NetworkThreatProtection::ExcludesWithPorts", "enableExclude", 1},
    {"QuarantineFile::QuarantineFileInfo", "deleteOriginalFile", 1},
    {"FileIntegrityMonitor::Rule", "enabled", 1},
    {"SystemIntegrityMonitor::FileAndRegistryMonitorRule", "enabled", 1},
    {"SystemIntegrityMonitor::FileAndRegistryMonitorRule", "fileMonitoringScope.objectModificationType.Created", 1},
    {"SystemIntegrityMonitor::FileAndRegistryMonitorRule",
     "fileMonitoringScope.objectModificationType.AttributesChanged", 1},
    {"SystemIntegrityMonitor::FileAndRegistryMonitorRule",
     "registryMonitoringScope.objectModificationType.KeyOrValueCreated", 1},
    {"SystemIntegrityMonitor::FileAndRegistryMonitorRule", "registryMonitoringScope.objectModificationType.KeyRestored",
     1},
    {"VemoConnector::EdrOnPremSettings", "synchonizationPeriod", 300},
    {"VemoConnector::EdrOnPremSettings", "timeout", 10000},
    {"VemoConnector::EdrOnPremSettings", "edrTelemetrySettings.maximumNumberOfEventsInPackage", 1024},
    {"VemoConnector::EdrOnPremSettings", "edrTelemetrySettings.maxPacketsInFallbackSendIteration", 1024},
    {"VemoConnector::EdrOnPremSettings", "edrTelemetrySettings.collectTelemetry", 1},
};

// The accessor of element type serid, from any container field of the schema that holds it.
const zul::ContainerAccessor* AccessorOf(zul::types::serid_t serid) {
    // The first match is enough, since the test above requires all fields with the same element
    // type to share one accessor.
    for (const zul::StructDescriptor* d : AllDescriptors())
        for (const zul::FieldDescriptor* f = d->fields; f->type != 0; ++f)
            if ((f->flags & zul::field_flags::Container) && f->type == serid) return f->containerAccessor();
    // Reached when no container in the schema holds this type; the caller asserts on it.
    return nullptr;
}

// The value at path inside an element; a PolicyValue is read through its value.
bool ReadPath(const char* baseAddress, const zul::StructDescriptor* d, const std::string& path, std::uint64_t& out) {
    // Splits off the first name: fileMonitoringScope.objectModificationType.Created gives
    // fileMonitoringScope, and the remainder goes to the next level. Without a dot the whole path
    // is the head and the rest is empty.
    const std::string head = path.substr(0, path.find('.'));
    const std::string rest = path.find('.') == std::string::npos ? "" : path.substr(path.find('.') + 1);
    for (const zul::FieldDescriptor* f = d->fields; f->type != 0; ++f) {
        // A base entry uses up no part of the path, so the full path is searched inside the base
        // at its offset. If it is not there, the search goes on with the remaining fields of this
        // structure.
        if (f->flags & zul::field_flags::Base) {
            const zul::StructDescriptor* base = BySerid(f->type);
            if (base != nullptr && ReadPath(baseAddress + f->offset, base, path, out)) return true;
            continue;
        }
        // The name is tested first because a field may have none.
        if (!f->name || head != f->name) continue;
        const char* at = baseAddress + f->offset;
        if ((f->flags & zul::field_flags::KindNested) == zul::field_flags::KindNested) {
            const zul::StructDescriptor* nested = BySerid(f->type);
            if (nested == nullptr) return false;
            if (!rest.empty()) return ReadPath(at, nested, rest, out);
            // The path ended at a structure, which has no single value, so the wrapped one is
            // read. A nested structure without a ZRPRSS_Val field makes the result false.
            return ReadPath(at, nested, "ZRPRSS_Val", out);
        }
        // Refuses a path that goes on beyond a plain field, and a field that does not fit into
        // out, such as a string object of 48 bytes.
        if (!rest.empty() || f->size == 0 || f->size > 8) return false;
        // Cleared first because the copy fills only as many bytes as the field has. On a
        // little-endian machine a 4-byte port of 443 arrives as BB 01 00 00, and the upper four
        // bytes must be zero for the comparison with 443 to hold.
        out = 0;
        std::memcpy(&out, at, f->size);
        return true;
    }
    return false;
}

// Lets the accessor build elements in a vector and reads each listed default back through the
// descriptor, so the construction of elements and the field offsets are tested together.
TEST(SchemaAccessors, NewElementsCarryTheSchemaDefaults) {
    auto allocator = host::MakeRef<host::CountingAllocator>();
    for (const Default& c : kDefaults) {
        SCOPED_TRACE(std::string(c.type) + "." + c.path);
        const zul::StructDescriptor* element = ByName(c.type);
        ASSERT_NE(element, nullptr);
        const zul::ContainerAccessor* accessor = AccessorOf(element->Serid());
        ASSERT_NE(accessor, nullptr);
        // A vector field of this element type in a structure of its own: the raw vector record
        // is all the accessor needs.
        alignas(8) unsigned char storage[32] = {};
        // The vector is typed as char only to give the storage a valid empty state; the accessor
        // supplies the real element type.
        auto* vector = ::new (storage) zul::types::vector_t<char>();  // same layout for every element type
        // Three elements, so that a default set on the first one alone would be noticed.
        ASSERT_EQ(accessor->Resize(vector, 3), zul::sOk);
        for (std::uint32_t i = 0; i < 3; ++i) {
            void* item = nullptr;
            ASSERT_EQ(accessor->GetElement(vector, i, &item), zul::sOk);
            std::uint64_t value = 0;
            // Asserted apart from the value, so a path that cannot be resolved is not mistaken for
            // a wrong default.
            ASSERT_TRUE(ReadPath(static_cast<const char*>(item), element, c.path, value));
            EXPECT_EQ(value, c.value) << "element " << i;
        }
        // The accessor has to destroy the elements, since it knows their type. The destructor
        // called next sees a vector of char and would not run theirs.
        ASSERT_EQ(accessor->Resize(vector, 0), zul::sOk);
        // Called by hand because the vector was built by placement new in a plain byte array,
        // which destroys nothing by itself.
        vector->~vector_t();
    }
}

}  // namespace
