// Spot checks of the response-task and network-isolation structures: the one non-zero default,
// the empty parts of an exclusion rule, and deep copies of port ranges and digests.
#include "schema/gen/schema/response_tasks.h"
#include "schema_test_support.h"

namespace {

namespace qf = pex_settings_compatibility::QuarantineFile;
namespace ni = pex_settings_compatibility::NetworkIsolation;
namespace kp = pex_settings_compatibility::KillProcess;
namespace df = pex_settings_compatibility::DeleteFile;
using schema_test::Constructed;
using schema_test::Text;

TEST(ResponseTaskSchema, QuarantineDeletesTheOriginalByDefault) {
    // Constructed builds the object with the schema's defaults when it is given no source; with a
    // source, as in the tests below, it holds a copy.
    Constructed<qf::QuarantineFileInfo> info;
    EXPECT_TRUE(info->deleteOriginalFile);
    EXPECT_TRUE(info->fileId.filePath.empty());
    EXPECT_TRUE(info->fileId.md5FileHash.empty());
    EXPECT_TRUE(info->fileId.sha256FileHash.empty());
    EXPECT_EQ(info->fileId.hashType, 0u);
}

TEST(ResponseTaskSchema, DefaultExclusionRuleHasEveryPartOff) {
    // The rule is checked part by part, because each part has its own enabled flag next to its
    // data. Both must start out off or empty, so that a new rule does not carry an address, port
    // or path nobody set.
    Constructed<ni::NetworkExclusionRule> rule;
    EXPECT_TRUE(rule->name.empty());
    EXPECT_FALSE(rule->remoteAddress.enabled);
    EXPECT_TRUE(rule->remoteAddress.ip.octets.empty());
    EXPECT_FALSE(rule->protocol.enabled);
    EXPECT_EQ(rule->protocol.id, 0u);
    EXPECT_FALSE(rule->localPorts.enabled);
    EXPECT_TRUE(rule->localPorts.portRange.empty());
    EXPECT_FALSE(rule->remotePorts.enabled);
    EXPECT_TRUE(rule->remotePorts.portRange.empty());
    EXPECT_FALSE(rule->applications.enabled);
    EXPECT_TRUE(rule->applications.paths.empty());
    EXPECT_EQ(rule->dataSource, 0u);
}

TEST(ResponseTaskSchema, CopiedPortRangesKeepTheirOrder) {
    ni::PortRanges source{};
    source.enabled = true;
    source.portRange.push_back(ni::PortRange{80, 80});
    // 65535 is the largest value a 16-bit port can hold, so a copy that narrowed or sign-extended
    // the field would show up here.
    source.portRange.push_back(ni::PortRange{1024, 65535});

    Constructed<ni::PortRanges> copy(source);
    EXPECT_TRUE(copy->enabled);
    ASSERT_EQ(copy->portRange.size(), 2u);
    EXPECT_EQ(copy->portRange[0].start, 80u);
    EXPECT_EQ(copy->portRange[0].end, 80u);
    EXPECT_EQ(copy->portRange[1].start, 1024u);
    EXPECT_EQ(copy->portRange[1].end, 65535u);
    // The copy must have its own block; sharing the source's would leave both vectors releasing
    // the same memory.
    EXPECT_NE(copy->portRange.data(), source.portRange.data());

    // The port fields are 16-bit records.
    const auto& d = schema_test::DescriptorOf<ni::PortRange>();
    // Two 16-bit fields without padding give 4 bytes, with start at 0 and end at 2.
    EXPECT_EQ(d.size, 4u);
    EXPECT_EQ(schema_test::FindField(d, "end")->type, zul::field_type::UInt16);
    EXPECT_EQ(schema_test::FindField(d, "end")->offset, 2u);
}

TEST(ResponseTaskSchema, FileIdentifiersOfTheTwoTasksAreSeparateStructures) {
    // Same fields, different serids and hash-type instances.
    EXPECT_EQ(schema_test::psc::SchemaTraits<df::FileId>::kSerid, 0x2b2eea58u);
    EXPECT_EQ(schema_test::psc::SchemaTraits<kp::FileId>::kSerid, 0x9502eeccu);
    EXPECT_EQ(schema_test::FindField(schema_test::DescriptorOf<df::FileId>(), "hashType")->type, 0x79732869u);
    EXPECT_EQ(schema_test::FindField(schema_test::DescriptorOf<kp::FileId>(), "hashType")->type, 0x209438f9u);
    // Equal keys with different serids mean that the structures look alike by name but are not
    // interchangeable: code that picks a descriptor by serid must keep the two apart.
    EXPECT_EQ(schema_test::Keys(schema_test::DescriptorOf<df::FileId>()), schema_test::Keys(schema_test::DescriptorOf<kp::FileId>()));

    kp::FileId source{};
    source.filePath.value = zul::string16_t(u"C:\\evil.exe");
    // 32 bytes is the length of a SHA-256 digest. The values 0 to 31 all differ, so a lost or
    // misplaced byte changes the comparison below.
    for (int i = 0; i < 32; ++i) source.sha256FileHash.value.push_back(static_cast<unsigned char>(i));
    source.sha256FileHash.mandatory = true;
    Constructed<kp::FileId> copy(source);
    EXPECT_EQ(Text(copy->filePath.value), u"C:\\evil.exe");
    EXPECT_EQ(schema_test::Elements(copy->sha256FileHash.value), schema_test::Elements(source.sha256FileHash.value));
    EXPECT_NE(copy->sha256FileHash.value.data(), source.sha256FileHash.value.data());
    EXPECT_TRUE(copy->sha256FileHash.mandatory);
}

TEST(ResponseTaskSchema, RootsComeFromTheHost) {
    namespace psc = pex_settings_compatibility;
    EXPECT_TRUE(psc::SchemaTraits<psc::RunProgram::Settings>::kHostRoot);
    EXPECT_EQ(psc::SchemaTraits<psc::RunProgram::Settings>::kSerid, 0xb823c531u);
    EXPECT_TRUE(psc::SchemaTraits<psc::NetworkIsolationStart::Settings>::kHostRoot);
    EXPECT_EQ(psc::SchemaTraits<psc::NetworkIsolationStart::Settings>::kSerid, 0x89621cceu);
    EXPECT_EQ(psc::SchemaTraits<psc::NetworkIsolationStop::Settings>::kSerid, 0x59e0cc70u);
    // The program's paths are narrow strings.
    const auto& run = schema_test::DescriptorOf<psc::RunProgram::Settings>();
    // The expected type is the serid of PolicyValue<zul::string8_t>, as listed in the basic
    // instances. The wide string's instance has another serid, so switching one of these fields to
    // it would fail here, and the key in the message tells which.
    for (const char* key : {"image", "commandLine", "workingDirectory"})
        EXPECT_EQ(schema_test::FindField(run, key)->type, 0xdc9db86bu) << key;
}

}  // namespace
