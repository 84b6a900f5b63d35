// Spot checks of the device-control structures: the few defaults that are not zero, the root's
// default construction and deep copies of nested principals.
#include "schema/gen/schema/device_control.h"
#include "schema_test_support.h"

namespace {

namespace dc = pex_settings_compatibility::DeviceControl;
using schema_test::Constructed;
using schema_test::Text;

// Three flags start as true here, one in each structure: iTunes access, ADB access and the logging
// of writes. The neighbours are checked as well, so that a default set on the wrong field is
// noticed.
TEST(DeviceControlSchema, NonZeroDefaultsOfTheRuleStructures) {
    Constructed<dc::DeviceAccessRule> rule;
    EXPECT_TRUE(rule->allowITunesAccess);
    EXPECT_EQ(rule->deviceType, 0u);
    EXPECT_EQ(rule->verdict, 0u);
    EXPECT_TRUE(rule->attributes.empty());
    EXPECT_FALSE(rule->audit);

    Constructed<dc::AllowedOperations> ops;
    EXPECT_TRUE(ops->allowAdbAccess);
    // allowAdbAccess is left out of this list, as it is the one flag of the structure expected to
    // be set.
    for (bool b : {ops->enabled, ops->allowConnect, ops->allowRead, ops->allowWrite, ops->allowDisconnect,
                   ops->allowDelete})
        EXPECT_FALSE(b);
    EXPECT_EQ(ops->scheduleId, 0u);

    Constructed<dc::FileOperations> fileOps;
    // Here the flag is wrapped in a policy value: its value is on by default, while mandatory and
    // locked stay off.
    EXPECT_TRUE(fileOps->write.value);
    EXPECT_FALSE(fileOps->write.mandatory);
    EXPECT_FALSE(fileOps->write.locked);
    EXPECT_FALSE(fileOps->remove.value);
}

TEST(DeviceControlSchema, WriteLoggingIsTheOnlySetValueOfADefaultRoot) {
    // The root is described by the host; its default construction is the structure's own.
    dc::Settings root{};
    // Three levels down, the default comes from FileOperations itself; the root has to keep it and
    // add no other among the settings checked.
    EXPECT_TRUE(root.fileOperationsMonitoringSettings.fileOperations.write.value);
    EXPECT_FALSE(root.fileOperationsMonitoringSettings.fileOperations.remove.value);
    EXPECT_FALSE(root.fileOperationsMonitoringSettings.enable.value);
    EXPECT_EQ(root.fileOperationsMonitoringSettings.minimumFileSize.value, 0u);
    EXPECT_FALSE(root.enabled.value);
    EXPECT_FALSE(root.notifyOnly.value);
    EXPECT_FALSE(root.allowRequestAccess.value);
    EXPECT_TRUE(root.busAccessRules.value.empty());
    EXPECT_TRUE(root.blockMsg.value.empty());
    EXPECT_FALSE(root.extendedBluetoothSettings.allowHid.value);

    // The same nested block built alone through its descriptor.
    Constructed<dc::FileOperationsMonitoringSettings> monitoring;
    // Built through its descriptor, the block must agree with what the root's ordinary
    // construction gave above.
    EXPECT_TRUE(monitoring->fileOperations.write.value);
    EXPECT_FALSE(monitoring->useFileFormatFilter.value);
    EXPECT_FALSE(monitoring->fileFormatFilter.archives.value);
}

// Ownership is checked two levels deep: the copy needs its own list of principals and, in each of
// them, its own bytes and text.
TEST(DeviceControlSchema, CopiedTrustedDeviceOwnsItsPrincipals) {
    dc::TrustedDevice source{};
    source.friendlyName = zul::string16_t(u"USB stick");
    for (int i = 0; i < 2; ++i) {
        dc::Principal p{};
        // Nine bytes, of which only the last varies: 32 for the first principal and 33 for the
        // second. It sits at index 8, the one overwritten further down.
        p.sid = schema_test::Bytes({1, 2, 0, 0, 0, 0, 0, 5, static_cast<unsigned char>(32 + i)});
        p.type = static_cast<std::uint32_t>(i + 1);
        p.login = zul::string16_t(i == 0 ? u"alice" : u"BUILTIN\\Users");
        source.principals.push_back(p);
    }

    Constructed<dc::TrustedDevice> copy(source);
    ASSERT_EQ(copy->principals.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Contents are compared here and addresses below; equal bytes at different addresses are
        // what a deep copy means.
        EXPECT_EQ(schema_test::Elements(copy->principals[i].sid), schema_test::Elements(source.principals[i].sid));
        EXPECT_EQ(copy->principals[i].type, source.principals[i].type);
        EXPECT_EQ(Text(copy->principals[i].login), Text(source.principals[i].login));
        EXPECT_NE(copy->principals[i].sid.data(), source.principals[i].sid.data()) << "own bytes";
    }
    EXPECT_EQ(Text(copy->friendlyName), u"USB stick");

    // This time the copy is changed and the source read: byte 8 becomes 99 in the copy and must
    // stay 32 in the source.
    copy->principals[0].sid[8] = 99;
    copy->principals[1].login = zul::string16_t(u"changed");
    EXPECT_EQ(source.principals[0].sid[8], 32);
    EXPECT_EQ(Text(source.principals[1].login), u"BUILTIN\\Users");
}

TEST(DeviceControlSchema, TheAreasInstancesAreVectorsOfItsStructures) {
    using Traits = schema_test::psc::SchemaTraits<schema_test::psc::PolicyValue<zul::types::vector_t<dc::TrustedWirelessNetwork>>>;
    // Identifier and name are constants of the traits, so no instance is built for these two
    // checks.
    EXPECT_EQ(Traits::kSerid, 0x6b17b53eu);
    EXPECT_STREQ(Traits::kName,
                 "pex_settings_compatibility::PolicyValue<zul::vector_t<"
                 "pex_settings_compatibility::DeviceControl::TrustedWirelessNetwork>>");
    // The three wireless lists share that one instance.
    const auto& wireless = schema_test::DescriptorOf<dc::WirelessSettings>();
    // The literal list fixes the order of the three keys too, so a reordered structure fails.
    EXPECT_EQ(schema_test::Keys(wireless), (std::vector<std::string>{"trustedNetworks", "trustedNetworksExtended", "trustedNetworksV3"}));
    for (const char* key : {"trustedNetworks", "trustedNetworksExtended", "trustedNetworksV3"})
        EXPECT_EQ(schema_test::FindField(wireless, key)->type, 0x6b17b53eu) << key;
}

}  // namespace
