// The light agent kind over the "PLAVO" profile: every field from the embedded record that
// holds it, the certificate chain as raw bytes (its last certificate also written into the
// channel record), and the two single-byte switches.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converters/detection/plavo_settings_converter.h"
#include "integrity_test_fixture.h"
#include "product/detection/plavo_records.h"
#include "schema/gen/schema/edr.h"

namespace threat_test {
namespace {

using Converter = pex::PlavoSettingsConverter;
using Settings = pex::PLAVO::Settings;
namespace PLAVO = pex::PLAVO;

constexpr char kProfile[] = "PLAVO";

std::vector<std::uint8_t> BytesOf(const cVector<std::uint8_t>& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
// Appends without clearing, so the target has to be empty for the result to equal the given bytes.
// The fixture uses it only on newly appended certificates.
void SetBytes(cVector<std::uint8_t>& target, const std::vector<std::uint8_t>& bytes) {
    for (const std::uint8_t b : bytes) EXPECT_EQ(target.push_back(b), 0u);
}
// Wraps raw bytes as one chain entry. An empty vector gives an entry with no bytes, which still
// counts as an element of the chain.
PLAVO::CertificateBlob Certificate(const std::vector<std::uint8_t>& bytes) {
    PLAVO::CertificateBlob blob{};
    blob.certificate = Blob(bytes);
    return blob;
}

// The samples contain zero bytes, one of them at the very end of the second, so handling them as
// terminated text would shorten them.
const std::vector<std::uint8_t> kCertA{0x30, 0x82, 0x00, 0x01, 0xff};
const std::vector<std::uint8_t> kCertB{0x30, 0x00};
// Bytes that are no valid text in any encoding: they must pass untouched.
const std::vector<std::uint8_t> kPassword{0x00, 0xd8, 0xff, 0xfe, 0x41, 0x00};

class PlavoTest : public ThreatScanTest {
protected:
    // Every field with a value apart from the defaults; a few with flags.
    void AddPlavoProfile() {
        // The three mode values chosen here, 2, 1 and 3, are each one below the number that the
        // test of unsupported modes expects to be refused.
        ProductPlavoSettings s;
        s.m_connection.m_serverConnectionMode = 2;
        s.m_connection.m_loadBalancingMode = 1;
        s.m_tags.m_useTags = 1;
        SetText(s.m_tags.m_tag, u"floor-3");
        AddText(s.m_svmList.m_addresses, u"svm1.example");
        AddText(s.m_svmList.m_addresses, u"10.0.0.7");
        SetText(s.m_credentials.m_login, u"agent");
        s.m_credentials.m_password = Blob(kPassword);
        SetText(s.m_server.m_address, u"dwix.example");
        s.m_server.m_port = 8443;
        // Append gives back the new element, which is filled in place. Certificate A goes in first
        // and B last; the order matters because the last one is what an apply writes into the
        // channel record.
        SetBytes(Append(s.m_server.m_certificateChain).m_bytes, kCertA);
        SetBytes(Append(s.m_server.m_certificateChain).m_bytes, kCertB);
        s.m_locality.m_localityLevel = 3;
        s.m_channel.m_encryptChannel = 1;
        // Each mark names the embedded record that holds the field. Different flag pairs are used
        // across the records, so flags taken from the wrong record or in the wrong order would be
        // noticed.
        Mark(s.m_connection, s.m_connection.m_loadBalancingMode, true, false);
        Mark(s.m_tags, s.m_tags.m_tag, false, true);
        Mark(s.m_svmList, s.m_svmList.m_addresses, true, true);
        Mark(s.m_credentials, s.m_credentials.m_password, true, false);
        Mark(s.m_server, s.m_server.m_certificateChain, false, true);
        Mark(s.m_channel, s.m_channel.m_encryptChannel, true, true);
        AddScanProfile(kProfile, "plavo", s.object());
    }
    // Dereferences the lookup unchecked, so the profile must have been added with a record of this
    // type. Tests fetch it anew after each change that went through the converter.
    ProductPlavoSettings& Stored() { return *SettingsOf<ProductPlavoSettings>(kProfile); }
    // The plaintext of bytes stored under the fixture's settings-string encryptor; empty when
    // they do not open.
    std::vector<std::uint8_t> Opened(const zul::blob_t& stored) {
        // Decrypt works on the buffer it is given, so a copy is made and the stored ciphertext
        // stays as it is.
        zul::blob_t work(stored);
        const product::cryptoutils::SensitiveStringParams params{1, product::cryptoutils::kSensitiveStringPurpose, 0};
        // Any result other than 0 counts as failure and gives an empty vector. Comparing with a
        // non-empty password is therefore enough to tell success from failure.
        if (encryptor->Decrypt(work, &params) != 0) return {};
        return std::vector<std::uint8_t>(work.data(), work.data() + work.size());
    }
};

TEST_F(PlavoTest, ReadsEveryFieldWithTheFlagsOfItsRecord) {
    AddPlavoProfile();
    const Settings s = Read<Converter>();
    EXPECT_EQ(static_cast<std::uint32_t>(s.svmDiscoveryMethod.value), 2u);
    // Only the load balancing mode of the connection record was marked. Its neighbour in the same
    // record must come back without flags, which shows that flags are looked up per field.
    EXPECT_EQ(FlagsOf(s.svmDiscoveryMethod), kNone);
    EXPECT_EQ(static_cast<std::uint32_t>(s.svmSelectionMethod.value), 1u);
    EXPECT_EQ(FlagsOf(s.svmSelectionMethod), kMandatory);
    EXPECT_TRUE(s.useTags.value);
    EXPECT_EQ(U(s.tag.value), u"floor-3");
    EXPECT_EQ(FlagsOf(s.tag), kLocked);
    EXPECT_EQ(Texts16(s.svmAddresses.value), (std::vector<std::u16string>{u"svm1.example", u"10.0.0.7"}));
    EXPECT_EQ(FlagsOf(s.svmAddresses), kBoth);
    EXPECT_EQ(U(s.dwixLogin.value), u"agent");
    // The bytes are compared one for one with the sample, so any text conversion on the way would
    // be caught.
    EXPECT_EQ(Bytes(s.dwixPassword.value), kPassword);
    EXPECT_EQ(FlagsOf(s.dwixPassword), kMandatory);
    EXPECT_EQ(U(s.dwixAddress.value), u"dwix.example");
    EXPECT_EQ(s.dwixPort.value, 8443u);
    ASSERT_EQ(s.certificateChain.value.size(), 2u);
    EXPECT_EQ(Bytes(s.certificateChain.value[0].certificate), kCertA);
    EXPECT_EQ(Bytes(s.certificateChain.value[1].certificate), kCertB);
    EXPECT_EQ(FlagsOf(s.certificateChain), kLocked);
    EXPECT_EQ(static_cast<std::uint32_t>(s.svmSelectionPath.value), 3u);
    EXPECT_TRUE(s.encryptChannel.value);
    EXPECT_EQ(FlagsOf(s.encryptChannel), kBoth);
}

TEST_F(PlavoTest, AppliesEveryFieldIntoItsRecord) {
    AddPlavoProfile();
    Settings s = Read<Converter>();
    s.svmDiscoveryMethod = {PLAVO::DiscoveryMethod{1}, true, true};
    s.svmSelectionMethod = {PLAVO::SelectionMethod{0}, false, false};
    s.useTags = {false, true, false};
    s.tag = {W(u"t2"), false, false};
    // The inner braces give an empty list, which replaces the two addresses read before. With the
    // one pushed next, exactly one address must be stored.
    s.svmAddresses = {{}, false, true};
    s.svmAddresses.value.push_back(W(u"svm9"));
    s.dwixLogin.value = W(u"other");
    s.dwixPassword = {Blob({1, 2, 3}), false, true};
    s.dwixAddress.value = W(u"new.example");
    // 65535 is the highest port number that fits into 16 bits, and it must arrive unchanged.
    s.dwixPort = {65535, true, false};
    s.svmSelectionPath.value = PLAVO::SelectionPath{0};
    s.encryptChannel = {false, false, false};
    Apply<Converter>(s);

    const ProductPlavoSettings& p = Stored();
    EXPECT_EQ(p.m_connection.m_serverConnectionMode, 1u);
    // Flags are checked against the embedded record of each field. The discovery mode gains both
    // flags here, while the load balancing mode beside it loses the mandatory flag from the
    // fixture.
    EXPECT_EQ(FlagsOf(p.m_connection, p.m_connection.m_serverConnectionMode), kBoth);
    EXPECT_EQ(p.m_connection.m_loadBalancingMode, 0u);
    EXPECT_EQ(FlagsOf(p.m_connection, p.m_connection.m_loadBalancingMode), kNone);
    EXPECT_EQ(p.m_tags.m_useTags, 0u);
    EXPECT_EQ(FlagsOf(p.m_tags, p.m_tags.m_useTags), kMandatory);
    EXPECT_EQ(U(p.m_tags.m_tag), u"t2");
    EXPECT_EQ(FlagsOf(p.m_tags, p.m_tags.m_tag), kNone);
    EXPECT_EQ(Texts(p.m_svmList.m_addresses), (std::vector<std::u16string>{u"svm9"}));
    EXPECT_EQ(FlagsOf(p.m_svmList, p.m_svmList.m_addresses), kLocked);
    EXPECT_EQ(U(p.m_credentials.m_login), u"other");
    // The password is stored as the host encryptor's ciphertext of the bytes given.
    EXPECT_NE(Bytes(p.m_credentials.m_password), (std::vector<std::uint8_t>{1, 2, 3}));
    // Opening the stored bytes must give back 1, 2, 3. With the inequality above, this shows that
    // they were really encrypted and not just altered.
    EXPECT_EQ(Opened(p.m_credentials.m_password), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(FlagsOf(p.m_credentials, p.m_credentials.m_password), kLocked);
    EXPECT_EQ(U(p.m_server.m_address), u"new.example");
    EXPECT_EQ(p.m_server.m_port, 65535u);
    EXPECT_EQ(FlagsOf(p.m_server, p.m_server.m_port), kMandatory);
    EXPECT_EQ(p.m_locality.m_localityLevel, 0u);
    EXPECT_EQ(p.m_channel.m_encryptChannel, 0u);
    EXPECT_EQ(FlagsOf(p.m_channel, p.m_channel.m_encryptChannel), kNone);
}

TEST_F(PlavoTest, TheSwitchesAreSingleBytes) {
    AddPlavoProfile();
    Settings s = Read<Converter>();
    s.useTags.value = true;
    s.encryptChannel.value = true;
    // The stored switches are cleared after the read, so the settings say true while the record
    // says 0, and the apply really has to write a 1.
    Stored().m_tags.m_useTags = 0;
    Stored().m_channel.m_encryptChannel = 0;
    // Marker values go into the byte right behind each switch. A write wider than one byte would
    // overwrite 0xab and 0xcd.
    Stored().m_tags.m_pad49[0] = 0xab;
    Stored().m_channel.m_pad69[0] = 0xcd;
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_tags.m_useTags, 1u);
    EXPECT_EQ(Stored().m_channel.m_encryptChannel, 1u);
    // The bytes after them are not written.
    EXPECT_EQ(Stored().m_tags.m_pad49[0], 0xabu);
    EXPECT_EQ(Stored().m_channel.m_pad69[0], 0xcdu);
}

TEST_F(PlavoTest, SwitchBytesOtherThanOneSurviveAnUnchangedApply) {
    AddPlavoProfile();
    // 2 and 7 both read as true. Because the structure is applied unchanged, the stored bytes
    // already mean the same and are kept, whereas a stored 0 becomes 1 in the test above. Writing
    // a plain 1 in each case would break this.
    Stored().m_tags.m_useTags = 2;
    Stored().m_channel.m_encryptChannel = 7;
    const Settings first = Read<Converter>();
    EXPECT_TRUE(first.useTags.value);
    EXPECT_TRUE(first.encryptChannel.value);
    Apply<Converter>(first);
    EXPECT_EQ(Stored().m_tags.m_useTags, 2u);
    EXPECT_EQ(Stored().m_channel.m_encryptChannel, 7u);
}

TEST_F(PlavoTest, TheChainKeepsItsOrderAndLengthsAndItsLastCertificateLandsInTheChannel) {
    AddPlavoProfile();
    Settings s = Read<Converter>();
    // Starts again from an empty chain that is mandatory and not locked, the reverse of the
    // fixture's flags. The order B, empty, A also differs from the fixture's A, B.
    s.certificateChain = {{}, true, false};
    s.certificateChain.value.push_back(Certificate(kCertB));
    s.certificateChain.value.push_back(Certificate({}));  // an empty certificate
    s.certificateChain.value.push_back(Certificate(kCertA));
    Apply<Converter>(s);
    const ProductPlavoSettings& p = Stored();
    ASSERT_EQ(p.m_server.m_certificateChain.size(), 3u);
    EXPECT_EQ(BytesOf(p.m_server.m_certificateChain[0].m_bytes), kCertB);
    // The empty certificate keeps its place in the middle. Skipping it would move A to index 1 and
    // shorten the chain to two.
    EXPECT_TRUE(p.m_server.m_certificateChain[1].m_bytes.empty());
    EXPECT_EQ(BytesOf(p.m_server.m_certificateChain[2].m_bytes), kCertA);
    EXPECT_EQ(FlagsOf(p.m_server, p.m_server.m_certificateChain), kMandatory);
    // The chain ends with A, so the channel record must hold A, and it takes the flags of the
    // chain too.
    EXPECT_EQ(BytesOf(p.m_channel.m_certificate), kCertA);
    EXPECT_EQ(FlagsOf(p.m_channel, p.m_channel.m_certificate), kMandatory);
    const Settings back = Read<Converter>();
    ASSERT_EQ(back.certificateChain.value.size(), 3u);
    EXPECT_TRUE(back.certificateChain.value[1].certificate.empty());
    EXPECT_EQ(Bytes(back.certificateChain.value[2].certificate), kCertA);

    s.certificateChain.value.clear();
    Apply<Converter>(s);
    EXPECT_TRUE(Stored().m_server.m_certificateChain.empty());
    // With no last certificate left, the channel's copy is emptied as well. Otherwise the A
    // written by the first apply would stay behind.
    EXPECT_TRUE(Stored().m_channel.m_certificate.empty());
}

TEST_F(PlavoTest, ModesOutsideTheTablesFailEitherWay) {
    AddPlavoProfile();
    const Settings good = Read<Converter>();
    // Each bad structure is a new copy of the good one with one field changed, so each failure can
    // come only from that field.
    Settings discovery = good;
    discovery.svmDiscoveryMethod.value = PLAVO::DiscoveryMethod{3};
    EXPECT_TRUE(ApplyFails<Converter>(discovery));
    Settings selection = good;
    selection.svmSelectionMethod.value = PLAVO::SelectionMethod{2};
    EXPECT_TRUE(ApplyFails<Converter>(selection));
    Settings path = good;
    path.svmSelectionPath.value = PLAVO::SelectionPath{4};
    EXPECT_TRUE(ApplyFails<Converter>(path));
    EXPECT_EQ(Stored().m_locality.m_localityLevel, 3u);  // nothing of the failures was saved

    Stored().m_connection.m_serverConnectionMode = 3;
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    // The whole message is compared, so the wording, the number and both enum names are part of
    // what the conversion has to keep.
    EXPECT_EQ(read.message,
              "Unsupported value \"3\" for conversion[enum plavo::remoting::ServerConnectionMode -> enum "
              "pex_settings_compatibility::PLAVO::DiscoveryMethod]");
    // The mode just tested goes back to 0 before the next one is spoiled. Without that, the read
    // would still fail on the old value and the next check would prove nothing.
    Stored().m_connection.m_serverConnectionMode = 0;
    Stored().m_connection.m_loadBalancingMode = 2;
    EXPECT_TRUE(CheckFailureOf([&] { Read<Converter>(); }).thrown);
    Stored().m_connection.m_loadBalancingMode = 0;
    Stored().m_locality.m_localityLevel = 4;
    EXPECT_TRUE(CheckFailureOf([&] { Read<Converter>(); }).thrown);
}

TEST_F(PlavoTest, ARefusedAllocationFailsTheApplyAndLeavesTheProfileAsItWas) {
    AddPlavoProfile();
    Settings s = Read<Converter>();
    s.certificateChain.value.push_back(Certificate({7, 7, 7}));
    s.svmAddresses.value.push_back(W(u"svm3"));
    const std::string before = Json<Converter>(Read<Converter>());
    // The baseline is taken after both reads, so the blocks held by the structure are already
    // counted and any increase comes from a failed apply.
    const std::size_t blocks = root.LiveBlocks();
    // Every refused allocation of the conversion fails it as a conversion failure, with nothing
    // saved and nothing left on the root heap; the first allocation past the conversion is the
    // save's, which is not this converter's.
    std::uint64_t conversionFailures = 0;
    // The refused allocation moves on by one in each round: k = 1 refuses the first, k = 2 the
    // second, and so on. Each point at which the conversion allocates is reached this way.
    for (std::uint64_t k = 1; k < 400; ++k) {
        root.FailAllocationNumber(k);
        const bool failed = ApplyFails<Converter>(s);
        // Refusal is switched off right after the apply, because the checks below read the profile
        // again and must not run into it themselves.
        root.FailAllocationNumber(0);
        if (!failed) break;
        ++conversionFailures;
        EXPECT_EQ(root.LiveBlocks(), blocks) << k;
        EXPECT_EQ(Json<Converter>(Read<Converter>()), before) << k;
    }
    // More than ten failures show that the loop really went through the conversion's allocations.
    // If all 399 rounds had failed, the count would be 399, so a smaller count proves that the
    // loop ended by its break.
    EXPECT_GT(conversionFailures, 10u);
    EXPECT_LT(conversionFailures, 399u);
    // Applied once more with no refusal armed, since the round that ended the loop may have met
    // one during the save. The two certificates of the fixture and the added one then make three.
    Apply<Converter>(s);
    EXPECT_EQ(Stored().m_server.m_certificateChain.size(), 3u);
    EXPECT_EQ(BytesOf(Stored().m_channel.m_certificate), (std::vector<std::uint8_t>{7, 7, 7}));
}

TEST_F(PlavoTest, ReadApplyReadGivesTheSameStructure) {
    AddPlavoProfile();
    const Settings first = Read<Converter>();
    Apply<Converter>(first);
    EXPECT_EQ(Json<Converter>(first), Json<Converter>(Read<Converter>()));
    // The password is checked on its own: after being stored encrypted, it must read back as the
    // original bytes.
    EXPECT_EQ(Bytes(Read<Converter>().dwixPassword.value), kPassword);
}

TEST_F(PlavoTest, AProfileWithoutLightAgentSettingsFailsBothWays) {
    // The profile has the right name but holds a file integrity record, so the record's type and
    // not the profile's name has to cause the failure.
    ProductFileIntegrityMonitorSettings other;
    AddScanProfile(kProfile, "plavo", other.object());
    const CheckFailure read = CheckFailureOf([&] { Read<Converter>(); });
    EXPECT_TRUE(read.thrown);
    EXPECT_EQ(read.file, "plavo_settings_converter");
    EXPECT_TRUE(ApplyFails<Converter>(Settings{}));
    // One report for the failed read and one for the failed apply.
    EXPECT_EQ(reports.CountOf("8000004b"), 2u);
}

}  // namespace
}  // namespace threat_test
